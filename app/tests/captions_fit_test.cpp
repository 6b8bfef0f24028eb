// Every caption fits its control as laid out in twips, whatever the screen's
// density and the fonts the machine has: run at 96 dpi, at 144 dpi
// (QT_FONT_DPI), with QT_SCALE_FACTOR=2, and without the IPA fonts (a wider
// fallback), each as its own test run (app/CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <QLineEdit>

#include "about/frmAbout.h"
#include "app/testing/MainFormView.h"
#include "platform/Globals.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScriptedPlatform.h"
#include "restore/frmIshView.h"
#include "shortcut/frmShortcut.h"
#include "ui/AppLook.h"

namespace {

// The & only marks the shortcut letter and is not drawn as a character, so it must not add to the
// measured width.
QString plain(QString caption) { return caption.remove(QLatin1Char('&')); }

// The captions of a window's shown controls that need more room than they have.
QStringList clippedCaptions(const QWidget* window) {
    QStringList out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Asks whether the control would show with its window, so controls hidden by the current
        // mode are left out.
        if (!w->isVisibleTo(window)) continue;
        const QFontMetrics m(w->font());
        QString caption;
        // The whole widget width is the default room; a label narrows it below to its contents,
        // without frame and margins.
        int need = 0, have = w->width();
        if (auto* b = qobject_cast<const QCheckBox*>(w); b || qobject_cast<const QRadioButton*>(w)) {
            caption = plain(static_cast<const QAbstractButton*>(w)->text());
            // The indicator and its gap take room that depends on the style, so the size hint is
            // used instead of the text width alone.
            need = w->sizeHint().width();
        } else if (auto* p = qobject_cast<const QPushButton*>(w)) {
            caption = plain(p->text());
            // The 6 extra pixels leave room for the button's edges: a caption 60 px wide needs a
            // button of at least 66 px.
            need = m.horizontalAdvance(caption) + 6;
        } else if (auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap() && l->pixmap().isNull()) {
            caption = l->text();
            need = m.horizontalAdvance(caption);
            have = l->contentsRect().width();
        } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            caption = g->title();
            need = m.horizontalAdvance(caption) + 8;
        }
        // Widgets of other kinds leave the caption empty and drop out here. A caption that needs
        // exactly the width it has still fits.
        if (caption.isEmpty() || need <= have) continue;
        out << QStringLiteral("%1 \"%2\": %3 px for %4").arg(w->objectName(), caption).arg(need).arg(have);
    }
    return out;
}

std::string report(const QWidget* window) { return clippedCaptions(window).join(QLatin1Char('\n')).toStdString(); }

// Installs the scripted services around each test and puts the application font back afterwards,
// since the tests change it for the whole process.
class CaptionsFit : public ::testing::Test {
protected:
    void SetUp() override {
        tempFolder.setReported(QDir::tempPath() + QStringLiteral("/"));
        saved = QApplication::font();
    }
    void TearDown() override { QApplication::setFont(saved); }
    static double dpi() { return QGuiApplication::primaryScreen()->logicalDotsPerInch(); }

    // Takes the density of the screen the test really runs on, so the twips layout scales with the
    // fonts measured against it.
    platform::testing::ScriptedScreen screen{dpi()};
    platform::testing::ScriptedTempFolder tempFolder;
    platform::testing::ScriptedSingleInstance single;
    platform::testing::ScriptedArguments args;
    platform::testing::ScriptedMessageBoxes boxes;
    QFont saved;
};

// The program's own font, and the test's fallback standing for a machine without it.
QList<QFont> fonts() { return {ui::UiFont(), QFont(QStringLiteral("DejaVu Sans"), 9)}; }

TEST_F(CaptionsFit, InTheMainWindowInBothModes) {
    for (const QFont& font : fonts()) {
        QApplication::setFont(font);
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        app::testing::MainFormView form;
        ASSERT_TRUE(form.Form_Load());
        form.show();
        EXPECT_EQ(report(&form), "") << "create mode";
        form.mnuToolSelection_Click(1);
        EXPECT_EQ(report(&form), "") << "restore mode";
    }
}

// The controls a click shows later (the append file's button, the selection
// panel) fit as well when they show.
TEST_F(CaptionsFit, OfControlsShownLater) {
    for (const QFont& font : fonts()) {
        QApplication::setFont(font);
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        app::testing::MainFormView form;
        ASSERT_TRUE(form.Form_Load());
        form.show();
        form.chkAppendFile->setChecked(true);
        ASSERT_TRUE(form.cmdAppendFile->isVisible());
        EXPECT_EQ(report(&form), "") << "append file";
        form.mnuToolSelection_Click(1);
        form.txtInputFile->setText(QStringLiteral("a.ish"));
        form.chkDecodeFile->setChecked(true);
        ASSERT_TRUE(form.fraDecodeFile->isVisible());
        EXPECT_EQ(report(&form), "") << "selection panel";
    }
}

TEST_F(CaptionsFit, InTheDialogs) {
    for (const QFont& font : fonts()) {
        QApplication::setFont(font);
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        frmShortcut shortcut;
        shortcut.show();
        EXPECT_EQ(report(&shortcut), "");
        frmAbout about;
        about.Form_Load();
        about.show();
        EXPECT_EQ(report(&about), "");
        QCheckBox clipboard;
        QLineEdit patterns;
        // The view mode is a global and is set before the dialog is built; prepareEditMode then
        // runs before the window is shown and measured.
        gViewMode = QStringLiteral("DecodeFile");
        frmIshView edit(&clipboard, &patterns);
        edit.prepareEditMode();
        edit.show();
        EXPECT_EQ(report(&edit), "");
    }
}

}  // namespace
