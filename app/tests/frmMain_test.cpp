// The main window offscreen, its platform scripted: start state, both modes,
// panel events, focus, the resize rule, exit, the dialogs its menus open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "platform/Globals.h"
#include "app/LineControl.h"
#include "app/testing/MainFormView.h"
#include "app/testing/MainFormHarness.h"

using app::testing::MainFormHarness;

namespace {

// Drives the main window through its controls, menus and synthetic events, and compares what it
// then shows and stores with fixed expectations. Each test makes its own harness, takes the window
// from it and reads the scripted message boxes and argument reads back from the same harness. The
// lists and text tables at the top feed expectMode, which the start, mode and shortcut tests call
// after a switch to check the whole mode at once. Layout is held in twips and window geometry in
// pixels, so sizes pass through this factor before they are compared.
constexpr int kTwipsPerPixel = 15;  // the harness's screen: 96 dpi

// Controls whose visibility follows the mode (the selection frame is the
// selection panel's and is left out).
QList<QWidget*> createOnly(app::testing::MainFormView& f) {
    QList<QWidget*> w = {f.chkEscape, f.lblTitleLine, f.txtTitleLine, f.fraOS, f.fraMode, f.chkAppendFile};
    for (auto* o : f.optOS) w << o;
    for (auto* o : f.optMode) w << o;
    return w;
}
QList<QWidget*> restoreOnly(app::testing::MainFormView& f) {
    QList<QWidget*> w = {f.fraSameFile, f.cmdIshView, f.chkClipboard, f.chkDecodeFile};
    for (auto* o : f.optSameFile) w << o;
    return w;
}
QList<QWidget*> bothModes(app::testing::MainFormView& f) {
    return {f.fraSyori, f.optSyori[0], f.optSyori[1], f.lblInputFile, f.txtInputFile, f.cmdBrowseFile,
            f.lblOutputFolder, f.txtOutputFolder, f.cmdBrowseFolder, f.cmdCmdLine, f.cmdExcute, f.cmdExit,
            f.lblOption};
}

// Reads the layout rectangle stored on the control as a property, not its pixel geometry. A
// control without the property gives a null rectangle, so a comparison with a real one fails.
QRect twipsOf(QWidget* w) { return w->property("twips").toRect(); }

// The two tables below fill this by position and every field is a QString, so a swapped pair would
// still compile. The menu fields carry the index of their entry; 2 and 4 are separators and 5
// reads the same in both modes.
struct ModeTexts {
    QString option, inputLabel, folderLabel, inputTip, folderTip, browseFileTip, browseFolderTip, execute,
        executeTip, menu0, menu1, menu3;
};
const ModeTexts kCreate = {
    QStringLiteral("作成オプション"), QStringLiteral("ISHを作成するファイル"),
    QStringLiteral("作成先フォルダ（省略可）"), QStringLiteral("ISHを作成するファイルを指定します"),
    QStringLiteral("作成先フォルダを指定します"), QStringLiteral("ISHを作成するファイルを参照します"),
    QStringLiteral("作成先フォルダを参照します"), QStringLiteral("作成実行"),
    QStringLiteral("指定されたファイルから、ISH形式テキストファイルを作成します"),
    QStringLiteral("ISHを作成するファイルを参照(&F)..."), QStringLiteral("作成先フォルダを参照(&W)..."),
    QStringLiteral("ISH形式ファイルの作成を実行")};
const ModeTexts kRestore = {
    QStringLiteral("復元オプション"), QStringLiteral("ISH形式を含むファイル"),
    QStringLiteral("復元先フォルダ（省略可）"), QStringLiteral("ISH形式を含むファイルを指定します"),
    QStringLiteral("復元先フォルダを指定します"), QStringLiteral("ISH形式を含むファイルを参照します"),
    QStringLiteral("復元先フォルダを参照します"), QStringLiteral("復元実行"),
    QStringLiteral("ISH形式を含むテキストファイルから、元ファイルを復元します"),
    QStringLiteral("ISH形式を含むファイルを参照(&F)..."), QStringLiteral("復元先フォルダを参照(&W)..."),
    QStringLiteral("ISH形式ファイルから復元を実行")};

// Checks everything that a mode decides: texts, tips, menu captions, visibility, check marks and
// size. The window must be on screen when this is called, since the visibility checks fail for a
// hidden one.
void expectMode(app::testing::MainFormView& f, bool restore) {
    const ModeTexts& t = restore ? kRestore : kCreate;
    EXPECT_EQ(f.lblOption->text(), t.option);
    EXPECT_EQ(f.lblInputFile->text(), t.inputLabel);
    EXPECT_EQ(f.lblOutputFolder->text(), t.folderLabel);
    EXPECT_EQ(f.txtInputFile->toolTip(), t.inputTip);
    EXPECT_EQ(f.txtOutputFolder->toolTip(), t.folderTip);
    EXPECT_EQ(f.cmdBrowseFile->toolTip(), t.browseFileTip);
    EXPECT_EQ(f.cmdBrowseFolder->toolTip(), t.browseFolderTip);
    EXPECT_EQ(f.cmdExcute->text(), t.execute);
    EXPECT_EQ(f.cmdExcute->toolTip(), t.executeTip);
    EXPECT_EQ(f.mnuFileSelection[0]->text(), t.menu0);
    EXPECT_EQ(f.mnuFileSelection[1]->text(), t.menu1);
    EXPECT_EQ(f.mnuFileSelection[3]->text(), t.menu3);
    // The caption of this entry changes with the mode, its key does not.
    EXPECT_EQ(f.mnuFileSelection[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    // isVisible takes the parents into account, so an option button inside a hidden frame counts
    // as hidden too.
    for (QWidget* w : createOnly(f)) EXPECT_EQ(w->isVisible(), !restore) << w->objectName().toStdString();
    for (QWidget* w : restoreOnly(f)) EXPECT_EQ(w->isVisible(), restore) << w->objectName().toStdString();
    for (QWidget* w : bothModes(f)) EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // Button and menu mark must agree whichever of the two made the switch.
    EXPECT_EQ(f.optSyori[restore ? 1 : 0]->isChecked(), true);
    EXPECT_EQ(f.mnuToolSelection[0]->isChecked(), !restore);
    EXPECT_EQ(f.mnuToolSelection[1]->isChecked(), restore);
    EXPECT_EQ(f.mTargetWidth, f.mBaseWidth);
    // Restore mode is 400 twips lower. That is 26.67 pixels, and as QSize division rounds to the
    // nearest pixel and the base height is a whole number of pixels, the window ends up 27 pixels
    // lower.
    EXPECT_EQ(f.mTargetHeight, f.mBaseHeight - (restore ? 400 : 0));
    EXPECT_EQ(f.frameGeometry().size(), QSize(f.mTargetWidth, f.mTargetHeight) / kTwipsPerPixel);
}

// The frame the window system draws around the window, in twips.
QSize frameTwips(app::testing::MainFormView& f) { return (f.frameGeometry().size() - f.size()) * kTwipsPerPixel; }

}  // namespace

TEST(frmMainStart, OpensInCreateModeAtItsLaidOutSizeCentred) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    ASSERT_TRUE(h.loaded());
    EXPECT_EQ(gAppName, QStringLiteral("Tsumugi"));
    EXPECT_EQ(gAppVersion, QStringLiteral("1.10"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tsumugi"));
    EXPECT_TRUE(h.boxes.shown().isEmpty());
    expectMode(f, false);

    // These defaults stand for the switches " /m", " /s7" and " /q" in the arrays checked further
    // down.
    EXPECT_TRUE(f.optOS[0]->isChecked());
    EXPECT_TRUE(f.optMode[1]->isChecked());
    EXPECT_TRUE(f.optSameFile[2]->isChecked());
    // Both controls wait for an input file in restore mode, while the clipboard box can be used
    // from the start.
    EXPECT_FALSE(f.chkDecodeFile->isEnabled());
    EXPECT_FALSE(f.cmdIshView->isEnabled());
    EXPECT_TRUE(f.chkClipboard->isEnabled());
    EXPECT_FALSE(f.fraDecodeFile->isVisible());
    EXPECT_FALSE(f.cmdAppendFile->isVisible());
    EXPECT_FALSE(f.txtAppendFile->isVisible());
    for (QLineEdit* box : {f.txtInputFile, f.txtOutputFolder, f.txtTitleLine, f.txtAppendFile, f.txtDecodeFile})
        EXPECT_TRUE(box->text().isEmpty());

    // The client area under the menu bar is 4950 × 4170 twips; the outer size holds the menu bar too.
    QWidget* client = f.centralWidget();
    // 4950 / 15 = 330 and 4170 / 15 = 278.
    EXPECT_EQ(client->size(), QSize(330, 278));
    // The frame is measured at run time, so the sum holds whether or not the platform draws one.
    EXPECT_EQ(f.mBaseWidth, 4950 + frameTwips(f).width());
    EXPECT_EQ(f.mBaseHeight, 4170 + f.menuBar()->height() * kTwipsPerPixel + frameTwips(f).height());
    // Centred on the 19200 × 15360 twips screen, in whole twips.
    EXPECT_EQ(f.pos(), QPoint((19200 - f.mBaseWidth) / 2 / kTwipsPerPixel, (15360 - f.mBaseHeight) / 2 / kTwipsPerPixel));

    // Module state of start-up
    const QString os[] = {" /m", " /u", " /c", " /9", " /?", " /*"};
    const QString code[] = {" /s8", " /s7", " /ss", " /sn"};
    const QString same[] = {" /r", " /a", " /q"};
    // Index i of each array belongs to option button i. The leading blank lets a switch be
    // appended to the line as it is.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.mOsSwitch[i], os[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.mCodeSwitch[i], code[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.mSameFileSwitch[i], same[i]);
    EXPECT_EQ(f.mTempFile, h.tempDir() + QStringLiteral("/~Tsumugi.tmp"));
    // Start-up only settles the name; the file itself does not exist yet.
    EXPECT_FALSE(QFile::exists(f.mTempFile));
    EXPECT_EQ(f.mClipboardLabel, QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]"));
    // The command line is read exactly once, even when it is empty.
    EXPECT_EQ(h.arguments.reads, 1);

    // The restore-mode controls moved up into the place of the create options.
    EXPECT_EQ(twipsOf(f.fraSameFile), QRect(180, 2100, 2295, 1155));
    EXPECT_EQ(twipsOf(f.chkClipboard), QRect(2700, 1860, 1875, 195));
    EXPECT_EQ(twipsOf(f.chkDecodeFile), QRect(2700, 2100, 1875, 195));
    EXPECT_EQ(twipsOf(f.fraDecodeFile), QRect(2580, 2400, 2175, 1935));
    EXPECT_EQ(twipsOf(f.cmdIshView), QRect(660, 3360, 1335, 315));
    // The same rectangle in pixels: 660, 3360, 1335 and 315 twips divided by 15 give 44, 224, 89
    // and 21.
    EXPECT_EQ(f.cmdIshView->geometry(), QRect(44, 224, 89, 21));
    EXPECT_EQ(twipsOf(f.optOS[5]), QRect(3000, 420, 975, 255));
    // The position above is relative to the frame, because the button is the frame's child.
    EXPECT_EQ(f.optOS[5]->parentWidget(), f.fraOS);

    // The etched rule: grey at the top edge, white one pixel lower and 10 twips right.
    EXPECT_EQ(f.linMenu[0]->points(), QLine(0, 0, 4950, 0));
    EXPECT_EQ(f.linMenu[1]->points(), QLine(10, 15, 4960, 15));
    EXPECT_EQ(f.linMenu[0]->colour(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(f.linMenu[1]->colour(), QColor(0xFF, 0xFF, 0xFF));

    // The window: icon, minimise button, no maximise button, accepts drops.
    EXPECT_FALSE(f.windowIcon().pixmap(32, 32).isNull());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.acceptDrops());
}

TEST(frmMainStart, ControlsAndMenusCarryTheirNamesCaptionsAndShortcuts) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // Members of a control array carry their index in the object name. For the longer arrays the
    // first and last member stand for the rest.
    const char* names[] = {"fraSyori", "optSyori(0)", "optSyori(1)", "lblInputFile", "txtInputFile",
                           "cmdBrowseFile", "lblOutputFolder", "txtOutputFolder", "cmdBrowseFolder", "cmdCmdLine",
                           "cmdExcute", "cmdExit", "lblOption", "chkEscape", "chkAppendFile", "cmdAppendFile",
                           "lblTitleLine", "txtTitleLine", "txtAppendFile", "fraOS", "optOS(0)", "optOS(5)",
                           "fraMode", "optMode(0)", "optMode(3)", "chkClipboard", "fraSameFile", "optSameFile(0)",
                           "optSameFile(2)", "chkDecodeFile", "fraDecodeFile", "lblDecodeFile", "txtDecodeFile",
                           "lstDecodeFile", "cmdIshView", "linMenu(0)", "linMenu(1)"};
    // findChild searches the whole tree below the window, so controls inside frames are found as
    // well.
    for (const char* n : names) EXPECT_NE(f.findChild<QWidget*>(QLatin1String(n)), nullptr) << n;
    EXPECT_EQ(f.lstDecodeFile->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(f.optSameFile[2]->text(), QStringLiteral("１つずつ問い合わせる"));
    EXPECT_EQ(f.chkClipboard->toolTip(),
              QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに ｺﾋﾟｰされているISHﾌｧｲﾙから復元する場合にﾁｪｯｸします"));

    // An empty shortcut turns into an empty key sequence, so such a row demands that the entry has
    // no key at all.
    struct Item { QAction* action; const char* name; QString caption; QString shortcut; };
    const Item items[] = {
        {f.mnuFileSelection[5], "mnuFileSelection(5)", QStringLiteral("Tsumugiの終了(&X)"), QString()},
        {f.mnuFileSelection[0], "mnuFileSelection(0)", kCreate.menu0, QStringLiteral("Ctrl+F")},
        {f.mnuFileSelection[1], "mnuFileSelection(1)", kCreate.menu1, QStringLiteral("Ctrl+W")},
        {f.mnuToolSelection[0], "mnuToolSelection(0)", QStringLiteral("[処理] ISH作成(&I)"), QStringLiteral("Ctrl+I")},
        {f.mnuToolSelection[1], "mnuToolSelection(1)", QStringLiteral("[処理] ISH復元(&R)"), QStringLiteral("Ctrl+R")},
        {f.mnuToolSelection[3], "mnuToolSelection(3)", QStringLiteral("ショートカット作成(&S)..."), QStringLiteral("Ctrl+S")},
        {f.mnuHelpSelection[0], "mnuHelpSelection(0)", QStringLiteral("Tsumugiのヘルプについて(&M)"), QString()},
        {f.mnuHelpSelection[2], "mnuHelpSelection(2)", QStringLiteral("バージョン情報(&A)"), QString()},
    };
    for (const Item& i : items) {
        EXPECT_EQ(i.action->objectName(), QLatin1String(i.name));
        EXPECT_EQ(i.action->text(), i.caption) << i.name;
        EXPECT_EQ(i.action->shortcut(), QKeySequence(i.shortcut)) << i.name;
    }
    for (QAction* sep : {f.mnuFileSelection[2], f.mnuFileSelection[4], f.mnuToolSelection[2], f.mnuHelpSelection[1]})
        EXPECT_TRUE(sep->isSeparator());
    EXPECT_EQ(f.mnuFile->title(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(f.mnuTool->title(), QStringLiteral("ツール(&T)"));
    EXPECT_EQ(f.mnuHelp->title(), QStringLiteral("ヘルプ(&H)"));
    // Separators count as actions: four commands and two separators make six.
    EXPECT_EQ(f.mnuFile->actions().size(), 6);
}

TEST(frmMainStart, SecondInstanceOnlySaysSoAndEnds) {
    MainFormHarness::Options o;
    o.otherInstanceRunning = true;
    // A file is passed too, so the zero reads below show that the check for another instance comes
    // before the command line is looked at.
    o.arguments = QStringLiteral("a.ish");
    MainFormHarness h(o);
    EXPECT_FALSE(h.loaded());
    ASSERT_EQ(h.boxes.shown().size(), 1);
    const auto& box = h.boxes.last();
    EXPECT_EQ(box.text, QStringLiteral("Tsumugi は起動しています。"));
    // The global message text keeps what the box showed.
    EXPECT_EQ(gMsg, box.text);
    EXPECT_EQ(box.title, QStringLiteral("起動中"));
    EXPECT_EQ(box.icon, platform::MsgIcon::Information);
    EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
    // nothing else of start-up ran
    EXPECT_EQ(h.arguments.reads, 0);
    EXPECT_TRUE(h.form().mTempFile.isEmpty());
    EXPECT_FALSE(h.form().isVisible());
}

TEST(frmMainStart, PassedFilesEndStartUpWithoutTheWindow) {
    // Arguments made of switches alone still open the window. One file name is enough to keep it
    // closed, even when the file does not exist; the quotes hold a path with a blank together.
    struct Row { QString arguments; bool windowShown; };
    const Row rows[] = {
        {QString(), true},
        {QStringLiteral("-x -y"), true},
        {QStringLiteral("-x \"/nonexistent dir/a.ish\" d.txt"), false},
    };
    for (const Row& r : rows) {
        MainFormHarness::Options o;
        o.arguments = r.arguments;
        MainFormHarness h(o);
        h.boxes.answer(platform::MsgResult::No);  // whatever the batch asks, it is declined
        EXPECT_EQ(h.loaded(), r.windowShown) << r.arguments.toStdString();
        EXPECT_EQ(h.form().isVisible(), r.windowShown) << r.arguments.toStdString();
        // Both outcomes come from a single read of the command line.
        EXPECT_EQ(h.arguments.reads, 1);
    }
}

TEST(frmMainMode, BothWaysByOptionButtonAndToolMenu) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    f.optSyori[1]->click();
    expectMode(f, true);
    f.optSyori[0]->click();
    expectMode(f, false);
    f.mnuToolSelection[1]->trigger();
    expectMode(f, true);
    // Again on the mode in force: the check mark stays, the switch runs again.
    f.lblOption->setText(QString());
    // The caption was blanked just above, so expectMode can pass only if the switch sets the texts
    // again.
    f.mnuToolSelection[1]->trigger();
    expectMode(f, true);
    f.mnuToolSelection[0]->trigger();
    expectMode(f, false);
    // Clicking the radio button that is already checked leaves it checked, and the mode must hold.
    f.optSyori[0]->click();
    expectMode(f, false);
    // Values survive the trip.
    f.optOS[3]->click();
    f.optMode[2]->click();
    f.chkEscape->setChecked(true);
    f.optSyori[1]->click();
    f.optSyori[0]->click();
    // The create options were hidden in between; hiding must not reset them.
    EXPECT_TRUE(f.optOS[3]->isChecked());
    EXPECT_TRUE(f.optMode[2]->isChecked());
    EXPECT_TRUE(f.chkEscape->isChecked());
}

TEST(frmMainMode, AppendFileControlsFollowTheCheckBoxInCreateModeOnly) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // setChecked raises no clicked signal, so the two controls have to follow the change of state
    // itself. The click near the end covers the user's way.
    f.chkAppendFile->setChecked(true);
    EXPECT_TRUE(f.cmdAppendFile->isVisible());
    EXPECT_TRUE(f.txtAppendFile->isVisible());
    // The check box stays checked while hidden. The append controls therefore need both
    // conditions, checked and create mode, and come back by themselves with the mode.
    f.optSyori[1]->click();
    EXPECT_FALSE(f.cmdAppendFile->isVisible());
    EXPECT_FALSE(f.txtAppendFile->isVisible());
    f.optSyori[0]->click();
    EXPECT_TRUE(f.chkAppendFile->isChecked());
    EXPECT_TRUE(f.cmdAppendFile->isVisible());
    EXPECT_TRUE(f.txtAppendFile->isVisible());
    f.chkAppendFile->click();
    EXPECT_FALSE(f.cmdAppendFile->isVisible());
    EXPECT_FALSE(f.txtAppendFile->isVisible());
}

TEST(frmMainMode, CreateModePutsBackTheInputAfterTheClipboardLabel) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // Index 0 holds the input remembered for create mode. It is set by hand here, so the switch
    // back has a known value to restore.
    f.mModeInput[0] = QStringLiteral("/home/u/a.lzh");
    f.optSyori[1]->click();
    // the clipboard restore's state, as it leaves the box
    f.txtInputFile->setReadOnly(true);
    QPalette grey = f.txtInputFile->palette();
    // Base is the background colour of a line edit, so this greys the box.
    grey.setColor(QPalette::Base, Qt::lightGray);
    f.txtInputFile->setPalette(grey);
    f.txtInputFile->setText(f.mClipboardLabel);
    f.cmdBrowseFile->setEnabled(false);

    f.optSyori[0]->click();
    // The switch has to undo all four parts of the clipboard state: read-only, grey background,
    // label text and disabled browse button. If one were left, create mode would start with a box
    // or button that cannot be used.
    EXPECT_FALSE(f.txtInputFile->isReadOnly());
    EXPECT_EQ(f.txtInputFile->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(f.txtInputFile->text(), QStringLiteral("/home/u/a.lzh"));
    EXPECT_TRUE(f.cmdBrowseFile->isEnabled());
}

TEST(frmMainMode, RestoreInputEnablesTheSelectionAndEmptyDisablesIt) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // Create mode: the box's text changes nothing.
    f.txtInputFile->setText(QStringLiteral("a.lzh"));
    EXPECT_FALSE(f.chkDecodeFile->isEnabled());
    EXPECT_FALSE(f.cmdIshView->isEnabled());
    // The box must be empty before the mode changes, so that the typing below is what enables the
    // controls.
    f.txtInputFile->clear();

    f.optSyori[1]->click();
    f.txtInputFile->setFocus();
    QTest::keyClicks(f.txtInputFile, QStringLiteral("b.ish"));
    EXPECT_TRUE(f.chkDecodeFile->isEnabled());
    EXPECT_TRUE(f.cmdIshView->isEnabled());
    {
        const QSignalBlocker quiet(f.chkDecodeFile);  // the selection panel is not under test here
        f.chkDecodeFile->setChecked(true);
    }
    // The blocker ended with its block, so the check box signals normally again when the emptied
    // input unchecks it. The list gets a value here to make its clearing visible.
    f.selectionList.mFileList = QStringLiteral("listed");
    f.txtInputFile->selectAll();
    // Deleting the selection by key empties the box the way a user would, through the same text
    // change as typing.
    QTest::keyClick(f.txtInputFile, Qt::Key_Delete);
    EXPECT_TRUE(f.txtInputFile->text().isEmpty());
    EXPECT_FALSE(f.chkDecodeFile->isEnabled());
    EXPECT_FALSE(f.cmdIshView->isEnabled());
    EXPECT_FALSE(f.chkDecodeFile->isChecked());
    EXPECT_TRUE(f.selectionList.mFileList.isEmpty());
}

TEST(frmMainFocus, EachBoxSelectsAllOfItsTextOnFocus) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // The append box can take the focus only while it is visible.
    f.chkAppendFile->setChecked(true);
    // An existing file, so that leaving a box has nothing to complain about.
    const QString text = h.tempDir() + QStringLiteral("/a.ish");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Qt::FocusReason reasons[] = {Qt::TabFocusReason, Qt::OtherFocusReason, Qt::MouseFocusReason};
    // The decode box must come last: it needs restore mode, and that hides the title and append
    // boxes tested before it.
    for (QLineEdit* box : {f.txtInputFile, f.txtOutputFolder, f.txtTitleLine, f.txtAppendFile, f.txtDecodeFile}) {
        if (box == f.txtDecodeFile) {
            f.optSyori[1]->click();
            f.fraDecodeFile->setVisible(true);  // as the selection panel shows it
            f.txtDecodeFile->setVisible(true);
        }
        for (Qt::FocusReason reason : reasons) {
            // Taking the focus away first makes each pass a real focus change; setting it on the
            // box that already holds it would raise no event.
            f.cmdExit->setFocus();
            box->setText(text);
            // Moving the caret drops any selection, so the selection found below can only come
            // from the focus change.
            box->setCursorPosition(1);
            // A mouse press also places the caret, which would clear a selection made too early.
            // The selection has to be there after the whole click.
            if (reason == Qt::MouseFocusReason)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, box->height() / 2));
            else
                box->setFocus(reason);
            ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
            EXPECT_EQ(box->selectionStart(), 0) << box->objectName().toStdString() << " " << reason;
            EXPECT_EQ(box->selectedText(), text) << box->objectName().toStdString() << " " << reason;
        }
        // With everything selected, one typed character replaces the whole text.
        QTest::keyClicks(box, QStringLiteral("z"));
        EXPECT_EQ(box->text(), QStringLiteral("z"));
        // Puts the path of the existing file back before the next round moves the focus away; "z"
        // names no such file.
        box->setText(text);
    }
}

TEST(frmMainFocus, WindowActivationIsNoFocusChange) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    f.txtOutputFolder->setFocus();
    f.txtOutputFolder->setText(QStringLiteral("/tmp/out"));
    // Clears the selection, so that any selection seen at the end was made by the event below.
    f.txtOutputFolder->setCursorPosition(2);
    // This is the event Qt sends to the focus widget when its window becomes active again.
    // Selecting the text on it would lose the user's caret each time they return to the window.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(f.txtOutputFolder, &back);
    EXPECT_FALSE(f.txtOutputFolder->hasSelectedText());
}

TEST(frmMainFocus, MoveByCodeWhileABoxHoldsTheActivationRunsLostAndGotFocus) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    const QString input = h.tempDir() + QStringLiteral("/in.txt");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This folder does not exist, which is why the run asks whether to make it.
    const QString out = h.tempDir() + QStringLiteral("/missing");
    f.txtOutputFolder->setText(out);
    // A real box takes the activation, and the window system gives it back
    // only after the box's caller has moved the focus.
    QWidget other;
    other.resize(60, 40);
    // The callback runs while the box is being shown and hands the activation to the other window,
    // so the main window is inactive when its code moves the focus.
    h.boxes.onShow = [&](const platform::MessageRequest&) {
        other.show();
        other.activateWindow();
        (void)QTest::qWaitForWindowActive(&other);
    };
    f.txtInputFile->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.txtInputFile, input);
    // Ctrl+E from inside the input box; No to making the folder sends the focus to the folder box.
    h.boxes.answer(platform::MsgResult::No);
    QTest::keyClick(f.txtInputFile, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(h.boxes.shown().size(), 1);
    // In an inactive window, setFocus only records the new focus widget and Qt sends no focus
    // events. The next two checks therefore show that the window runs its lost-focus and got-focus
    // steps itself: the typed input is stored and the folder text is selected.
    EXPECT_FALSE(f.isActiveWindow());
    EXPECT_EQ(f.mModeInput[0], input);  // the input box's LostFocus ran
    EXPECT_EQ(f.txtOutputFolder->selectedText(), out);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_TRUE(f.txtOutputFolder->hasFocus());
    // The real activation that follows must not disturb that selection.
    EXPECT_EQ(f.txtOutputFolder->selectedText(), out);
    // Back to the same box after a box: no focus move, the caret stays.
    f.txtOutputFolder->setCursorPosition(2);
    // The callback refers to the other window, which is destroyed before the harness, so it must
    // not stay set.
    h.boxes.onShow = nullptr;
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The box is already the window's focus widget, so this call moves nothing and must not select
    // the text, unlike the move from the input box above.
    f.txtOutputFolder->setFocus();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_FALSE(f.txtOutputFolder->hasSelectedText());
}

TEST(frmMainResize, TheWindowSnapsBackToTheTargetSize) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // The targets are outer sizes, while size() leaves the frame out. The frame is taken off so
    // that both sides measure the same area.
    const QSize create = QSize(f.mBaseWidth, f.mBaseHeight) / kTwipsPerPixel - (f.frameGeometry().size() - f.size());
    struct Step { int mode; int extraHeight; };
    // The last step goes back to create mode straight from the enlarged target, which shows that a
    // mode switch sets the height anew and does not add to the old one.
    for (const Step& s : {Step{0, 0}, Step{1, 0}, Step{1, 300}, Step{0, 0}}) {
        f.optSyori[s.mode]->click();
        if (s.extraHeight) {
            // the selection panel's state: a new target, applied by the resize rule
            f.mTargetHeight = f.mBaseHeight + s.extraHeight;
            // Storing a new target does not resize the window, so the rule is called by hand. 300
            // twips above the base height is 20 pixels.
            f.Form_Resize();
        }
        const QSize target = QSize(f.mTargetWidth, f.mTargetHeight) / kTwipsPerPixel - (f.frameGeometry().size() - f.size());
        EXPECT_EQ(f.size(), target);
        // One resize is larger than the target and the next one smaller, so the rule is tried in
        // both directions.
        f.resize(target + QSize(120, 80));
        // Runs the waiting events before the size is read, so that a correction still in the queue
        // is done by then.
        QApplication::processEvents();
        EXPECT_EQ(f.size(), target);
        f.resize(100, 50);
        QApplication::processEvents();
        EXPECT_EQ(f.size(), target);
    }
    EXPECT_EQ(f.size(), create);
}

TEST(frmMainExit, UnloadDeletesTheTemporaryFile) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // Start-up creates no temporary file, so the test writes one at the name the window will look
    // for.
    QFile tmp(f.mTempFile);
    ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
    tmp.write("ISH text");
    tmp.close();
    f.cmdExit->click();
    EXPECT_FALSE(QFile::exists(f.mTempFile));
    EXPECT_FALSE(f.isVisible());
    // Deleting the file is silent; the user is asked nothing.
    EXPECT_TRUE(h.boxes.shown().isEmpty());
}

TEST(frmMainExit, UnloadLeavesWhatIsNotItsOwnTemporaryFile) {
    // A shared temporary folder may hold a link or another user's file of that name.
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    QFile target(h.tempDir() + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("not ours");
    target.close();
    // The link sits at the temporary file's own path and points at a file with other content.
    ASSERT_TRUE(QFile::link(target.fileName(), f.mTempFile));
    f.cmdExit->click();
    // Link and target are checked apart: the link must not be removed, and nothing may be deleted
    // through it. isSymLink looks at the link itself, whereas exists would follow it.
    EXPECT_TRUE(QFileInfo(f.mTempFile).isSymLink());
    EXPECT_TRUE(QFile::exists(target.fileName()));
    EXPECT_TRUE(h.boxes.shown().isEmpty());
}

TEST(frmMainExit, FileMenuQuitsWithoutATemporaryFile) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // A missing temporary file is the normal case on exit and must raise no message.
    ASSERT_FALSE(QFile::exists(f.mTempFile));
    f.mnuFileSelection[5]->trigger();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(h.boxes.shown().isEmpty());
}

TEST(frmMainDrop, AcceptsLocalFilesOnly) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // An empty list stands for a drag that carries plain text and no addresses; a web address is
    // refused although it is a URL.
    struct Row { QList<QUrl> urls; bool accepted; };
    const Row rows[] = {
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/a.ish")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.lzh"))}, true},
        {{QUrl(QStringLiteral("https://example.org/a.ish"))}, false},
        {{}, false},
    };
    for (const Row& r : rows) {
        QMimeData mime;
        if (!r.urls.isEmpty()) mime.setUrls(r.urls);
        else mime.setText(QStringLiteral("text"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Clears the accepted flag first, so a flag found set afterwards was set by the window.
        enter.ignore();
        QApplication::sendEvent(&f, &enter);
        EXPECT_EQ(enter.isAccepted(), r.accepted);
    }
    // A box on the window does not take the drop for itself.
    EXPECT_FALSE(f.txtInputFile->acceptDrops());
}

TEST(frmMainMenu, ShortcutsReachTheMenuFromInsideATextBox) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    f.txtInputFile->setFocus(Qt::TabFocusReason);
    // The box lets the menu's keys through and keeps its own.
    struct Row { int key; bool boxKeeps; };
    for (const Row& r : {Row{Qt::Key_E, false}, Row{Qt::Key_F, false}, Row{Qt::Key_W, false}, Row{Qt::Key_R, false},
                         Row{Qt::Key_I, false}, Row{Qt::Key_S, false}, Row{Qt::Key_A, true}, Row{Qt::Key_C, true}}) {
        // Qt offers a key to the focus widget in this event before it looks for a shortcut. If the
        // widget accepts it, the key is handled as ordinary input and the menu does not see it; if
        // it is ignored, the shortcut fires.
        QKeyEvent override(QEvent::ShortcutOverride, r.key, Qt::ControlModifier);
        override.ignore();
        QApplication::sendEvent(f.txtInputFile, &override);
        EXPECT_EQ(override.isAccepted(), r.boxKeeps) << r.key;
    }
    // The same path with real key presses: the focus is in the input box, yet both keys must reach
    // the menu and switch the mode.
    QTest::keyClick(f.txtInputFile, Qt::Key_R, Qt::ControlModifier);
    expectMode(f, true);
    QTest::keyClick(f.txtInputFile, Qt::Key_I, Qt::ControlModifier);
    expectMode(f, false);
}

// The Help and Tool menus of the main window open these dialogs modally over it.
TEST(MainMenus, HelpAndShortcutItemsOpenTheirWindows) {
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // This entry answers with a message box, so it needs no helper to close it, unlike the two
    // dialogs below.
    f.mnuHelpSelection[0]->trigger();
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi HELP について"));

    QString opened;
    QWidget* parent = nullptr;
    auto closeModal = [&] {
        // Must be queued before the menu entry is triggered, because trigger does not return while
        // the modal dialog is open. The timer fires inside the dialog's own event loop, notes its
        // name and parent, and accepts it, which lets trigger return.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            // A failed assertion leaves only this callback, not the test; opened then keeps its
            // earlier value and the name check fails as well.
            ASSERT_NE(w, nullptr);
            opened = w->objectName();
            parent = w->parentWidget();
            static_cast<QDialog*>(w)->accept();
        });
    };
    closeModal();
    f.mnuHelpSelection[2]->trigger();
    EXPECT_EQ(opened, QStringLiteral("frmAbout"));
    // The main window has to be the parent, which keeps the dialog above it.
    EXPECT_EQ(parent, &f);
    closeModal();
    f.mnuToolSelection[3]->trigger();
    EXPECT_EQ(opened, QStringLiteral("frmShortcut"));
    EXPECT_EQ(parent, &f);
}
