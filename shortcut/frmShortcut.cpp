#include "shortcut/frmShortcut.h"

void ShowShortcutDialog(QWidget*) {}
