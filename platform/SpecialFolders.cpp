/*
 * Maps a shell folder number to a directory of the user, taken from the XDG variables or their
 * fallbacks. Asking for a path is not a mere lookup: made creates the folder when it is missing,
 * and an empty string tells the caller that there is none.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
SpecialFolders* gInstalled = nullptr;

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
QString dataHome() {
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, since it would make the folder depend on the current directory.
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) return QDir::cleanPath(env);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

// The desktop: $XDG_DESKTOP_DIR when set, else what user-dirs.dirs says (Qt
// reads it), which falls back to ~/Desktop.
QString desktopFolder() {
    const QString env = qEnvironmentVariable("XDG_DESKTOP_DIR");
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) return QDir::cleanPath(env);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// Returns the folder only if it is a directory in the end. A plain file standing at that path
// makes mkpath fail, and the answer is empty.
QString made(const QString& folder) {
    if (folder.isEmpty()) return {};
    if (QFileInfo(folder).isDir()) return folder;
    if (!QDir().mkpath(folder)) return {};
    return QFileInfo(folder).isDir() ? folder : QString();
}
}  // namespace

QString SpecialFolders::path(int number) const {
    switch (number) {
    case csidl::Desktop: return made(desktopFolder());
    case csidl::Recent: return made(dataHome() + QStringLiteral("/tsumugi/recent"));
    case csidl::SendTo: return made(dataHome() + QStringLiteral("/Thunar/sendto"));
    case csidl::StartMenu: return made(dataHome() + QStringLiteral("/applications"));
    // An unknown number gives an empty path and creates nothing.
    default: return {};
    }
}

SpecialFolders& specialFolders() {
    static SpecialFolders real;
    return gInstalled ? *gInstalled : real;
}

void setSpecialFolders(SpecialFolders* replacement) { gInstalled = replacement; }

}  // namespace platform
