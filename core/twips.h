#pragma once

#include <QRect>
#include <QtGlobal>

// The windows are laid out as designed, in twips: 1440 to the inch, 15 to a logical pixel
// at 96 dpi.

namespace Qel3 {

inline constexpr float kTwipsPerPixel = 15.0f;

// The nearest pixel (halves away from zero). The fixed places of the reader and the
// start-page offer are whole pixels; the browser's layout computes fractions.
constexpr int twipsToPixels(float twips)
{
    return qRound(twips / kTwipsPerPixel);
}

constexpr QRect twipsRect(float left, float top, float width, float height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

} // namespace Qel3
