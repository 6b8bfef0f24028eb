#pragma once
// Test doubles of the choosers, the clock and the recent documents. Each
// installs itself for its lifetime.
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

#include "platform/Choosers.h"
#include "platform/Clock.h"
#include "platform/RecentDocs.h"

namespace platform::testing {

// Answers choosers from a queue (cancel, i.e. empty, once it is empty) and
// records every request.
class ScriptedChoosers : public Choosers {
public:
    ScriptedChoosers();
    ~ScriptedChoosers() override;

    void answer(const QString& path) { answers_.push_back(path); }
    QString openFile(const OpenFileRequest& request) override;
    QString browseFolder(const FolderRequest& request) override;

    const QList<OpenFileRequest>& fileRequests() const { return files_; }
    const QList<FolderRequest>& folderRequests() const { return folders_; }
    int unanswered() const { return static_cast<int>(answers_.size()); }

private:
    QString next();
    std::deque<QString> answers_;
    QList<OpenFileRequest> files_;
    QList<FolderRequest> folders_;
};

// A clock that moves on by `step` ms each time it is read; onRead sees the
// value about to be returned.
class ScriptedClock : public Clock {
public:
    explicit ScriptedClock(qint64 start = 0, qint64 step = 0);
    ~ScriptedClock() override;
    qint64 elapsedMs() const override;
    void advance(qint64 ms) { now_ += ms; }
    int reads() const { return reads_; }
    std::function<void(qint64)> onRead;

private:
    mutable qint64 now_;
    qint64 step_;
    mutable int reads_ = 0;
};

// Records the calls; by default it writes the launcher as the real one does.
// onAdd replaces that (e.g. to write nothing, or to write it later).
class ScriptedRecentDocs : public RecentDocs {
public:
    ScriptedRecentDocs();
    ~ScriptedRecentDocs() override;
    void add(const QString& programPath) override;
    void trust(const QString& launcherPath) override { trusted << launcherPath; }
    void addForReal(const QString& programPath) { RecentDocs::add(programPath); }

    std::function<void(const QString&)> onAdd;
    QStringList added;
    QStringList trusted;
};

}  // namespace platform::testing
