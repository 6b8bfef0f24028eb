/*
 * Hands out one shared clock, whose count starts at the first clock() call.
 */
#include "platform/Clock.h"

namespace platform {

namespace {
Clock* gInstalled = nullptr;
}

Clock& clock() {
    static SteadyClock steady;
    return gInstalled ? *gInstalled : steady;
}

void setClock(Clock* replacement) { gInstalled = replacement; }

}  // namespace platform
