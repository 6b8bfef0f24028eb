#include "ui/AppLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

QIcon AppIcon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet of text
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0xFA, 0xFA, 0xF2));
    p.drawRect(QRectF(3.5, 2.5, 20, 26));
    p.setPen(QPen(QColor(0x70, 0x80, 0xA0), 1.4));
    for (int i = 0; i < 6; ++i) p.drawLine(QPointF(7, 7.5 + i * 3.6), QPointF(20, 7.5 + i * 3.6));
    // The spindle: a wound bobbin with its thread running off to the sheet
    p.setPen(QPen(QColor(0x5A, 0x32, 0x14), 1));
    p.setBrush(QColor(0xB0, 0x78, 0x40));
    p.drawRoundedRect(QRectF(17.5, 11.5, 12, 3), 1, 1);
    p.drawRoundedRect(QRectF(17.5, 26.5, 12, 3), 1, 1);
    p.setBrush(QColor(0xC8, 0x20, 0x30));
    p.setPen(QPen(QColor(0x80, 0x10, 0x18), 1));
    p.drawRect(QRectF(19.5, 14.5, 8, 12));
    p.setPen(QPen(QColor(0xE0, 0x60, 0x60), 1));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(20, 16.5 + i * 3), QPointF(27, 15.5 + i * 3));
    QPainterPath thread(QPointF(19.5, 20));
    thread.cubicTo(QPointF(14, 22), QPointF(12, 14), QPointF(8, 27));
    p.setPen(QPen(QColor(0xC8, 0x20, 0x30), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(thread);
    p.end();
    return QIcon(pix);
}

QFont UiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPointSize(9);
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
