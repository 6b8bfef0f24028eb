// The chooser buttons of the main window offscreen, the choosers scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/testing/MainFormView.h"
#include "paths/basComdlg.h"
#include "app/testing/MainFormHarness.h"
#include "platform/testing/ScriptedChoosers.h"

using app::testing::MainFormHarness;
using platform::testing::ScriptedChoosers;

namespace {

// Flattens the filter pairs into one string so that a whole list compares in a single check. Every
// part gets a bar after it, the last one too, so two pairs read as "a|*.x|b|*.y|", the shape the
// expected strings have.
QString filterText(const QList<platform::FileFilter>& filters) {
    QString t;
    for (const auto& f : filters) t += f.description + QLatin1Char('|') + f.patterns + QLatin1Char('|');
    return t;
}

// What a chooser leaves behind after a choice and after a cancel alike: the caret behind the last
// character and nothing selected. The window's own focusWidget() is asked, which does not depend
// on the window being the active one.
void expectFocusAtEnd(app::testing::MainFormView& f, QLineEdit* box) {
    EXPECT_EQ(f.focusWidget(), box);
    EXPECT_EQ(box->cursorPosition(), box->text().size());
    EXPECT_FALSE(box->hasSelectedText());
}

class MainChoosers : public ::testing::Test {
protected:
    ScriptedChoosers choosers;  // installed before the window
    MainFormHarness h;
    // Bound from h, so it has to stay declared below it. Destruction runs the other way round: the
    // window goes first, while the scripted choosers still exist.
    app::testing::MainFormView& f = h.form();
};

// No mode is clicked here, so this is the mode the window starts in. The folder is handed over
// without its trailing separator, and the upper-case LZH still selects a filter.
TEST_F(MainChoosers, BrowseFileInCreateModeStartsInTheInputsFolderWithItsFilter) {
    f.txtInputFile->setText(QStringLiteral("/data/arc.LZH"));
    choosers.answer(QStringLiteral("/other/prog.exe"));
    f.cmdBrowseFile->click();
    ASSERT_EQ(choosers.fileRequests().size(), 1);
    const platform::OpenFileRequest& r = choosers.fileRequests()[0];
    EXPECT_EQ(r.initialFolder, QStringLiteral("/data"));
    EXPECT_EQ(filterText(r.filters), paths::kFilterF1);
    EXPECT_EQ(r.title, QStringLiteral("「ISHを作成するファイル」を選択"));
    EXPECT_EQ(r.owner, &f);
    EXPECT_EQ(f.txtInputFile->text(), QStringLiteral("/other/prog.exe"));
    expectFocusAtEnd(f, f.txtInputFile);
    EXPECT_TRUE(h.boxes.shown().isEmpty());
}

// No answer is queued, which counts as a cancel. Focus is parked on another button first, because
// click() from code moves no focus: finding it in the box afterwards shows that the handler put it
// there.
TEST_F(MainChoosers, BrowseFileCancelKeepsTheTextAndStillMovesFocusAndCaret) {
    f.txtInputFile->setText(QStringLiteral("memo.txt"));  // a bare name: no folder, filter by extension
    f.cmdExit->setFocus();
    f.cmdBrowseFile->click();
    const platform::OpenFileRequest& r = choosers.fileRequests().at(0);
    EXPECT_TRUE(r.initialFolder.isEmpty());
    EXPECT_EQ(filterText(r.filters), paths::kFilterF3);
    EXPECT_EQ(f.txtInputFile->text(), QStringLiteral("memo.txt"));
    expectFocusAtEnd(f, f.txtInputFile);
}

TEST_F(MainChoosers, BrowseFileFromTheMenuInRestoreMode) {
    f.optSyori[1]->click();
    choosers.answer(QStringLiteral("/logs/mail.log"));
    f.mnuFileSelection[0]->trigger();
    const platform::OpenFileRequest& r = choosers.fileRequests().at(0);
    EXPECT_TRUE(r.initialFolder.isEmpty());
    EXPECT_EQ(filterText(r.filters), paths::kFilterF5);  // empty box: the mode's default
    EXPECT_EQ(r.title, QStringLiteral("「ISH形式を含むファイル」を選択"));
    EXPECT_EQ(f.txtInputFile->text(), QStringLiteral("/logs/mail.log"));
    expectFocusAtEnd(f, f.txtInputFile);
}

// Answers are used up in order, the null string standing for a cancel. Unlike the input file's
// chooser, this one gets no start folder even though the box holds a full path.
TEST_F(MainChoosers, AppendFileChooser) {
    f.chkAppendFile->setChecked(true);
    f.txtAppendFile->setText(QStringLiteral("/old/base.ish"));
    choosers.answer(QString());  // cancel first
    choosers.answer(QStringLiteral("/new/target.ish"));
    f.cmdAppendFile->click();
    EXPECT_EQ(f.txtAppendFile->text(), QStringLiteral("/old/base.ish"));
    expectFocusAtEnd(f, f.txtAppendFile);
    f.cmdAppendFile->click();
    ASSERT_EQ(choosers.fileRequests().size(), 2);
    const platform::OpenFileRequest& r = choosers.fileRequests()[1];
    EXPECT_TRUE(r.initialFolder.isEmpty());
    EXPECT_EQ(filterText(r.filters), QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)|*.ish|All Files (*.*)|*.*|"));
    EXPECT_EQ(r.title, QStringLiteral("ISH形式追加先ファイルを選択"));
    EXPECT_EQ(f.txtAppendFile->text(), QStringLiteral("/new/target.ish"));
    expectFocusAtEnd(f, f.txtAppendFile);
}

// Only a last name without an extension is completed. The dot in "/out.d/data" belongs to the
// folder and does not count, a bare trailing dot is no extension ("data." becomes "data..ish"),
// and an empty box stays empty while "/out/" does not.
TEST_F(MainChoosers, AppendFileCompletedWithIshWhenFocusLeaves) {
    f.chkAppendFile->setChecked(true);
    const struct {
        const char* typed;
        const char* after;
    } cases[] = {{"/out/data", "/out/data.ish"}, {"/out.d/data", "/out.d/data.ish"}, {"data.txt", "data.txt"},
                 {"data.", "data..ish"},       {"", ""},                           {"/out/", "/out/.ish"}};
    for (const auto& c : cases) {
        // Each round has to enter the box again, since the completion hangs on focus leaving it
        // and the round before ended in the title line.
        f.txtAppendFile->setFocus();
        f.txtAppendFile->setText(QString::fromUtf8(c.typed));
        f.txtTitleLine->setFocus();  // focus leaves the box
        QApplication::processEvents();
        EXPECT_EQ(f.txtAppendFile->text(), QString::fromUtf8(c.after)) << c.typed;
    }
}

class MainFolderChooser : public MainChoosers {
protected:
    QTemporaryDir dir;
    // Start folder of the latest request; valid only after at least one click, as back() needs a
    // non-empty list.
    QString request() const { return choosers.folderRequests().back().startFolder; }
};

TEST_F(MainFolderChooser, StartFolderRule) {
    const QString out = dir.path() + QStringLiteral("/out/");
    // The folder must really exist, because a missing one is replaced by the default selection, as
    // the last step shows.
    ASSERT_TRUE(QDir().mkpath(out));
    // the output box first, unchanged, its separator kept
    f.txtOutputFolder->setText(out);
    // Filled from the start, so the first click has both candidates and shows that the output box
    // wins.
    f.txtInputFile->setText(dir.path() + QStringLiteral("/memo.txt"));
    f.cmdBrowseFolder->click();
    EXPECT_EQ(request(), out);
    // then the input's folder, its separator cut
    f.txtOutputFolder->clear();
    f.cmdBrowseFolder->click();
    EXPECT_EQ(request(), dir.path());
    // a file in the root: the root keeps its separator
    f.txtInputFile->setText(QStringLiteral("/memo.txt"));
    // Cutting the separator here as well would leave an empty string, which means the default
    // selection instead of the root.
    f.cmdBrowseFolder->click();
    EXPECT_EQ(request(), QStringLiteral("/"));
    // both empty: the default selection
    f.txtInputFile->clear();
    f.cmdBrowseFolder->click();
    EXPECT_TRUE(request().isEmpty());
    // a start folder that does not exist: the default selection, nothing said
    f.txtOutputFolder->setText(dir.path() + QStringLiteral("/none"));
    f.cmdBrowseFolder->click();
    EXPECT_TRUE(request().isEmpty());
    EXPECT_TRUE(h.boxes.shown().isEmpty());
    // Covers the requests of all five clicks above, whichever rule chose their start folder.
    for (const auto& r : choosers.folderRequests()) {
        EXPECT_EQ(r.title, QStringLiteral("「作成先フォルダ（省略可）」を指定してください"));
        EXPECT_EQ(r.owner, &f);
        EXPECT_TRUE(r.rootFolder.isEmpty());
    }
}

// Restore mode changes the chooser's title, and the menu entry and the button fill the same box.
// The first request has no answer queued, so it cancels.
TEST_F(MainFolderChooser, ChoiceFillsTheBoxCancelKeepsIt) {
    f.optSyori[1]->click();
    f.txtOutputFolder->setText(QStringLiteral("/kept"));
    f.mnuFileSelection[1]->trigger();  // cancelled
    EXPECT_EQ(f.txtOutputFolder->text(), QStringLiteral("/kept"));
    expectFocusAtEnd(f, f.txtOutputFolder);
    EXPECT_EQ(choosers.folderRequests().at(0).title, QStringLiteral("「復元先フォルダ（省略可）」を指定してください"));
    choosers.answer(dir.path());
    f.cmdBrowseFolder->click();
    EXPECT_EQ(f.txtOutputFolder->text(), dir.path());
    expectFocusAtEnd(f, f.txtOutputFolder);
}

}  // namespace
