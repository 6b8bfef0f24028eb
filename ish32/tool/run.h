// Runs the jobs of a plan through the library's calls, with the progress
// meter, the questions and the messages on standard error.
#pragma once

#include "options.h"

namespace ish32tool {

// Installs the handlers that turn Ctrl+C (and SIGTERM, SIGHUP) into a clean
// stop of the call at hand; a second one ends the process at once.
void installStopHandlers();

// The exit status of the plan: the worst of its jobs. After a stop it ends
// the process by the signal that asked for it, once the call has undone its
// work.
int runPlan(const Plan& plan, Lang lang);

}  // namespace ish32tool
