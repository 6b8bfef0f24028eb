/*
 * Stands in as the clipboard while it lives; a refused write is still recorded but leaves the
 * content alone.
 */
#include "platform/testing/ScriptedClipboard.h"

namespace platform::testing {

ScriptedClipboard::ScriptedClipboard() { setClipboard(this); }
ScriptedClipboard::~ScriptedClipboard() { setClipboard(nullptr); }

void ScriptedClipboard::setText(const QString& text) {
    writes_ << text;
    if (!refuse_) content_ = text;
}

}  // namespace platform::testing
