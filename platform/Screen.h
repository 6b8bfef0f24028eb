#pragma once
// The screen in twips (1440 to the inch) at its logical DPI. Window geometry is
// kept in twips and turned into pixels only when it reaches a widget.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

class Screen {
public:
    virtual ~Screen() = default;
    virtual double logicalDpiX() const = 0;
    virtual double logicalDpiY() const = 0;
    // The whole screen, in pixels.
    virtual QSize sizePixels() const = 0;

    int twipsToPixelsX(int twips) const;
    int twipsToPixelsY(int twips) const;
    int pixelsToTwipsX(int pixels) const;
    int pixelsToTwipsY(int pixels) const;
    QRect twipsToPixels(const QRect& twips) const;
    QSize twipsToPixels(const QSize& twips) const;
    QSize pixelsToTwips(const QSize& pixels) const;
    // One pixel in whole twips (15 at 96 dpi).
    int twipsPerPixelX() const;
    int twipsPerPixelY() const;
    int widthTwips() const { return pixelsToTwipsX(sizePixels().width()); }
    int heightTwips() const { return pixelsToTwipsY(sizePixels().height()); }
};

Screen& screen();
void setScreen(Screen* replacement);  // not owned; nullptr = the primary Qt screen

// The primary screen of the running QGuiApplication.
class QtScreen : public Screen {
public:
    double logicalDpiX() const override;
    double logicalDpiY() const override;
    QSize sizePixels() const override;
};

}  // namespace platform
