#pragma once
// What the program's windows share: geometry in twips, centring, the text
// boxes' select-all on focus, the caret after a chooser, box colours, the
// dialog set-up and the makers of the controls.
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QRect;
class QWidget;

namespace ui {

// ---- geometry, in twips of the platform's screen ------------------------------

// Places a control at a twips rectangle of its container and remembers it
// (property "twips"), so later moves stay in twips.
void PlaceTwips(QWidget* control, int left, int top, int width, int height);
void MoveTwips(QWidget* control, int dx, int dy);
// The outer size of a window (its frame included), twips.
QSize OuterSizeTwips(const QWidget* window);
// Moves a window of that outer size to the middle of the screen: whole twips,
// halves truncated toward zero. Answers where it went, pixels.
QPoint CentreOnScreen(QWidget* window, QSize outerTwips);
// Centres a window by its outer size so, and again each time the window
// system puts a frame of another size around it (known only once the window
// is up), while it still stands where it was put: one the user moved stays.
void CentreOnScreenByFrame(QWidget* window);

// ---- focus -----------------------------------------------------------------------

// A focus change that comes from another window taking or giving back the
// activation, not from a move inside the program's windows.
bool IsWindowFocusReason(Qt::FocusReason reason);
// The box selects its whole text whenever it gets the focus by a move inside
// the program's windows. Given by a click, the selection is made once the
// button is released (the press puts the caret under the mouse); a drag keeps
// the selection it made. Installed last, it runs before the window's own filter.
void SelectAllOnFocus(QLineEdit* box);
bool SelectsAllOnFocus(const QObject* object);
// After a chooser its box has the focus, the caret at the end of its text.
void FocusAtEnd(QLineEdit* box);

// ---- events --------------------------------------------------------------------

// An option button's Click: whenever it becomes selected, however that happens
// (mouse, keyboard, code, an assistive technology's toggle), and on a click
// while it is selected already; one change never runs it twice. A check box's
// Click is its toggled signal: every change of its value, by whatever means.
void OnOptionClick(QRadioButton* button, std::function<void()> click);

// ---- looks ---------------------------------------------------------------------

inline const QColor kWhiteBox{0xFF, 0xFF, 0xFF};
inline const QColor kGreyBox{0xC0, 0xC0, 0xC0};  // a locked or disabled box
inline const QColor kLightFace{0xF0, 0xF0, 0xF0};  // a dialog face under coloured texts
// The background of a text box, in every state of the window, with the text
// colour that goes with it, so the box stays readable in a dark theme.
void SetBoxColour(QLineEdit* box, const QColor& colour);
// A window or label drawn on a literal background, and the text colour of it.
void SetSurfaceColour(QWidget* widget, const QColor& background);
// Text that reads well on a background: the theme's own text on the theme's
// own box or window colour, else black or white, whichever contrasts more.
QColor TextColourOn(const QColor& background);
// The contrast of two colours as accessibility guidelines measure it: 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The captions of the window's shown controls (labels, buttons, check and
// option boxes, frames) fit their twips places: a caption the font of the
// machine makes too wide is drawn narrower, then smaller, never clipped.
// Run again after captions change; each run starts from the control's own font.
// A control hidden now is fitted when it is shown.
void FitCaptions(QWidget* window);

// ---- controls ------------------------------------------------------------------

// A control in `in`, named (its objectName: the control's name, "optOS(3)" for
// one of an array), with its caption and tool tip, placed at a twips rectangle
// (left, top, width, height) of `in` as PlaceTwips does.
QLabel* MakeLabel(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                  const QString& tip = {});
QLineEdit* MakeTextBox(QWidget* in, const QString& name, const QRect& twips, const QString& tip = {});
QPushButton* MakeButton(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                        const QString& tip = {});
QCheckBox* MakeCheckBox(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                        const QString& tip = {});
QRadioButton* MakeOptionButton(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                               const QString& tip = {});
QGroupBox* MakeFrame(QWidget* in, const QString& name, const QRect& twips, const QString& caption,
                     const QString& tip = {});
// The name of element `index` of a control array: "name(index)".
QString IndexedName(const char* name, int index);

// ---- dialogs -------------------------------------------------------------------

// A fixed-size dialog with a title and a close box, nothing else.
constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                              Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
// Names and titles a dialog, gives it the program's font and fixes its client
// area at a twips size.
void SetUpFixedDialog(QDialog* dialog, const QString& name, const QString& title, QSize clientTwips);

}  // namespace ui
