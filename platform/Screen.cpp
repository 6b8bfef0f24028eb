/*
 * Converts between twips and pixels using the logical DPI of the current Screen, which is the
 * primary Qt screen unless setScreen put another in its place. The conversions live in the base
 * class and ask the virtual DPI methods on each call, so a replacement needs to supply only the
 * DPI and the size.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace platform {

namespace {
Screen* gInstalled = nullptr;
constexpr double kTwipsPerInch = 1440.0;

// Rounds to the nearest pixel: at 96 dpi 100 twips are 6.67, so 7 pixels, and 7 pixels turn back
// into 105 twips. A round trip need not give the starting value.
int toPixels(int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch)); }
int toTwips(int pixels, double dpi) { return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi)); }
// Rounded too: 168 dpi gives 9 for 8.57, so multiplying by it is less exact than pixelsToTwips.
int perPixel(double dpi) { return static_cast<int>(std::lround(kTwipsPerInch / dpi)); }
}  // namespace

int Screen::twipsToPixelsX(int twips) const { return toPixels(twips, logicalDpiX()); }
int Screen::twipsToPixelsY(int twips) const { return toPixels(twips, logicalDpiY()); }
int Screen::pixelsToTwipsX(int pixels) const { return toTwips(pixels, logicalDpiX()); }
int Screen::pixelsToTwipsY(int pixels) const { return toTwips(pixels, logicalDpiY()); }
int Screen::twipsPerPixelX() const { return perPixel(logicalDpiX()); }
int Screen::twipsPerPixelY() const { return perPixel(logicalDpiY()); }

// Position and size are rounded separately, so the right edge can lie a pixel off its own
// conversion: at 96 dpi x 100 and width 100 give 7 + 7 = 14, while 200 twips give 13.
QRect Screen::twipsToPixels(const QRect& twips) const {
    return QRect(twipsToPixelsX(twips.x()), twipsToPixelsY(twips.y()), twipsToPixelsX(twips.width()),
                 twipsToPixelsY(twips.height()));
}

QSize Screen::twipsToPixels(const QSize& twips) const {
    return QSize(twipsToPixelsX(twips.width()), twipsToPixelsY(twips.height()));
}

QSize Screen::pixelsToTwips(const QSize& pixels) const {
    return QSize(pixelsToTwipsX(pixels.width()), pixelsToTwipsY(pixels.height()));
}

Screen& screen() {
    static QtScreen qtScreen;
    return gInstalled ? *gInstalled : qtScreen;
}

void setScreen(Screen* replacement) { gInstalled = replacement; }

namespace {
QScreen* primary() { return QGuiApplication::primaryScreen(); }
}  // namespace

// Without a screen (no display at all) the conventional 96 dpi and a VGA-sized screen.
double QtScreen::logicalDpiX() const { return primary() ? primary()->logicalDotsPerInchX() : 96.0; }
double QtScreen::logicalDpiY() const { return primary() ? primary()->logicalDotsPerInchY() : 96.0; }
QSize QtScreen::sizePixels() const { return primary() ? primary()->geometry().size() : QSize(640, 480); }

}  // namespace platform
