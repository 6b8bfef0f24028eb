// The about box offscreen and the help notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "about/frmAbout.h"
#include "platform/Globals.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScriptedPlatform.h"

using namespace platform::testing;

namespace {

// Fixture that replaces the screen and the message boxes with scripted ones, so positions are
// predictable and ShowHelpNotice does not wait for a user.
class AboutTest : public ::testing::Test {
protected:
    // Form_Load reads both globals, and no main window runs here to set them.
    void SetUp() override {
        gAppName = QStringLiteral("Tsumugi");
        gAppVersion = QStringLiteral("1.10");
    }
    ScriptedScreen screen;  // 1280 × 1024 at 96 dpi: 15 twips a pixel
    ScriptedMessageBoxes boxes;
};

// Where a window of this outer size stands centred: in whole twips, then pixels.
QPoint centred(const QSize& outer) {
    // Evaluated left to right in integers. For a box of 409 × 269 without a frame: 871 × 15 =
    // 13065, halved to 6532, divided by 15 gives x = 435; 755 × 15 = 11325, then 5662, gives y =
    // 377.
    return QPoint((1280 - outer.width()) * 15 / 2 / 15, (1024 - outer.height()) * 15 / 2 / 15);
}

// Two rounds show that a second opening neither drifts from the centre nor keeps anything from the
// first.
TEST_F(AboutTest, OpenedTwiceIsCentredWithTheVersionEachTime) {
    QList<QPoint> places, wanted;
    QStringList versions, names;
    for (int i = 0; i < 2; ++i) {
        // ShowAboutBox blocks in exec, so the checks are queued beforehand and run inside the
        // dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // by its outer size: 409 × 269 pixels and the frame around them
            EXPECT_EQ(box->size(), QSize(409, 269));
            // Computed from the actual frame, since its size depends on the window system.
            wanted << centred(box->frameGeometry().size());
            places << box->pos();
            versions << box->lblVersion->text();
            names << box->lblAppName->text();
            // Without this click exec would not return and the test would hang.
            box->cmdOK->click();
        });
        about::ShowAboutBox(nullptr);
    }
    // Two empty lists would also be equal; the comparisons with two entries each below prove that
    // the queued checks ran both times.
    EXPECT_EQ(places, wanted);
    EXPECT_EQ(versions, (QStringList{QStringLiteral("Version 1.10"), QStringLiteral("Version 1.10")}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Tsumugi"), QStringLiteral("Tsumugi")}));
}

TEST_F(AboutTest, LaidOutAsDesigned) {
    frmAbout box;
    EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Version ?.??"));  // until it is loaded
    box.Form_Load();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(box.size(), QSize(409, 269));
    // The twips of the layout divided by 15: 4800, 1140, 1095 and 315 become 320, 76, 73 and 21.
    EXPECT_EQ(box.cmdOK->geometry(), QRect(320, 76, 73, 21));
    EXPECT_EQ(box.cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.cmdOK->toolTip(), QStringLiteral("バージョン情報ダイアログを閉じます"));
    EXPECT_EQ(box.lblAppName->toolTip(), QStringLiteral("Tsumugiは、フリーソフトです"));
    EXPECT_EQ(box.lblIsh32dll->text(), QStringLiteral("Used  :  ISH32.DLL  Version 0.36~0.37"));
    // 420 and 120 twips at 15 a pixel.
    EXPECT_EQ(box.picIcon->pos(), QPoint(28, 8));
    EXPECT_FALSE(box.picIcon->pixmap().isNull());
    EXPECT_TRUE(box.txtIshInfo->isReadOnly());
    EXPECT_EQ(box.lblAppName->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
    EXPECT_EQ(box.lblVersion->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    EXPECT_EQ(box.lblIsh32dll->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    // The labels also carry AlignVCenter, so the flag is tested rather than the whole value
    // compared.
    for (QLabel* l : {box.lblMail, box.lblNet1, box.lblNet2})
        EXPECT_TRUE(l->alignment() & Qt::AlignRight) << l->objectName().toStdString();
}

TEST_F(AboutTest, LibraryNotesDescribeTheLibraryThatShipsWithTheProgram) {
    const QString notes = about::IshLibraryNotes();
    EXPECT_TRUE(notes.contains(QStringLiteral("libish32.so")));
    EXPECT_TRUE(notes.contains(QStringLiteral("0.37")));
    for (const char* code : {"jis7", "jis8", "shift-jis", "non-kana"}) EXPECT_TRUE(notes.contains(QLatin1String(code)));
    EXPECT_GT(notes.count(QStringLiteral("\r\n")), 3);
    // Matches an LF that follows anything but a CR, so a bare LF within the text fails the test.
    EXPECT_FALSE(notes.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    frmAbout box;
    // replace changes the string in place, hence the copy of the const notes.
    EXPECT_EQ(box.txtIshInfo->toPlainText(), QString(notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The about box names the licence of the LICENSE file (which the package
// ships as its copyright file and the metainfo names), with its holder.
TEST_F(AboutTest, TheLicenceIsTheOneOfTheLicenseFile) {
    // The macro must expand to a string literal holding the path, as QStringLiteral accepts
    // nothing else.
    QFile file(QStringLiteral(TSUMUGI_LICENSE_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3);
    const QString licence = lines[0].trimmed();
    const QString holder = lines[2].trimmed();
    EXPECT_EQ(licence, QStringLiteral("MIT License"));
    frmAbout box;
    // Finds the label by object name, so renaming it in the constructor would make this a null
    // pointer.
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblNotice"))->text(), licence);
    const QString notes = about::IshLibraryNotes();
    EXPECT_TRUE(notes.contains(licence));
    EXPECT_TRUE(notes.contains(holder)) << holder.toStdString();
}

TEST_F(AboutTest, FocusInTheNotesMovesToOkAndEnterOrSpaceCloses) {
    // The key press closes the box, so each key gets a new one.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        frmAbout box;
        box.Form_Load();
        box.show();
        box.activateWindow();
        // Focus events are delivered only in an active window; without the wait the focus checks
        // would be unreliable.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        // If the notes could not take the focus at all, the checks below would pass without the
        // event filter doing anything.
        ASSERT_NE(box.txtIshInfo->focusPolicy(), Qt::NoFocus);
        // Mouse input in a scroll area arrives at its viewport, so the click goes there and not to
        // the edit itself.
        QTest::mouseClick(box.txtIshInfo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(QApplication::focusWidget(), box.cmdOK);
        // Second way in: focus set directly with the Tab reason, which has to end on OK as the
        // click did.
        box.txtIshInfo->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), box.cmdOK);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(box.isVisible()) << key;
        // Accepted shows that the key went through the OK button; a dialog dismissed with Escape
        // would be Rejected.
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }
}

TEST_F(AboutTest, HelpNoticeHasExactlyOneEmptyLine) {
    about::ShowHelpNotice();
    ASSERT_EQ(boxes.shown().size(), 1);
    const platform::MessageRequest& r = boxes.last();
    EXPECT_EQ(r.title, QStringLiteral("Tsumugi HELP について"));
    EXPECT_EQ(r.icon, platform::MsgIcon::Information);
    // ShowHelpNotice names no buttons, so this checks what showMessage uses by default.
    EXPECT_EQ(r.buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(gMsg, r.text);
    const QStringList lines = r.text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Tsumugi のヘルプは、現在のところツールヒントで"),
                                  QStringLiteral("行っています。\u3000m(__.__)m"), QString(),
                                  QStringLiteral("各コントロールにマウスをポイントし、１秒間待てば"),
                                  QStringLiteral("ツールヒントが表示されます。\u3000(^o^)v")}));
    EXPECT_EQ(lines.count(QString()), 1);
    EXPECT_FALSE(r.text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

}  // namespace
