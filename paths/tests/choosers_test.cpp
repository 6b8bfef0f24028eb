// The file and folder choosers: filters, initial and start folders, buffer
// limits, special folders, and how the Qt dialogs are set up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "paths/basComdlg.h"
#include "paths/basFoldTree.h"
#include "platform/Choosers.h"
#include "platform/testing/ScopedEnvironment.h"
#include "platform/testing/ScriptedChoosers.h"

using platform::AnsiCodePage;
using platform::testing::ScriptedChoosers;

namespace {

// Byte limits depend on the code page, so the tests that count bytes pass one of these two instead
// of relying on the system's.
const AnsiCodePage kCp932("CP932");
const AnsiCodePage kUtf8("UTF-8");

// The filter texts as the program must show them, written out here on their own.
const QString F1 = QStringLiteral("LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString F2 = QStringLiteral("実行形式ﾌｧｲﾙ (*.exe)|*.exe|LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString F3 = QStringLiteral("全てのﾌｧｲﾙ (*.*)|*.*|LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|");
// F1 again except for the last description, which is English here.
const QString F4 = QStringLiteral("LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|All Files (*.*)|*.*|");
// F5, F6 and F7 hold the same three entries in different order. The order matters because the
// first entry is the one in force when the dialog opens.
const QString F5 = QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)|*.ish|ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString F6 = QStringLiteral("ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|ISH形式ﾌｧｲﾙ (*.ish)|*.ish|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString F7 = QStringLiteral("全てのﾌｧｲﾙ (*.*)|*.*|ISH形式ﾌｧｲﾙ (*.ish)|*.ish|ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|");

// One choice to check. The row number only labels a failure, and several cases may share it; the
// filter is a pointer to one of the texts above.
struct FilterCase {
    int row;
    bool create;
    const char* input;
    const QString* filter;
};

class FilterChoice : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterChoice, FollowsModeAndExtension) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(paths::ChooseInputFileFilter(c.create, QString::fromUtf8(c.input)), *c.filter)
        << "row " << c.row << " input " << c.input;
}

// "name.Lzh" and "a.Ish" show that case is ignored. "memo." has an empty extension and
// "/data.old/memo" has its dot in the folder, so both fall through to the list that starts with
// all files. The mode decides too: an .ish input gets F3 when creating but F5 when restoring.
INSTANTIATE_TEST_SUITE_P(
    Rows, FilterChoice,
    ::testing::Values(FilterCase{1, true, "", &F4}, FilterCase{2, true, "/data/a.lzh", &F1},
                      FilterCase{2, true, "name.Lzh", &F1}, FilterCase{3, true, "/data/a.exe", &F2},
                      FilterCase{3, true, "A.EXE", &F2}, FilterCase{4, true, "/data/a.ish", &F3},
                      FilterCase{4, true, "/data.old/memo", &F3}, FilterCase{4, true, "memo.", &F3},
                      FilterCase{5, false, "", &F5}, FilterCase{6, false, "/log/a.ish", &F5},
                      FilterCase{6, false, "a.Ish", &F5}, FilterCase{7, false, "/log/a.LOG", &F6},
                      FilterCase{7, false, "a.txt", &F6}, FilterCase{8, false, "/log/a.lzh", &F7},
                      FilterCase{8, false, "/data.old/memo", &F7}));

TEST(OpenFileDialog, InitialFolderRule) {
    // Constructing this object is enough to take the dialogs' place; it is not passed to any call.
    // No answer is scripted here, since only the recorded requests are compared.
    ScriptedChoosers choosers;
    const QString inputs[] = {QStringLiteral("/"), QStringLiteral("/data/"), QStringLiteral("/data"),
                              QString(), QStringLiteral("/a/")};
    // "/" is a single character and is kept whole, while "/a/" loses its last one. An empty folder
    // stays empty.
    const QString expected[] = {QStringLiteral("/"), QStringLiteral("/data"), QStringLiteral("/data"),
                                QString(), QStringLiteral("/a")};
    for (const QString& in : inputs) ShowOpenFileDialog(nullptr, in, F1, QStringLiteral("t"));
    ASSERT_EQ(choosers.fileRequests().size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(choosers.fileRequests()[i].initialFolder, expected[i]) << i;
}

TEST(OpenFileDialog, PassesFilterPairsTitleAndOwnerAndGivesTheChoice) {
    ScriptedChoosers choosers;
    QWidget owner;
    choosers.answer(QStringLiteral("/data/x.log"));
    EXPECT_EQ(ShowOpenFileDialog(&owner, QStringLiteral("/data/"), F6, QStringLiteral("「ISH形式を含むファイル」を選択")),
              QStringLiteral("/data/x.log"));
    const platform::OpenFileRequest& r = choosers.fileRequests().at(0);
    EXPECT_EQ(r.owner, &owner);
    EXPECT_EQ(r.title, QStringLiteral("「ISH形式を含むファイル」を選択"));
    // The text ends in "|", so splitting it gives seven items, the last one empty. That leftover
    // has no partner and must not become a fourth filter.
    ASSERT_EQ(r.filters.size(), 3);
    EXPECT_EQ(r.filters[0].description, QStringLiteral("ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)"));
    EXPECT_EQ(r.filters[0].patterns, QStringLiteral("*.log;*.txt"));
    EXPECT_EQ(r.filters[2].description, QStringLiteral("全てのﾌｧｲﾙ (*.*)"));
    EXPECT_EQ(r.filters[2].patterns, QStringLiteral("*.*"));
    // a cancel gives nothing
    EXPECT_TRUE(ShowOpenFileDialog(&owner, QString(), F6, QStringLiteral("t")).isEmpty());
}

TEST(OpenFileDialog, PathNotFittingTheBufferIsACancel) {
    // 254 bytes and the NUL fit the 255-byte buffer; one byte more does not.
    // 表 is two bytes in CP932 and three in UTF-8.
    const QString fits = QStringLiteral("/tmp/x") + QString(122, QChar(0x8868)) + QStringLiteral(".ish");
    const QString tooLong = QStringLiteral("/tmp/xy") + QString(122, QChar(0x8868)) + QStringLiteral(".ish");
    // 6 bytes for "/tmp/x", 2 × 122 for the characters and 4 for ".ish" make 254. The extra letter
    // in the other path makes 255, which needs 256 with the NUL. These asserts guard the setup
    // before the limit itself is tested.
    ASSERT_EQ(kCp932.byteLength(fits), 254);
    ASSERT_EQ(kCp932.byteLength(tooLong), 255);
    ScriptedChoosers choosers;
    // Answers are used up in order, one for each call. The third is the fitting path again, so its
    // refusal below comes from the code page alone.
    for (const QString& p : {fits, tooLong, fits}) choosers.answer(p);
    EXPECT_EQ(ShowOpenFileDialog(nullptr, QString(), F5, QString(), kCp932), fits);
    EXPECT_TRUE(ShowOpenFileDialog(nullptr, QString(), F5, QString(), kCp932).isEmpty());
    EXPECT_TRUE(ShowOpenFileDialog(nullptr, QString(), F5, QString(), kUtf8).isEmpty());  // 376 bytes there
}

TEST(OpenFileDialog, PathTheCodePageCannotHoldIsACancel) {
    ScriptedChoosers choosers;
    const QString korean = QStringLiteral("/tmp/한글.ish");
    // Queued twice because each of the two calls takes one answer.
    choosers.answer(korean);
    choosers.answer(korean);
    // The path is far below the size limit, so it is the round trip through CP932 that refuses it:
    // the Korean letters do not come back as they went in.
    EXPECT_TRUE(ShowOpenFileDialog(nullptr, QString(), F5, QString(), kCp932).isEmpty());
    EXPECT_EQ(ShowOpenFileDialog(nullptr, QString(), F5, QString(), kUtf8), korean);
}

TEST(QtFileDialog, FilterItemsBecomeNameFiltersFirstInForce) {
    // Qt wants the patterns of a name filter separated by spaces, so the semicolons inside the
    // parentheses have to be replaced.
    const QStringList expected = {QStringLiteral("ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log *.txt)"), QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)"),
                                  QStringLiteral("全てのﾌｧｲﾙ (*.*)")};
    platform::OpenFileRequest r;
    r.filters = {{QStringLiteral("ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)"), QStringLiteral("*.log;*.txt")},
                 {QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)"), QStringLiteral("*.ish")},
                 {QStringLiteral("全てのﾌｧｲﾙ (*.*)"), QStringLiteral("*.*")}};
    EXPECT_EQ(platform::qtNameFilters(r.filters), expected);
    // a description without its own pattern list gets one
    EXPECT_EQ(platform::qtNameFilters({{QStringLiteral("Texte"), QStringLiteral("*.txt;*.log")}}),
              QStringList{QStringLiteral("Texte (*.txt *.log)")});

    // From here the same request is applied to a real dialog, to see that the converted filters
    // reach it in order.
    QTemporaryDir dir;
    r.initialFolder = dir.path();
    r.title = QStringLiteral("「ISH形式を含むファイル」を選択");
    QFileDialog dialog;
    // Qt's own widget dialog is used so that the settings can be read back without the desktop's
    // dialog taking part.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::configureOpenFileDialog(dialog, r);
    EXPECT_EQ(dialog.nameFilters(), expected);
    EXPECT_EQ(dialog.selectedNameFilter(), expected.first());
    // Both sides go through an absolute path, so a difference in spelling alone does not fail the
    // test.
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialog.windowTitle(), r.title);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
}

TEST(QtFileDialog, TypedNameOfAFileNotYetThereIsTaken) {
    QTemporaryDir dir;
    platform::OpenFileRequest r;
    r.initialFolder = dir.path();
    r.filters = {{QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)"), QStringLiteral("*.ish")}};
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::configureOpenFileDialog(dialog, r);
    // This file is never created; a dialog that insists on existing files would refuse it.
    const QString typed = dir.path() + QStringLiteral("/new.ish");
    dialog.selectFile(typed);
    // a refusal would come as a modal notice: close it so the test ends
    QTimer::singleShot(0, [] {
        // The timer is set before accept() because a notice would block inside that call; its own
        // event loop then fires the timer, which closes it. Without a notice there is no modal
        // widget and nothing is closed.
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // QFileDialog declares accept() protected, so the call goes through the public one of QDialog.
    // It is virtual, so the file dialog's own checks still run.
    static_cast<QDialog&>(dialog).accept();  // the Open button
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{typed});
}

TEST(QtFolderDialog, StartFolderIsShownSelectedInItsParent) {
    QTemporaryDir dir;
    const QString start = dir.path() + QStringLiteral("/出力");
    // The folder must really exist, or the dialog could not show it as selected.
    ASSERT_TRUE(QDir().mkpath(start));
    platform::FolderRequest r;
    r.startFolder = start;
    r.title = QStringLiteral("t");
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::configureFolderDialog(dialog, r);
    // The dialog stands in the parent, with the start folder as the selected entry; opening the
    // start folder itself would show its contents instead.
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialog.selectedFiles(), QStringList{QDir(start).absolutePath()});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
}

TEST(QtFolderDialog, RootedBrowserStartsAtItsRoot) {
    QTemporaryDir dir;
    platform::FolderRequest r;
    r.rootFolder = dir.path();
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::configureFolderDialog(dialog, r);
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_TRUE(platform::isInsideFolder(dir.path() + QStringLiteral("/a/b"), dir.path()));
    // The root counts as inside itself, and a trailing separator on it makes no difference.
    EXPECT_TRUE(platform::isInsideFolder(dir.path(), dir.path() + QStringLiteral("/")));
    // The sibling shares the root's whole text as a beginning, so a bare prefix comparison would
    // wrongly accept it.
    EXPECT_FALSE(platform::isInsideFolder(dir.path() + QStringLiteral("x"), dir.path()));
    // The ".." leads to the parent although the text begins with the root, so the path has to be
    // resolved before it is compared.
    EXPECT_FALSE(platform::isInsideFolder(dir.path() + QStringLiteral("/../"), dir.path()));
}

TEST(FolderBrowser, StartFolderWithJapaneseIsSelectedWhole) {
    QTemporaryDir dir;
    // 2 × 50 characters: 202 bytes more in CP932, 302 in UTF-8.
    const QString part(50, QChar(0x8868));
    const QString start = dir.path() + QLatin1Char('/') + part + QLatin1Char('/') + part;
    ASSERT_TRUE(QDir().mkpath(start));
    // The two names and their separators take 202 bytes, which leaves fewer than 58 for the
    // temporary folder. A longer temporary path stops the test here. In UTF-8 the cut at 260 then
    // falls inside the second name.
    ASSERT_LT(kCp932.byteLength(start), 260);
    EXPECT_EQ(paths::StartSelection(start, kCp932), start);
    // Cut at 260 bytes in UTF-8 the text names no folder: the default selection.
    EXPECT_TRUE(paths::StartSelection(start, kUtf8).isEmpty());

    ScriptedChoosers choosers;
    // The return value is ignored: no answer is scripted, and the test is about the request that
    // reaches the chooser.
    BrowseForFolder(nullptr, start, QStringLiteral("「作成先フォルダ（省略可）」を指定してください"), kCp932);
    EXPECT_EQ(choosers.folderRequests().at(0).startFolder, start);
    EXPECT_TRUE(choosers.folderRequests().at(0).rootFolder.isEmpty());
    EXPECT_EQ(choosers.folderRequests().at(0).title, QStringLiteral("「作成先フォルダ（省略可）」を指定してください"));
}

TEST(FolderBrowser, StartFolderIsCutAt260BytesOnACharacterBoundary) {
    QTemporaryDir dir;
    // A folder of exactly 259 CP932 bytes, then a double-byte character that
    // would end at byte 261: the cut keeps the folder and drops the character.
    QString folder = dir.path() + QStringLiteral("/");
    // Padding with one-byte letters brings the path to 259 bytes however long the temporary
    // folder's own path is.
    folder += QString(259 - kCp932.byteLength(folder), QLatin1Char('a'));
    ASSERT_EQ(kCp932.byteLength(folder), 259);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The separator behind the dropped character would still fit as byte 260. Expecting the folder
    // without it shows that reading stops at the first character that does not fit.
    EXPECT_EQ(paths::StartSelection(folder + QChar(0x8868) + QStringLiteral("/deeper"), kCp932), folder);
    // Exactly 260 bytes ending in the separator: kept as it is.
    EXPECT_EQ(paths::StartSelection(folder + QStringLiteral("/deeper"), kCp932), folder + QStringLiteral("/"));
    // Missing or empty: no selection.
    EXPECT_TRUE(paths::StartSelection(dir.path() + QStringLiteral("/none"), kCp932).isEmpty());
    EXPECT_TRUE(paths::StartSelection(QString(), kCp932).isEmpty());
}

TEST(FolderBrowser, ChosenPathMustFitThePathBuffer) {
    ScriptedChoosers choosers;
    const QString fits = QStringLiteral("/") + QString(258, QLatin1Char('a'));   // 259 + NUL
    // One letter more makes 260 bytes, or 261 with the NUL, over the limit of 260.
    const QString tooLong = QStringLiteral("/") + QString(259, QLatin1Char('a'));
    choosers.answer(fits);
    choosers.answer(tooLong);
    // The first two calls take the two answers in order; the third finds none left and so acts as
    // a cancel.
    EXPECT_EQ(BrowseForFolder(nullptr, QString(), QString(), kCp932), fits);
    EXPECT_TRUE(BrowseForFolder(nullptr, QString(), QString(), kCp932).isEmpty());
    EXPECT_TRUE(BrowseForFolder(nullptr, QString(), QString(), kCp932).isEmpty());  // cancel
}

// Gives each test a home of its own, so the special folders are looked up and made there and not
// in the user's real one. The text passed in is the name of the desktop folder.
class SpecialFolderTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so no test works with an
    // unusable home.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    platform::testing::TemporaryHome home{QStringLiteral("デスクトップ")};
};

TEST_F(SpecialFolderTest, MapsTheFourNumbersAndMakesThem) {
    const QString h = home.path();
    // No code page is passed, so the system's is used; it must be able to hold the Japanese folder
    // name, or the path would come back empty.
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_DESKTOP), h + QStringLiteral("/デスクトップ"));
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_RECENT), h + QStringLiteral("/data/tsumugi/recent"));
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_SENDTO), h + QStringLiteral("/data/Thunar/sendto"));
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_STARTMENU), h + QStringLiteral("/data/applications"));
    // The test makes none of these folders, so this check must follow the lookups above, which
    // create them.
    for (const char* made : {"/デスクトップ", "/data/tsumugi/recent", "/data/Thunar/sendto", "/data/applications"})
        EXPECT_TRUE(QFileInfo(h + QString::fromUtf8(made)).isDir()) << made;
    // numbers the program does not know
    EXPECT_TRUE(GetSpecialFolder(nullptr, 5).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(nullptr, -1).isEmpty());
}

TEST_F(SpecialFolderTest, DesktopFromUserDirsWhenNotInTheEnvironment) {
    // With the variable gone, the lookup has to turn to the user-dirs file written below.
    home.environment().unset("XDG_DESKTOP_DIR");
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/config")));
    QFile dirs(home.path() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME is written literally; the lookup has to replace it with the temporary home for the
    // expected path to match.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // Closing writes the buffered line out, so it has to happen before the lookup reads the file.
    dirs.close();
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_DESKTOP), home.path() + QStringLiteral("/Schreibtisch"));
}

TEST_F(SpecialFolderTest, FolderThatCannotBeMadeHasNoPath) {
    // Both folders asked for below lie under "data", so one plain file of that name blocks the two
    // of them.
    QFile blocker(home.path() + QStringLiteral("/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder would go
    blocker.close();
    EXPECT_TRUE(GetSpecialFolder(nullptr, CSIDL_RECENT).isEmpty());
    EXPECT_TRUE(GetSpecialFolder(nullptr, CSIDL_SENDTO).isEmpty());
}

TEST_F(SpecialFolderTest, RootedBrowserGetsTheStartMenuOrNothing) {
    ScriptedChoosers choosers;
    choosers.answer(home.path() + QStringLiteral("/data/applications/Tools"));
    EXPECT_EQ(BrowseForFolderInRoot(nullptr, CSIDL_STARTMENU, QStringLiteral("t")),
              home.path() + QStringLiteral("/data/applications/Tools"));
    // Root number 0 means no root: the special folders are not asked, and the request keeps an
    // empty root folder.
    BrowseForFolderInRoot(nullptr, 0, QStringLiteral("t"));
    ASSERT_EQ(choosers.folderRequests().size(), 2);
    EXPECT_EQ(choosers.folderRequests()[0].rootFolder, home.path() + QStringLiteral("/data/applications"));
    // The rooted browser does not set a start folder, so nothing is selected when it opens.
    EXPECT_TRUE(choosers.folderRequests()[0].startFolder.isEmpty());
    EXPECT_TRUE(choosers.folderRequests()[1].rootFolder.isEmpty());
}

}  // namespace
