// A scripted library call that runs long, on the real main window: the
// progress window after the delay and not before, キャンセル, Esc and the close
// box stopping it, the report of a stopped call, the main window painting
// meanwhile, questions on the window thread. Time is a scripted clock that
// moves only while the call reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/testing/MainFormHarness.h"
#include "app/testing/MainFormView.h"
#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "library/LongCall.h"
#include "library/testing/LongScript.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/Globals.h"
#include "platform/testing/QtPrinters.h"
#include "platform/testing/ScriptedChoosers.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ShownProgressWindow.h"

using library::testing::LongScript;
using platform::MsgIcon;
using platform::MsgResult;
using platform::testing::ShownProgressWindow;

namespace {

template <typename T>
T* Child(QDialog* d, const char* name) {
    return d ? d->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}


class LongCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = dir.filePath(QStringLiteral("news.txt"));
        QFile text(input);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("ish text");
        text.close();
        ish.onIsh = [this](const QString&) { script.run(); };
        ish.onList = [this](const QString&) { script.run(); };
        // The clock moves 50 ms a look that follows a report of the call, until
        // the test ends it: each look sees a known time however fast the
        // machine is, and a stop asked at one look is seen by the call before the next.
        clock.onRead = [this](qint64 now) {
            const int reports = ish.reports();
            if (reports > reportsSeen && !script.end) clock.advance(50);
            reportsSeen = reports;
            // A time is looked at once: the looks it stands still for add nothing.
            if (!looks.isEmpty() && looks.last().now == now) return;
            looks << Look{now, ShownProgressWindow() != nullptr};
            if (atLook) atLook(now);
        };
        f().optSyori[1]->click();
        f().txtInputFile->setText(input);
        h.boxes.clear();
    }
    app::testing::MainFormView& f() { return h.form(); }
    // The looks before the call reported, at time 0, left out.
    QList<qint64> timesShown(bool shown) const {
        QList<qint64> t;
        for (const Look& l : looks)
            if (l.shown == shown && l.now > 0) t << l.now;
        return t;
    }

    struct Look {
        qint64 now;
        bool shown;
    };
    QTemporaryDir dir;
    QString input;
    library::testing::ScriptedIshLibrary ish;
    app::testing::MainFormHarness h;
    platform::testing::ScriptedClock clock{0, 0};
    LongScript script{ish};
    QList<Look> looks;
    int reportsSeen = 0;
    std::function<void(qint64)> atLook;
};

TEST_F(LongCallTest, LongRunShowsTheWindowAfterTheDelayOnlyAndItGoesAtTheEnd) {
    QString title, job, file, speed, remaining;
    int percent = -1;
    atLook = [&](qint64 now) {
        if (now == 600) {
            QDialog* d = ShownProgressWindow();
            ASSERT_NE(d, nullptr);
            title = d->windowTitle();
            job = Child<QLabel>(d, "lblJob")->text();
            file = Child<QLabel>(d, "lblFile")->toolTip();
            percent = Child<QProgressBar>(d, "prgProgress")->value();
            speed = Child<QLabel>(d, "lblSpeed")->text();
            remaining = Child<QLabel>(d, "lblRemain")->text();
            EXPECT_TRUE(Child<QPushButton>(d, "cmdCancel")->isEnabled());
            EXPECT_EQ(QApplication::activeModalWidget(), d);
        }
        if (now >= 800) script.end = true;
    };
    f().cmdExcute_Click();

    EXPECT_FALSE(script.stopped);
    ASSERT_FALSE(timesShown(false).isEmpty());
    EXPECT_EQ(timesShown(false).last(), 400);  // the look at 400 shows it
    EXPECT_EQ(timesShown(true).first(), 450);
    EXPECT_EQ(title, QStringLiteral("Tsumugi 復元"));
    EXPECT_EQ(job, QStringLiteral("復元中..."));
    EXPECT_EQ(file, input);
    EXPECT_EQ(percent, 25);
    // as the look at 550 left it: 25 MiB in 0.55 s, 75 MiB to go
    EXPECT_EQ(speed, QStringLiteral("速度: 45.5 MB/秒"));
    EXPECT_EQ(remaining, QStringLiteral("残り時間: 約 2 秒"));
    // gone with the call; the run's own report follows
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了"));
    EXPECT_EQ(h.cursor.log(), (QStringList{QStringLiteral("wait"), QStringLiteral("default")}));
}

TEST_F(LongCallTest, ShortCallNeverShowsTheWindow) {
    atLook = [&](qint64 now) {
        if (now >= 350) script.end = true;
    };
    f().cmdExcute_Click();
    EXPECT_TRUE(timesShown(true).isEmpty());
    EXPECT_FALSE(timesShown(false).isEmpty());
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了"));
}

TEST_F(LongCallTest, CancelEscAndTheCloseBoxStopTheCallWhichIsToldAsTheUsersChoice) {
    const struct {
        const char* how;
        std::function<void(QDialog*)> stop;
    } rows[] = {
        {"button", [](QDialog* d) { QTest::mouseClick(Child<QPushButton>(d, "cmdCancel"), Qt::LeftButton); }},
        {"Esc", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QDialog* d) { d->close(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        script.stopped = false;
        looks.clear();
        h.boxes.clear();
        f().selectionList.mListedFile = QStringLiteral("/kept");
        QString stoppingJob;
        bool buttonEnabled = true, stillShown = false, acted = false;
        // The clock goes on from row to row: each acts at its first look at the window.
        atLook = [&](qint64) {
            QDialog* d = ShownProgressWindow();
            if (acted || !d) return;
            acted = true;
            row.stop(d);
            stoppingJob = Child<QLabel>(d, "lblJob")->text();
            buttonEnabled = Child<QPushButton>(d, "cmdCancel")->isEnabled();
            stillShown = d->isVisible();  // only the end of the call closes it
        };
        EXPECT_FALSE(library::RunIshCommand(f().runWindow(), input + QStringLiteral(" /q"), QStringLiteral("/d/")));
        EXPECT_TRUE(script.stopped);
        EXPECT_EQ(stoppingJob, QStringLiteral("復元を中止しています..."));
        EXPECT_FALSE(buttonEnabled);
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(ShownProgressWindow(), nullptr);
        ASSERT_EQ(h.boxes.shown().size(), 1);
        EXPECT_EQ(h.boxes.last().text, QStringLiteral("Tsumugi Ver1.10\r\n\r\nＩＳＨファイルから復元を中止しました。\r\n"
                                                      "ファイルは実行前のままです。"));
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 中止"));
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
        // nothing was restored: the selection list is not stale
        EXPECT_EQ(f().selectionList.mListedFile, QStringLiteral("/kept"));
    }
}

TEST_F(LongCallTest, StoppedListingKeepsTheInputAndSaysSo) {
    QString job;
    atLook = [&](qint64 now) {
        if (now != 500) return;
        QDialog* d = ShownProgressWindow();
        ASSERT_NE(d, nullptr);
        job = d->windowTitle();
        QTest::keyClick(d, Qt::Key_Escape);
    };
    f().txtInputFile_LostFocus();
    EXPECT_EQ(job, QStringLiteral("Tsumugi ISHﾌｧｲﾙ確認"));
    EXPECT_TRUE(script.stopped);
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().text, QStringLiteral("Tsumugi Ver1.10\r\n\r\nISHファイルの確認を中止しました。"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
    // not taken for a file without ISH data
    EXPECT_EQ(f().txtInputFile->text(), input);
    EXPECT_EQ(f().mModeInput[1], input);
    EXPECT_TRUE(f().selectionList.mFileList.isEmpty());
    EXPECT_TRUE(f().chkDecodeFile->isEnabled());
}

TEST_F(LongCallTest, ClosingTheMainWindowDuringACallStopsItAndClosesAfterwards) {
    bool closed = true;
    atLook = [&](qint64 now) {
        if (now != 200) return;  // before the progress window shows
        closed = f().close();
    };
    EXPECT_FALSE(library::RunIshCommand(f().runWindow(), input, QString()));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(script.stopped);
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 中止"));
    EXPECT_TRUE(f().isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(f().isVisible());
}

TEST_F(LongCallTest, TheMainWindowPaintsAndTimersFireWhileTheCallRuns) {
    // The clock stands still: no progress window, only the main window.
    clock.onRead = {};
    struct Counter : QObject {
        std::atomic<int> paints{0};
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    f().installEventFilter(&counter);
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        f().update();
    });
    timer.start(5);
    int paintsInCall = 0, ticksInCall = 0;
    ish.onIsh = [&](const QString&) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const int paintsBefore = counter.paints, ticksBefore = ticks;
        while ((counter.paints - paintsBefore < 3 || ticks - ticksBefore < 3) &&
               std::chrono::steady_clock::now() < giveUp) {
            ish.report(1, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        paintsInCall = counter.paints - paintsBefore;
        ticksInCall = ticks - ticksBefore;
    };
    library::RunIshCommand(f().runWindow(), input, QString());
    f().removeEventFilter(&counter);
    EXPECT_GE(paintsInCall, 3);
    EXPECT_GE(ticksInCall, 3);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

TEST_F(LongCallTest, TheLibrarysQuestionIsAskedOnTheWindowThreadAndItsTimeIsNotTheCalls) {
    bool onWindowThread = false;
    QString asked;
    h.boxes.onShow = [&](const platform::MessageRequest& r) {
        onWindowThread = QThread::currentThread() == qApp->thread();
        asked = r.text;
        clock.advance(5000);  // the box stands open a long while
    };
    h.boxes.answer(MsgResult::Yes);
    int answer = -1;
    ish.onIsh = [&](const QString&) {
        answer = library::AskLibraryQuestion(QStringLiteral("/d/a.ish を置き換えますか？"));
        script.run();
    };
    atLook = [&](qint64 now) {
        if (now >= 5300) script.end = true;
    };
    library::RunIshCommand(f().runWindow(), input, QString());
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(asked, QStringLiteral("/d/a.ish を置き換えますか？"));
    EXPECT_EQ(answer, 1);
    // 5 s of question and 0.3 s of call: the window never showed.
    EXPECT_TRUE(timesShown(true).isEmpty());
}

}  // namespace
