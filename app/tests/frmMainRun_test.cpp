// The library-run members of the main window: the command-line box, the
// builder's members and what a run reads of the window, with the library scripted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Globals.h"
#include "app/testing/MainFormView.h"
#include "library/CommandBuilder.h"
#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/QtPrinters.h"
#include "platform/AnsiCodec.h"
#include "platform/PlatformError.h"
#include "app/testing/MainFormHarness.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

// Checks the command functions of the library against the window while a scripted library answers
// in place of the true one. The tests set the controls, then call the run or the builder directly,
// or press the command-line button, and read the last message box, the recorded calls and the
// window's members. GoogleTest builds a new fixture for each test, so no state passes between
// them.
class RunWindowTest : public ::testing::Test {
protected:
    library::testing::ScriptedIshLibrary ish;  // before the window: start-up may ask it
    app::testing::MainFormHarness h;
    app::testing::MainFormView& f() { return h.form(); }
};

// ---- what a run reads of the window ------------------------------------------

TEST_F(RunWindowTest, RunGetsTheWindowHandleSpeaksOfTheModeAndEmptiesTheListedFile) {
    f().selectionList.mListedFile = QStringLiteral("/d/news.txt");
    // With no result scripted here, the run counts as a success: it returns true, words the box
    // for create mode and clears mListedFile.
    EXPECT_TRUE(library::RunIshCommand(f().runWindow(), QStringLiteral("/d/a.txt /n"), QStringLiteral("/d/")));
    EXPECT_EQ(ish.handles, QList<quint32>{f().windowHandle32()});
    EXPECT_TRUE(h.boxes.last().text.contains(QStringLiteral("ＩＳＨファイルの作成が正常に終了しました。")));
    EXPECT_TRUE(f().selectionList.mListedFile.isEmpty());

    f().optSyori[1]->click();
    f().selectionList.mListedFile = QStringLiteral("/kept");
    // 0x8019 does not fit a positive short and becomes -32743. The run then returns false and must
    // leave mListedFile alone.
    ish.ishResults = {static_cast<short>(0x8019)};
    EXPECT_FALSE(library::RunIshCommand(f().runWindow(), QStringLiteral("x"), QStringLiteral("/d/")));
    EXPECT_TRUE(h.boxes.last().text.contains(QStringLiteral("ＩＳＨファイルから復元が正常に終了していません。")));
    EXPECT_EQ(f().selectionList.mListedFile, QStringLiteral("/kept"));
}

// ---- command-line box and the builder's members -------------------------------

TEST_F(RunWindowTest, CommandLineBoxNeedsAnInputAndShowsTheLine) {
    // Focus starts in another box, so the check below proves that the warning moves it to the
    // input box.
    f().txtTitleLine->setFocus();
    f().cmdCmdLine->click();
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().text, QStringLiteral("「ISHを作成するファイル」が指定されていません。"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("「ISHを作成するファイル」エラー"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(f().txtInputFile->hasFocus());

    f().txtInputFile->setText(QStringLiteral("/nowhere/report-final.doc"));
    f().chkEscape->setChecked(true);
    f().txtTitleLine->setText(QStringLiteral("50"));
    f().optOS[1]->click();
    f().optMode[2]->click();
    f().txtOutputFolder->setText(QStringLiteral("/no out"));
    f().cmdCmdLine->click();
    // The order is fixed: input, folder, escape, title, then the switches of optOS[1] (/u) and
    // optMode[2] (/ss). The blank in the folder name stays unquoted.
    EXPECT_EQ(h.boxes.last().text,
              QStringLiteral("現在の設定のコマンド内容\r\n"
                             "(/nowhere/report-final.doc /f=/no out /e /t50 /u /ss)"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Command Line"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
    EXPECT_TRUE(ish.calls.isEmpty());
}

TEST_F(RunWindowTest, BuilderMembersReadTheRestorePanel) {
    f().optSyori[1]->click();
    f().txtInputFile->setText(QStringLiteral("/mail/NEWS.TXT"));
    f().optSameFile[1]->click();
    f().chkDecodeFile->setEnabled(true);
    f().chkDecodeFile->setChecked(true);
    f().txtDecodeFile->setText(QStringLiteral("*.LZH;README.DOC"));
    // The old value shows that the builder overwrites its argument: with no output folder given,
    // it becomes the input file's folder.
    QString folder = QStringLiteral("stale");
    // The list is split at the semicolon and each name gets its own /Y; /a comes from
    // optSameFile[1].
    EXPECT_EQ(f().BuildCommandLine(folder), QStringLiteral("/mail/NEWS.TXT /a /Y *.LZH /Y README.DOC"));
    EXPECT_EQ(folder, QStringLiteral("/mail/"));
    EXPECT_EQ(library::CommandPath(QStringLiteral("/a b/c d.txt"), platform::AnsiCodePage::system()),
              QStringLiteral("/a b/c d.txt"));

    f().txtInputFile->setText(f().mClipboardLabel);
    // The label is no path, so the temporary file takes its place, and folder, still "/mail/" from
    // the call above, must come back empty.
    EXPECT_EQ(f().BuildCommandLine(folder), f().mTempFile + QStringLiteral(" /a /Y *.LZH /Y README.DOC"));
    EXPECT_TRUE(folder.isEmpty());
}

}  // namespace
