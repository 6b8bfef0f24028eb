// The window shows the icon that is installed into the icon theme, at each of
// its sizes, so the window, the menu entry and the launchers look alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QStyle>
#include <QWindow>

#include <memory>

#include "app/testing/MainFormView.h"
#include "app/testing/MainFormHarness.h"
#include "ui/AppLook.h"

namespace {

TEST(WindowIcon, IsTheInstalledIconAtEverySize) {
    app::testing::MainFormHarness h;
    const QIcon icon = h.form().windowIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage installed(QStringLiteral(TSUMUGI_ICONS_DIR "/tsumugi-%1.png").arg(size));
        ASSERT_FALSE(installed.isNull()) << size;
        EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  installed.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size << " px";
    }
}

QImage installedPng(int size) {
    return QImage(QStringLiteral(TSUMUGI_ICONS_DIR "/tsumugi-%1.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The window system is handed the small sizes, decoded on a thread while the
// window is built; they are the installed PNGs all the same.
TEST(WindowIcon, DecodedAsideIsTheInstalledIcon) {
    QPixmapCache::clear();
    const ui::AppIconDecode decode;
    const QIcon icon = ui::AppIcon();
    const QList<QSize> handed{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    EXPECT_EQ(icon.availableSizes(), handed);
    for (const QSize& size : handed)
        EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  installedPng(size.width()))
            << size.width() << " px";
}

// A size without a PNG of its own comes from the next larger one, scaled down.
TEST(WindowIcon, OtherSizesFromTheNextLargerPng) {
    const QIcon icon = ui::AppIcon();
    struct Row { int asked; int from; };
    for (const Row& r : {Row{12, 16}, Row{22, 24}, Row{100, 128}, Row{200, 256}, Row{512, 256}}) {
        const QSize asked(r.asked, r.asked);
        const QImage got = icon.pixmap(asked).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int side = qMin(r.asked, 256);
        EXPECT_EQ(got.size(), QSize(side, side)) << r.asked;
        EXPECT_EQ(got, installedPng(r.from).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation))
            << r.asked;
    }
}

// The application's style gives the menu bar's arrow, read only when drawn,
// and every other standard icon, as the desktop's style draws them.
TEST(AppStyle, GivesTheStylesIcons) {
    const std::unique_ptr<QStyle> style(ui::NewAppStyle());
    const QStyle* plain = QApplication::style();  // the desktop's, which ours is made over
    for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                         QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_MessageBoxWarning}) {
        const QIcon ours = style->standardIcon(which);
        const QIcon theirs = plain->standardIcon(which);
        ASSERT_FALSE(ours.isNull()) << which;
        for (int size : {16, 32})
            EXPECT_EQ(ours.pixmap(QSize(size, size)).toImage(), theirs.pixmap(QSize(size, size)).toImage())
                << which << " at " << size;
    }
}

}  // namespace
