/*
 * Stands in for the ISH library while the object exists: the constructor installs it through
 * setIshApi and the destructor installs nullptr. Each entry point records its name, throws if
 * raise is set, and otherwise returns a scripted result. A hook may call report, which sets
 * stopped_ when the program declines to go on; Ish and IshFileList look at that flag after the
 * hook.
 */
#include "library/testing/ScriptedIshLibrary.h"

#include "library/LongCall.h"

namespace library::testing {

ScriptedIshLibrary::ScriptedIshLibrary() { setIshApi(this); }
ScriptedIshLibrary::~ScriptedIshLibrary() { setIshApi(nullptr); }

short ScriptedIshLibrary::Ish(quint32 hwnd, const QString& line) {
    calls << QStringLiteral("Ish:") + line;
    if (raise) throw *raise;
    lines << line;
    handles << hwnd;
    stopped_ = false;
    if (onIsh) onIsh(line);
    short r = 0;
    if (!ishResults.empty()) {
        r = ishResults.front();
        // The entry is used up even when the call was stopped.
        ishResults.pop_front();
    }
    return stopped_ ? kIshCancelled : r;
}

short ScriptedIshLibrary::IshGetVersion() {
    calls << QStringLiteral("IshGetVersion");
    if (raise) throw *raise;
    return version;
}

short ScriptedIshLibrary::IshGetRunning() {
    calls << QStringLiteral("IshGetRunning");
    if (raise) throw *raise;
    return running;
}

short ScriptedIshLibrary::IshFileList(const QString& path, QString& buffer, qint32 length) {
    calls << QStringLiteral("IshFileList:") + path;
    if (raise) throw *raise;
    listedPaths << path;
    listLengths << length;
    stopped_ = false;
    if (onList) onList(path);
    if (stopped_) return kIshCancelled;
    if (listResult != 0) return listResult;
    // Like the library: the text and one NUL over the front of the buffer,
    // the rest as it was, at most `length` characters in all.
    QString written = listText.left(qMax(0, length - 1)) + QChar(u'\0');
    // With listText "abc", length 3 and a buffer of 5, "ab" and a NUL replace the front and two
    // characters stay.
    buffer.replace(0, qMin(written.size(), buffer.size()), written);
    return 0;
}

bool ScriptedIshLibrary::report(quint64 done, quint64 total) {
    ++reports_;
    if (!ReportCallProgress(done, total)) stopped_ = true;
    return !stopped_;
}

}  // namespace library::testing
