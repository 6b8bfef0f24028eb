#pragma once
// A call into the ISH library that may run long. It runs on a thread of its
// own while the window thread goes on painting, firing timers and asking the
// library's questions; once it has run kProgressDelayMs by the platform's
// clock, the progress window shows over the main window until the call ends.
// A stop asked there reaches the call through the progress callback, which
// answers "stop"; the call then ends with ISH32_CANCELLED.
//
// Until the window shows, input waits for the end of the call, as it did when
// calls ran on the window thread; a close or a drop meanwhile is held back
// (platform::ProgressWindow).
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace library {

// What a call does, in the words of the main window's captions.
enum class CallJob { Create, Restore, List };
QString CallJobText(CallJob job);  // "作成", "復元", "ISHﾌｧｲﾙ確認"

// A call shorter than this never shows the progress window.
constexpr qint64 kProgressDelayMs = 400;

// Runs call and answers its result; what it raises is raised here. Without an
// application, off the window thread, or inside another long call, it runs in
// place.
short RunLongCall(CallJob job, const QString& file, const std::function<short()>& call);

// Calls made one after another while it lives are one run to the progress
// window: the delay counts from the first, and the window, once shown, stays
// until the series ends. A stop asked once stops every later call of it.
class CallSeries {
public:
    CallSeries();
    ~CallSeries();
    CallSeries(const CallSeries&) = delete;
    CallSeries& operator=(const CallSeries&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// From the thread of a call (the library's progress callback): how far it has
// got in bytes of its input, total 0 when not known. False once the call is to
// stop. Outside a long call it answers true.
bool ReportCallProgress(quint64 done, quint64 total);

// Runs fn on the window thread and waits for it; in place when called there.
// The library's question comes this way, so every box is the window thread's;
// the time it is open does not count as time of the call.
void RunOnWindowThread(const std::function<void()>& fn);

// What the progress window says of a call that has read `done` of `total`
// bytes (0: not known) in elapsedMs.
struct ProgressFigures {
    int percent = -1;   // 0 to 100; -1 while the total is not known
    QString speed;      // "速度: 12.3 MB/秒"; empty before anything is read
    QString remaining;  // "残り時間: 約 5 秒"; empty without a total
};
ProgressFigures MakeProgressFigures(quint64 done, quint64 total, qint64 elapsedMs);

}  // namespace library
