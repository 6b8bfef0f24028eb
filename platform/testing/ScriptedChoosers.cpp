/*
 * Replaces choosers, clock and recent documents while the doubles live, recording each call before
 * it is answered or passed on.
 */
#include "platform/testing/ScriptedChoosers.h"

namespace platform::testing {

ScriptedChoosers::ScriptedChoosers() { setChoosers(this); }
ScriptedChoosers::~ScriptedChoosers() { setChoosers(nullptr); }

QString ScriptedChoosers::next() {
    if (answers_.empty()) return {};
    QString r = answers_.front();
    answers_.pop_front();
    return r;
}

QString ScriptedChoosers::openFile(const OpenFileRequest& request) {
    files_.append(request);
    return next();
}

QString ScriptedChoosers::browseFolder(const FolderRequest& request) {
    folders_.append(request);
    return next();
}

ScriptedClock::ScriptedClock(qint64 start, qint64 step) : now_(start), step_(step) { setClock(this); }
ScriptedClock::~ScriptedClock() { setClock(nullptr); }

qint64 ScriptedClock::elapsedMs() const {
    ++reads_;
    const qint64 value = now_;
    // The value is taken before the step: start 100 and step 10 read as 100, 110, 120. An
    // advance() inside onRead therefore shows from the next read on.
    now_ += step_;
    if (onRead) onRead(value);
    return value;
}

ScriptedRecentDocs::ScriptedRecentDocs() { setRecentDocs(this); }
ScriptedRecentDocs::~ScriptedRecentDocs() { setRecentDocs(nullptr); }

void ScriptedRecentDocs::add(const QString& programPath) {
    added << programPath;
    // The base class is named because a plain add() would call this override again without end.
    if (onAdd) onAdd(programPath);
    else RecentDocs::add(programPath);
}

}  // namespace platform::testing
