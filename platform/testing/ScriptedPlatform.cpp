/*
 * Registers each double with its platform setter at construction and passes null to that setter at
 * destruction. No earlier double is remembered or put back, so the lives of two doubles of one
 * kind must not overlap.
 */
#include "platform/testing/ScriptedPlatform.h"

namespace platform::testing {

ScriptedScreen::ScriptedScreen(double dpi, QSize pixels) : dpi_(dpi), pixels_(pixels) { setScreen(this); }
ScriptedScreen::~ScriptedScreen() { setScreen(nullptr); }

ScriptedTempFolder::ScriptedTempFolder(QString reported) : reported_(std::move(reported)) {
    setTempFolder(this);
}
ScriptedTempFolder::~ScriptedTempFolder() { setTempFolder(nullptr); }

ScriptedSingleInstance::ScriptedSingleInstance(bool running) : otherRunning(running) {
    setSingleInstance(this);
}
ScriptedSingleInstance::~ScriptedSingleInstance() { setSingleInstance(nullptr); }

ScriptedArguments::ScriptedArguments(QString t) : text(std::move(t)) { setProcessArguments(this); }
ScriptedArguments::~ScriptedArguments() { setProcessArguments(nullptr); }

}  // namespace platform::testing
