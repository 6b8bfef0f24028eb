#pragma once
// Test doubles of the platform layer: answers given in advance, everything shown recorded.
#include <QList>
#include <QString>

#include <deque>
#include <functional>

#include "platform/Cursor.h"
#include "platform/MessageBox.h"

namespace platform::testing {

// Answers message boxes from a queue (the box's default button once the queue
// is empty) and records every request. Installs itself for its lifetime.
class ScriptedMessageBoxes : public MessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;

    void answer(MsgResult result) { answers_.push_back(result); }
    MsgResult show(const MessageRequest& request) override;

    const QList<MessageRequest>& shown() const { return shown_; }
    const MessageRequest& last() const { return shown_.back(); }
    QStringList texts() const;
    void clear() { shown_.clear(); answers_.clear(); }
    int unanswered() const { return static_cast<int>(answers_.size()); }

    // Called while a box is "open", e.g. to look at the pointer at that moment.
    std::function<void(const MessageRequest&)> onShow;

private:
    std::deque<MsgResult> answers_;
    QList<MessageRequest> shown_;
};

// Records the pointer changes; installs itself for its lifetime.
class RecordingCursor : public Cursor {
public:
    RecordingCursor();
    ~RecordingCursor() override;
    void showWait() override { waiting_ = true; log_ << QStringLiteral("wait"); }
    void showDefault() override { waiting_ = false; log_ << QStringLiteral("default"); }
    bool waiting() const { return waiting_; }
    const QStringList& log() const { return log_; }

private:
    bool waiting_ = false;
    QStringList log_;
};

}  // namespace platform::testing
