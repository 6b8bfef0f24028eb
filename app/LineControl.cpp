/*
 * Stores the end points in twips of the container and converts them to pixels twice: in setPoints
 * to place the widget around the line, and in each paint to draw it.
 */
#include "app/LineControl.h"

#include <QPainter>

#include "platform/Screen.h"

LineControl::LineControl(QWidget* container, QColor colour) : QWidget(container), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void LineControl::setPoints(int x1, int y1, int x2, int y2) {
    points_ = QLine(x1, y1, x2, y2);
    const platform::Screen& s = platform::screen();
    const QPoint a(s.twipsToPixelsX(x1), s.twipsToPixelsY(y1));
    const QPoint b(s.twipsToPixelsX(x2), s.twipsToPixelsY(y2));
    // The widget covers the line's bounding box, end pixels included.
    setGeometry(QRect(a, b).normalized().adjusted(0, 0, 1, 1));
    update();
}

void LineControl::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    const platform::Screen& s = platform::screen();
    // The points are relative to the container but the painter to this widget, so its position is
    // subtracted: an end at pixel 30 in a widget at 28 is drawn at 2.
    const QPoint origin = pos();
    const QPoint a = QPoint(s.twipsToPixelsX(points_.x1()), s.twipsToPixelsY(points_.y1())) - origin;
    const QPoint b = QPoint(s.twipsToPixelsX(points_.x2()), s.twipsToPixelsY(points_.y2())) - origin;
    QPainter p(this);
    p.setPen(QPen(colour_, 0));
    p.drawLine(a, b);
}
