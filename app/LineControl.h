#pragma once
// A line control: a straight line between two points of its container, given
// in twips, drawn one pixel wide in one colour. It takes no input.
#include <QColor>
#include <QLine>
#include <QWidget>

class LineControl : public QWidget {
    Q_OBJECT

public:
    explicit LineControl(QWidget* container, QColor colour = Qt::black);

    void setPoints(int x1, int y1, int x2, int y2);  // twips, in the container
    QLine points() const { return points_; }         // twips
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine points_;
    QColor colour_;
};
