#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace Qel3 {

// FcInit() loads the default configuration that Qt's font database asks for later. It is
// safe on any thread; a second caller meanwhile would only read it twice.
FontConfigWarmUp::FontConfigWarmUp() : m_thread([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace Qel3
