// A dark desktop theme: every box that the program gives a colour of its own
// also gets the text colour that goes with it. The input box is checked on a
// real X server, by the pixels the server shows; the rest by their palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "about/frmAbout.h"
#include "app/testing/MainFormView.h"
#include "app/testing/MainFormHarness.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/ScriptedClipboard.h"
#include "platform/testing/XServer.h"
#include "shortcut/frmShortcut.h"
#include "ui/FormKit.h"

namespace {

constexpr char kOnTheServer[] = "TSUMUGI_DARK_THEME_ON_X";

// The colours of a dark desktop theme, as Breeze Dark or a dark GTK theme give them.
QPalette darkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

class DarkTheme {
public:
    DarkTheme() : saved_(QApplication::palette()) { QApplication::setPalette(darkPalette()); }
    ~DarkTheme() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

double contrastOf(const QWidget* w, QPalette::ColorGroup group, QPalette::ColorRole text, QPalette::ColorRole back) {
    return ui::ContrastRatio(w->palette().color(group, text), w->palette().color(group, back));
}

// On the X server: the main window in restore mode, the clipboard restore
// switched on and off again, the input box back to its white, and a path
// typed into it. Its pixels are read back from the server.
TEST(DarkThemeOnTheServer, InputBoxAfterTheClipboardRestoreShowsReadableText) {
    if (qEnvironmentVariable(kOnTheServer) != QStringLiteral("1"))
        GTEST_SKIP() << "runs inside DarkTheme.InputBoxTextContrastsOnTheXServer";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    DarkTheme dark;
    library::testing::ScriptedIshLibrary ish;  // every text holds ISH data
    platform::testing::ScriptedClipboard clip;
    app::testing::MainFormHarness h;
    app::testing::MainFormView& form = h.form();
    form.mnuToolSelection_Click(1);
    clip.put(QStringLiteral("<<< a.txt for MS-DOS ( use jis7 ish ) [ 8 lines ] >>>\r\n"));
    form.chkClipboard->setChecked(true);
    ASSERT_TRUE(form.chkClipboard->isChecked());
    h.boxes.answer(platform::MsgResult::Yes);
    form.chkClipboard->setChecked(false);
    ASSERT_FALSE(form.txtInputFile->isReadOnly());
    QTest::keyClicks(form.txtInputFile, QStringLiteral("/home/user/mail/news.txt"));
    ASSERT_EQ(form.txtInputFile->text(), QStringLiteral("/home/user/mail/news.txt"));
    EXPECT_EQ(form.txtInputFile->palette().color(QPalette::Base), ui::kWhiteBox);

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(300);
    QWidget* box = form.txtInputFile;
    const QPoint at = box->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, at.x(), at.y(), box->width(), box->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    // Inside the frame: the most frequent colour is the background, the one
    // that stands out most from it the text.
    const QRect inner = shot.rect().adjusted(4, 4, -4, -4);
    QMap<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background)) background = it.key();
    double best = 1;
    int strong = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = ui::ContrastRatio(QColor(it.key()), QColor(background));
        best = std::max(best, c);
        if (c >= 3) strong += it.value();
    }
    EXPECT_EQ(QColor(background), QColor(ui::kWhiteBox)) << "the box is not shown in its white";
    EXPECT_GE(best, 7.0) << "the text does not stand out from the box";
    EXPECT_GE(strong, 30) << "too few text pixels: " << strong;
}

TEST(DarkTheme, InputBoxTextContrastsOnTheXServer) {
    if (qEnvironmentVariable(kOnTheServer) == QStringLiteral("1")) GTEST_SKIP() << "the server's own run";
    platform::testing::XServer x;
    QString error;
    ASSERT_TRUE(x.start(&error)) << error.toStdString();
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QLatin1String(kOnTheServer), QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DarkThemeOnTheServer.InputBoxAfterTheClipboardRestoreShowsReadableText")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(DarkTheme, ShortcutBoxesAndAboutLabelsKeepTheirTextReadable) {
    DarkTheme dark;
    {
        frmShortcut dialog;
        dialog.optShortcut[3]->click();
        // Row 3 in the theme's own box colour, row 2 in the literal grey.
        EXPECT_GE(contrastOf(dialog.txtShortcut[3], QPalette::Active, QPalette::Text, QPalette::Base), 7.0);
        EXPECT_EQ(dialog.txtShortcut[2]->palette().color(QPalette::Base), ui::kGreyBox);
        EXPECT_GE(contrastOf(dialog.txtShortcut[2], QPalette::Active, QPalette::Text, QPalette::Base), 7.0);
        EXPECT_GE(contrastOf(dialog.txtShortcut[2], QPalette::Disabled, QPalette::Text, QPalette::Base), 3.0);
    }
    frmAbout about;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        const double c = ui::ContrastRatio(label->palette().color(QPalette::Active, QPalette::WindowText),
                                           about.palette().color(QPalette::Active, QPalette::Window));
        EXPECT_GE(c, 4.5) << label->objectName().toStdString();
    }
}

}  // namespace
