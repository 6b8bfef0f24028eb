// The batch reads each text once for its plan: the run lists nothing, and the
// selection panel takes the plan's list while the file is as it was. A plan
// that takes long shows the progress window as one run, and stops there.
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/ScriptedChoosers.h"
#include "platform/testing/ShownProgressWindow.h"
#include "app/tests/MainFormFixture.h"

using platform::MsgIcon;
using platform::MsgResult;
using platform::testing::ShownProgressWindow;

namespace {

constexpr short kNotArchive = static_cast<short>(0x8019);

class BatchListsTest : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        lib.listText = QStringLiteral("list of a.ish\n");
        // ".ish" texts hold ISH data, the rest none
        lib.onList = [this](const QString& p) {
            lib.listResult = p.endsWith(QLatin1String(".ish")) ? 0 : kNotArchive;
            if (onList) onList(p);
        };
        a = writeFile(QStringLiteral("a.ish"), "ish text");
        b = writeFile(QStringLiteral("b.txt"), "plain text");
    }
    int listCalls() const {
        int n = 0;
        for (const QString& c : lib.calls) n += c.startsWith(QLatin1String("IshFileList:"));
        return n;
    }
    void leaveInputWith(const QString& text) {
        form->txtInputFile->setText(text);
        form->txtInputFile_LostFocus();
    }

    library::testing::ScriptedIshLibrary lib;
    std::function<void(const QString&)> onList;
    QString a, b;
};

TEST_F(BatchListsTest, PlanListsEachTextOnceTheRunListsNothingAndThePanelReusesTheList) {
    boxes.answer(MsgResult::Yes);
    form->ProcessPassedFiles(2, a + QChar(u'\0') + b + QChar(u'\0'));
    EXPECT_EQ(lib.listedPaths, (QStringList{a, b}));
    ASSERT_EQ(lib.calls.size(), 6);
    EXPECT_EQ(lib.calls.mid(2, 2), (QStringList{"IshGetVersion", "IshGetRunning"}));
    EXPECT_TRUE(lib.calls[4].startsWith(QStringLiteral("Ish:") + a));
    EXPECT_TRUE(lib.calls[5].startsWith(QStringLiteral("Ish:") + b));
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 正常終了"));

    // The same unchanged files in the panel: no call, the plan's answers.
    toRestore();
    boxes.clear();
    leaveInputWith(a);
    EXPECT_EQ(listCalls(), 2);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(form->selectionList.mFileList.startsWith(lib.listText));
    leaveInputWith(b);
    EXPECT_EQ(listCalls(), 2);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().title, QStringLiteral("ISH Not Found"));
    form->txtInputFile->setText(a);
    ModalProbe probe;
    probe.arm();
    form->cmdIshView_Click();
    EXPECT_EQ(probe.opened, 1);
    EXPECT_EQ(listCalls(), 2);

    // A file changed since is listed afresh: written again, or only touched.
    const struct {
        const char* how;
        std::function<void()> change;
    } changes[] = {
        {"written", [&] { writeFile(QStringLiteral("a.ish"), "ish text, longer"); }},
        {"touched", [&] {
             QFile f(a);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.how);
        const int before = listCalls();
        c.change();
        leaveInputWith(a);
        EXPECT_EQ(listCalls(), before + 1);
        leaveInputWith(a);  // the panel's own listing keeps nothing
        EXPECT_EQ(listCalls(), before + 2);
    }
}

// Each list takes 300 ms: under the delay one by one, over it together.
class LongPlanTest : public BatchListsTest {
protected:
    void SetUp() override {
        BatchListsTest::SetUp();
        onList = [this](const QString&) {
            const int mine = ++started;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard only
            while (ended < mine && std::chrono::steady_clock::now() < giveUp) {
                if (!lib.report(1, 2)) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        clock.onRead = [this](qint64 now) {
            // Time runs only with a call that reports, and only until it is
            // told to end: a stop asked at one look is seen before the next.
            const int reports = lib.reports();
            if (started > ended && reports > reportsSeen) clock.advance(50);
            reportsSeen = reports;
            if (now >= 300 * (ended + 1)) ++ended;
            QDialog* shown = ShownProgressWindow();
            looks << (shown != nullptr);
            if (shown && act) act(shown);
        };
    }
    platform::testing::ScriptedClock clock{0, 0};
    std::atomic<int> started{0}, ended{0};
    int reportsSeen = 0;
    QList<bool> looks;
    std::function<void(QDialog*)> act;
};

TEST_F(LongPlanTest, PlanThatTakesLongShowsOneProgressWindowUntilTheQuestion) {
    QStringList files;
    act = [&](QDialog* d) { files << d->findChild<QLabel*>(QStringLiteral("lblFile"))->toolTip(); };
    bool shownAtQuestion = true;
    boxes.onShow = [&](const platform::MessageRequest&) { shownAtQuestion = ShownProgressWindow() != nullptr; };
    boxes.answer(MsgResult::No);
    form->ProcessPassedFiles(2, a + QChar(u'\0') + b + QChar(u'\0'));
    EXPECT_EQ(lib.listedPaths, (QStringList{a, b}));
    // Not in the first call, which ended at 300 ms; from 400 ms on, without a gap.
    ASSERT_TRUE(looks.contains(true));
    EXPECT_FALSE(looks.mid(looks.indexOf(true)).contains(false));
    EXPECT_FALSE(files.isEmpty());
    EXPECT_EQ(files.first(), b);
    EXPECT_FALSE(shownAtQuestion);
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST_F(LongPlanTest, StoppedPlanAsksNothingAndRunsNothing) {
    act = [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); };
    form->ProcessPassedFiles(3, a + QChar(u'\0') + b + QChar(u'\0') + a + QChar(u'\0'));
    // the third text is not listed: the stop holds for the rest of the plan
    EXPECT_EQ(lib.listedPaths, (QStringList{a, b}));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Tsumugi Ver1.10\r\n\r\nISHファイルの確認を中止しました。"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 中止"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
    EXPECT_EQ(lib.lines, QStringList{});
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

}  // namespace
