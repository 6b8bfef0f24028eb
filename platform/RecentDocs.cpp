#include "platform/RecentDocs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryFile>
#include <QStandardPaths>

#include <cstdio>

#include "platform/PlatformError.h"
#include "platform/ProgramFile.h"
#include "platform/SpecialFolders.h"

namespace platform {

namespace {
RecentDocs* gInstalled = nullptr;

constexpr QFileDevice::Permissions kLauncherMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::ExeOther;

// The program's icon as a file beside the recent folder, for the launchers'
// Icon key; a standard icon name when there is none to write.
QString iconFor(const QString& recentFolder) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        const QString file = QFileInfo(recentFolder).absolutePath() + QStringLiteral("/tsumugi.png");
        if (icon.pixmap(QSize(32, 32)).save(file, "PNG")) return file;
    }
    return QStringLiteral("application-x-executable");
}

void writeLauncher(const QString& path, const QByteArray& text) {
    // Written under a short temporary name beside it and renamed into place:
    // a temporary name made from the launcher's own would not fit beside a
    // long one that the folder can still hold.
    const auto failed = [&path] {
        throw PlatformError(errnum::PathFileAccess, PlatformError::describe(errnum::PathFileAccess) +
                                                        QStringLiteral(" (") + path + QStringLiteral(")"));
    };
    QTemporaryFile out(QFileInfo(path).absolutePath() + QStringLiteral("/.tsumugi-launcher.XXXXXX"));
    if (!out.open() || out.write(text) != text.size() || !out.flush()) failed();
    out.close();
    if (out.error() != QFileDevice::NoError || !out.setPermissions(kLauncherMode)) failed();
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(path).constData()) != 0) failed();
    out.setAutoRemove(false);
}

void runQuietly(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForFinished(3000)) p.kill();
    p.waitForFinished(500);
}

// The general escapes of a desktop-entry string value.
QString escapeString(const QString& text) {
    QString value;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': value += QStringLiteral("\\\\"); break;
        case '\n': value += QStringLiteral("\\n"); break;
        case '\t': value += QStringLiteral("\\t"); break;
        case '\r': value += QStringLiteral("\\r"); break;
        default: value += c; break;
        }
    }
    return value;
}
}  // namespace

QString desktopExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The general escape rule of string values comes first at reading, so the
    // backslashes of the quoting are doubled for it.
    return escapeString(quoted);
}

QString desktopStringValue(const QString& text) {
    QString value = escapeString(text);
    qsizetype lead = 0;
    while (lead < value.size() && value[lead] == QLatin1Char(' ')) ++lead;
    if (lead == value.size()) return QStringLiteral("\\s").repeated(lead);
    qsizetype trail = 0;
    while (value[value.size() - 1 - trail] == QLatin1Char(' ')) ++trail;
    return QStringLiteral("\\s").repeated(lead) + value.mid(lead, value.size() - lead - trail) +
           QStringLiteral("\\s").repeated(trail);
}

QByteArray launcherText(const QString& programPath, const QString& name, const QString& icon) {
    QString t;
    t += QStringLiteral("[Desktop Entry]\n");
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Version=1.0\n");
    t += QStringLiteral("Name=") + desktopStringValue(name) + QLatin1Char('\n');
    t += QStringLiteral("Comment=") + desktopStringValue(QStringLiteral("ISH形式のファイルを作成・復元します")) +
         QLatin1Char('\n');
    // Files handed to the launcher (a drop, the file manager's "send to") become arguments.
    t += QStringLiteral("Exec=") + desktopExecArgument(programPath) + QStringLiteral(" %F\n");
    t += QStringLiteral("Icon=") + desktopStringValue(icon) + QLatin1Char('\n');
    t += QStringLiteral("Terminal=false\n");
    t += QStringLiteral("Categories=Utility;\n");
    return t.toUtf8();
}

void setLauncherName(const QString& launcherPath, const QString& name) {
    QFile in(launcherPath);
    if (!in.open(QIODevice::ReadOnly))
        throw PlatformError(errnum::FileNotFound, PlatformError::describe(errnum::FileNotFound) +
                                                      QStringLiteral(" (") + launcherPath + QStringLiteral(")"));
    const QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    QByteArray out;
    bool inMainGroup = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith('[')) inMainGroup = line.trimmed() == "[Desktop Entry]";
        if (inMainGroup && !done && (line.startsWith("Name=") || line.startsWith("Name ="))) {
            out += "Name=" + desktopStringValue(name).toUtf8();
            done = true;
        } else {
            out += line;
        }
        if (i + 1 < lines.size()) out += '\n';
    }
    writeLauncher(launcherPath, out);
}

void RecentDocs::add(const QString& programPath) {
    const QString recent = specialFolders().path(csidl::Recent);
    if (recent.isEmpty() || programPath.isEmpty()) return;
    const QFileInfo program(programPath);
    const QString file = recent + QLatin1Char('/') + program.fileName() + QStringLiteral(".desktop");
    // Installed, the launcher names the program as the menu entry does (by its
    // name, when that is what the search path finds) and the theme's icon, so
    // it keeps working across upgrades.
    QString exec = program.absoluteFilePath();
    QString icon;
    if (programIsInstalled(programPath)) {
        const QString found = QStandardPaths::findExecutable(program.fileName());
        if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == program.canonicalFilePath())
            exec = program.fileName();
        icon = kDesktopId;
    } else {
        icon = iconFor(recent);
    }
    try {
        writeLauncher(file, launcherText(exec, program.fileName(), icon));
    } catch (const PlatformError&) {
        // As with the shell: the missing launcher is what the caller sees.
    }
}

void RecentDocs::trust(const QString& launcherPath) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) return;
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    if (desktops.contains(QStringLiteral("GNOME")) || desktops.contains(QStringLiteral("UNITY")))
        runQuietly(gio, {QStringLiteral("set"), launcherPath, QStringLiteral("metadata::trusted"),
                         QStringLiteral("true")});
    if (desktops.contains(QStringLiteral("XFCE"))) {
        QFile f(launcherPath);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QByteArray sum = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        runQuietly(gio, {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), launcherPath,
                         QStringLiteral("metadata::xfce-exe-checksum"), QString::fromLatin1(sum)});
    }
}

RecentDocs& recentDocs() {
    static RecentDocs real;
    return gInstalled ? *gInstalled : real;
}

void setRecentDocs(RecentDocs* replacement) { gInstalled = replacement; }

}  // namespace platform
