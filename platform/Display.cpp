#include "platform/Display.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// A connection tried on the compositor's socket, as libwayland would make it:
// a socket file left behind by a compositor that has ended refuses it.
bool waylandDisplayAnswers(const QByteArray& name) {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;  // handed over by the compositor
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // cannot tell: let Qt try
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A full queue still has a compositor behind it.
    const bool answers = connected == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

QString noX(const QByteArray& display) {
    return japanese() ? QStringLiteral("画面 %1 に接続できません (X サーバーが応答しません)").arg(QString::fromLocal8Bit(display))
                      : QStringLiteral("cannot open display %1 (no X server answers)").arg(QString::fromLocal8Bit(display));
}

QString noWayland(const QByteArray& name) {
    return japanese() ? QStringLiteral("Wayland の画面 %1 に接続できません (コンポジターが応答しません)")
                            .arg(QString::fromLocal8Bit(name))
                      : QStringLiteral("cannot open Wayland display %1 (no compositor answers)")
                            .arg(QString::fromLocal8Bit(name));
}

}  // namespace

QString displayProblem() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool windowSystem = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!windowSystem) return {};
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty() && waylandDisplayAnswers(wayland)) return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty() && xDisplayAnswers(display)) return {};
    const QString advice = japanese() ? QStringLiteral("デスクトップのセッションで起動してください")
                                      : QStringLiteral("start Tsumugi in a desktop session");
    if (display.isEmpty() && wayland.isEmpty())
        return japanese() ? QStringLiteral("画面がありません (DISPLAY も WAYLAND_DISPLAY も未設定): ") + advice
                          : QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set): ") + advice;
    QStringList why;
    if (!display.isEmpty()) why << noX(display);
    if (!wayland.isEmpty()) why << noWayland(wayland);
    return why.join(QStringLiteral("; ")) + QStringLiteral(": ") + advice;
}

}  // namespace platform
