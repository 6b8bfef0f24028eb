#include "ui/AppLook.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>

#include <array>
#include <functional>
#include <future>
#include <map>
#include <mutex>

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

QString pngFile(int side) { return QStringLiteral(":/icons/tsumugi-%1.png").arg(side); }

// A PNG of ours read as a PNG and nothing else: the reader then tries no
// image plugin on it (it would load every one there is to ask).
QImage readPng(int side) {
    QImageReader reader(pngFile(side), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The window system's sizes, decoded on a thread of their own (QImage may be
// made on any thread; QPixmap only on the user interface's).
class AsideDecode {
public:
    void start() {
        const std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        pending_ = std::async(std::launch::async, [] {
            std::map<int, QImage> images;
            for (int side : kIconSizes)
                if (side <= kWindowSizesUpTo) images[side] = readPng(side);
            return images;
        });
    }

    // Waits for the decoding and lets go what was not taken.
    void finish() {
        const std::lock_guard lock(mutex_);
        if (pending_.valid()) pending_.get();
        ready_.clear();
        started_ = false;
    }

    // The image of that size decoded aside (waiting for it if need be), once;
    // a null image when there is none.
    QImage take(int side) {
        const std::lock_guard lock(mutex_);
        if (pending_.valid()) ready_ = pending_.get();
        const auto it = ready_.find(side);
        if (it == ready_.end()) return {};
        QImage image = std::move(it->second);
        ready_.erase(it);
        return image;
    }

private:
    std::mutex mutex_;
    bool started_ = false;
    std::future<std::map<int, QImage>> pending_;
    std::map<int, QImage> ready_;
};

AsideDecode& asideDecode() {
    static AsideDecode decode;
    return decode;
}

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

    // Scaled down to fit, never up: a size beyond the largest PNG gets that one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = fileSide(size);
        QSize actual(side, side);
        if (side > size.width() || side > size.height()) actual.scale(size, Qt::KeepAspectRatio);
        return actual;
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
        const QString file = pngFile(side);
        QPixmap pm;
        if (QPixmapCache::find(file, &pm)) return pm;
        ensureIconResource();
        QImage image = asideDecode().take(side);
        if (image.isNull()) image = readPng(side);
        pm = QPixmap::fromImage(std::move(image));
        if (!pm.isNull()) QPixmapCache::insert(file, pm);
        return pm;
    }
};

// An icon made the first time it is drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(make_);
        copy->icon_ = icon_;
        copy->made_ = made_;
        return copy;
    }
    bool isNull() override { return made_ && icon_.isNull(); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }

private:
    QIcon& icon() {
        if (!made_) {
            icon_ = make_();
            made_ = true;
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
    bool made_ = false;
};

class AppStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        // Every menu bar makes this arrow as it is made; it is drawn only on a
        // bar too narrow for its menus, which the main window's never is.
        const QPointer<QStyle> base = baseStyle();
        return QIcon(new DeferredIconEngine([base, which] {
            return base ? base->standardIcon(which, nullptr, nullptr) : QIcon();
        }));
    }
};

}  // namespace

QIcon AppIcon() { return QIcon(new SizedPngIconEngine); }

QStyle* NewAppStyle() { return new AppStyle; }

AppIconDecode::AppIconDecode() {
    ensureIconResource();
    asideDecode().start();
}

AppIconDecode::~AppIconDecode() { asideDecode().finish(); }

QFont UiFont() {
    // The first of these the machine has, alone: a font asked for by several
    // families has the system's fallback fonts sorted for it anew for every
    // script it draws, which costs more than all the rest of its loading.
    // (Looked up among the installed families by name: hasFamily would first
    // have fontconfig match the name against every font, for an alias.)
    static const QString family = [] {
        const QStringList wanted{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& f : wanted)
            if (installed.contains(f, Qt::CaseInsensitive)) return f;
        return wanted.front();
    }();
    QFont font(family);
    font.setPointSize(9);
    return font;
}

QFont FixedPitchFont(double points) {
    // The system's fixed font is the starting point, so its own family can close the list below as
    // the last fallback.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Each Japanese character two columns wide, each Latin one one column.
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic"), font.family()});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(points);
    return font;
}

QString FrameStyleSheet() {
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: 0px; padding: 0px 2px; background-color: palette(window); }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

QString CheckStyleSheet() { return QStringLiteral("QRadioButton, QCheckBox { spacing: 3px; }"); }

}  // namespace ui
