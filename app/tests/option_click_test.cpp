// Option buttons and check boxes run their Click however they become checked:
// mouse, keyboard, code, the menu, and the accessibility interface's toggle
// action (what a screen reader calls); a change never runs it twice.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include "app/testing/MainFormView.h"
#include "app/testing/MainFormHarness.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/ScriptedClipboard.h"
#include "shortcut/frmShortcut.h"

using app::testing::MainFormHarness;

namespace {

// The toggle action through the widget's accessible interface.
void AccessibleToggle(QWidget* w) {
    // A failed ASSERT here leaves this helper alone, not the test that called it, so the caller's
    // own expectations still run afterwards.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(iface, nullptr);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The action is looked up before it is done: were it not offered, the call below would prove
    // nothing about toggling.
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

// Restore mode is judged by its traces taken together: the option button, the caption, the menu's
// check marks, the clipboard box shown, the OS frame hidden and the height. The height term holds
// only while the selection panel is closed, as an open panel sets the base plus 300 instead of the
// base less 400.
bool InRestoreMode(app::testing::MainFormView& f) {
    return f.optSyori[1]->isChecked() && f.lblOption->text() == QStringLiteral("復元オプション") &&
           f.mnuToolSelection[1]->isChecked() && !f.mnuToolSelection[0]->isChecked() && f.chkClipboard->isVisible() &&
           !f.fraOS->isVisible() && f.mTargetHeight == f.mBaseHeight - 400;
}

TEST(OptionClick, AccessibleToggleOfRestoreSwitchesTheModeAndOfTheSelectionOpensThePanel) {
    library::testing::ScriptedIshLibrary ish;
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    AccessibleToggle(f.optSyori[1]);
    EXPECT_TRUE(InRestoreMode(f));

    // The text is set by code without moving the focus, so the list is not fetched by leaving the
    // box; the next line puts it in place by hand.
    f.txtInputFile->setText(QStringLiteral("/d/news.txt"));
    // Eight head lines come first, then pairs of a name and a detail line, then a line of dashes:
    // a.txt and b.txt are the names, which gives the count of 2 below.
    f.selectionList.mFileList = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\na.txt\nx\nb.txt\nx\n-----\n");
    AccessibleToggle(f.chkDecodeFile);
    EXPECT_TRUE(f.chkDecodeFile->isChecked());
    EXPECT_TRUE(f.fraDecodeFile->isVisible());
    EXPECT_TRUE(f.txtDecodeFile->isVisible());
    EXPECT_EQ(f.lstDecodeFile->count(), 2);
    // Opening the panel takes the target from 400 below the base to 300 above it, 700 twips in
    // all; closing it has to give back exactly the restore height.
    EXPECT_EQ(f.mTargetHeight, f.mBaseHeight + 300);
    AccessibleToggle(f.chkDecodeFile);
    EXPECT_FALSE(f.fraDecodeFile->isVisible());
    EXPECT_EQ(f.mTargetHeight, f.mBaseHeight - 400);

    AccessibleToggle(f.optSyori[0]);
    EXPECT_TRUE(f.optSyori[0]->isChecked());
    EXPECT_EQ(f.lblOption->text(), QStringLiteral("作成オプション"));
    EXPECT_TRUE(f.fraOS->isVisible());
}

// Each run of the mode switch into restore with the clipboard option on lists
// the clipboard's text once: the list calls count the Clicks.
TEST(OptionClick, ScreenReadersNameEachBoxByTheLabelOverItInEitherMode) {
    library::testing::ScriptedIshLibrary ish;
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    // Asks for the name through the accessible interface, which is what a screen reader would
    // speak, not for a property of the widget.
    auto nameOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    for (int mode : {0, 1}) {
        // The name is compared with the label's present caption after the switch, so a name fixed
        // once at start-up would fail in the mode whose caption differs.
        f.optSyori[mode]->setChecked(true);
        SCOPED_TRACE(f.lblInputFile->text().toStdString());
        EXPECT_EQ(nameOf(f.txtInputFile), f.lblInputFile->text());
        EXPECT_EQ(nameOf(f.txtOutputFolder), f.lblOutputFolder->text());
    }
    // The loop ended in mode 1, so these literal captions are those of restore mode.
    EXPECT_EQ(nameOf(f.txtInputFile), QStringLiteral("ISH形式を含むファイル"));
    EXPECT_EQ(nameOf(f.txtTitleLine), QStringLiteral("ﾀｲﾄﾙを書き込む行数："));
    EXPECT_EQ(nameOf(f.txtDecodeFile), QStringLiteral("指定ﾌｧｲﾙのみ復元"));
}

TEST(OptionClick, EveryWayOfSelectingRestoreRunsItsClickExactlyOnce) {
    // The clipboard and the library are declared before the harness and so outlive it: locals are
    // destroyed in reverse order.
    platform::testing::ScriptedClipboard clip;
    clip.put(QStringLiteral("ish text"));
    library::testing::ScriptedIshLibrary ish;
    MainFormHarness h;
    app::testing::MainFormView& f = h.form();
    f.optSyori[1]->click();
    // With this option on, a switch into restore lists the temporary file, which makes listedPaths
    // a counter of Clicks.
    f.chkClipboard->setChecked(true);
    ASSERT_EQ(f.txtInputFile->text(), f.mClipboardLabel);

    const struct {
        const char* how;
        std::function<void()> select;
    } ways[] = {
        {"mouse", [&] { QTest::mouseClick(f.optSyori[1], Qt::LeftButton); }},
        {"arrow key", [&] {
             f.optSyori[0]->setFocus();
             // Down moves from the focused button to the next one of its group and checks it, so
             // the key goes to button 0 although button 1 is the target.
             QTest::keyClick(f.optSyori[0], Qt::Key_Down);
         }},
        {"space", [&] {
             f.optSyori[1]->setFocus();
             QTest::keyClick(f.optSyori[1], Qt::Key_Space);
         }},
        {"code", [&] { f.optSyori[1]->setChecked(true); }},
        {"menu", [&] { f.mnuToolSelection[1]->trigger(); }},
        {"accessibility", [&] { AccessibleToggle(f.optSyori[1]); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        f.optSyori[0]->setChecked(true);
        ASSERT_FALSE(f.optSyori[1]->isChecked());
        // Cleared after going back to create mode, so that what is counted comes from the way
        // under test alone.
        ish.listedPaths.clear();
        way.select();
        EXPECT_TRUE(InRestoreMode(f));
        // Comparing with a list of one path fails both when the Click did not run and when it ran
        // twice.
        EXPECT_EQ(ish.listedPaths, QStringList{f.mTempFile});
    }

    // Selected already: a click runs the Click again, a toggle changes nothing.
    ish.listedPaths.clear();
    QTest::mouseClick(f.optSyori[1], Qt::LeftButton);
    EXPECT_EQ(ish.listedPaths.size(), 1);
    // The menu entry acts as a click does: on a mode already selected it still runs the Click,
    // taking the count from 1 to 2.
    f.mnuToolSelection[1]->trigger();
    EXPECT_EQ(ish.listedPaths.size(), 2);
    AccessibleToggle(f.optSyori[1]);
    f.optSyori[1]->setChecked(true);
    // Still 2: neither the toggle nor setChecked(true) changes the state of a button that is
    // checked already.
    EXPECT_EQ(ish.listedPaths.size(), 2);
    EXPECT_TRUE(InRestoreMode(f));
}

TEST(OptionClick, ShortcutRowsFollowTheirOptionHoweverItIsSelected) {
    MainFormHarness h;
    frmShortcut d(&h.form());
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        AccessibleToggle(d.optShortcut[i]);
        EXPECT_TRUE(d.txtShortcut[i]->isEnabled());
        // 5 - i is the other of the two rows: 3 for 2, and 2 for 3.
        EXPECT_FALSE(d.txtShortcut[5 - i]->isEnabled());
    }
    // Row 3 was selected last; choosing option 0 has to disable its box and leave that of row 2
    // disabled.
    d.optShortcut[0]->setChecked(true);
    EXPECT_FALSE(d.txtShortcut[2]->isEnabled());
    EXPECT_FALSE(d.txtShortcut[3]->isEnabled());
}

}  // namespace
