#pragma once
// A private X server (Xvfb) for the tests that drive the real program as a
// user would. start() hands back only a server a client has connected to.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
    const QString& display() const { return display_; }
    // The test's own environment with DISPLAY pointing at this server.
    QProcessEnvironment environment() const;

private:
    bool claim(int number);
    bool startOnce(int number, bool* taken, QString* error);
    bool reachable(QString* error);
    void stop();

    QProcess xvfb_;
    QString display_;
    int claim_ = -1;  // our lock on the display number
};

}  // namespace platform::testing
