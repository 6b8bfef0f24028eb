// Long library calls without a window: the figures of the progress window,
// and a stop asked in the progress window reaching the real library.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "library/LongCall.h"
#include "library/testing/LongScript.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/Globals.h"
#include "platform/testing/QtPrinters.h"
#include "platform/testing/ScriptedChoosers.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScriptedPlatform.h"
#include "platform/testing/ShownProgressWindow.h"

using library::testing::LongScript;
using platform::testing::ShownProgressWindow;

namespace {

// Checks the arithmetic behind the progress window and the way a stop travels through a series of
// library calls. The first test feeds byte counts and elapsed time to MakeProgressFigures and
// compares the finished texts. The second gets a stop recorded in a CallSeries by a scripted call,
// then starts a run on the real library inside the same series and expects it to give up without
// leaving a file.
constexpr quint64 kMiB = 1024 * 1024;

TEST(ProgressFigures, PercentSpeedAndTimeLeft) {
    struct Row {
        quint64 done, total;
        qint64 ms;
        int percent;
        const char* speed;
        const char* remaining;
    };
    // Speed is done divided by elapsed time, with one decimal below 100 and none from there on:
    // 3072 MB in 10 s shows 307. Time left is the rest divided by speed, rounded up to seconds.
    // 512 KB of 700 MB in 1 s leaves 1399 s, or 23 min 19 s. In the hours form the seconds are
    // dropped: 1048575 s is 291 h 16 min 15 s.
    const Row rows[] = {
        {0, 0, 0, -1, "", ""},                                             // nothing known yet
        {0, 100 * kMiB, 500, 0, "", "残り時間: 計算中..."},
        {5 * kMiB, 0, 1000, -1, "速度: 5.0 MB/秒", ""},                    // no total: no percentage
        {25 * kMiB, 100 * kMiB, 500, 25, "速度: 50.0 MB/秒", "残り時間: 約 2 秒"},  // 1.5 s rounds up
        {100 * kMiB, 100 * kMiB, 2000, 100, "速度: 50.0 MB/秒", "残り時間: 約 0 秒"},
        {150 * kMiB, 100 * kMiB, 1000, 100, "速度: 150 MB/秒", "残り時間: 約 0 秒"},  // never above 100
        {512 * 1024, 700 * kMiB, 1000, 0, "速度: 512 KB/秒", "残り時間: 約 23 分 19 秒"},
        {1000, 1000 * kMiB, 1000, 0, "速度: 1000 B/秒", "残り時間: 約 291 時間 16 分"},
        {3 * 1024 * kMiB, 6 * 1024 * kMiB, 10000, 50, "速度: 307 MB/秒", "残り時間: 約 10 秒"},
        {99 * kMiB, 100 * kMiB, 1000, 99, "速度: 99.0 MB/秒", "残り時間: 約 1 秒"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.done);
        const library::ProgressFigures f = library::MakeProgressFigures(r.done, r.total, r.ms);
        EXPECT_EQ(f.percent, r.percent);
        EXPECT_EQ(f.speed, QString::fromUtf8(r.speed));
        EXPECT_EQ(f.remaining, QString::fromUtf8(r.remaining));
    }
}

// The real library, in a series whose stop was asked already: its first
// progress report through the binding is answered "stop".
TEST(LongCallOnTheRealLibrary, AStopReachesTheLibraryThroughTheBindingAndLeavesTheFolderAsItWas) {
    gAppName = QStringLiteral("Tsumugi");
    gAppVersion = QStringLiteral("1.10");
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::RecordingCursor cursor;
    platform::testing::ScriptedClock clock{0, 100};
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * kMiB, 'x'));
    }
    struct Window : library::RunWindow {
        quint32 handle() const override { return 0; }
        bool createMode() const override { return true; }
        void runSucceeded() override { ADD_FAILURE() << "a stopped run succeeded"; }
    } window;

    // The series must outlive both calls, because it is what carries the stop from the scripted
    // call to the real one.
    library::CallSeries series;
    {
        library::testing::ScriptedIshLibrary scripted;
        LongScript script{scripted};
        scripted.onList = [&](const QString&) { script.run(); };
        // Each clock read looks for the progress window and presses Escape in it. The window may
        // not be up yet, hence the null test.
        clock.onRead = [](qint64) {
            if (QDialog* d = ShownProgressWindow()) QTest::keyClick(d, Qt::Key_Escape);
        };
        QString list;
        ASSERT_EQ(library::GetIshFileList(data, list), library::kIshCancelled);
        // The hook is removed so that the second stop can come only from the series, not from
        // another key press.
        clock.onRead = {};
    }
    // Hidden entries are listed too, so a leftover temporary file would show up in the comparison
    // after the run.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    boxes.clear();
    EXPECT_FALSE(library::RunIshCommand(window, data + QStringLiteral(" /n /m /s7"), dir.path()));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Tsumugi Ver1.10\r\n\r\nＩＳＨファイルの作成を中止しました。\r\n"
                                                "ファイルは実行前のままです。"));
    // no data.ish, no temporary file
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

}  // namespace
