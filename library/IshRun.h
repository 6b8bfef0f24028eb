#pragma once
// The library run without a window: the version and busy gate, one run with
// its result report, the archive-list fetch and the folder making. Messages go
// through the platform's message boxes, so all of it is tested without widgets.
#include <QString>
#include <QtGlobal>

#include <optional>

#include "library/IshLibrary.h"
#include "library/LongCall.h"

namespace platform { class PlatformError; }

namespace library {

// What a run needs of the window that starts it, read at the time of the run.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    // The window handle handed to the library (32 bits).
    virtual quint32 handle() const = 0;
    // True in create mode: the report speaks of making, else of restoring.
    virtual bool createMode() const = 0;
    // A run succeeded: a restore-file list filled before is stale now.
    virtual void runSucceeded() = 0;
};

// gAppName + " Ver" + gAppVersion and an empty line: the head of every message about the library.
QString LibraryHead();
// The words for a library that cannot be reached, closed by the trapped error's line.
QString AccessFailureText(const platform::PlatformError& e);
// The access failure with the head, as the gate and the batch report it.
void ReportAccessFailure(const platform::PlatformError& e);

// True when a run may go on; otherwise the user has been told why.
bool CheckIshLibrary();

// What the progress window of a run names: the job and its file.
struct RunShown {
    CallJob job = CallJob::Create;
    QString file;
};
// Runs one command line and reports its outcome; folder is named after a
// success, an empty one asks for no success message. Without `shown` the
// window's mode names the job. A run the user stopped is told as such.
bool RunIshCommand(RunWindow& window, const QString& line, const QString& folder,
                   const std::optional<RunShown>& shown = std::nullopt);
// The archive list of an ISH text into a 1024-blank buffer (1023 usable); the
// library's result code (kIshCancelled when the user stopped it). What the
// call raises goes on to the caller.
short GetIshFileList(const QString& path, QString& list);
// The sets still waiting for volumes after the runs that told `notes` (the
// last note of each file counts): "" when none, else the lines that close
// the success message about them.
QString PendingSetsText(const QList<VolumeNote>& notes);
// Tells the user that a call of that job ended at their request.
void ReportCancelled(CallJob job);
// The folder test: a folder or a normal file of that name.
bool FolderTest(const QString& path);
// Makes every missing level of a folder path; false once the user has been
// told that a level could not be made.
bool MakeFolderPath(const QString& path);

}  // namespace library
