// Started where there is no display, the program says so in one line and
// ends with a failure status, instead of Qt's abort. The line names each
// display the environment gives that does not answer.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket file with nothing listening on it, as a compositor that ended leaves.
bool leaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (name.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

TEST(NoDisplay, TheProgramSaysSoInOneLineAndFails) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(leaveDeadSocket(runtime.filePath(QStringLiteral("wayland-ended"))));
    struct Row { const char* display; const char* wayland; const char* lang; const char* says; };
    const Row rows[] = {
        {nullptr, nullptr, "C.UTF-8", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): "},
        {":4321", nullptr, "C.UTF-8", "cannot open display :4321 (no X server answers): "},
        // no socket at all, and a socket file nobody listens on
        {nullptr, "wayland-none", "C.UTF-8", "cannot open Wayland display wayland-none (no compositor answers): "},
        {nullptr, "wayland-ended", "C.UTF-8", "cannot open Wayland display wayland-ended (no compositor answers): "},
        {":4321", "wayland-ended", "C.UTF-8",
         "cannot open display :4321 (no X server answers); cannot open Wayland display wayland-ended "
         "(no compositor answers): "},
        {nullptr, nullptr, "ja_JP.UTF-8", "画面がありません"},
        {nullptr, "wayland-ended", "ja_JP.UTF-8", "Wayland の画面 wayland-ended に接続できません (コンポジターが応答しません): "},
    };
    for (const Row& row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "LC_ALL",
                                 "LC_MESSAGES"})
            env.remove(QLatin1String(name));
        if (row.display) env.insert(QStringLiteral("DISPLAY"), QLatin1String(row.display));
        if (row.wayland) env.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(row.wayland));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("LANG"), QLatin1String(row.lang));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TSUMUGI_EXE), {});
        ASSERT_TRUE(app.waitForFinished(20000));
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << row.says;
        EXPECT_EQ(app.exitCode(), 1) << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("tsumugi: ") + QString::fromUtf8(row.says))) << err.toStdString();
        EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
