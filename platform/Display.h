#pragma once
// Whether the program has a display to show its windows on.
#include <QString>

namespace platform {

// Empty when a window system can be reached (an X display that answers, a
// Wayland compositor that answers on its socket, or a platform plugin chosen by QT_QPA_PLATFORM that needs
// none); otherwise one line that names each display that does not answer,
// in the locale's language.
// Runs before the application object exists.
QString displayProblem();

}  // namespace platform
