#pragma once

#include "core/textcodec.h"

#include <optional>

// How the bytes of an encoding with two-byte characters (GB18030 and GBK; Big5) form
// characters: a lead byte opens a two-byte character when a trail byte follows it, any
// other byte stands alone (ASCII, or an invalid byte that decodes to U+FFFD). GB18030 also
// has four-byte forms: lead, digit, lead, digit.
//
// A byte that is no lead always ends a character (it is ASCII, a trail, or invalid), unless
// it may be the digit inside a four-byte form. So a character boundary is found by looking
// back from a byte over lead bytes only: behind a run of leads that follows such a byte,
// the characters are two bytes each while every byte of the run is also a trail byte.

namespace Qel3 {

struct LeadByteRule
{
    unsigned char leadLow = 0x81;
    unsigned char leadHigh = 0xFE;
    // Trail bytes: 0x40 to 0x7E, and highTrailLow to 0xFE.
    unsigned char highTrailLow = 0x80;
    bool fourByteForms = true;

    bool isLead(unsigned char c) const { return c >= leadLow && c <= leadHigh; }
    bool isTrail(unsigned char c) const
    {
        return (c >= 0x40 && c <= 0x7E) || (c >= highTrailLow && c <= 0xFE);
    }
    bool isDigit(unsigned char c) const { return c >= 0x30 && c <= 0x39; }

    // The bytes of the character at p (1, 2 or 4), as the decoder reads it; a cut
    // sequence at end counts as one byte.
    int length(const unsigned char *p, const unsigned char *end) const
    {
        if (!isLead(*p) || end - p < 2)
            return 1;
        if (isTrail(p[1]))
            return 2;
        if (fourByteForms && isDigit(p[1]) && end - p >= 4 && isLead(p[2]) && isDigit(p[3]))
            return 4;
        return 1;
    }
};

// The rule of an encoding with two-byte characters; none for UTF-8 and UTF-16.
inline std::optional<LeadByteRule> leadByteRule(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb18030:
        return LeadByteRule{};
    case TextEncoding::Big5: // Big5-HKSCS and code page 950: trails 0x40-0x7E, 0xA1-0xFE
        return LeadByteRule{0x81, 0xFE, 0xA1, false};
    default:
        return std::nullopt;
    }
}

} // namespace Qel3
