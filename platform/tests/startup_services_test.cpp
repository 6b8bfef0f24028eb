// Screen, temporary folder, single instance and argument text.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FontConfigLoad.h"
#include "platform/ProcessArguments.h"
#include "platform/Screen.h"
#include "platform/SingleInstance.h"
#include "platform/TempFolder.h"
#include "platform/testing/ScopedEnvironment.h"
#include "platform/testing/ScriptedPlatform.h"

using platform::testing::ScriptedScreen;

// One inch is 1440 twips, so pixels are twips * dpi / 1440, rounded: at 96 dpi 400 twips give
// 26.67, so 27, and at 120 dpi 4950 give 412.5, which must become 413. Twips per pixel are rounded
// too: 1440 / 192 is 7.5 and is reported as 8.
TEST(Screen, TurnsTwipsIntoPixelsAtTheLogicalDpi) {
    struct Row { double dpi; int twips; int pixels; int perPixel; };
    const Row rows[] = {
        {96, 4950, 330, 15}, {96, 4170, 278, 15}, {96, 400, 27, 15}, {96, -2400, -160, 15},
        {120, 4950, 413, 12}, {144, 4950, 495, 10}, {192, 15, 2, 8},
    };
    for (const Row& r : rows) {
        ScriptedScreen s(r.dpi);
        EXPECT_EQ(s.twipsToPixelsX(r.twips), r.pixels) << r.dpi << " " << r.twips;
        EXPECT_EQ(s.twipsToPixelsY(r.twips), r.pixels) << r.dpi << " " << r.twips;
        EXPECT_EQ(s.twipsPerPixelY(), r.perPixel) << r.dpi;
    }
    // At 96 dpi a pixel is 15 twips, so the 1280 by 1024 screen measures 19200 by 15360. A
    // rectangle is converted field by field, its size like its position: 4575 / 15 is a width of
    // 305.
    ScriptedScreen s(96, QSize(1280, 1024));
    EXPECT_EQ(s.pixelsToTwipsX(330), 4950);
    EXPECT_EQ(s.widthTwips(), 19200);
    EXPECT_EQ(s.heightTwips(), 15360);
    EXPECT_EQ(s.twipsToPixels(QRect(180, 2700, 4575, 735)), QRect(12, 180, 305, 49));
    // A scripted screen stands in for the global one while it lives, so code that asks
    // platform::screen() sees the values set here.
    EXPECT_EQ(&platform::screen(), &s);
}

TEST(TempFolder, IsTmpDirElseTmpWithOneTrailingSlash) {
    struct Row { const char* env; QString folder; };
    // An empty TMPDIR counts as unset. Several trailing slashes shrink to one, and the root stays
    // a single slash.
    const Row rows[] = {
        {nullptr, QStringLiteral("/tmp/")}, {"", QStringLiteral("/tmp/")},
        {"/var/x", QStringLiteral("/var/x/")}, {"/var/x//", QStringLiteral("/var/x/")},
        {"/", QStringLiteral("/")},
    };
    // Made once, before the variable changes: each row passes only if folder() reads TMPDIR at the
    // call and keeps no earlier answer.
    const platform::TempFolder real;
    for (const Row& r : rows) {
        platform::testing::ScopedEnvironment v;
        if (r.env) v.set("TMPDIR", r.env);
        else v.unset("TMPDIR");
        EXPECT_EQ(real.folder(), r.folder) << (r.env ? r.env : "(unset)");
    }
}

TEST(TempFolder, AnswersLikeGetTempPathA) {
    platform::testing::ScriptedTempFolder temp(QStringLiteral("/var/tmp/"));
    QString buffer = QStringLiteral("untouched");
    // When the text fits, the result is its length without the terminator: "/var/tmp/" has 9
    // characters.
    EXPECT_EQ(temp.getTempPathA(127, buffer), 9);
    EXPECT_EQ(buffer, QStringLiteral("/var/tmp/"));
    // 9 characters and the terminator do not fit into 9
    buffer = QStringLiteral("untouched");
    // When it does not fit, the result is the size needed with the terminator, 9 + 1 = 10, and the
    // buffer keeps its old text. A caller therefore detects the failure by a result larger than
    // the size it passed.
    EXPECT_EQ(temp.getTempPathA(9, buffer), 10);
    EXPECT_EQ(buffer, QStringLiteral("untouched"));
    temp.setReported(QString());
    EXPECT_EQ(temp.getTempPathA(127, buffer), 0);
}

TEST(SingleInstance, OneHolderAtATime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tsumugi.lock"));
    {
        platform::LockFileInstance first(path);
        EXPECT_FALSE(first.anotherIsRunning());
        EXPECT_FALSE(first.anotherIsRunning());  // asking again keeps the lock
        // The second holder lives in the same process as the first, so the lock must tell objects
        // apart and not just processes.
        platform::LockFileInstance second(path);
        EXPECT_TRUE(second.anotherIsRunning());
    }
    // The end of the block destroyed the first holder, which must free the lock for the third.
    platform::LockFileInstance third(path);
    EXPECT_FALSE(third.anotherIsRunning());
}

TEST(SingleInstance, LockOfAKilledProcessDoesNotBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tsumugi.lock"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports only through the way it ends: 3 if it could not get the lock, 4 if it
    // outlived the signal. SIGKILL runs no destructor, so the lock file stays behind, and _exit
    // keeps the child out of the test runner's own exit code.
    if (child == 0) {
        platform::LockFileInstance holder(path);
        if (holder.anotherIsRunning()) _exit(3);
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id still exists, and a check whether
    // the lock's owner is alive could find it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(QFile::exists(path));  // left behind
    platform::LockFileInstance next(path);
    EXPECT_FALSE(next.anotherIsRunning());
}

TEST(SingleInstance, AnUnusableRuntimeFolderDoesNotBlock) {
    // The lock file cannot be created here. That must count as no other instance, or the program
    // could not start at all.
    platform::LockFileInstance instance(QStringLiteral("/nonexistent-folder-of-tsumugi/tsumugi.lock"));
    EXPECT_FALSE(instance.anotherIsRunning());
}

TEST(ProcessArguments, JoinsWithBlanksAndQuotesArgumentsWithBlanks) {
    struct Row { QStringList args; QString text; };
    // Only an argument with a blank gets quotes. An empty one adds nothing but its separators, so
    // "a", "" and "b" give two blanks between the letters.
    const Row rows[] = {
        {{}, QString()},
        {{QStringLiteral("a.ish")}, QStringLiteral("a.ish")},
        {{QStringLiteral("-x"), QStringLiteral("/home/u/My Files/a.ish"), QStringLiteral("d.txt")},
         QStringLiteral("-x \"/home/u/My Files/a.ish\" d.txt")},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("a  b")},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::JoinArguments(r.args), r.text);
}

// Read aside from the start: waited for once or more, or only at its end.
TEST(FontConfigLoad, IsReadOnceWaitedForAndWaitedForAtItsEnd) {
    { platform::FontConfigLoad unwaited; }
    platform::FontConfigLoad load;
    load.wait();
    // A further wait after the load is done must simply return.
    load.wait();
    // A null configuration means fontconfig's current one, which owns the returned set, so nothing
    // is freed here. The count check needs at least one font installed on the machine.
    const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    EXPECT_GT(fonts->nfont, 0);
}
