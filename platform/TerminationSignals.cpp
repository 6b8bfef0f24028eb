/*
 * Turns SIGTERM, SIGHUP and SIGINT into an ordinary callback in the event loop: the handler writes
 * a byte to a pipe, and a socket notifier on its other end calls onSignal.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
int gPipe[2] = {-1, -1};

void handler(int) {
    // Only async-signal-safe work here: one byte through the pipe.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
}
}  // namespace

void onTerminationSignal(std::function<void()> onSignal) {
    // Only the first successful call installs anything; later ones return here.
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
        char buf[16];
        // Empties the pipe of the bytes of several signals; being non-blocking, it ends the loop
        // when empty.
        while (::read(gPipe[0], buf, sizeof buf) > 0) {
        }
        // Switched off first, so onSignal runs once only.
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
}

}  // namespace platform
