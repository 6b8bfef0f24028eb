#pragma once
// The progress window of a long run, standing where the system's progress
// dialog stands: what is being done, the file, a bar with the percentage, the
// speed, the time left and キャンセル. Made hidden when the run starts and shown
// when the run says so; modal over the window that was active then.
//
// While it exists the program's other windows take no drop and no close: a
// close asked for meanwhile (the close box, the system ending the program) is
// held back and counts as a request to stop; once the progress window is gone
// the held close is asked again.
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ProgressWindow {
public:
    // stop runs on the window thread each time the user asks to stop:
    // キャンセル, Esc, the close box, or a held close of another window.
    explicit ProgressWindow(std::function<void()> stop);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // The window's title, what is being done, the file it is done to.
    void setTexts(const QString& title, const QString& job, const QString& file);
    // percent from 0 to 100, -1 while the total is not known.
    void setProgress(int percent, const QString& speed, const QString& remaining);
    // After a stop was asked: the job line says so and the button is greyed.
    void setStopping(const QString& job);
    void show();
    bool isShown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace platform
