#pragma once
// The program's icon, its style and the font of its windows.
#include <QFont>
#include <QIcon>

class QStyle;

namespace ui {

// Our icon, a spindle of thread over a sheet of text, at the sizes of the
// icon theme it is installed into.
QIcon AppIcon();
// For its life, the icon's sizes that the window system is handed with a
// window are decoded on a thread of their own, so they are ready when the
// window is made (AppIcon's pixmaps take them from there); at its end it waits
// for the thread. Made once the application object exists, ended before it.
class AppIconDecode {
public:
    AppIconDecode();
    ~AppIconDecode();
    AppIconDecode(const AppIconDecode&) = delete;
    AppIconDecode& operator=(const AppIconDecode&) = delete;
};
// The application's style: the desktop's own (Fusion here), but for the
// arrow of a menu bar too narrow for its menus, which is read (decoding it
// loads every image plugin there is) only when it is drawn. For
// QApplication::setStyle, which owns it.
QStyle* NewAppStyle();
// A Japanese UI gothic at 9 points, the size the twips layout is drawn for.
QFont UiFont();
// A fixed-pitch Japanese gothic, for texts laid out in columns.
QFont FixedPitchFont(double points);
// Frames drawn with their caption in the top border, and compact check marks,
// so the controls fit the places the twips layout gives them: the style sheet
// of a frame (for the check and option boxes in it too), and of a check or
// option box outside one. Each is the control's own: a sheet on a window
// would put every control of it, and of its dialogs, through the style sheet
// machinery, which costs the window's start dearly.
QString FrameStyleSheet();
QString CheckStyleSheet();

}  // namespace ui
