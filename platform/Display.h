#pragma once
// Whether the program has a display to show its windows on.
#include <QString>

namespace platform {

// Empty when a window system can be reached (an X display that answers, a
// Wayland socket, or a platform plugin chosen by QT_QPA_PLATFORM that needs
// none); otherwise one line that says why not, in the locale's language.
// Runs before the application object exists.
QString displayProblem();

}  // namespace platform
