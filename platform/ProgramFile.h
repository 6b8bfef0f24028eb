#pragma once
// The program's own file: its full path (no ".exe" is added here).
#include <QString>

namespace platform {

// QCoreApplication::applicationFilePath, unless a test set another path.
QString programFilePath();
void setProgramFilePath(const QString& path);  // empty = the real one

}  // namespace platform
