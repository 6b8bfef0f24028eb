// The library gate, the run and its report, and the list fetch, without a
// window: the library, the message boxes and the pointer scripted.
#include <gtest/gtest.h>

#include "library/IshErrorText.h"
#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/QtPrinters.h"
#include "platform/Globals.h"
#include "platform/PlatformError.h"
#include "platform/testing/ScriptedMessageBoxes.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

// Drives CheckIshLibrary, RunIshCommand and GetIshFileList against a scripted library, scripted
// message boxes and a recording pointer. A test scripts what the library answers, calls a
// function, then compares the boxes, the calls the library saw and the pointer state with exact
// values. The gate and the run turn a library error into a message and answer false, while the
// list fetch lets the error through to its caller. The dlopen test puts a DynamicIshApi in place
// through setIshApi and has to take it out again at the end.
const QString kCrLf = QStringLiteral("\r\n");
const QString kHead = QStringLiteral("Tsumugi Ver1.10\r\n\r\n");
// The common opening of the trapped-error message. The run shows it as it stands, while the gate
// puts kHead in front, so the expected texts add kHead for the gate alone.
const QString kRunTrap = QStringLiteral(
    "ISH32.DLL へのアクセスに失敗しました。\r\n"
    "ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。\r\n\r\n");

// The window a run reads: its handle, its mode, and the restore list a success makes stale.
class RecordingWindow : public library::RunWindow {
public:
    // The value only has to be recognisable: the success test checks that this same handle arrives
    // at the library.
    quint32 handle() const override { return 0x2A0017; }
    bool createMode() const override { return create; }
    // Clearing the name is the visible trace of a success. The failure tests set listedFile
    // beforehand and expect it untouched.
    void runSucceeded() override { listedFile.clear(); }
    bool create = true;
    QString listedFile;
};

// What start-up sets before any run.
struct StartedProgram {
    // The message headings and titles carry the name and version from these globals, and the
    // report of a result code needs its error texts, so all of it is set before the first call.
    StartedProgram() {
        gAppName = QStringLiteral("Tsumugi");
        gAppVersion = QStringLiteral("1.10");
        InitIshErrorText();
    }
};

// The scripted library, boxes and pointer are not passed to the functions under test, which meet
// them through program-wide state. They must exist before the first call. GoogleTest builds a new
// fixture object for each test, so no script or record carries over.
class RunTest : public ::testing::Test {
protected:
    StartedProgram started;
    library::testing::ScriptedIshLibrary ish;
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::RecordingCursor cursor;
    RecordingWindow window;
};

// ---- gate -------------------------------------------------------------------

TEST_F(RunTest, GateAsksForVersionsOutsideTheWindowWithNoAsDefault) {
    struct Row { short version; bool asks; const char* shown; };
    // Versions count in hundredths: 36 and 37 pass without a question, and 35 and 38 are the
    // nearest that ask. The other rows fix how the number is written: 5 keeps its zero as 0.05,
    // 1234 becomes 12.34, and -7 keeps its sign although its whole part is 0.
    const Row rows[] = {
        {35, true, "0.35"}, {36, false, ""}, {37, false, ""}, {38, true, "0.38"}, {100, true, "1.00"},
        {5, true, "0.05"}, {1234, true, "12.34"}, {-7, true, "-0.07"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        // One fixture serves all the rows, so what the row before recorded is dropped first; the
        // exact comparisons below would otherwise count it too.
        boxes.clear();
        ish.calls.clear();
        ish.version = r.version;
        if (r.asks) boxes.answer(MsgResult::Yes);
        EXPECT_TRUE(library::CheckIshLibrary());
        // A Yes carries on to the busy test, so the calls and their order are the same with and
        // without the question.
        EXPECT_EQ(ish.calls, (QStringList{"IshGetVersion", "IshGetRunning"}));
        ASSERT_EQ(boxes.shown().size(), r.asks ? 1 : 0);
        if (!r.asks) continue;
        const platform::MessageRequest& q = boxes.last();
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
    // The library is set busy as well, but the single recorded call shows that a No returns before
    // IshGetRunning is asked, and no second box follows.
    ish.running = 1;
    boxes.answer(MsgResult::No);
    EXPECT_FALSE(library::CheckIshLibrary());
    EXPECT_EQ(ish.calls, QStringList{"IshGetVersion"});
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST_F(RunTest, GateRefusesABusyLibrary) {
    // A running value of -1 counts as busy. The version is left as scripted by default and raises
    // no question, so the one box is the refusal.
    ish.running = -1;
    EXPECT_FALSE(library::CheckIshLibrary());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, kHead + QStringLiteral("現在ISH32.DLLは、他で使用中です。"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
    // The gate also leaves its text in the global gMsg, which must match what the box showed.
    EXPECT_EQ(gMsg, boxes.last().text);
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
        window.create = r.create;
        boxes.clear();
        window.listedFile = QStringLiteral("/kept");
        // The library answers in 16 bits, so 0x8005 arrives as -32763. The report still has to
        // print CODE=8005, without a sign or the leading F digits of a widened negative number.
        ish.ishResults = {static_cast<short>(r.code)};
        EXPECT_FALSE(library::RunIshCommand(window, QStringLiteral("/d/a.txt /n"), QStringLiteral("/d/")));
        ASSERT_EQ(boxes.shown().size(), 1);
        const platform::MessageRequest& m = boxes.last();
        // The window's mode picks the first words and the code picks Warning or Error. A slot with
        // an empty text still gets its code, and the line then ends after the colon.
        EXPECT_EQ(m.text, kHead +
                              (r.create ? QStringLiteral("ＩＳＨファイルの作成")
                                        : QStringLiteral("ＩＳＨファイルから復元")) +
                              QStringLiteral("が正常に終了していません。\r\nISH32.DLL ") +
                              (r.warning ? QStringLiteral("Warning") : QStringLiteral("Error")) +
                              QStringLiteral("\r\n\r\nCODE=") + QString::number(r.code, 16).toUpper() +
                              QStringLiteral(" : ") + QString::fromUtf8(r.text));
        EXPECT_EQ(m.icon, r.warning ? MsgIcon::Warning : MsgIcon::Error);
        EXPECT_EQ(m.title, QStringLiteral("Tsumugi Error Or Warning"));
        EXPECT_EQ(window.listedFile, QStringLiteral("/kept"));
    }
}

TEST_F(RunTest, CodesWithoutASlotEndInTheTrappedMessage) {
    struct Row { int code; int number; };
    // The numbers match an offset from 0x8005 taken in 16 bits. 0x8004 gives -1 and 0x8038 gives
    // 51, both outside the slots, hence 9. Code 4 gives 4 + 32763 = 32767, which still fits and is
    // also 9, while 5 gives 32768, which no longer fits and is 6.
    const Row rows[] = {{0x8004, 9}, {0x8038, 9}, {0x8000, 9}, {-1, 9}, {1, 9}, {4, 9}, {5, 6}, {0x7FFF, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        boxes.clear();
        window.listedFile = QStringLiteral("/kept");
        ish.ishResults = {static_cast<short>(r.code)};
        EXPECT_FALSE(library::RunIshCommand(window, QStringLiteral("x"), QStringLiteral("/d/")));
        ASSERT_EQ(boxes.shown().size(), 1);
        // The number is filled in before the description, so a percent sign in the description
        // could not be taken for a place marker.
        EXPECT_EQ(boxes.last().text,
                  kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(%1)%2")
                                 .arg(r.number)
                                 .arg(PlatformError::describe(r.number)));
        EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
        EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
        // The trap must also put the pointer back, since the error leaves the normal path of the
        // run.
        EXPECT_FALSE(cursor.waiting());
        EXPECT_EQ(window.listedFile, QStringLiteral("/kept"));
    }
}

TEST_F(RunTest, SuccessNamesTheFolderOrShowsNothingAndEmptiesTheListedFile) {
    bool waitingInCall = false;
    // The hook runs inside the library call, the only moment at which the waiting pointer can be
    // seen; after the return it is already the default again.
    ish.onIsh = [&](const QString&) { waitingInCall = cursor.waiting(); };
    window.listedFile = QStringLiteral("/d/news.txt");
    EXPECT_TRUE(library::RunIshCommand(window, QStringLiteral("/d/a.txt /n /m /s7"), QStringLiteral("/d/")));
    EXPECT_TRUE(waitingInCall);
    EXPECT_FALSE(cursor.waiting());
    EXPECT_EQ(ish.lines, QStringList{"/d/a.txt /n /m /s7"});
    EXPECT_EQ(ish.handles, QList<quint32>{window.handle()});
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text,
              kHead + QStringLiteral("ＩＳＨファイルの作成が正常に終了しました。\r\n"
                                     "下記のフォルダを確認してください。\r\n\r\n/d/"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 正常終了"));
    EXPECT_TRUE(window.listedFile.isEmpty());

    boxes.clear();
    window.listedFile = QStringLiteral("/d/news.txt");
    // An empty folder suppresses the success box only: the run still answers true and still
    // empties the listed file.
    EXPECT_TRUE(library::RunIshCommand(window, QStringLiteral("x"), QString()));
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(window.listedFile.isEmpty());
}

TEST_F(RunTest, MissingLibraryIsTrappedByGateAndRun) {
    // With raise set, library calls throw this error in place of answering. Gate and run both
    // catch it and show its number and text, but the run leaves out kHead and the program name in
    // the title.
    ish.raise = PlatformError(53, QStringLiteral("ファイルが見つかりません。: libish32.so"));
    EXPECT_FALSE(library::CheckIshLibrary());
    EXPECT_EQ(boxes.last().text,
              kHead + kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32.so"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
    EXPECT_FALSE(library::RunIshCommand(window, QStringLiteral("x"), QStringLiteral("/d/")));
    EXPECT_EQ(boxes.last().text,
              kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32.so"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
    EXPECT_EQ(cursor.log().back(), QStringLiteral("default"));
}

// The same through dlopen: a library file that is not there, one that lacks Ish.
TEST(RunWithDlopen, MissingLibraryAndMissingFunctionGiveOneNumberAndOneDescription) {
    StartedProgram started;
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::RecordingCursor cursor;
    RecordingWindow window;
    {
        // The constructor does not report the absent file; the error comes out of the first
        // library call, where the gate traps it.
        library::DynamicIshApi missing(QStringLiteral("libish32-not-installed.so"));
        library::setIshApi(&missing);
        EXPECT_FALSE(library::CheckIshLibrary());
        EXPECT_EQ(boxes.last().text,
                  kHead + kRunTrap +
                      QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32-not-installed.so"));
        EXPECT_FALSE(library::RunIshCommand(window, QStringLiteral("x"), QString()));
        EXPECT_EQ(boxes.last().text,
                  kRunTrap +
                      QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)ファイルが見つかりません。: libish32-not-installed.so"));
    }
    {
        // This library has the functions the gate needs but not Ish, so the gate passes and the
        // run is the first to fail, with 453 in place of 53.
        library::DynamicIshApi withoutIsh(QStringLiteral(ISH_WITHOUT_ISH_PATH));
        library::setIshApi(&withoutIsh);
        boxes.clear();
        EXPECT_TRUE(library::CheckIshLibrary());  // version 37, not busy
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_FALSE(library::RunIshCommand(window, QStringLiteral("x"), QStringLiteral("/d/")));
        EXPECT_EQ(boxes.last().text,
                  kRunTrap + QStringLiteral("> ｴﾗｰｺｰﾄﾞ(453)DLL エントリ ポイント Ish が ") +
                      QStringLiteral(ISH_WITHOUT_ISH_PATH) + QStringLiteral(" に見つかりません。"));
        EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
        EXPECT_FALSE(cursor.waiting());
    }
    // setIshApi was given the address of an object whose scope has ended. No library call may come
    // between that end and this reset.
    library::setIshApi(nullptr);
}

// ---- list fetch -------------------------------------------------------------

TEST_F(RunTest, ListFetchHandsOverBlanksAndGivesBackTheBuffer) {
    bool waitingInCall = false;
    ish.onList = [&](const QString&) { waitingInCall = cursor.waiting(); };
    ish.listText = QStringLiteral("a\nb\n");
    QString list = QStringLiteral("old");
    EXPECT_EQ(library::GetIshFileList(QStringLiteral("/d/news.txt"), list), 0);
    // The buffer comes back whole, not cut at the terminator: 4 characters of text, the NUL and
    // 1019 blanks make 1024. The length told to the library is 1023, one less than the buffer.
    // Callers must find the NUL themselves.
    EXPECT_EQ(list, QStringLiteral("a\nb\n") + QChar(u'\0') + QString(1019, QLatin1Char(' ')));
    EXPECT_EQ(ish.listedPaths, QStringList{"/d/news.txt"});
    EXPECT_EQ(ish.listLengths, QList<qint32>{1023});
    EXPECT_TRUE(waitingInCall);
    EXPECT_FALSE(cursor.waiting());

    ish.listResult = static_cast<short>(0x8019);
    EXPECT_EQ(library::GetIshFileList(QStringLiteral("/d/plain.txt"), list), static_cast<short>(0x8019));
    // The list is refilled with blanks for each fetch, so nothing of the earlier "a\nb\n" remains
    // when the library reports a code and writes no text.
    EXPECT_EQ(list, QString(1024, QLatin1Char(' ')));

    // An error goes on to the caller, with the default pointer back.
    ish.raise = PlatformError(53, QString());
    EXPECT_THROW(library::GetIshFileList(QStringLiteral("/d/news.txt"), list), PlatformError);
    EXPECT_FALSE(cursor.waiting());
    EXPECT_EQ(list, QString(1024, QLatin1Char(' ')));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

}  // namespace
