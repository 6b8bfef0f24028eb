/*
 * Supplies the icon, fonts and style sheet that give the program's windows a common look. Each
 * function builds a fresh value and keeps no state, but fonts and icons need the Qt application
 * object to exist first.
 */
#include "ui/AppLook.h"

#include <QFontDatabase>

// The icons live in this static library: their resource is registered by hand.
static void initIconResource() { Q_INIT_RESOURCE(icons); }

namespace ui {

QIcon AppIcon() {
    // Registration comes before the first ":/icons" path is used. It goes through a function
    // outside the namespace because Qt's macro cannot be used inside one.
    initIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tsumugi-%1.png").arg(size), QSize(size, size));
    return icon;
}

QFont UiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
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

QString PanelStyleSheet() {
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: 0px; padding: 0px 2px; background-color: palette(window); }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

}  // namespace ui
