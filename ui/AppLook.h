#pragma once
// The program's icon and the font of its windows.
#include <QFont>
#include <QIcon>

namespace ui {

// A 32 × 32 icon of our own: a spindle of thread over a sheet of text.
QIcon AppIcon();
// A Japanese UI gothic at 9 points, the size the twips layout is drawn for.
QFont UiFont();
// Frames drawn with their caption in the top border, and compact check marks,
// so the controls fit the places the twips layout gives them.
QString PanelStyleSheet();

}  // namespace ui
