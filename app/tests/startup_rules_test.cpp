// The plain rules of start-up: the command-line parse and the temporary-file path.
#include <gtest/gtest.h>

#include "app/CommandLineParse.h"
#include "app/TempFilePath.h"
#include "platform/ProcessArguments.h"
#include "platform/testing/ScriptedPlatform.h"

namespace {
QString nulList(const QStringList& paths) {
    QString out;
    for (const QString& p : paths) out += p + QChar(0);
    return out;
}
}  // namespace

TEST(ParseCommandLine, TakesPathsAndSkipsSwitchesAndEmptyTokens) {
    struct Row { QString text; QStringList paths; };
    const Row rows[] = {
        {QString(), {}},
        {QStringLiteral("-x -y"), {}},
        // "/" begins an absolute path here: only "-" marks an ignored argument.
        {QStringLiteral("-x /y \"/home/u/My Files/a.ish\" d.txt"),
         {QStringLiteral("/y"), QStringLiteral("/home/u/My Files/a.ish"), QStringLiteral("d.txt")}},
        // the dash test sees the opening quote
        {QStringLiteral("\"-x\""), {QStringLiteral("-x")}},
        {QStringLiteral("a.ish  b.ish"), {QStringLiteral("a.ish"), QStringLiteral("b.ish")}},
        {QStringLiteral("  a.ish "), {QStringLiteral("a.ish")}},
        // a quoted argument ends only at a quote followed by a blank
        {QStringLiteral("\"a b\"c d\" e"), {QStringLiteral("a b\"c d"), QStringLiteral("e")}},
        {QStringLiteral("x\"y z"), {QStringLiteral("x\"y"), QStringLiteral("z")}},
        // an unclosed quote ends the parse; what came before is kept
        {QStringLiteral("a.ish \"b c"), {QStringLiteral("a.ish")}},
        {QStringLiteral("\"a\"b c"), {}},
        {QStringLiteral("日本語.ish"), {QStringLiteral("日本語.ish")}},
    };
    for (const Row& r : rows) {
        const app::PassedFileList p = app::ParseCommandLine(r.text);
        EXPECT_EQ(p.count, r.paths.size()) << r.text.toStdString();
        EXPECT_EQ(p.text, nulList(r.paths)) << r.text.toStdString();
    }
}

TEST(ParseCommandLine, ReadsBackTheArgumentsAsThePlatformJoinsThem) {
    const QStringList args = {QStringLiteral("/home/u/My Files/a.ish"), QStringLiteral("-v"),
                              QStringLiteral("d.txt"), QString(), QStringLiteral("/tmp/b c/e f.lzh")};
    const app::PassedFileList p = app::ParseCommandLine(platform::JoinArguments(args));
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.text, nulList({args[0], args[2], args[4]}));
}

TEST(MakeTempFilePath, EndsTheFolderInOneSeparator) {
    platform::testing::ScriptedTempFolder temp;
    const QString fits = QStringLiteral("/") + QString(125, QLatin1Char('t'));  // 126 characters
    const QString tooLong = fits + QStringLiteral("u");                          // 127 characters
    struct Row { QString reported; QString path; };
    const Row rows[] = {
        {QStringLiteral("/var/tmp/"), QStringLiteral("/var/tmp/~Tsumugi.tmp")},
        {QStringLiteral("/var/tmp"), QStringLiteral("/var/tmp/~Tsumugi.tmp")},
        {QStringLiteral("/"), QStringLiteral("/~Tsumugi.tmp")},
        // no folder known: a bare name, in the current folder
        {QString(), QStringLiteral("~Tsumugi.tmp")},
        {fits, fits + QStringLiteral("/~Tsumugi.tmp")},
        // longer than the buffer holds: the folder all the same
        {tooLong, tooLong + QStringLiteral("/~Tsumugi.tmp")},
    };
    for (const Row& r : rows) {
        temp.setReported(r.reported);
        EXPECT_EQ(app::MakeTempFilePath(temp), r.path) << r.reported.toStdString();
    }
}
