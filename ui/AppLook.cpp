#include "ui/AppLook.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <array>

// The icons live in this static library: their resource is registered by hand, once.
static void initIconResource() { Q_INIT_RESOURCE(icons); }
static void ensureIconResource() {
    static const bool registered = (initIconResource(), true);
    (void)registered;
}

namespace ui {

namespace {

constexpr std::array kIconSizes{16, 24, 32, 48, 64, 128, 256};
// The sizes the icon tells of, which the window system is handed with the
// window: those title bars, task lists and switchers draw a window's icon at.
// A desktop that shows the program larger takes the icon of its menu entry
// (the window names it), which is installed at every size.
constexpr int kWindowSizesUpTo = 64;

// Our icon's PNGs, each decoded the first time a pixmap of its size is asked
// for (any size: the same PNG, else the next larger one scaled down), not all
// of them up front as QIcon::addFile does. The decoded PNGs are shared
// through the pixmap cache by every copy of the icon.
class SizedPngIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new SizedPngIconEngine; }
    QString key() const override { return QStringLiteral("tsumugi-png"); }
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int s : kIconSizes)
            if (s <= kWindowSizesUpTo) sizes << QSize(s, s);
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = fileSide(size);
        return QSize(side, side).scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm = png(fileSide(size));
        if (pm.isNull()) return pm;
        if (pm.size() != actualSize(size, mode, state))
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Disabled and selected looks as the style makes them for any icon.
        if (mode != QIcon::Normal) pm = QIcon(pm).pixmap(pm.size(), mode, state);
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        painter->drawPixmap(rect, pm);
    }

private:
    // The PNG that makes a pixmap of `size`: the same size, else the smallest
    // larger one, else the largest.
    static int fileSide(const QSize& size) {
        const int want = qMax(size.width(), size.height());
        for (int s : kIconSizes)
            if (s >= want) return s;
        return kIconSizes.back();
    }

    static QPixmap png(int side) {
        const QString file = QStringLiteral(":/icons/tsumugi-%1.png").arg(side);
        QPixmap pm;
        if (QPixmapCache::find(file, &pm)) return pm;
        ensureIconResource();
        if (pm.load(file, "PNG")) QPixmapCache::insert(file, pm);
        return pm;
    }
};

}  // namespace

QIcon AppIcon() { return QIcon(new SizedPngIconEngine); }
QFont UiFont() {
    // The first of these the machine has, alone: a font asked for by several
    // families has the system's fallback fonts sorted for it anew for every
    // script it draws, which costs more than all the rest of its loading.
    static const QString family = [] {
        const QStringList families{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                   QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")};
        for (const QString& f : families)
            if (QFontDatabase::hasFamily(f)) return f;
        return families.front();
    }();
    QFont font(family);
    font.setPointSize(9);
    return font;
}

QFont FixedPitchFont(double points) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Each Japanese character two columns wide, each Latin one one column.
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic"), font.family()});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    return font;
}

QString PanelStyleSheet() {
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: 0px; padding: 0px 2px; background-color: palette(window); }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

}  // namespace ui
