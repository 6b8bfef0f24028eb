#pragma once
// The passed-file batch: the files named on the command line or dropped on
// the window, planned, put to the user in one question, then run one by one.
#include <QString>

#include "restore/BatchPlan.h"

namespace library { class RunWindow; }

namespace restore {

class ListCache;

class BatchRunner {
public:
    // The runs go through `window` as any run of the window does; the fixed
    // switches of the batch come from the window's switch tables. The lists
    // of the plan are kept in `lists`, for the selection panel.
    BatchRunner(library::RunWindow& window, PassedFileSwitches switches, ListCache& lists)
        : window_(window), switches_(std::move(switches)), lists_(lists) {}

    // count paths of `text`, each followed by one NUL.
    void ProcessPassedFiles(int count, const QString& text);

private:
    library::RunWindow& window_;
    PassedFileSwitches switches_;
    ListCache& lists_;
};

}  // namespace restore
