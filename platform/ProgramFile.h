#pragma once
// The program's own file: its full path (no ".exe" is added here).
#include <QString>

namespace platform {

// QCoreApplication::applicationFilePath, unless a test set another path.
QString programFilePath();
void setProgramFilePath(const QString& path);  // empty = the real one

// The name of the program's menu entry, icon and file type (its desktop id).
inline const QString kDesktopId = QStringLiteral(TSUMUGI_APP_ID);
// True when the program file stands installed: in the bin folder of a prefix
// whose share/applications holds the program's menu entry.
bool programIsInstalled(const QString& programPath);

}  // namespace platform
