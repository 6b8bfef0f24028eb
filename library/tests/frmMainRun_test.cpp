// The library gate, the run and its report, the list fetch, the command-line
// box and the builder's members, on the real main window with the library scripted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/Globals.h"
#include "app/frmMain.h"
#include "library/IshLibrary.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "library/tests/QtPrinters.h"
#include "platform/PlatformError.h"
#include "platform/testing/MainFormHarness.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

// Drives the gate, the run, the list fetch and the command-line builder through the members of
// frmMain, inside a harness that supplies the form, the message boxes and the pointer. A test
// scripts the library, sets the form's own controls, calls a member or clicks a button, then
// compares texts, recorded calls and form state. The mode of a run comes from the optSyori
// buttons, and mListedFile is the form state that a successful run empties. The folder filled in
// by BuildCommandLine has the same meaning as the one RunIshCommand takes: when it is empty, a
// success is not announced.
const QString kCrLf = QStringLiteral("\r\n");
const QString kHead = QStringLiteral("Tsumugi Ver1.10\r\n\r\n");
// Opening of the message for a trapped library error. What follows it is the error number in
// brackets and then the description.
const QString kRunTrap = QStringLiteral(
    "ISH32.DLL へのアクセスに失敗しました。\r\n"
    "ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。\r\n\r\n");

// Members are built in the order written and destroyed in reverse, so the scripted library is
// there before the form starts and is still there while the form is torn down.
class RunTest : public ::testing::Test {
protected:
    ishlib::testing::ScriptedIshLibrary ish;  // before the window: start-up may ask it
    platform::testing::MainFormHarness h;
    frmMain& f() { return h.form(); }
};

// ---- gate -------------------------------------------------------------------

TEST_F(RunTest, GateAsksForVersionsOutsideTheWindowWithNoAsDefault) {
    struct Row { short version; bool asks; const char* shown; };
    // The gate accepts 36 and 37 silently and asks about anything on either side. The shown text
    // is the version divided by 100 with two decimals, so 100 reads 1.00 and 5 reads 0.05. For -7
    // the sign has to survive even though the whole part is 0.
    const Row rows[] = {
        {35, true, "0.35"}, {36, false, ""}, {37, false, ""}, {38, true, "0.38"}, {100, true, "1.00"},
        {5, true, "0.05"}, {1234, true, "12.34"}, {-7, true, "-0.07"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        // Start-up or the row before may have left boxes and calls behind. Both records are
        // emptied so that the row sees its own alone.
        h.boxes.clear();
        ish.calls.clear();
        ish.version = r.version;
        // An answer is scripted only where a question is expected.
        if (r.asks) h.boxes.answer(MsgResult::Yes);
        EXPECT_TRUE(f().CheckIshLibrary());
        EXPECT_EQ(ish.calls, (QStringList{"IshGetVersion", "IshGetRunning"}));
        // A wrong count ends the test at once, because last() below needs a box to read.
        ASSERT_EQ(h.boxes.shown().size(), r.asks ? 1 : 0);
        if (!r.asks) continue;
        const platform::MessageRequest& q = h.boxes.last();
        EXPECT_EQ(q.text, kHead + QStringLiteral(
            "ISH32.DLLのバージョンがちがいます。\r\n\r\n"
            "・現在の「Tsumugi」が対応しているバージョンは 0.36～0.37です。\r\n"
            "・インストールされている「ISH32.DLL」のバージョンは ") + QString::fromLatin1(r.shown) +
            QStringLiteral("です。\r\n\r\n処理結果に責任は持てませんが、実行しますか？"));
        EXPECT_EQ(q.title, QStringLiteral("Tsumugi ISH32.DLLのバージョン不一致"));
        EXPECT_EQ(q.icon, MsgIcon::Question);
        EXPECT_EQ(q.buttons, MsgButtons::YesNo);
        EXPECT_EQ(q.defaultButton, MsgResult::No);
    }
}

TEST_F(RunTest, GateNoStopsBeforeTheBusyTest) {
    ish.version = 38;
    ish.running = 1;
    // No is also the default button, so a user who just presses Enter ends up on this path: one
    // box, one library call, and false.
    h.boxes.answer(MsgResult::No);
    EXPECT_FALSE(f().CheckIshLibrary());
    EXPECT_EQ(ish.calls, QStringList{"IshGetVersion"});
    EXPECT_EQ(h.boxes.shown().size(), 1);
}

TEST_F(RunTest, GateRefusesABusyLibrary) {
    // The gate reads -1 as in use and refuses without offering a choice; the box is an error, not
    // a question.
    ish.running = -1;
    EXPECT_FALSE(f().CheckIshLibrary());
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().text, kHead + QStringLiteral("現在ISH32.DLLは、他で使用中です。"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Error);
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
    // The refusal text stays in the global gMsg after the box is closed.
    EXPECT_EQ(gMsg, h.boxes.last().text);
}

// ---- run --------------------------------------------------------------------

TEST_F(RunTest, ResultCodesAreReportedWithKindHexAndText) {
    struct Row { int code; bool create; bool warning; const char* text; };
    const Row rows[] = {
        {0x8005, true, true, "Diskの空きがありません(解凍時)"},
        {0x8007, false, true, "ユーザーによって解凍をスキップされました"},
        {0x8011, true, true, "TOO_MANY_FILES"},   // the last warning
        {0x8012, true, false, "DIRECTORY"},       // the first error
        {0x8019, false, false, "NOT_ARCHIVE_FILE"},
        {0x8021, true, false, ""},                // a slot without a text
        {0x8031, true, false, "ファイルがオープンできない(作成時)"},
        {0x8037, false, false, ""},               // the last slot
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        // The mode is clicked before the boxes are cleared and mListedFile is set, so side effects
        // of the switch cannot leak into what the run is checked for.
        f().optSyori[r.create ? 0 : 1]->click();
        h.boxes.clear();
        f().mListedFile = QStringLiteral("/kept");
        // The cast gives the library's 16-bit form: 0x8012 becomes -32750. The expected text is
        // built from the uncast number, so the run has to turn the negative value back into the
        // four digits 8012.
        ish.ishResults = {static_cast<short>(r.code)};
        EXPECT_FALSE(f().RunIshCommand(QStringLiteral("/d/a.txt /n"), QStringLiteral("/d/")));
        ASSERT_EQ(h.boxes.shown().size(), 1);
        const platform::MessageRequest& m = h.boxes.last();
        EXPECT_EQ(m.text, kHead +
                              (r.create ? QStringLiteral("ＩＳＨファイルの作成")
                                        : QStringLiteral("ＩＳＨファイルから復元")) +
                              QStringLiteral("が正常に終了していません。\r\nISH32.DLL ") +
                              (r.warning ? QStringLiteral("Warning") : QStringLiteral("Error")) +
                              QStringLiteral("\r\n\r\nCODE=") + QString::number(r.code, 16).toUpper() +
                              QStringLiteral(" : ") + QString::fromUtf8(r.text));
        EXPECT_EQ(m.icon, r.warning ? MsgIcon::Warning : MsgIcon::Error);
        EXPECT_EQ(m.title, QStringLiteral("Tsumugi Error Or Warning"));
        // A warning counts as a failure here: the run answers false and keeps the listed file,
        // just as for an error.
        EXPECT_EQ(f().mListedFile, QStringLiteral("/kept"));
    }
}

TEST_F(RunTest, CodesWithoutASlotEndInTheTrappedMessage) {
    struct Row { int code; int number; };
    // Taken as a 16-bit distance from 0x8005, -1 gives 32762 and 0x8000 gives -5, which fit the
    // type but hit no slot and end as 9. 0x7FFF gives 65530, too large for 16 bits, and ends as 6.
    // The border lies between 4 (32767) and 5 (32768).
    const Row rows[] = {{0x8004, 9}, {0x8038, 9}, {0x8000, 9}, {-1, 9}, {1, 9}, {4, 9}, {5, 6}, {0x7FFF, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        h.boxes.clear();
        f().mListedFile = QStringLiteral("/kept");
        ish.ishResults = {static_cast<short>(r.code)};
        EXPECT_FALSE(f().RunIshCommand(QStringLiteral("x"), QStringLiteral("/d/")));
        ASSERT_EQ(h.boxes.shown().size(), 1);
        // These codes never reach the normal report. They take the same trapped message as a
        // missing library, without kHead and without the program name in the title.
        EXPECT_EQ(h.boxes.last().text,
                  kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(%1)%2")
                                 .arg(r.number)
                                 .arg(PlatformError::describe(r.number)));
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Error);
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("実行時エラー"));
        EXPECT_FALSE(h.cursor.waiting());
        EXPECT_EQ(f().mListedFile, QStringLiteral("/kept"));
    }
}

TEST_F(RunTest, SuccessNamesTheFolderOrShowsNothingAndEmptiesTheListedFile) {
    bool waitingInCall = false;
    // Reads the pointer while the library call is in progress; checks before or after the run
    // could not show that it was waiting.
    ish.onIsh = [&](const QString&) { waitingInCall = h.cursor.waiting(); };
    f().mListedFile = QStringLiteral("/d/news.txt");
    EXPECT_TRUE(f().RunIshCommand(QStringLiteral("/d/a.txt /n /m /s7"), QStringLiteral("/d/")));
    EXPECT_TRUE(waitingInCall);
    EXPECT_FALSE(h.cursor.waiting());
    EXPECT_EQ(ish.lines, QStringList{"/d/a.txt /n /m /s7"});
    // The library gets the form's 32-bit handle.
    EXPECT_EQ(ish.handles, QList<quint32>{f().windowHandle32()});
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().text,
              kHead + QStringLiteral("ＩＳＨファイルの作成が正常に終了しました。\r\n"
                                     "下記のフォルダを確認してください。\r\n\r\n/d/"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了"));
    EXPECT_TRUE(f().mListedFile.isEmpty());

    h.boxes.clear();
    f().mListedFile = QStringLiteral("/d/news.txt");
    // With no folder there is nothing to point the user to, so the box is left out, but the listed
    // file is emptied all the same.
    EXPECT_TRUE(f().RunIshCommand(QStringLiteral("x"), QString()));
    EXPECT_TRUE(h.boxes.shown().isEmpty());
    EXPECT_TRUE(f().mListedFile.isEmpty());
}

TEST_F(RunTest, MissingLibraryIsTrappedByGateAndRun) {
    // The error is thrown by the scripted library itself, so gate and run each have to catch it.
    // Their boxes differ: the gate's carries kHead and the program name in its title, the run's
    // neither.
    ish.raise = PlatformError(53, QStringLiteral("ファイルが見つかりません。: libish32.so"));
    EXPECT_FALSE(f().CheckIshLibrary());
    EXPECT_EQ(h.boxes.last().text,
              kHead + kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32.so"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Error);
    EXPECT_FALSE(f().RunIshCommand(QStringLiteral("x"), QStringLiteral("/d/")));
    EXPECT_EQ(h.boxes.last().text,
              kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32.so"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("実行時エラー"));
    // The last pointer change must be back to the default, even though the run ended in an error.
    EXPECT_EQ(h.cursor.log().back(), QStringLiteral("default"));
}

// The same through dlopen: a library file that is not there, one that lacks Ish.
TEST(RunWithDlopen, MissingLibraryAndMissingFunctionGiveOneNumberAndOneDescription) {
    platform::testing::MainFormHarness h;
    {
        ishlib::DynamicIshApi missing(QStringLiteral("libish32-not-installed.so"));
        // The harness is already up, so the library is exchanged underneath a living form, and the
        // next call through the form uses the new one.
        ishlib::setIshApi(&missing);
        EXPECT_FALSE(h.form().CheckIshLibrary());
        EXPECT_EQ(h.boxes.last().text,
                  kHead + kRunTrap +
                      QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32-not-installed.so"));
        EXPECT_FALSE(h.form().RunIshCommand(QStringLiteral("x"), QString()));
        EXPECT_EQ(h.boxes.last().text,
                  kRunTrap +
                      QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32-not-installed.so"));
    }
    {
        ishlib::DynamicIshApi withoutIsh(QStringLiteral(ISH_WITHOUT_ISH_PATH));
        // The first object is gone by now, so this registration has to come before the next
        // library call.
        ishlib::setIshApi(&withoutIsh);
        h.boxes.clear();
        // The gate does not look for Ish, so a library without it passes here and fails only when
        // the run calls it.
        EXPECT_TRUE(h.form().CheckIshLibrary());  // version 37, not busy
        EXPECT_TRUE(h.boxes.shown().isEmpty());
        EXPECT_FALSE(h.form().RunIshCommand(QStringLiteral("x"), QStringLiteral("/d/")));
        EXPECT_EQ(h.boxes.last().text,
                  kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(453)DLL エントリ ポイント Ish が ") +
                      QStringLiteral(ISH_WITHOUT_ISH_PATH) + QStringLiteral(" に見つかりません。"));
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("実行時エラー"));
        EXPECT_FALSE(h.cursor.waiting());
    }
    // Takes out the address of the local object that has just gone out of scope, so that later
    // tests do not call through it.
    ishlib::setIshApi(nullptr);
}

// ---- list fetch -------------------------------------------------------------

TEST_F(RunTest, ListFetchHandsOverBlanksAndGivesBackTheBuffer) {
    bool waitingInCall = false;
    ish.onList = [&](const QString&) { waitingInCall = h.cursor.waiting(); };
    ish.listText = QStringLiteral("a\nb\n");
    QString list = QStringLiteral("old");
    EXPECT_EQ(f().GetIshFileList(QStringLiteral("/d/news.txt"), list), 0);
    // 4 characters, the NUL and 1019 blanks add up to the 1024 of the buffer, while the library is
    // told 1023. The old content "old" is gone, and the rest after the NUL is handed back as it
    // is.
    EXPECT_EQ(list, QStringLiteral("a\nb\n") + QChar(u'\0') + QString(1019, QLatin1Char(' ')));
    EXPECT_EQ(ish.listedPaths, QStringList{"/d/news.txt"});
    EXPECT_EQ(ish.listLengths, QList<qint32>{1023});
    EXPECT_TRUE(waitingInCall);
    EXPECT_FALSE(h.cursor.waiting());

    ish.listResult = static_cast<short>(0x8019);
    // A result code is passed on unchanged as a negative short and raises no box; reporting it is
    // left to the caller.
    EXPECT_EQ(f().GetIshFileList(QStringLiteral("/d/plain.txt"), list), static_cast<short>(0x8019));
    EXPECT_EQ(list, QString(1024, QLatin1Char(' ')));

    // An error goes on to the caller, with the default pointer back.
    ish.raise = PlatformError(53, QString());
    EXPECT_THROW(f().GetIshFileList(QStringLiteral("/d/news.txt"), list), PlatformError);
    EXPECT_FALSE(h.cursor.waiting());
    EXPECT_EQ(list, QString(1024, QLatin1Char(' ')));
    EXPECT_TRUE(h.boxes.shown().isEmpty());
}

// ---- command-line box and the builder's members -------------------------------

TEST_F(RunTest, CommandLineBoxNeedsAnInputAndShowsTheLine) {
    // Focus is put on another box first, so that finding it on txtInputFile afterwards proves that
    // the refusal moved it there.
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
    // The blank in the folder shows that paths go into the line without quotes: it reads /f=/no
    // out.
    f().txtOutputFolder->setText(QStringLiteral("/no out"));
    f().cmdCmdLine->click();
    EXPECT_EQ(h.boxes.last().text,
              QStringLiteral("現在の設定のコマンド内容\r\n"
                             "(/nowhere/report-final.doc /f=/no out /e /t50 /u /ss)"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Command Line"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
    // Showing the line only reads the controls. The library is not asked for its version, and
    // nothing is run.
    EXPECT_TRUE(ish.calls.isEmpty());
}

TEST_F(RunTest, BuilderMembersReadTheRestorePanel) {
    f().optSyori[1]->click();
    f().txtInputFile->setText(QStringLiteral("/mail/NEWS.TXT"));
    f().optSameFile[1]->click();
    // The box is enabled by hand, so the test does not depend on when the panel itself would
    // enable it.
    f().chkDecodeFile->setEnabled(true);
    f().chkDecodeFile->setChecked(true);
    // The list is split at the semicolon, and each name gets its own /Y switch: two names here, so
    // two switches.
    f().txtDecodeFile->setText(QStringLiteral("*.LZH;README.DOC"));
    // A stale value shows that BuildCommandLine writes the folder itself. Here it becomes the
    // folder of the input file, with the closing slash.
    QString folder = QStringLiteral("stale");
    EXPECT_EQ(f().BuildCommandLine(folder), QStringLiteral("/mail/NEWS.TXT /a /Y *.LZH /Y README.DOC"));
    EXPECT_EQ(folder, QStringLiteral("/mail/"));
    // A path with blanks comes back unchanged, without quotes.
    EXPECT_EQ(f().GetCommandPath(QStringLiteral("/a b/c d.txt")), QStringLiteral("/a b/c d.txt"));

    // The clipboard label is not a path, so the line names mTempFile in its place. The folder
    // comes back empty, which lets a successful run end without a box naming a folder.
    f().txtInputFile->setText(f().mClipboardLabel);
    EXPECT_EQ(f().BuildCommandLine(folder), f().mTempFile + QStringLiteral(" /a /Y *.LZH /Y README.DOC"));
    EXPECT_TRUE(folder.isEmpty());
}

}  // namespace
