// The installed programs, run from an installed tree (a package unpacked into
// a throw-away root, or the system after the package is installed), with
// nothing of the build on their search paths: ish32 makes an ISH text, and
// the text opened as a file manager opens it (gio open: the default program
// of its file type, started by the menu entry's Exec) restores the file.
//   TSUMUGI_INSTALLED_ROOT=<root> [TSUMUGI_INSTALLED_LIBDIR=lib/<multiarch>] installed_program_test
// A tree other than the system's own has its library folder on the loader's
// search, as the system's is.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "platform/testing/XServer.h"

namespace {

class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = qEnvironmentVariable("TSUMUGI_INSTALLED_ROOT");
        if (root.isEmpty()) GTEST_SKIP() << "TSUMUGI_INSTALLED_ROOT names no installed tree (the package check sets it)";
        // Once a tree is named, a missing tool is a failure and not a skip, so a package check
        // cannot pass without having run.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is needed";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) << "gio is needed";
        ASSERT_TRUE(work.isValid() && home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QString error;
        ASSERT_TRUE(x.start(&error)) << error.toStdString();
    }

    // A root of "/" gives "/usr/bin/ish32" for "bin/ish32", and a root of "/tmp/r" gives
    // "/tmp/r/usr/bin/ish32".
    QString installed(const QString& file) const { return QDir(root).filePath(QStringLiteral("usr/") + file); }

    // An environment as a desktop session gives it, pointing at nothing of the build.
    QProcessEnvironment sessionEnvironment() const {
        QProcessEnvironment env = x.environment();
        for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "TMPDIR"}) env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home.path());
        // No desktop's or user's own choices: the installed defaults decide.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), installed(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
        env.insert(QStringLiteral("PATH"), installed(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        const QString libdir = qEnvironmentVariable("TSUMUGI_INSTALLED_LIBDIR");
        if (QDir(root).canonicalPath() != QStringLiteral("/") && !libdir.isEmpty())
            env.insert(QStringLiteral("LD_LIBRARY_PATH"), installed(libdir));
        return env;
    }

    QStringList xdo(const QStringList& args) { return x.xdotool(args); }

    // The server is the test's own: every window on it is the program's.
    QString waitForWindow(const QString& title) {
        // The pattern "." matches any window with a title. Each name met in each round goes into
        // `seen`, repeats included, so that a failure can tell which windows came up instead. An
        // empty string means that the time ran out.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            for (const QString& id :
                 xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")})) {
                const QString name = xdo({QStringLiteral("getwindowname"), id}).value(0);
                seen << name;
                if (name == title) return id;
            }
            QThread::msleep(100);
        }
        return {};
    }

    void press(const QString& window, const QString& key) { x.press(window, key); }

    // The files of the running program's mapped libraries that hold this name.
    static QStringList mappedFiles(qint64 pid, const QString& name) {
        // A line of maps ends in the path of the mapped file, so the path starts at the first
        // slash, and lines without one are memory with no file behind it. A library is mapped in
        // several pieces and would be listed several times, hence the check for duplicates. If the
        // process has gone, the list is empty.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        QStringList files;
        if (!maps.open(QIODevice::ReadOnly)) return files;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash < 0) continue;
            const QString file = QString::fromLocal8Bit(line.mid(slash));
            if (file.contains(name) && !files.contains(file)) files << file;
        }
        return files;
    }

    QString root;
    QTemporaryDir work, home, runtime;
    platform::testing::XServer x;
    QStringList seen;
};

TEST_F(InstalledProgramTest, IshMakesATextAndTsumugiRestoresItsFile) {
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 32 characters, CR and LF, and 4 raw bytes make 38. These bytes show whether the trip changes
    // line ends or binary data.
    const QByteArray original("Installed Tsumugi restores this.\r\n\x00\x01\xfe\xff", 38);
    const QString memo = work.filePath(QStringLiteral("memo.txt"));
    {
        // The block closes the file, so its bytes are on disk before ish32 reads it.
        QFile f(memo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }

    QProcess ish;
    ish.setProcessEnvironment(sessionEnvironment());
    ish.start(installed(QStringLiteral("bin/ish32")), {memo, QStringLiteral("/n"), QStringLiteral("/m"),
                                                       QStringLiteral("/s7")});
    ASSERT_TRUE(ish.waitForFinished(30000));
    ASSERT_EQ(ish.exitCode(), 0) << ish.readAllStandardError().toStdString();
    const QString text = work.filePath(QStringLiteral("memo.ish"));
    ASSERT_TRUE(QFile::exists(text));
    // With the original gone, a memo.txt found at the end can only have come from the restore.
    ASSERT_TRUE(QFile::remove(memo));

    QProcess open;
    open.setProcessEnvironment(sessionEnvironment());
    open.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    open.start(QStringLiteral("gio"), {QStringLiteral("open"), text});
    // gio ends as soon as it has launched the program, so its exit code tells only whether a
    // program was found for the file.
    ASSERT_TRUE(open.waitForFinished(30000));
    ASSERT_EQ(open.exitCode(), 0) << "gio open found no program for the file";
    const QString question = waitForWindow(QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(question.isEmpty()) << "no plan question; seen: " << seen.join(QLatin1Char('|')).toStdString();
    // A window without a process id gives an empty answer, which reads as 0 and fails the next
    // check.
    const qint64 pid = xdo({QStringLiteral("getwindowpid"), question}).value(0).toLongLong();
    ASSERT_GT(pid, 0);
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(command.open(QIODevice::ReadOnly));
    // The arguments are separated by zero bytes: field 0 is the program and field 1 the file.
    // Started without a file, field 1 would be empty.
    EXPECT_EQ(command.readAll().split('\0').value(1), text.toLocal8Bit()) << "not started with the file";
    // The desktop ties the window to the menu entry by its class.
    QSettings entry(installed(QStringLiteral("share/applications/") + QStringLiteral(TSUMUGI_APP_ID) +
                              QStringLiteral(".desktop")),
                    QSettings::IniFormat);
    const QString wmClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
    ASSERT_FALSE(wmClass.isEmpty());
    QProcess xprop;
    xprop.setProcessEnvironment(x.environment());
    // xprop prints two quoted names, the instance and then the class. The comparison takes the end
    // of the line from the comma on, so only the class counts.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), question, QStringLiteral("WM_CLASS")});
    ASSERT_TRUE(xprop.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(xprop.readAll()).trimmed().endsWith(QStringLiteral(", \"") + wmClass +
                                                                    QLatin1Char('"')))
        << "the window's class is not " << wmClass.toStdString();
    press(question, QStringLiteral("Return"));  // Yes is the default button

    const QString done = waitForWindow(QStringLiteral("Tsumugi 正常終了"));
    ASSERT_FALSE(done.isEmpty()) << "no final message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    // The library the program bound is the installed one.
    const QStringList libraries = mappedFiles(pid, QStringLiteral("libish32"));
    // Read while the final message is still open, because the maps go away with the process. A
    // second path would mean that another copy of the library was loaded as well.
    ASSERT_EQ(libraries.size(), 1) << libraries.join(QLatin1Char(' ')).toStdString();
    // The maps show paths with links resolved, so the root is resolved too. The root "/" is
    // handled apart, as joining it would give "//usr/lib/", which matches nothing.
    EXPECT_TRUE(libraries.first().startsWith(QDir(root).canonicalPath() == QStringLiteral("/")
                                                 ? QStringLiteral("/usr/lib/")
                                                 : QDir(root).canonicalPath() + QStringLiteral("/usr/lib/")))
        << libraries.first().toStdString();
    press(done, QStringLiteral("Return"));
    // The test cannot wait on a process that is not its child, so it watches for the /proc entry
    // to vanish, for at most 30 seconds.
    const QDeadlineTimer ended(30000);
    while (QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) && !ended.hasExpired()) QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid))) << "the program did not end";

    QFile restored(memo);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly)) << "memo.txt was not restored";
    EXPECT_EQ(restored.readAll(), original);
}

}  // namespace
