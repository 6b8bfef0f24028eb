/*
 * Decides before start-up whether a window system can be reached, and words the reason when none
 * can. displayProblem first looks at the chosen Qt platform, then for a Wayland socket, and only
 * then tries an X connection. The cheap checks come first; the connection is a real round trip to
 * the display.
 */
#include "platform/Display.h"

#include <QByteArray>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

namespace {

bool japanese() {
    // The first variable that is set decides, as in the locale's own order: LC_ALL=C with
    // LANG=ja_JP.UTF-8 gives English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) return value.startsWith("ja");
    }
    return false;
}

// An X connection tried through libxcb, as Qt's own plugin would make it;
// the library is opened by name so the program does not link it.
bool xDisplayAnswers(const QByteArray& display) {
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb) return true;  // cannot tell: let Qt try
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = true;
    if (connect && hasError && disconnect) {
        void* c = connect(display.constData(), nullptr);
        // xcb_connect reports failure through an error object, not a null pointer, so the error
        // state must be asked for. That object needs disconnecting too, and before dlclose unmaps
        // the code.
        answers = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    dlclose(xcb);
    return answers;
}

bool waylandSocketExists() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) return false;
    // An absolute WAYLAND_DISPLAY is the socket's path itself; any other value is a name inside
    // XDG_RUNTIME_DIR.
    if (name.startsWith('/')) return QFileInfo::exists(QString::fromLocal8Bit(name));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime + '/' + name));
}

}  // namespace

QString displayProblem() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Another plugin, such as offscreen, needs no display, so the checks are skipped for it.
    const bool windowSystem = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!windowSystem) return {};
    if (waylandSocketExists()) return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty() && xDisplayAnswers(display)) return {};
    if (display.isEmpty())
        return japanese() ? QStringLiteral("画面がありません (DISPLAY も WAYLAND_DISPLAY も未設定): "
                                           "デスクトップのセッションで起動してください")
                          : QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set): "
                                           "start Tsumugi in a desktop session");
    return japanese() ? QStringLiteral("画面 %1 に接続できません: デスクトップのセッションで起動してください")
                            .arg(QString::fromLocal8Bit(display))
                      : QStringLiteral("cannot open display %1: start Tsumugi in a desktop session")
                            .arg(QString::fromLocal8Bit(display));
}

}  // namespace platform
