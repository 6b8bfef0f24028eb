#pragma once
// The recently used documents, in the one use the program makes of them: a
// launcher of the program written into the recent folder, which the shortcut
// maker then copies. Launchers are freedesktop desktop entries.
#include <QByteArray>
#include <QString>

namespace platform {

class RecentDocs {
public:
    virtual ~RecentDocs() = default;
    // Writes a launcher of `programPath` into the recent folder (special folder
    // 8) as "<file name of the program>.desktop", mode 0755. Like the shell's
    // call it reports nothing: a launcher that could not be written is missing.
    virtual void add(const QString& programPath);
    // Marks a launcher made at the user's request as trusted, for the desktops
    // that refuse to start unmarked ones (GNOME, Xfce). Failures are ignored.
    virtual void trust(const QString& launcherPath);
};

RecentDocs& recentDocs();
void setRecentDocs(RecentDocs* replacement);  // not owned; nullptr = the real one

// An Exec argument quoted as desktop entries want it: in double quotes, with
// '"', '`', '$' and '\' escaped by a backslash and '%' doubled, then written as
// a string value (so each backslash is doubled once more).
QString desktopExecArgument(const QString& argument);
// A string value: '\' and control characters escaped, leading and trailing
// blanks as "\s" so that they survive the reader's trimming.
QString desktopStringValue(const QString& text);
// The text of a launcher that starts `programPath` with the files given to it.
QByteArray launcherText(const QString& programPath, const QString& name, const QString& icon);
// Gives a launcher another Name; raises PlatformError when it cannot be rewritten.
void setLauncherName(const QString& launcherPath, const QString& name);

}  // namespace platform
