#pragma once
// The system's font configuration (fontconfig's files and its caches of the
// installed fonts) takes milliseconds to read at the first font. Read on a
// thread of its own while Qt connects to the display, it is there when the
// first font is asked for.
#include <thread>

namespace platform {

class FontConfigLoad {
public:
    // Starts the reading. Touches nothing of Qt: may run before the
    // application object exists.
    FontConfigLoad();
    // Waits for the reading.
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;

    // Returns once the configuration is read; at once after the first time.
    void wait();

private:
    std::thread thread_;
};

}  // namespace platform
