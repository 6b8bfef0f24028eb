#pragma once
// An elapsed-time clock: milliseconds on a monotonic count, so a wait is
// measured the same across midnight or a change of the wall clock.
#include <QElapsedTimer>
#include <QtGlobal>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 elapsedMs() const = 0;
};

Clock& clock();
void setClock(Clock* replacement);  // not owned; nullptr = the real one

class SteadyClock : public Clock {
public:
    SteadyClock() { timer_.start(); }
    qint64 elapsedMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

}  // namespace platform
