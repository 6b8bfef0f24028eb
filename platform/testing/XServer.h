#pragma once
// A private X server (Xvfb) for the tests that drive the real program as a
// user would. start() hands back only a server a client has connected to.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace platform::testing {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    // Starts a 1280x1024 server at 96 dpi on a free display. False, with the
    // reason in `error`, when no server could be reached after a few tries.
    bool start(QString* error);
    // Starts a window manager (openbox) on the server, so that windows are
    // framed as on a desktop. False, with the reason, when it does not take
    // the screen; it ends with the server.
    bool startWindowManager(QString* error);
    const QString& display() const { return display_; }
    // The test's own environment with DISPLAY pointing at this server.
    QProcessEnvironment environment() const;
    // xdotool run against this server: the lines it printed.
    QStringList xdotool(const QStringList& arguments) const;
    // Gives a window the focus and presses a key in it, as a user would.
    void press(const QString& window, const QString& key) const;

private:
    bool claim(int number);
    bool startOnce(int number, bool* taken, QString* error);
    bool reachable(QString* error);
    void stop();

    QProcess xvfb_;
    QProcess windowManager_;
    QTemporaryDir windowManagerHome_;  // its log and caches, not the user's
    QString display_;
    int claim_ = -1;  // our lock on the display number
};

// Polls until `ready` answers true (true) or the time is up (false): the
// real program answers in its own time.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 20000);

}  // namespace platform::testing
