/*
 * Finds a visible top-level widget by its object name.
 */
#include "platform/testing/ShownProgressWindow.h"

#include <QApplication>
#include <QDialog>

namespace platform::testing {

QDialog* ShownProgressWindow() {
    // The first match ends the search, giving nullptr if it is no QDialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmProgress") && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

}  // namespace platform::testing
