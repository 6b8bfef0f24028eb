// The window shows the icon that is installed into the icon theme, at each of
// its sizes, so the window, the menu entry and the launchers look alike.
#include <gtest/gtest.h>

#include <QImage>
#include <QWindow>

#include "app/testing/MainFormView.h"
#include "app/testing/MainFormHarness.h"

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

}  // namespace
