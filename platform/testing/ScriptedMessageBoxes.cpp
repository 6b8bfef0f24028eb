/*
 * Stands in for message boxes and the pointer, registering at construction and passing null at
 * destruction.
 */
#include "platform/testing/ScriptedMessageBoxes.h"

namespace platform::testing {

ScriptedMessageBoxes::ScriptedMessageBoxes() { setMessageBoxes(this); }
ScriptedMessageBoxes::~ScriptedMessageBoxes() { setMessageBoxes(nullptr); }

MsgResult ScriptedMessageBoxes::show(const MessageRequest& request) {
    shown_.append(request);
    // The queue is read only after onShow, so an answer() given in there still counts for this
    // box.
    if (onShow) onShow(request);
    if (answers_.empty()) return request.defaultButton;
    MsgResult r = answers_.front();
    answers_.pop_front();
    return r;
}

QStringList ScriptedMessageBoxes::texts() const {
    QStringList out;
    for (const auto& r : shown_) out << r.text;
    return out;
}

RecordingCursor::RecordingCursor() { setCursor(this); }
RecordingCursor::~RecordingCursor() { setCursor(nullptr); }

}  // namespace platform::testing
