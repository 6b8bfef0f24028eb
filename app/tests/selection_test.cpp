// Restore mode's archive list: the check on leaving the input box, the
// selection panel, the list dialog and the pattern editor, on the real window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/Globals.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "app/tests/MainFormFixture.h"

using platform::MsgIcon;

namespace {

// Builds a list text in the shape the window reads names from: eight head lines, a name line and a
// detail line for each file, and a closing line of dashes. Three names give 8 + 6 + 1 = 15 lines.
QString listOf(const QStringList& names) {
    QString t;
    for (int i = 1; i <= 8; ++i) t += QStringLiteral("head %1\n").arg(i);
    for (const QString& n : names) t += n + QStringLiteral("\n  12 2024-05-06 07:08 MS-DOS jis7 intact\n");
    return t + QStringLiteral("--------\n");
}

// Starts each test in restore mode with a scripted library that reports three files, and with two
// input files on disk. Tests change the library's answer between steps to tell a kept list from
// one fetched again.
class SelectionTest : public MainFormFixture {
protected:
    void SetUp() override {
        // The base goes first, because the form that is switched to restore mode below comes from
        // it.
        MainFormFixture::SetUp();
        lib.listText = listOf({"a.txt", "b.txt", "c.txt"});
        first = writeFile(QStringLiteral("first.ish"), "ish text");
        second = writeFile(QStringLiteral("second.ish"), "ish text");
        toRestore();
    }
    // Types into the input box and leaves it, as the user does with Tab.
    void enterInput(const QString& text) {
        // The order matters: the box must have the focus before it can lose it, and losing it is
        // what starts the check. Focus moves this way only in an active window, so tests that call
        // this wait for activation first.
        form->txtInputFile->setFocus();
        form->txtInputFile->setText(text);
        form->txtOutputFolder->setFocus();
    }
    QStringList listItems() const {
        QStringList items;
        for (int i = 0; i < form->lstDecodeFile->count(); ++i) items << form->lstDecodeFile->item(i)->text();
        return items;
    }

    // The scripted side of the tests: listText is what a listing returns, listResult its result
    // code and raise an error to be thrown, while listedPaths and lines record what the window
    // asked for.
    library::testing::ScriptedIshLibrary lib;
    // Two separate files, so that a test can leave the box with the same input again or with
    // another one.
    QString first, second;
};

TEST_F(SelectionTest, LeavingTheInputBoxListsTheFile) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    enterInput(first);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(lib.listedPaths, QStringList{first});
    // Index 1 is restore mode, as in optSyori: the input is remembered for the mode it was entered
    // in.
    EXPECT_EQ(form->mModeInput[1], first);
    // Only the beginning is compared, so text kept after the library's own does not matter here.
    EXPECT_TRUE(form->selectionList.mFileList.startsWith(lib.listText));
    EXPECT_TRUE(form->chkDecodeFile->isEnabled());
    EXPECT_TRUE(form->cmdIshView->isEnabled());
}

TEST_F(SelectionTest, LeavingWithMissingOrPlainFile) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString missing = path(QStringLiteral("nope.txt"));
    enterInput(missing);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("指定された「ISH形式を含むファイル」\r\n") + missing +
                                     QStringLiteral(" は存在しません"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("ファイルエラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Warning);
    // A path that does not exist stays in the box for the user to correct, unlike the file without
    // ISH data further down, whose path is cleared.
    EXPECT_EQ(form->txtInputFile->text(), missing);
    // enterInput ended by moving the focus to the output folder, so finding it here shows that the
    // check brought it back.
    EXPECT_TRUE(form->txtInputFile->hasFocus());
    // The file's existence is tested before the library is asked: nothing was listed.
    EXPECT_TRUE(lib.listedPaths.isEmpty());

    boxes.clear();
    // 0x8019 is 32793, more than a 16-bit short holds, so the cast gives the negative value -32743
    // that the window has to recognise as "no ISH data".
    lib.listResult = static_cast<short>(0x8019);
    enterInput(writeFile(QStringLiteral("plain.txt"), "no ish"));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("指定されたファイルに、ISHデータが含まれていません。"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("ISH Not Found"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
    EXPECT_EQ(form->txtInputFile->text(), QString());
    EXPECT_TRUE(form->txtInputFile->hasFocus());
    EXPECT_FALSE(form->chkDecodeFile->isEnabled());
    EXPECT_FALSE(form->cmdIshView->isEnabled());
    // An emptied list goes with both controls being disabled: without a list there is nothing to
    // pick from or to view.
    EXPECT_TRUE(form->selectionList.mFileList.isEmpty());
}

TEST_F(SelectionTest, LibraryErrorOnLeavingIsReported) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The error's number and its description both reach the box: 53 in the brackets, then the
    // library's name straight after them.
    lib.raise = platform::PlatformError(platform::errnum::FileNotFound, QStringLiteral("libish32.so"));
    enterInput(first);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("実行時にエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(53)libish32.so"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
}

TEST_F(SelectionTest, PanelPicksPatternsAndKeepsThemUntilARun) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    enterInput(first);
    // Taken before the panel opens, since opening changes the target height.
    const int closedHeight = form->mTargetHeight;
    form->chkDecodeFile->setChecked(true);
    EXPECT_TRUE(form->fraDecodeFile->isVisible());
    EXPECT_TRUE(form->txtDecodeFile->isVisible());
    EXPECT_EQ(form->mTargetHeight, form->mBaseHeight + 300);
    EXPECT_EQ(closedHeight, form->mBaseHeight - 400);
    EXPECT_EQ(listItems(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(form->selectionList.mListedFile, first);

    // Selecting items writes the pattern: the chosen names in list order, joined by semicolons.
    // Clearing the selection empties it again.
    form->lstDecodeFile->item(0)->setSelected(true);
    form->lstDecodeFile->item(2)->setSelected(true);
    EXPECT_EQ(form->txtDecodeFile->text(), QStringLiteral("a.txt;c.txt"));
    form->lstDecodeFile->clearSelection();
    EXPECT_EQ(form->txtDecodeFile->text(), QString());

    // A typed pattern survives closing and reopening for the same input.
    form->txtDecodeFile->setText(QStringLiteral("*.doc"));
    form->chkDecodeFile->setChecked(false);
    EXPECT_FALSE(form->fraDecodeFile->isVisible());
    EXPECT_EQ(form->mTargetHeight, form->mBaseHeight - 400);
    // The library would now answer with another name. Still seeing the three old names after
    // reopening proves that the panel kept its list for the same input.
    lib.listText = listOf({"other.txt"});
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(form->txtDecodeFile->text(), QStringLiteral("*.doc"));
    EXPECT_EQ(listItems(), (QStringList{"a.txt", "b.txt", "c.txt"}));

    // A successful run empties the pattern and refills the list at the next opening.
    form->lstDecodeFile->item(1)->setSelected(true);
    form->cmdExcute_Click();
    ASSERT_EQ(lib.lines.size(), 1);
    EXPECT_EQ(lib.lines[0], first + QStringLiteral(" /q /Y b.txt"));
    // The empty name marks the panel's list as out of date; the next opening then finds it
    // different from the input and fills the list anew.
    EXPECT_TRUE(form->selectionList.mListedFile.isEmpty());
    enterInput(first);  // same input: listed again, the panel stays open
    EXPECT_TRUE(form->chkDecodeFile->isChecked());
    // The panel stayed open through the run and the new listing, so it has to be closed and opened
    // once more before the refill shows.
    form->chkDecodeFile->setChecked(false);
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(form->txtDecodeFile->text(), QString());
    EXPECT_EQ(listItems(), QStringList{"other.txt"});
}

TEST_F(SelectionTest, LeavingWithAnotherIshFileClosesThePanel) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    enterInput(first);
    form->chkDecodeFile->setChecked(true);
    ASSERT_TRUE(form->fraDecodeFile->isVisible());
    // Changed before the second file is entered, so that the names seen at the next opening can
    // only come from its own listing.
    lib.listText = listOf({"x.bin", "y.bin"});
    enterInput(second);
    EXPECT_FALSE(form->chkDecodeFile->isChecked());
    EXPECT_FALSE(form->fraDecodeFile->isVisible());
    EXPECT_EQ(form->mTargetHeight, form->mBaseHeight - 400);
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(listItems(), (QStringList{"x.bin", "y.bin"}));
}

TEST_F(SelectionTest, ListButtonShowsTheDisplayText) {
    // Each line gets a blank in front and its end becomes CR LF. The empty piece after the last
    // line break counts as a line too, hence the single blank that ends the expected text.
    lib.listText = QStringLiteral("a\nb\n");
    form->txtInputFile->setText(first);
    ModalProbe probe;
    // Armed before the call, because a modal dialog holds its caller until it closes.
    probe.arm();
    form->cmdIshView_Click();
    ASSERT_EQ(probe.opened, 1);
    // The global tells the dialog which of its layouts to take, here that of the viewer.
    EXPECT_EQ(gViewMode, QStringLiteral("IshView"));
    EXPECT_EQ(probe.title, QStringLiteral("ISHファイル確認"));
    EXPECT_EQ(probe.text, QStringLiteral(" a\r\n b\r\n "));
    EXPECT_TRUE(probe.copyVisible);
    EXPECT_TRUE(probe.readOnly);
    EXPECT_EQ(lib.listedPaths, QStringList{first});
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(SelectionTest, ListButtonFailures) {
    form->txtInputFile->setText(first);
    // The same code 0x8019 gives another text here than on leaving the box: the button names the
    // field, the leaving check speaks of the given file. Any mix-up of the two would show.
    const struct {
        short result;
        QString text, title;
        MsgIcon icon;
    } cases[] = {
        {static_cast<short>(0x8019), QStringLiteral("「ISH形式を含むファイル」に、ISHデータが含まれていません。"),
         QStringLiteral("ISH Not Found"), MsgIcon::Information},
        {static_cast<short>(0x801A), QStringLiteral("ISHファイルリストの取得に失敗しました。"),
         QStringLiteral("FileList Abnormal Terminated"), MsgIcon::Warning},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so that the count of 1 and the last box belong to this case.
        boxes.clear();
        lib.listResult = c.result;
        form->cmdIshView_Click();
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.last().text, c.text);
        EXPECT_EQ(boxes.last().title, c.title);
        EXPECT_EQ(boxes.last().icon, c.icon);
    }
    boxes.clear();
    // listResult still holds 0x801A from the last case; the runtime error is expected all the
    // same, so a thrown error wins over a result code.
    lib.raise = platform::PlatformError(platform::errnum::EntryPointNotFound, QStringLiteral("IshFileList"));
    form->cmdIshView_Click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().title, QStringLiteral("実行時エラー"));
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("> ｴﾗｰｺｰﾄﾞ(453)IshFileList")));

    boxes.clear();
    lib.raise.reset();
    // With the error gone and the failing result code still set, the box about the empty input
    // shows that this is checked before a listing's result is used.
    form->txtInputFile->setText(QString());
    form->cmdIshView_Click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("「ISH形式を含むファイル」が指定されていません。"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("「ISH形式を含むファイル」エラー"));
}

TEST_F(SelectionTest, EditorKeysAndFreshOpenings) {
    form->txtInputFile->setText(first);
    form->chkDecodeFile->setChecked(true);
    form->txtDecodeFile->setText(QStringLiteral("a.txt"));
    // Shift makes F2 open the editor whatever else is held in these rows, while Ctrl or Alt
    // without it does not.
    const struct {
        Qt::KeyboardModifiers mods;
        bool opens;
    } keys[] = {
        {Qt::NoModifier, true},
        {Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier, false},
        {Qt::AltModifier, false},
    };
    for (const auto& k : keys) {
        // A new probe for each row keeps the counts apart; the handler is called directly, so the
        // focus plays no part.
        ModalProbe probe;
        probe.arm();
        form->txtDecodeFile_KeyDown(Qt::Key_F2, k.mods);
        QCoreApplication::processEvents();  // lets a probe that found nothing fire now
        EXPECT_EQ(probe.opened, k.opens ? 1 : 0) << int(k.mods);
    }
    {
        ModalProbe probe;
        probe.arm();
        form->txtDecodeFile_KeyDown(Qt::Key_F3, Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(probe.opened, 0);
    }

    // The list viewer, then the editor, then the viewer: each opening as laid out for its mode.
    ModalProbe view1;
    view1.arm();
    form->cmdIshView_Click();
    // This probe acts as the user: it replaces the text and presses cmdCopy, which is captioned OK
    // in this mode and hands the text back to the pattern box.
    ModalProbe edit([](frmIshView* v) {
        v->txtDetail->setPlainText(QStringLiteral("a.txt;*.doc"));
        v->cmdCopy->click();
    });
    edit.arm();
    form->txtDecodeFile_DblClick();
    ModalProbe view2;
    view2.arm();
    form->cmdIshView_Click();

    ASSERT_EQ(view1.opened + edit.opened + view2.opened, 3);
    EXPECT_EQ(edit.title, QStringLiteral("復元ファイル指定の編集"));
    EXPECT_EQ(edit.copyCaption, QStringLiteral("OK"));
    EXPECT_EQ(edit.closeCaption, QStringLiteral("キャンセル"));
    EXPECT_FALSE(edit.readOnly);
    // The text as the editor opened with it, taken before the probe's own change: the pattern
    // box's content was passed in.
    EXPECT_EQ(edit.text, QStringLiteral("a.txt"));
    EXPECT_EQ(form->txtDecodeFile->text(), QStringLiteral("a.txt;*.doc"));
    // The second viewer opened after the editor, so equal captions, read-only state and size show
    // that nothing of the editor's layout was left behind.
    for (const ModalProbe* v : {&view1, &view2}) {
        EXPECT_EQ(v->title, QStringLiteral("ISHファイル確認"));
        EXPECT_EQ(v->copyCaption, QStringLiteral("コピー"));
        EXPECT_EQ(v->closeCaption, QStringLiteral("閉じる"));
        EXPECT_TRUE(v->readOnly);
    }
    EXPECT_EQ(view1.size, view2.size);
    // The editor is laid out 1600 twips wider than the viewer; the difference is compared in
    // pixels, through the same conversion the program's screen object offers.
    EXPECT_EQ(edit.size.width() - view1.size.width(), screen.twipsToPixelsX(1600));
}

}  // namespace
