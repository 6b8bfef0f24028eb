#include "platform/FontConfigLoad.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// fontconfig reads its configuration once per process and is safe to call
// from any thread; Qt's own call finds it read.
FontConfigLoad::FontConfigLoad() : thread_([] { FcInit(); }) {}

FontConfigLoad::~FontConfigLoad() { wait(); }

void FontConfigLoad::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
