// Started where there is no display, the program says so in one line and
// ends with a failure status, instead of Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Runs the built program once per row in a cleaned environment and checks its exit status and both
// output streams; the rows vary the display and the language of the message.
TEST(NoDisplay, TheProgramSaysSoInOneLineAndFails) {
    struct Row { const char* display; const char* lang; const char* says; };
    const Row rows[] = {
        {nullptr, "C.UTF-8", "no display"},
        {":4321", "C.UTF-8", "cannot open display :4321"},
        {nullptr, "ja_JP.UTF-8", "画面がありません"},
    };
    for (const Row& row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed first because each of these could override the row: a live display or a platform
        // plugin could let the program start, and LC_ALL and LC_MESSAGES outrank LANG.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
            env.remove(QLatin1String(name));
        if (row.display) env.insert(QStringLiteral("DISPLAY"), QLatin1String(row.display));
        env.insert(QStringLiteral("LANG"), QLatin1String(row.lang));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TSUMUGI_EXE), {});
        ASSERT_TRUE(app.waitForFinished(20000));
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << row.lang;
        EXPECT_EQ(app.exitCode(), 1) << err.toStdString();
        // Exactly one newline, so a further line from Qt after the program's own fails the row
        // too.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("tsumugi: ") + QString::fromUtf8(row.says))) << err.toStdString();
        EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
