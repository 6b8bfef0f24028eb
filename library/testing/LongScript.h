#pragma once
// A call of the scripted library that reads a quarter of a 100 MiB text and
// then waits, reporting, until the test ends it or the program stops it. Run
// from onIsh or onList, on the call's thread.
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

#include "library/testing/ScriptedIshLibrary.h"

namespace library::testing {

class LongScript {
public:
    static constexpr quint64 kMiB = 1024 * 1024;

    explicit LongScript(ScriptedIshLibrary& lib) : lib_(lib) {}
    void run() {
        // Only a guard against a hang: no figure of a test depends on it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!end && std::chrono::steady_clock::now() < giveUp) {
            if (!lib_.report(25 * kMiB, 100 * kMiB)) {
                stopped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> end{false};
    std::atomic<bool> stopped{false};

private:
    ScriptedIshLibrary& lib_;
};

}  // namespace library::testing
