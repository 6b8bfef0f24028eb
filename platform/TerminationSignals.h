#pragma once
// The end of the session or a kill by the system (SIGTERM, SIGHUP, SIGINT)
// reaches the program as an event on its own thread, so it can unload as it
// does when the user quits.
#include <functional>

namespace platform {

// Installs the handlers once; `onSignal` runs from the event loop, once.
void onTerminationSignal(std::function<void()> onSignal);

}  // namespace platform
