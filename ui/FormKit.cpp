/*
 * Lays out windows in twips, builds their controls and keeps captions, colours, focus and clicks
 * consistent. The makers create a child of the given container, style it where needed, and pass it
 * through one helper that names it and places it. What must outlast a call is kept on the widgets
 * themselves: as dynamic properties (the twips rectangle, the base font, the last fit) or as event
 * filters the widget owns as children. Captions are fitted after the controls are placed and have
 * their font, since a fit compares the text with the control's width and takes the font found at
 * the first run as its base.
 */
#include "ui/FormKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>

#include <memory>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Screen.h"
#include "ui/AppLook.h"

namespace ui {

void PlaceTwips(QWidget* control, int left, int top, int width, int height) {
    const QRect twips(left, top, width, height);
    // The twips rectangle is the master copy and the pixel geometry is derived from it, so
    // repeated moves do not add up rounding errors.
    control->setProperty("twips", twips);
    control->setGeometry(platform::screen().twipsToPixels(twips));
}

void MoveTwips(QWidget* control, int dx, int dy) {
    // The control must have been placed by PlaceTwips before: without the property the rectangle
    // is null, and the control would land at (dx, dy) with no size.
    const QRect twips = control->property("twips").toRect().translated(dx, dy);
    PlaceTwips(control, twips.x(), twips.y(), twips.width(), twips.height());
}

QSize OuterSizeTwips(const QWidget* window) { return platform::screen().pixelsToTwips(window->frameGeometry().size()); }

QPoint CentreOnScreen(QWidget* window, QSize outerTwips) {
    const platform::Screen& s = platform::screen();
    // A screen 19200 twips wide and a window of 6000 give a left of 6600. A window larger than the
    // screen gets a negative position, so it overhangs both sides alike.
    const int left = (s.widthTwips() - outerTwips.width()) / 2;
    const int top = (s.heightTwips() - outerTwips.height()) / 2;
    const QPoint at(s.twipsToPixelsX(left), s.twipsToPixelsY(top));
    window->move(at);
    return at;
}

namespace {

const char* const kFrameCentring = "tsumugiFrameCentring";

// Centres its window again whenever the window system frames it anew.
class FrameCentring : public QObject {
public:
    // The window is the parent, so the filter is deleted with it and window_ stays valid for the
    // filter's life.
    explicit FrameCentring(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QLatin1String(kFrameCentring));
        window->installEventFilter(this);
    }

    void centre() {
        // The size is recorded before the move: the Move event that the move itself causes then
        // finds an unchanged size and does not centre again.
        framed_ = window_->frameGeometry().size();
        at_ = CentreOnScreen(window_, OuterSizeTwips(window_));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Both tests are needed: a new outer size means the frame has changed, and an unchanged
        // position means nobody has moved the window since it was centred.
        if (watched == window_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
            window_->frameGeometry().size() != framed_ && window_->pos() == at_)
            centre();
        return false;
    }

private:
    QWidget* window_;
    QSize framed_;  // the outer size it was centred by, pixels
    QPoint at_;     // where it was put
};

}  // namespace

void CentreOnScreenByFrame(QWidget* window) {
    // The class has no Q_OBJECT macro, so it is found as a plain QObject by its name and then
    // cast. No other direct child of the window may bear that name. A second call reuses the
    // filter and centres again.
    auto* centring = window->findChild<QObject*>(QLatin1String(kFrameCentring), Qt::FindDirectChildrenOnly);
    if (!centring) centring = new FrameCentring(window);
    static_cast<FrameCentring*>(centring)->centre();
}

void OnOptionClick(QRadioButton* button, std::function<void()> click) {
    // A press on an unselected button selects it before the click is told:
    // the change runs the Click, the click then must not.
    auto selectedAtPress = std::make_shared<bool>(false);
    // Selecting an unselected button runs the action here, and the later clicked signal finds the
    // flag false. On a button selected already, toggled stays silent and clicked finds the flag
    // true, so the action runs there.
    QObject::connect(button, &QRadioButton::toggled, button, [click](bool on) {
        if (on) click();
    });
    // The flag is shared by two lambdas that outlive this function, hence the shared pointer. It
    // has to be read at the press, because by the time of clicked the button is checked in either
    // case.
    QObject::connect(button, &QRadioButton::pressed, button,
                     [button, selectedAtPress] { *selectedAtPress = button->isChecked(); });
    QObject::connect(button, &QRadioButton::clicked, button, [click, selectedAtPress] {
        if (*selectedAtPress) click();
        *selectedAtPress = false;
    });
}

bool IsWindowFocusReason(Qt::FocusReason reason) {
    // A popup, such as the box's context menu, counts too: closing it must not replace the user's
    // selection.
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

namespace {

const char* const kSelectsAll = "tsumugiSelectsAll";

class SelectAllFilter : public QObject {
public:
    explicit SelectAllFilter(QLineEdit* box) : QObject(box), box_(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_) return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const auto* fe = static_cast<QFocusEvent*>(event);
            if (IsWindowFocusReason(fe->reason())) return false;
            // Calling event() directly bypasses the event filters, so this does not come back
            // here. Returning true afterwards keeps the box from handling the same event twice,
            // and also keeps it from filters installed earlier.
            box_->event(event);  // the box's own handling first
            box_->selectAll();
            selectOnRelease_ = fe->reason() == Qt::MouseFocusReason;
            return true;
        }
        case QEvent::FocusOut:
            // Focus lost before the button is released cancels the pending selection.
            selectOnRelease_ = false;
            return false;
        case QEvent::MouseButtonRelease:
            // A click in a box that has the focus already leaves the flag false, so it just places
            // the caret.
            if (!selectOnRelease_) return false;
            selectOnRelease_ = false;
            box_->event(event);
            if (!box_->hasSelectedText()) box_->selectAll();
            return true;
        default:
            return false;
        }
    }

private:
    QLineEdit* box_;
    bool selectOnRelease_ = false;  // focused by a click: select all after it
};

}  // namespace

void SelectAllOnFocus(QLineEdit* box) {
    // The property marks a box that has its filter, so a repeated call adds no second one.
    if (SelectsAllOnFocus(box)) return;
    box->setProperty(kSelectsAll, true);
    box->installEventFilter(new SelectAllFilter(box));
}

bool SelectsAllOnFocus(const QObject* object) { return object && object->property(kSelectsAll).toBool(); }

void FocusAtEnd(QLineEdit* box) {
    // The focus comes first: in a box that selects all on focus it selects the text, and setting
    // the caret afterwards clears that selection. The other way round the text would end up
    // selected.
    box->setFocus(Qt::OtherFocusReason);
    box->setCursorPosition(static_cast<int>(box->text().size()));
}

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& a, const QColor& b, double share) {
    // A share of 0 gives a and 1 gives b. Alpha is not carried over, so the result is opaque.
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                            static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                            static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

// Text, and disabled text, on a background; the disabled one lies 40% of the
// way to the background, as grey text on a grey box does.
void setTextRoles(QPalette& p, QPalette::ColorRole role, const QColor& background) {
    const QColor text = TextColourOn(background);
    p.setColor(QPalette::Active, role, text);
    p.setColor(QPalette::Inactive, role, text);
    // Black text on white comes out at 0.4 in each channel, the grey 102, 102, 102.
    p.setColor(QPalette::Disabled, role, mix(text, background, 0.4));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black. Black and white give 1.05 / 0.05 = 21,
    // equal colours give 1, and the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextColourOn(const QColor& background) {
    const QPalette theme = QApplication::palette();
    // An exact match with a theme colour wins over contrast, and the box colour is tried before
    // the window colour.
    if (background == theme.color(QPalette::Active, QPalette::Base)) return theme.color(QPalette::Active, QPalette::Text);
    if (background == theme.color(QPalette::Active, QPalette::Window))
        return theme.color(QPalette::Active, QPalette::WindowText);
    const QColor black(Qt::black), white(Qt::white);
    // On the grey C0C0C0, of luminance about 0.53, black reaches about 11.5 and white about 1.8,
    // so black is taken. A tie goes to black too.
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

void SetBoxColour(QLineEdit* box, const QColor& colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);  // every colour group
    setTextRoles(p, QPalette::Text, colour);
    box->setPalette(p);
}

void SetSurfaceColour(QWidget* widget, const QColor& background) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    setTextRoles(p, QPalette::WindowText, background);
    widget->setPalette(p);
    // A child widget does not paint its Window colour by default; without this a label would keep
    // showing its parent's background.
    widget->setAutoFillBackground(true);
}

namespace {

// Written once, before the first fit, and not overwritten, so narrowing does not build up from one
// fit to the next.
constexpr char kBaseFont[] = "fitCaptionsBaseFont";
// What a caption was last fitted for, and the font it got.
constexpr char kFittedRoom[] = "fitCaptionsFittedRoom";
constexpr char kFittedText[] = "fitCaptionsFittedText";
constexpr char kFittedFont[] = "fitCaptionsFittedFont";

// The ampersand marks the shortcut letter and is not drawn as a character, so it must not count in
// the width.
QString plainCaption(QString t) { return t.remove(QLatin1Char('&')); }

// A control's caption of one line, empty for a control without one.
QString caption(const QWidget* w) {
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) || qobject_cast<const QPushButton*>(w))
        return static_cast<const QAbstractButton*>(w)->text();
    // A label that wraps or shows a picture counts as having no caption, which leaves its font
    // alone.
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap() && l->pixmap().isNull()) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return {};
}

// The width a control has for its caption.
int captionWidth(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->contentsRect().width();
    return w->width();
}

// The width the caption needs in the control's present font.
int captionNeeds(const QWidget* w) {
    // The size hint includes the indicator and its gap, which is why it is compared with the
    // control's whole width.
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return w->sizeHint().width();
    const QFontMetrics m(w->font());
    if (qobject_cast<const QPushButton*>(w)) return m.horizontalAdvance(plainCaption(caption(w))) + 6;
    if (qobject_cast<const QGroupBox*>(w)) return m.horizontalAdvance(caption(w)) + 8;
    return m.horizontalAdvance(caption(w));
}

}  // namespace

namespace {

void fitCaption(QWidget* w) {
    const QString text = caption(w);
    if (text.isEmpty()) return;
    // Measured once for a caption and a room (the base font is the control's
    // own for good): a run after a change of mode measures only the captions
    // that changed.
    const int room = captionWidth(w);
    // The font is compared as well, so a font set from outside leads to a new fit. On the first
    // run the stored text is empty and the caption is not, so nothing matches by accident.
    if (w->property(kFittedRoom).toInt() == room && w->property(kFittedText).toString() == text &&
        w->property(kFittedFont).value<QFont>() == w->font())
        return;
    QFont font = w->property(kBaseFont).value<QFont>();
    // Going back to the base font first lets a caption that has become shorter regain its full
    // width.
    if (w->font() != font) w->setFont(font);
    bool fits = captionNeeds(w) <= room;
    // Narrower first (the face keeps its size), then smaller.
    for (int stretch = 95; !fits && stretch >= 70; stretch -= 5) {
        font.setStretch(stretch);
        w->setFont(font);
        fits = captionNeeds(w) <= room;
    }
    // The stretch of 70 stays on while the size drops: from 9 points it tries 8.5 down to 6. If
    // nothing fits, the last font tried remains. A font sized in pixels reports -1 points, so it
    // is narrowed but not made smaller.
    for (double points = font.pointSizeF() - 0.5; !fits && points >= 6; points -= 0.5) {
        font.setPointSizeF(points);
        w->setFont(font);
        fits = captionNeeds(w) <= room;
    }
    w->setProperty(kFittedRoom, room);
    w->setProperty(kFittedText, text);
    // The control's own resolved font is stored, not the local one, because the test at the top
    // compares it with w->font().
    w->setProperty(kFittedFont, QVariant::fromValue(w->font()));
}

// Fits its control's caption whenever the control is shown, before it is
// drawn: a control hidden when its window's captions were fitted is measured
// only if it ever shows.
class FitWhenShown : public QObject {
public:
    explicit FitWhenShown(QWidget* control) : QObject(control) { control->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) fitCaption(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void FitCaptions(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (caption(w).isEmpty()) continue;
        // The missing property marks a control seen for the first time, so it gets a single show
        // filter however often this runs.
        if (!w->property(kBaseFont).isValid()) {
            w->setProperty(kBaseFont, QVariant::fromValue(w->font()));
            new FitWhenShown(w);
        }
        // Visibility is asked relative to the window, so captions can be fitted before the window
        // itself is shown.
        if (w->isVisibleTo(window)) fitCaption(w);
    }
}

namespace {

template <class Control>
Control* placed(Control* control, const QString& name, const QRect& twips, const QString& tip) {
    control->setObjectName(name);
    control->setToolTip(tip);
    PlaceTwips(control, twips.x(), twips.y(), twips.width(), twips.height());
    return control;
}

}  // namespace

QLabel* MakeLabel(QWidget* in, const QString& name, const QRect& twips, const QString& caption, const QString& tip) {
    return placed(new QLabel(caption, in), name, twips, tip);
}

QLineEdit* MakeTextBox(QWidget* in, const QString& name, const QRect& twips, const QString& tip) {
    return placed(new QLineEdit(in), name, twips, tip);
}

QPushButton* MakeButton(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                        const QString& tip) {
    return placed(new QPushButton(caption, in), name, twips, tip);
}

namespace {

// A check or option box in a frame of the kit has the frame's look already.
template <class Box>
Box* checkLook(Box* box) {
    // A style sheet applies to all descendants, so one on any ancestor is enough. The box must
    // have its parent by now, and a frame its sheet, which MakeFrame sets at once.
    for (const QWidget* w = box->parentWidget(); w; w = w->parentWidget())
        if (!w->styleSheet().isEmpty()) return box;
    box->setStyleSheet(CheckStyleSheet());
    return box;
}

}  // namespace

QCheckBox* MakeCheckBox(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                        const QString& tip) {
    return placed(checkLook(new QCheckBox(caption, in)), name, twips, tip);
}

QRadioButton* MakeOptionButton(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                               const QString& tip) {
    return placed(checkLook(new QRadioButton(caption, in)), name, twips, tip);
}

QGroupBox* MakeFrame(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                     const QString& tip) {
    auto* frame = new QGroupBox(caption, in);
    frame->setStyleSheet(FrameStyleSheet());
    return placed(frame, name, twips, tip);
}

QString IndexedName(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

void SetUpFixedDialog(QDialog* dialog, const QString& name, const QString& title, QSize clientTwips) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // Controls without a font of their own inherit this one, so it has to be set before
    // FitCaptions records their base fonts.
    dialog->setFont(UiFont());
    dialog->setFixedSize(platform::screen().twipsToPixels(clientTwips));
}

}  // namespace ui
