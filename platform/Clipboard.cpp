/*
 * Hands out the clipboard in force: the replacement given to setClipboard(), or else one shared
 * object that passes each call on to the clipboard of QGuiApplication, which therefore has to
 * exist first.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {
Clipboard* gInstalled = nullptr;
}

Clipboard& clipboard() {
    static QtClipboard system;
    return gInstalled ? *gInstalled : system;
}

void setClipboard(Clipboard* replacement) { gInstalled = replacement; }

bool QtClipboard::hasText() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // mimeData() can return null, so the pointer is tested first.
    return data && data->hasText();
}

QString QtClipboard::text() const {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QtClipboard::clear() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

}  // namespace platform
