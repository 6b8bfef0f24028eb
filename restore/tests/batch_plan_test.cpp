// Planning the passed-file batch: jobs, target, plan lines and command lines.
#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include "restore/BatchPlan.h"

namespace {

// Restore lines end in the first switch, create and append lines in the other two. The strings
// carry their own leading blank, so they can be joined straight onto a line: "/in/a.ish /f=/in/"
// and " /q". The /n, /f= and /YA parts are not from here; the planner adds them.
const restore::PassedFileSwitches kSwitches{" /q", " /m", " /s7"};

// Stands in for both path conversions, the short folder form and the command-path form, so the
// expected strings below hold the paths as they were given.
QString identity(const QString& p) { return p; }

struct PlanCase {
    const char* what;
    QStringList paths;
    QSet<QString> ish;  // the paths that hold ISH data
    QList<restore::PassedJob> jobs;
    QString target;
    QString lines;
    QStringList commands;
};

TEST(PassedFilesTest, PlansAndCommandLines) {
    using J = restore::PassedJob;
    // The first path without ISH data becomes the create job and sets the target; later plain
    // paths append to it, even with a restore job in between. The folder is always that of the
    // first path, whatever its job. With ISH files alone the target stays empty.
    const PlanCase cases[] = {
        {"one ISH file",
         {"/in/a.ish"},
         {"/in/a.ish"},
         {J::Restore},
         "",
         "\r\n(1) a.ish\tISHから復元",
         {"/in/a.ish /f=/in/ /q"}},
        {"two plain files: create, then append to the new one",
         {"/work/memo.txt", "/work/data.bin"},
         {},
         {J::Create, J::Append},
         "/work/memo.ish",
         "\r\n(1) memo.txt\tISH作成(memo.ish)\r\n(2) data.bin\tISH追加",
         {"/work/memo.txt /f=/work/ /n /m /s7",
          "/work/data.bin /f=/work/ /n /m /s7 /YA /work/memo.ish"}},
        {"create, restore, append",
         {"/w/z.txt", "/w/x.ish", "/w/y.txt"},
         {"/w/x.ish"},
         {J::Create, J::Restore, J::Append},
         "/w/z.ish",
         "\r\n(1) z.txt\tISH作成(z.ish)\r\n(2) x.ish\tISHから復元\r\n(3) y.txt\tISH追加",
         {"/w/z.txt /f=/w/ /n /m /s7", "/w/x.ish /f=/w/ /q", "/w/y.txt /f=/w/ /n /m /s7 /YA /w/z.ish"}},
        {"a plain file after an ISH file is created, in the first file's folder",
         {"/in/a.ish", "/other/b.txt", "/other/c"},
         {"/in/a.ish"},
         {J::Restore, J::Create, J::Append},
         "/in/b.ish",
         "\r\n(1) a.ish\tISHから復元\r\n(2) b.txt\tISH作成(b.ish)\r\n(3) c\tISH追加",
         {"/in/a.ish /f=/in/ /q", "/other/b.txt /f=/in/ /n /m /s7",
          "/other/c /f=/in/ /n /m /s7 /YA /in/b.ish"}},
        {"a bare first name: no folder switch, target next to it",
         {"memo", "/x/y.txt"},
         {},
         {J::Create, J::Append},
         "memo.ish",
         "\r\n(1) memo\tISH作成(memo.ish)\r\n(2) y.txt\tISH追加",
         {"memo /n /m /s7", "/x/y.txt /n /m /s7 /YA memo.ish"}},
        {"two dots: only the last extension goes",
         {"/w/archive.tar.gz"},
         {},
         {J::Create},
         "/w/archive.tar.ish",
         "\r\n(1) archive.tar.gz\tISH作成(archive.tar.ish)",
         {"/w/archive.tar.gz /f=/w/ /n /m /s7"}},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const restore::PassedFilePlan plan = restore::PlanPassedFiles(
            c.paths,
            [&](const QString& p) {
                // value() gives an empty string past the end, so a surplus call fails this check
                // instead of reading outside the list.
                EXPECT_EQ(p, c.paths.value(calls)) << c.what << ": one listing per path, in order";
                ++calls;
                return c.ish.contains(p);
            },
            identity);
        // Catches a path that was never asked about, which the callback itself cannot notice.
        EXPECT_EQ(calls, c.paths.size()) << c.what;
        QList<restore::PassedJob> jobs;
        for (const auto& f : plan.files) jobs << f.job;
        EXPECT_EQ(jobs, c.jobs) << c.what;
        EXPECT_EQ(plan.target, c.target) << c.what;
        EXPECT_EQ(restore::PassedFilePlanLines(plan), c.lines) << c.what;
        QStringList commands;
        // A line is built from the whole plan and an index, because an append line also needs the
        // plan's target.
        for (int i = 0; i < plan.files.size(); ++i)
            commands << restore::PassedFileCommandLine(plan, i, identity, kSwitches);
        EXPECT_EQ(commands, c.commands) << c.what;
    }
}

TEST(PassedFilesTest, FolderWithBlankIsShortenedInLinesOnly) {
    // Answers for the folder with its closing slash and leaves other paths alone, so a short form
    // in the result can come from the folder alone.
    const auto shortForm = [](const QString& p) {
        return p == QStringLiteral("/my dir/") ? QStringLiteral("/MYDIR~1/") : p;
    };
    const restore::PassedFilePlan plan =
        restore::PlanPassedFiles({"/my dir/a.txt", "/my dir/b.txt"}, [](const QString&) { return false; }, shortForm);
    EXPECT_EQ(plan.folder, QStringLiteral("/my dir/"));
    EXPECT_EQ(plan.commandFolder, QStringLiteral("/MYDIR~1/"));
    // The target is built on the long folder; the short one is for the /f= switch.
    EXPECT_EQ(plan.target, QStringLiteral("/my dir/a.ish"));
    // Every path of the line, the append target included, goes through the command-path form.
    const auto commandPath = [](const QString& p) { return QStringLiteral("<") + p + QStringLiteral(">"); };
    // Index 1 is the append job. The /f= folder has no brackets: it was already converted during
    // planning and does not pass through commandPath.
    EXPECT_EQ(restore::PassedFileCommandLine(plan, 1, commandPath, kSwitches),
              QStringLiteral("</my dir/b.txt> /f=/MYDIR~1/ /n /m /s7 /YA </my dir/a.ish>"));
}

TEST(PassedFilesTest, NumbersAreDecimalWithoutPadding) {
    QStringList paths;
    // Ten files, so that the last number has two digits.
    for (int i = 1; i <= 10; ++i) paths << QStringLiteral("/d/f%1.ish").arg(i);
    const restore::PassedFilePlan plan = restore::PlanPassedFiles(paths, [](const QString&) { return true; }, identity);
    const QString lines = restore::PassedFilePlanLines(plan);
    EXPECT_TRUE(lines.startsWith(QStringLiteral("\r\n(1) f1.ish\t")));
    // Matching at the very end also shows that no line end follows the last entry.
    EXPECT_TRUE(lines.endsWith(QStringLiteral("\r\n(10) f10.ish\tISHから復元")));
}

TEST(PassedFilesTest, SplitsAtEachNul) {
    const QChar nul(u'\0');
    // A name counts once its NUL is seen, so the unclosed "rest" is dropped.
    EXPECT_EQ(restore::SplitPassedFiles(QStringLiteral("/a b/c") + nul + QStringLiteral("d") + nul + QStringLiteral("rest")),
              (QStringList{"/a b/c", "d"}));
    // A lone NUL closes an empty name: a list with one empty entry, not an empty list.
    EXPECT_EQ(restore::SplitPassedFiles(QString(nul)), QStringList{QString()});
    EXPECT_EQ(restore::SplitPassedFiles(QStringLiteral("no nul")), QStringList{});
}

}  // namespace
