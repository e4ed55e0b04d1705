#pragma once

#include <QtGlobal>

// Turns the wheel's movement into page turns: one notch of a mouse wheel (120 eighths of a
// degree), or a touchpad swipe adding up to as much, turns one spread. After a turn a short
// cool-down drops what follows, so the tail of a swipe and a touchpad's inertia do not race
// through the book.

namespace Qel3 {

class WheelTurner
{
public:
    // One wheel event: the vertical angle (eighths of a degree, positive up) and pixel
    // deltas as Qt gives them, whether it is the inertia after the fingers left, and when
    // it came (milliseconds, any steady clock).
    struct Step
    {
        int angleDelta = 0;
        int pixelDelta = 0;
        bool momentum = false;
        qint64 timeMs = 0;
    };

    // One notch.
    static constexpr int kNotch = 120;
    // Pixels a touchpad moves for one notch: Qt's xinput2 and libinput give about 15 per
    // eighth of a notch.
    static constexpr int kPixelsPerNotch = 120;
    // After a turn, movement within this time is dropped.
    static constexpr qint64 kCoolDownMs = 250;
    // A pause this long forgets what was gathered: a small move long ago adds nothing.
    static constexpr qint64 kForgetMs = 600;

    // +1: a spread forward (the wheel down); -1: back (up); 0: no turn.
    int turnFor(const Step &step);

    // Forgets what was gathered and the cool-down.
    void reset();

private:
    int m_gathered = 0; // eighths of a degree, positive up
    qint64 m_lastTurn = 0;
    qint64 m_lastStep = 0;
    bool m_turned = false;
    bool m_any = false;
};

} // namespace Qel3
