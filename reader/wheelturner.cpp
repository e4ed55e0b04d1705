#include "reader/wheelturner.h"

namespace Qel3 {

int WheelTurner::turnFor(const Step &step)
{
    // Inertia is the touchpad going on by itself: it never turns a page.
    if (step.momentum)
        return 0;
    // A touchpad gives pixels (and an angle made up from them); a wheel gives notches.
    const int delta = step.pixelDelta != 0 ? step.pixelDelta * kNotch / kPixelsPerNotch
                                           : step.angleDelta;
    if (delta == 0)
        return 0;
    if (m_any && step.timeMs - m_lastStep > kForgetMs)
        m_gathered = 0;
    m_any = true;
    m_lastStep = step.timeMs;
    if (m_turned && step.timeMs - m_lastTurn < kCoolDownMs) {
        m_gathered = 0;
        return 0;
    }
    // Turning back the other way starts afresh.
    if ((m_gathered > 0 && delta < 0) || (m_gathered < 0 && delta > 0))
        m_gathered = 0;
    m_gathered += delta;
    if (m_gathered > -kNotch && m_gathered < kNotch)
        return 0;
    const int turn = m_gathered > 0 ? -1 : 1;
    // One turn per gesture's notch; what is left over goes with the cool-down.
    m_gathered = 0;
    m_turned = true;
    m_lastTurn = step.timeMs;
    return turn;
}

void WheelTurner::reset()
{
    m_gathered = 0;
    m_turned = false;
    m_any = false;
}

} // namespace Qel3
