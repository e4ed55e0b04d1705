#pragma once

#include <thread>

// Reads the desktop's font configuration (fontconfig: its configuration files and font
// caches) on a thread of its own while the program starts. The first window needs it to
// lay out its text, and reading it takes several milliseconds that the start can spend on
// other things meanwhile. Start it before the application object, wait for it before the
// first font is used; fontconfig keeps what it read for the rest of the program.

namespace Qel3 {

class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp(); // waits, when wait() was not called
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    // Returns once the configuration is read; at once the second time.
    void wait();

private:
    std::thread m_thread;
};

} // namespace Qel3
