// The list and edit dialog on real widgets, offscreen, with a scripted clipboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <cmath>

#include "platform/Globals.h"
#include "platform/testing/ScriptedClipboard.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "restore/frmIshView.h"

using platform::MsgIcon;
using platform::testing::ScriptedClipboard;
using platform::testing::ScriptedMessageBoxes;

namespace {

// Drives frmIshView in its two modes, a read-only list and an editor for the text of a line edit,
// chosen by the global gViewMode. Each test sets that global before it builds a dialog from the
// fixture's check box and line edit; the editor tests then call prepareEditMode before they show
// it. Clicks, keys and resizes follow, and the outcome is read from the dialog's widgets, the line
// edit, the scripted clipboard and the scripted message boxes.
class IshViewTest : public ::testing::Test {
protected:
    // The dialogs get pointers to these two widgets. As fixture members they outlive the dialogs,
    // which are locals of the test bodies.
    QCheckBox chkClipboard;
    QLineEdit txtDecodeFile;
    ScriptedClipboard clip;
    ScriptedMessageBoxes boxes;

    // Rounds to the nearest pixel on the horizontal scale: at 15 twips a pixel, 7075 twips are
    // 471.67 and give 472.
    int px(const frmIshView& v, double twips) const {
        return static_cast<int>(std::lround(twips / v.twipsPerPixelX()));
    }
};

// The list is a table: lines longer than the box scroll sideways, each stays
// one line, and its columns line up in a fixed pitch.
TEST_F(IshViewTest, TheListNeverWrapsAndKeepsItsColumns) {
    gViewMode = QStringLiteral("IshView");
    frmIshView v(&chkClipboard, &txtDecodeFile);
    // The 60 blanks make this line wider than the box, so that the scroll bar below has a range to
    // report.
    const QString wide = QStringLiteral("長いファイル名の書庫ファイル.lzh") + QString(60, QLatin1Char(' ')) +
                         QStringLiteral("1999/03/01 12:00:00  MS-DOS  jis7  intact");
    v.setDetailText(QStringLiteral("ISH list\r\n") + wide + QStringLiteral("\r\nabc.txt\r\n"));
    v.show();
    // The scroll range depends on the laid-out size, so the window has to be on screen before it
    // is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    EXPECT_EQ(v.txtDetail->lineWrapMode(), QPlainTextEdit::NoWrap);
    // A block is a paragraph and a line is a laid-out row; equal counts mean that no paragraph was
    // broken.
    EXPECT_EQ(v.txtDetail->document()->lineCount(), v.txtDetail->document()->blockCount());
    EXPECT_GT(v.txtDetail->horizontalScrollBar()->maximum(), 0);
    // One column a Latin character, two a Japanese one (a dual-width gothic).
    const QFontMetrics m(v.txtDetail->font());
    // QFontInfo names the font really in use, not the one asked for, so a failure shows which
    // substitute was picked.
    const QString family = QFontInfo(v.txtDetail->font()).family();
    // In a proportional font "i" is far narrower than "W"; equal widths show a fixed pitch.
    EXPECT_EQ(m.horizontalAdvance(QStringLiteral("iiii")), m.horizontalAdvance(QStringLiteral("WWWW")))
        << family.toStdString();
    EXPECT_EQ(m.horizontalAdvance(QStringLiteral("書庫")), m.horizontalAdvance(QStringLiteral("WWWW")))
        << family.toStdString();
}

TEST_F(IshViewTest, ListModeAsLaidOut) {
    gViewMode = QStringLiteral("IshView");
    frmIshView v(&chkClipboard, &txtDecodeFile);
    EXPECT_EQ(v.windowTitle(), QStringLiteral("ISHファイル確認"));
    EXPECT_EQ(v.cmdCopy->text(), QStringLiteral("コピー"));
    EXPECT_EQ(v.cmdClose->text(), QStringLiteral("閉じる"));
    EXPECT_TRUE(v.txtDetail->isReadOnly());
    // The dialog has not been shown yet, so isVisible would be false for its children; isHidden
    // tells whether the button itself was hidden.
    EXPECT_FALSE(v.cmdCopy->isHidden());
    EXPECT_EQ(v.mLoadWidth, 5475);
    EXPECT_EQ(v.mLoadHeight, 4005);
    // Integer division: the smallest size is 2737 by 2002 twips.
    EXPECT_EQ(v.mMinWidth, 5475 / 2);
    EXPECT_EQ(v.mMinHeight, 4005 / 2);
    EXPECT_EQ(v.txtDetail->toolTip(), QStringLiteral("ISHファイル内のアーカイブファイル一覧です"));
    EXPECT_FALSE(v.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(v.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(IshViewTest, CopyPutsExactlyTheShownText) {
    gViewMode = QStringLiteral("IshView");
    frmIshView v(&chkClipboard, &txtDecodeFile);
    // The blanks at both ends and the CR LF pairs would give away a copy that trims the text or
    // takes it from the edit box, which keeps line ends as a plain LF.
    const QString shown = QStringLiteral(" heading\r\n a.txt\r\n ");
    v.setDetailText(shown);
    v.show();
    QTest::mouseClick(v.cmdCopy, Qt::LeftButton);
    EXPECT_EQ(clip.text(), shown);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("クリップボードへ内容をコピーしました。"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("コピー成功"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
    EXPECT_TRUE(v.isVisible());
}

TEST_F(IshViewTest, RefusedCopyWarnsAndStaysOpen) {
    gViewMode = QStringLiteral("IshView");
    clip.put(QStringLiteral("old"));
    // From here on the clipboard turns the dialog's copy down, which leads to the warning.
    clip.refuseWrites(true);
    frmIshView v(&chkClipboard, &txtDecodeFile);
    v.setDetailText(QStringLiteral(" a"));
    v.show();
    QTest::mouseClick(v.cmdCopy, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("クリップボードへのコピーに失敗しました。"));
    EXPECT_EQ(boxes.last().title, QStringLiteral("コピー失敗"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(v.isVisible());
}

TEST_F(IshViewTest, NoCopyWhileTheListComesFromTheClipboard) {
    gViewMode = QStringLiteral("IshView");
    chkClipboard.setChecked(true);
    frmIshView v(&chkClipboard, &txtDecodeFile);
    v.show();
    EXPECT_FALSE(v.cmdCopy->isVisible());
    EXPECT_TRUE(v.cmdClose->isVisible());
    // The editor is not a list: its OK button is there whatever the option says.
    gViewMode = QStringLiteral("DecodeFile");
    // The check box is still ticked from the first half, so only the mode differs between the two
    // dialogs.
    frmIshView e(&chkClipboard, &txtDecodeFile);
    e.prepareEditMode();
    e.show();
    EXPECT_TRUE(e.cmdCopy->isVisible());
}

TEST_F(IshViewTest, EditModeShapeAndText) {
    gViewMode = QStringLiteral("DecodeFile");
    txtDecodeFile.setText(QStringLiteral("*.doc;a.txt"));
    frmIshView v(&chkClipboard, &txtDecodeFile);
    // Taken between construction and prepareEditMode: the change of size must not move the window.
    const QPoint centred = v.pos();
    v.prepareEditMode();
    EXPECT_EQ(v.windowTitle(), QStringLiteral("復元ファイル指定の編集"));
    EXPECT_EQ(v.cmdCopy->text(), QStringLiteral("OK"));
    EXPECT_EQ(v.cmdClose->text(), QStringLiteral("キャンセル"));
    EXPECT_FALSE(v.txtDetail->isReadOnly());
    EXPECT_EQ(v.detailText(), QStringLiteral("*.doc;a.txt"));
    // The editor is 1600 twips wider and 1600 lower than the list: 7075 by 2405 instead of 5475 by
    // 4005.
    EXPECT_EQ(v.width(), px(v, 5475 + 1600));
    EXPECT_EQ(v.height(), px(v, 4005 - 1600));
    EXPECT_EQ(v.pos(), centred);
    // The box and the buttons follow the window's change by the same 1600 twips, which keeps their
    // distance to the right and bottom edges. One pixel of slack covers rounding.
    EXPECT_NEAR(v.txtDetail->width(), px(v, 5355 + 1600), 1);
    EXPECT_NEAR(v.txtDetail->height(), px(v, 3495 - 1600), 1);
    EXPECT_NEAR(v.cmdCopy->x(), px(v, 2940 + 1600), 1);
    EXPECT_NEAR(v.cmdClose->x(), px(v, 4260 + 1600), 1);
    EXPECT_NEAR(v.cmdCopy->y(), px(v, 3660 - 1600), 1);
    // The tool tips stay those of the list.
    EXPECT_EQ(v.cmdCopy->toolTip(), QStringLiteral("表示している内容をクリップボードにコピーします"));
}

TEST_F(IshViewTest, EditModeEnterIsDiscarded) {
    gViewMode = QStringLiteral("DecodeFile");
    txtDecodeFile.setText(QStringLiteral("ab"));
    frmIshView v(&chkClipboard, &txtDecodeFile);
    v.prepareEditMode();
    v.show();
    v.txtDetail->setFocus();
    // Without this the cursor would stand before the text, and the typed "c" would give "cab".
    v.txtDetail->moveCursor(QTextCursor::End);
    // Return and the keypad's Enter are different key codes in Qt, so both are tried. Neither may
    // add a line or press a button that closes the dialog.
    QTest::keyClick(v.txtDetail, Qt::Key_Return);
    QTest::keyClick(v.txtDetail, Qt::Key_Enter);
    QTest::keyClicks(v.txtDetail, QStringLiteral("c"));
    EXPECT_EQ(v.detailText(), QStringLiteral("abc"));
    EXPECT_TRUE(v.isVisible());
}

TEST_F(IshViewTest, EditModeOkWritesBackCancelAndCloseBoxDoNot) {
    gViewMode = QStringLiteral("DecodeFile");
    txtDecodeFile.setText(QStringLiteral("keep"));
    {
        // Each block builds a fresh dialog on the same line edit. The two ways of leaving without
        // OK come first, while "keep" is still there to be preserved.
        frmIshView v(&chkClipboard, &txtDecodeFile);
        v.prepareEditMode();
        v.show();
        v.txtDetail->setPlainText(QStringLiteral("changed"));
        QTest::mouseClick(v.cmdClose, Qt::LeftButton);
        EXPECT_FALSE(v.isVisible());
        EXPECT_EQ(txtDecodeFile.text(), QStringLiteral("keep"));
    }
    {
        frmIshView v(&chkClipboard, &txtDecodeFile);
        v.prepareEditMode();
        v.show();
        v.txtDetail->setPlainText(QStringLiteral("changed"));
        // Closes the window without either button, as its close box does.
        v.close();
        EXPECT_EQ(txtDecodeFile.text(), QStringLiteral("keep"));
    }
    {
        frmIshView v(&chkClipboard, &txtDecodeFile);
        v.prepareEditMode();
        v.show();
        // An emptied text is a valid answer: OK writes it back as an empty string and does not
        // take it for a cancel.
        v.txtDetail->clear();
        QTest::mouseClick(v.cmdCopy, Qt::LeftButton);
        EXPECT_FALSE(v.isVisible());
        EXPECT_EQ(txtDecodeFile.text(), QString());
    }
    // OK is the same cmdCopy button that copies in list mode; in the editor it must neither touch
    // the clipboard nor report anything.
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(clip.writes().isEmpty());
}

TEST_F(IshViewTest, ResizeKeepsMarginsAndHalfTheLoadSize) {
    gViewMode = QStringLiteral("IshView");
    frmIshView v(&chkClipboard, &txtDecodeFile);
    v.show();
    // Both distances are measured at the load size and must hold after growing as well as after
    // shrinking.
    const int rightMargin = v.width() - (v.txtDetail->x() + v.txtDetail->width());
    const int bottomToButton = v.height() - v.cmdClose->y();
    v.resize(v.width() + 100, v.height() + 50);
    EXPECT_NEAR(v.width() - (v.txtDetail->x() + v.txtDetail->width()), rightMargin, 1);
    EXPECT_NEAR(v.height() - v.cmdClose->y(), bottomToButton, 1);
    // Far below the minimum, so the dialog stops at half its load size. At 15 twips a pixel, 2737
    // by 2002 twips come to 182 by 133 pixels.
    v.resize(10, 10);
    EXPECT_EQ(v.width(), px(v, 5475 / 2));
    EXPECT_EQ(v.height(), static_cast<int>(std::lround((4005 / 2) / v.twipsPerPixelY())));
    EXPECT_NEAR(v.height() - v.cmdClose->y(), bottomToButton, 1);
}

}  // namespace
