/*
 * Runs a blocking library call on a worker thread while the window thread handles events, updates
 * the progress window and waits for the end. RunLongCall keeps a Call on its stack; the worker
 * stores progress in it through ReportCallProgress, and the window thread reads it at each
 * wake-up. A stop travels the other way: the window sets the flag in the State, and the next
 * ReportCallProgress answers false. RunOnWindowThread takes a function from the worker to the
 * window thread and adds the time it took to the paused time.
 */
#include "library/LongCall.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "platform/Clock.h"
#include "platform/Globals.h"
#include "platform/ProgressWindow.h"

namespace library {

namespace {

// How often the window thread looks at the clock while a call runs.
constexpr int kTickMs = 30;

// One call, shared by its thread and the window thread.
struct Call {
    std::atomic<quint64> done{0};
    std::atomic<quint64> total{0};
    // Points at the State's flag, not a flag per call, so one stop holds for every later call of a
    // series.
    const std::atomic<bool>* stop = nullptr;
    std::atomic<bool> finished{false};
    // Neither result nor error is atomic: the worker writes them before it ends, and the window
    // thread reads them after the join.
    short result = 0;
    std::exception_ptr error;
    qint64 startMs = 0;   // window thread only, as the two below
    qint64 pausedMs = 0;  // time the library's questions were open
};

// The call the current thread runs for RunLongCall.
thread_local Call* tCall = nullptr;

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString SizeText(double bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    // From 99.95 up one decimal would round to 100.0, so whole numbers start there: 1536 bytes
    // give "1.5 KB", 102400 give "100 KB".
    const int decimals = unit > 0 && bytes < 99.95 ? 1 : 0;
    return QString::number(bytes, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString DurationText(qint64 seconds) {
    if (seconds < 60) return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 時間 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

}  // namespace

// The progress window and the time it counts from: one call's, or a series'.
struct CallSeries::State {
    State() : window([this] { askStop(); }) {}

    void askStop() {
        // The exchange lets only the first request change the caption.
        if (stop.exchange(true)) return;
        window.setStopping(jobText + QStringLiteral("を中止しています..."));
    }

    platform::ProgressWindow window;
    std::atomic<bool> stop{false};
    QString jobText;
    bool started = false;
    qint64 startMs = 0;
    qint64 pausedMs = 0;
    Call* current = nullptr;
};

namespace {
CallSeries::State* gSeries = nullptr;   // the series in force
CallSeries::State* gRunning = nullptr;  // the state of the call that runs now
}  // namespace

CallSeries::CallSeries() {
    // A series made inside another gets no state of its own; its calls count towards the outer
    // one.
    if (!gSeries && OnWindowThread()) {
        state_ = std::make_unique<State>();
        gSeries = state_.get();
    }
}

CallSeries::~CallSeries() {
    if (state_ && gSeries == state_.get()) gSeries = nullptr;
}

QString CallJobText(CallJob job) {
    switch (job) {
    case CallJob::Create: return QStringLiteral("作成");
    case CallJob::Restore: return QStringLiteral("復元");
    case CallJob::List: return QStringLiteral("ISHﾌｧｲﾙ確認");
    }
    return QString();
}

short RunLongCall(CallJob job, const QString& file, const std::function<short()>& call) {
    // gRunning is set when an event handled during a call's wait starts another call; that one
    // runs in place.
    if (!OnWindowThread() || gRunning) return call();

    struct Running {
        ~Running() { gRunning = nullptr; }
    } running;
    std::unique_ptr<CallSeries::State> own;
    CallSeries::State* s = gSeries;
    if (!s) {
        own = std::make_unique<CallSeries::State>();
        s = own.get();
    }
    platform::Clock& clock = platform::clock();
    Call c;
    c.stop = &s->stop;
    // Speed and remaining time count from this call's start, the delay of the window from the
    // State's, which the first call of a series sets.
    c.startMs = clock.elapsedMs();
    if (!s->started) {
        s->started = true;
        s->startMs = c.startMs;
    }
    s->jobText = CallJobText(job);
    s->window.setTexts(gAppName + QLatin1Char(' ') + s->jobText,
                       s->jobText + (s->stop ? QStringLiteral("を中止しています...") : QStringLiteral("中...")), file);
    s->window.setProgress(-1, QString(), QString());
    s->current = &c;
    gRunning = s;

    std::thread worker([&c, &call] {
        tCall = &c;
        try {
            c.result = call();
        } catch (...) {
            c.error = std::current_exception();
        }
        tCall = nullptr;
        c.finished.store(true);
        // Wakes the window thread's wait at once.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Should the wait end by a throw, the call is stopped and waited for.
    struct Join {
        std::thread& t;
        std::atomic<bool>& stop;
        ~Join() {
            // After a normal end the thread is already joined. Destroying it while still joinable
            // would terminate the program.
            if (!t.joinable()) return;
            stop.store(true);
            t.join();
        }
    } join{worker, s->stop};

    // Nothing is connected to the timer; its ticks only wake the wait below, so the clock is read
    // even when no other event comes.
    QTimer tick;
    tick.start(kTickMs);
    while (!c.finished.load()) {
        // Until the window shows, input waits for the end of the call; then the
        // window is modal and takes it.
        const QEventLoop::ProcessEventsFlags flags =
            s->window.isShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
        if (c.finished.load()) break;
        const qint64 now = clock.elapsedMs();
        // With a question open for 300 ms, the window shows 700 ms after the start, not 400.
        if (!s->window.isShown() && now - s->startMs - s->pausedMs >= kProgressDelayMs) s->window.show();
        if (s->window.isShown()) {
            const ProgressFigures f = MakeProgressFigures(c.done.load(), c.total.load(), now - c.startMs - c.pausedMs);
            s->window.setProgress(f.percent, f.speed, f.remaining);
        }
    }
    tick.stop();
    worker.join();
    gRunning = nullptr;
    s->current = nullptr;
    // The window goes before the caller reports the result.
    own.reset();
    if (c.error) std::rethrow_exception(c.error);
    return c.result;
}

bool ReportCallProgress(quint64 done, quint64 total) {
    Call* c = tCall;
    if (!c) return true;
    // Relaxed order is enough, since the two figures are only displayed and nothing else is read
    // on the strength of them.
    c->done.store(done, std::memory_order_relaxed);
    c->total.store(total, std::memory_order_relaxed);
    return !c->stop->load(std::memory_order_relaxed);
}

void RunOnWindowThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || OnWindowThread()) {
        fn();
        return;
    }
    // An exception must not leave through the event loop, so it is carried back and raised in the
    // calling thread. The captured locals stay valid because the caller blocks.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&fn, &error] {
            platform::Clock& clock = platform::clock();
            const qint64 from = clock.elapsedMs();
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            const qint64 open = clock.elapsedMs() - from;
            if (gRunning) {
                gRunning->pausedMs += open;
                if (gRunning->current) gRunning->current->pausedMs += open;
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

ProgressFigures MakeProgressFigures(quint64 done, quint64 total, qint64 elapsedMs) {
    ProgressFigures f;
    if (total > 0) f.percent = done >= total ? 100 : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    // Keeps both divisions below from a zero divisor: the elapsed time, and the speed when nothing
    // is read yet.
    if (done == 0 || elapsedMs <= 0) {
        if (total > 0) f.remaining = QStringLiteral("残り時間: 計算中...");
        return f;
    }
    const double perSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    f.speed = QStringLiteral("速度: ") + SizeText(perSecond) + QStringLiteral("/秒");
    if (total > 0) {
        // 25,000,000 of 100,000,000 bytes in 5000 ms are 5,000,000 a second, which leaves 15
        // seconds. The test on total keeps the unsigned subtraction from wrapping.
        const double left = done >= total ? 0.0 : static_cast<double>(total - done) / perSecond;
        f.remaining = QStringLiteral("残り時間: 約 ") + DurationText(static_cast<qint64>(std::ceil(left)));
    }
    return f;
}

}  // namespace library
