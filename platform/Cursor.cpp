/*
 * Turns wait requests into a single Qt override cursor that one call takes away.
 */
#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {
Cursor* gInstalled = nullptr;
}

Cursor& cursor() {
    static QtCursor qtCursor;
    return gInstalled ? *gInstalled : qtCursor;
}

void setCursor(Cursor* replacement) { gInstalled = replacement; }

void QtCursor::showWait() {
    // Qt stacks override cursors, so a second push would outlive the single restore in
    // showDefault.
    if (waiting_) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    waiting_ = true;
}

void QtCursor::showDefault() {
    if (!waiting_) return;
    QGuiApplication::restoreOverrideCursor();
    waiting_ = false;
}

}  // namespace platform
