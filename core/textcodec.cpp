#include "core/textcodec.h"

#include "core/safewrite.h"

#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <iconv.h>

namespace Qel3 {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// U+FFFD in GB18030.
constexpr char kGbReplacement[] = "\x84\x31\xA4\x37";

const char *hostUtf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

const char *iconvName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb18030:
        return "GB18030";
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16Le:
        return "UTF-16LE";
    case TextEncoding::Utf16Be:
        return "UTF-16BE";
    case TextEncoding::Big5:
        return "BIG5-HKSCS";
    }
    return "GB18030";
}

// Big5 forms of code page 950 that Big5-HKSCS lacks ("／" A1FE, "＼" A240, "€" A3E1, ...).
constexpr char kBig5Fallback[] = "CP950";

// Private-use code points that GB18030-2005 gave to characters Unicode lacked then; the
// converter follows the later mapping, where those bytes stand for the real characters
// and the private-use points have no bytes at all. Writing them with their old bytes
// keeps the character they stood for.
struct LegacyPrivateUse
{
    char16_t codePoint;
    char bytes[2];
};
constexpr LegacyPrivateUse kLegacyPrivateUse[] = {
    {0xE78D, {'\xA6', '\xD9'}}, {0xE78E, {'\xA6', '\xDA'}}, {0xE78F, {'\xA6', '\xDB'}},
    {0xE790, {'\xA6', '\xDC'}}, {0xE791, {'\xA6', '\xDD'}}, {0xE792, {'\xA6', '\xDE'}},
    {0xE793, {'\xA6', '\xDF'}}, {0xE794, {'\xA6', '\xEC'}}, {0xE795, {'\xA6', '\xED'}},
    {0xE796, {'\xA6', '\xF3'}}, {0xE816, {'\xFE', '\x51'}}, {0xE817, {'\xFE', '\x52'}},
    {0xE818, {'\xFE', '\x53'}}, {0xE81E, {'\xFE', '\x59'}}, {0xE826, {'\xFE', '\x61'}},
    {0xE82B, {'\xFE', '\x66'}}, {0xE82C, {'\xFE', '\x67'}}, {0xE831, {'\xFE', '\x6C'}},
    {0xE832, {'\xFE', '\x6D'}}, {0xE83B, {'\xFE', '\x76'}}, {0xE843, {'\xFE', '\x7E'}},
    {0xE854, {'\xFE', '\x90'}}, {0xE855, {'\xFE', '\x91'}}, {0xE864, {'\xFE', '\xA0'}},
};

const char *legacyBytes(char16_t unit)
{
    for (const LegacyPrivateUse &entry : kLegacyPrivateUse) {
        if (entry.codePoint == unit)
            return entry.bytes;
    }
    return nullptr;
}

iconv_t invalidIconv()
{
    return reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
}

// iconv_open of a converter whose module stays loaded: glibc unloads a converter's module
// when its last descriptor closes and loads it again at the next open, which made every
// short decode (detection reads a book's head three ways) cost a dlopen. One descriptor of
// each converter used is kept open for the life of the process.
iconv_t openIconv(const char *to, const char *from)
{
    static const bool loaded = [] {
        for (const char *name : {"GB18030", "BIG5-HKSCS", "CP950"}) {
            iconv_t keep = iconv_open(name, "UTF-8");
            Q_UNUSED(keep); // never closed
        }
        return true;
    }();
    Q_UNUSED(loaded);
    return iconv_open(to, from);
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    return QString::fromLatin1(iconvName(encoding));
}

// ---------------------------------------------------------------------------------------
// Decoding

TextDecoder::TextDecoder(TextEncoding encoding)
    : m_encoding(encoding)
    , m_cd(openIconv(hostUtf16(), iconvName(encoding)))
    , m_fallback(encoding == TextEncoding::Big5 ? openIconv(hostUtf16(), kBig5Fallback)
                                                : invalidIconv())
    , m_unit(encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ? 2 : 1)
{
}

TextDecoder::~TextDecoder()
{
    if (isValid())
        iconv_close(static_cast<iconv_t>(m_cd));
    if (static_cast<iconv_t>(m_fallback) != invalidIconv())
        iconv_close(static_cast<iconv_t>(m_fallback));
}

void TextDecoder::reset()
{
    m_carryLength = 0;
    if (isValid())
        iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, nullptr, nullptr);
}

bool TextDecoder::isValid() const
{
    return static_cast<iconv_t>(m_cd) != invalidIconv();
}

qsizetype TextDecoder::convert(const char *in, qsizetype n, char16_t *out, bool last,
                               qsizetype *consumed)
{
    auto cd = static_cast<iconv_t>(m_cd);
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = size_t(n);
    char *outPtr = reinterpret_cast<char *>(out);
    size_t outLeft = size_t(maxUnits(n)) * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        const int error = errno;
        if (error == EINVAL && !last)
            break; // a sequence cut at the end: wait for the next bytes
        if (error != EILSEQ && error != EINVAL)
            break; // cannot happen with an output buffer of maxUnits()
        qsizetype skip = 0;
        const qsizetype units = skipInvalid(inPtr, qsizetype(inLeft),
                                            reinterpret_cast<char16_t *>(outPtr), &skip);
        outPtr += units * qsizetype(sizeof(char16_t));
        outLeft -= size_t(units) * sizeof(char16_t);
        inPtr += skip;
        inLeft -= size_t(skip);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    *consumed = inPtr - in;
    const qsizetype units = (outPtr - reinterpret_cast<char *>(out)) / qsizetype(sizeof(char16_t));
    if (m_encoding == TextEncoding::Big5)
        std::replace(out, out + units, char16_t(0x80), kReplacement); // the byte 0x80
    return units;
}

// What an invalid sequence at in becomes: U+FFFD for m_unit bytes. A Big5 pair that
// Big5-HKSCS lacks is tried as code page 950 first, and a pair of two non-ASCII bytes that
// neither knows is one U+FFFD (an ASCII byte after a lead byte is read again).
qsizetype TextDecoder::skipInvalid(const char *in, qsizetype n, char16_t *out, qsizetype *skipped)
{
    const auto *p = reinterpret_cast<const unsigned char *>(in);
    if (m_encoding == TextEncoding::Big5 && n >= 2 && p[0] >= 0x81 && p[0] <= 0xFE) {
        auto fallback = static_cast<iconv_t>(m_fallback);
        if (fallback != invalidIconv()) {
            char *inPtr = const_cast<char *>(in);
            size_t inLeft = 2;
            char *outPtr = reinterpret_cast<char *>(out);
            size_t outLeft = 4 * sizeof(char16_t);
            const bool ok = iconv(fallback, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
            iconv(fallback, nullptr, nullptr, nullptr, nullptr);
            if (ok && inLeft == 0 && outPtr != reinterpret_cast<char *>(out)) {
                *skipped = 2;
                return (outPtr - reinterpret_cast<char *>(out)) / qsizetype(sizeof(char16_t));
            }
        }
        out[0] = kReplacement;
        *skipped = p[1] >= 0x80 ? 2 : 1;
        return 1;
    }
    out[0] = kReplacement;
    *skipped = std::min(qsizetype(m_unit), n);
    return 1;
}

qsizetype TextDecoder::decode(const char *in, qsizetype n, char16_t *out, bool last)
{
    if (!isValid())
        return 0;
    qsizetype written = 0;
    if (m_carryLength > 0) {
        // Finish the sequence cut at the end of the previous piece in a small window.
        char window[sizeof m_carry + 16];
        const qsizetype take = std::min<qsizetype>(n, 16);
        std::memcpy(window, m_carry, size_t(m_carryLength));
        if (take > 0)
            std::memcpy(window + m_carryLength, in, size_t(take));
        const qsizetype windowLength = m_carryLength + take;
        qsizetype used = 0;
        written += convert(window, windowLength, out, last && take == n, &used);
        if (used < m_carryLength) {
            // Still unfinished: every byte of input is in the window.
            const qsizetype rest = windowLength - used;
            Q_ASSERT(take == n && rest <= qsizetype(sizeof m_carry));
            std::memmove(m_carry, window + used, size_t(rest));
            m_carryLength = int(rest);
            return written;
        }
        const qsizetype fromInput = used - m_carryLength;
        in += fromInput;
        n -= fromInput;
        m_carryLength = 0;
    }
    qsizetype used = 0;
    written += convert(in, n, out + written, last, &used);
    const qsizetype rest = n - used;
    Q_ASSERT(rest <= qsizetype(sizeof m_carry));
    if (rest > 0)
        std::memcpy(m_carry, in + used, size_t(rest));
    m_carryLength = int(rest);
    return written;
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    TextDecoder decoder(encoding);
    QString text(TextDecoder::maxUnits(bytes.size()), Qt::Uninitialized);
    const qsizetype units = decoder.decode(bytes.data(), bytes.size(),
                                           reinterpret_cast<char16_t *>(text.data()), true);
    text.truncate(units);
    text.squeeze();
    return text;
}

QString fromGb18030(QByteArrayView bytes)
{
    return decodeText(bytes, TextEncoding::Gb18030);
}

// ---------------------------------------------------------------------------------------
// Detection

std::optional<ByteOrderMark> byteOrderMark(QByteArrayView head)
{
    const auto *p = reinterpret_cast<const unsigned char *>(head.data());
    if (head.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return ByteOrderMark{TextEncoding::Utf8, 3};
    if (head.size() >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return ByteOrderMark{TextEncoding::Utf16Le, 2};
    if (head.size() >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return ByteOrderMark{TextEncoding::Utf16Be, 2};
    return std::nullopt;
}

std::optional<TextEncoding> utf16WithoutMark(QByteArrayView head)
{
    const qsizetype n = head.size() & ~qsizetype(1);
    const auto *p = reinterpret_cast<const unsigned char *>(head.data());
    // GB18030, Big5 and UTF-8 texts have no zero bytes; UTF-16 has one in each ASCII
    // character (line ends, spaces) and in the characters U+xx00 (一, the ideographic space).
    if (n < 4 || std::count(p, p + n, 0) < 2)
        return std::nullopt;
    // Each reading: well-formed, without controls, and how plausible a Chinese text it is.
    const auto reading = [p, n](bool little) -> std::optional<int> {
        QString text;
        text.reserve(n / 2);
        bool pendingHigh = false;
        for (qsizetype i = 0; i < n; i += 2) {
            const char16_t unit = little ? char16_t(p[i] | p[i + 1] << 8)
                                         : char16_t(p[i] << 8 | p[i + 1]);
            const bool high = QChar::isHighSurrogate(unit);
            const bool low = QChar::isLowSurrogate(unit);
            // A pair cut at the end of the head is no fault.
            if ((pendingHigh && !low) || (!pendingHigh && low))
                return std::nullopt;
            pendingHigh = high;
            if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r')
                return std::nullopt;
            text.append(QChar(unit));
        }
        return chinesePlausibility(text);
    };
    // The high byte of ASCII is zero: a side with many more zeros is the high bytes' (the
    // other side's zeros are those of U+xx00); with about as many, the readings decide.
    qsizetype zeros[2] = {0, 0};
    for (qsizetype i = 0; i < n; ++i)
        zeros[i & 1] += p[i] == 0 ? 1 : 0;
    const bool onlyLittle = zeros[1] >= 4 * zeros[0];
    const bool onlyBig = zeros[0] >= 4 * zeros[1];
    const std::optional<int> little = onlyBig ? std::nullopt : reading(true);
    const std::optional<int> big = onlyLittle ? std::nullopt : reading(false);
    if (!little && !big)
        return std::nullopt;
    const bool isLittle = little && (!big || *little >= *big);
    // A reading better than the bytes' as GB18030 (a GB18030 text with a stray zero byte).
    const int best = isLittle ? *little : *big;
    if (best <= chinesePlausibility(decodeText(head, TextEncoding::Gb18030)))
        return std::nullopt;
    return isLittle ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
}

std::optional<TextEncoding> encodingNamed(QStringView name)
{
    const QString upper = name.trimmed().toString().toUpper();
    if (upper == u"GB18030" || upper == u"GBK")
        return TextEncoding::Gb18030;
    if (upper == u"UTF-8")
        return TextEncoding::Utf8;
    if (upper == u"UTF-16LE")
        return TextEncoding::Utf16Le;
    if (upper == u"UTF-16BE")
        return TextEncoding::Utf16Be;
    if (upper == u"BIG5" || upper == u"BIG5-HKSCS")
        return TextEncoding::Big5;
    return std::nullopt;
}

bool Utf8Validator::feed(QByteArrayView bytes)
{
    if (m_invalid)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (m_pending == 0) {
            while (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, sizeof word);
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            m_nonAscii = true;
            m_low = 0x80;
            m_high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                m_pending = 1;
            } else if (c == 0xE0) {
                m_pending = 2;
                m_low = 0xA0;
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                m_pending = 2;
            } else if (c == 0xED) {
                m_pending = 2;
                m_high = 0x9F;
            } else if (c == 0xF0) {
                m_pending = 3;
                m_low = 0x90;
            } else if (c >= 0xF1 && c <= 0xF3) {
                m_pending = 3;
            } else if (c == 0xF4) {
                m_pending = 3;
                m_high = 0x8F;
            } else {
                m_invalid = true;
                return false;
            }
        } else {
            const unsigned char c = *p++;
            if (c < m_low || c > m_high) {
                m_invalid = true;
                return false;
            }
            --m_pending;
            m_low = 0x80;
            m_high = 0xBF;
        }
    }
    return true;
}

namespace {

// What a character says about a text being Chinese.
enum CharacterKind : quint8 {
    OtherKind,          // letters of other scripts, symbols: rare in Chinese text
    CommonHan,          // GB2312 level 1, Big5 level 1
    LessCommonHan,      // GB2312 level 2, Big5 level 2
    ChinesePunctuation, // GB2312 rows 1 to 3: punctuation, fullwidth forms
    GbSymbol,           // GB2312 rows 4 to 9: kana, Greek, Cyrillic, pinyin, box drawing
};

// Calls mark(unit) for each character of the two-byte forms lead, first..last (trail
// bytes, skipping 0x7F to 0xA0) that decodes to one BMP character. A row is decoded at
// once; a row with holes, pair by pair.
template<typename Mark>
void forEachPair(TextDecoder &decoder, int lead, int first, int last, Mark mark)
{
    QByteArray codes;
    for (int trail = first; trail <= last; ++trail) {
        if (trail < 0x7F || trail > 0xA0)
            codes.append(char(lead)).append(char(trail));
    }
    std::vector<char16_t> units(size_t(TextDecoder::maxUnits(codes.size())));
    decoder.reset();
    if (decoder.decode(codes.constData(), codes.size(), units.data(), true) == codes.size() / 2
        && std::find(units.begin(), units.begin() + codes.size() / 2, kReplacement)
               == units.begin() + codes.size() / 2) {
        for (qsizetype i = 0; i < codes.size() / 2; ++i)
            mark(units[size_t(i)]);
        return;
    }
    for (qsizetype i = 0; i < codes.size(); i += 2) {
        decoder.reset();
        if (decoder.decode(codes.constData() + i, 2, units.data(), true) == 1
            && units[0] != kReplacement)
            mark(units[0]);
    }
}

#ifndef QEL3_CHARACTER_KINDS_AT_RUN_TIME
// characterKindsFromConverters() as the build made it (qel3-make-character-kinds): making
// it here took a millisecond of the first opening of a book.
constexpr std::array<quint8, 0x10000> kBuiltCharacterKinds = {
#include "core/characterkinds.inc"
};
#endif

// Roughly the log-likelihood of a character in Chinese text (in bits, negated costs): a
// reading that needs more characters for the same bytes pays for each, so the common
// ideographs of one reading outweigh twice as many rarer ones of the other.
int plausibilityOf(char32_t c, const std::array<quint8, 0x10000> &kinds)
{
    if (c < 0x80)
        return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F ? -30 : -3;
    if (c == 0xFFFD)
        return -40;
    if (c < 0x10000) {
        switch (kinds[c]) {
        case CommonHan:
            return -12;
        case ChinesePunctuation:
            return -11;
        case LessCommonHan:
            return -19;
        case GbSymbol:
            return -20;
        default:
            break;
        }
    }
    if (c < 0xA0 || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000)
        return -30; // C1 controls, private use
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF))
        return -15; // CJK punctuation and fullwidth forms beyond GB2312
    if (c >= 0x10000)
        return -35; // rare ideographs and letters outside the BMP, emoji
    return -25;     // rare ideographs, letters of other scripts
}

QString decodeHead(QByteArrayView head, TextEncoding encoding, bool whole)
{
    TextDecoder decoder(encoding);
    QString text(TextDecoder::maxUnits(head.size()), Qt::Uninitialized);
    const qsizetype units = decoder.decode(head.data(), head.size(),
                                           reinterpret_cast<char16_t *>(text.data()), whole);
    text.truncate(units);
    return text;
}

// The Big5 reading that detection scores: code page 950 alone, its user-defined rows as
// private use. Big5-HKSCS puts kana, Cyrillic and symbols in rows C6 to C8, where GBK has
// some of its most common characters (人, 其, 前, 情): read with those, Simplified text
// would score as Traditional text with some symbols.
QString big5DetectionReading(QByteArrayView head, bool whole)
{
    QString text(TextDecoder::maxUnits(head.size()), Qt::Uninitialized);
    iconv_t cd = openIconv(hostUtf16(), kBig5Fallback);
    if (cd == invalidIconv())
        return QString(head.size(), QChar(kReplacement));
    char *inPtr = const_cast<char *>(head.data());
    size_t inLeft = size_t(head.size());
    char *outPtr = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(text.size()) * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == EINVAL && !whole)
            break; // a sequence cut at the end of the head
        if (errno != EILSEQ && errno != EINVAL)
            break;
        std::memcpy(outPtr, &kReplacement, sizeof kReplacement);
        outPtr += sizeof kReplacement;
        outLeft -= sizeof kReplacement;
        const auto *p = reinterpret_cast<const unsigned char *>(inPtr);
        const size_t skip = inLeft >= 2 && p[0] >= 0x81 && p[1] >= 0x80 ? 2 : 1;
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    text.truncate((outPtr - reinterpret_cast<char *>(text.data())) / qsizetype(sizeof(char16_t)));
    text.replace(QChar(0x80), QChar(kReplacement)); // the byte 0x80, which code page 950 passes
    return text;
}

} // namespace

// The kind of every BMP character found in GB2312 and Big5, from the converters' own
// tables.
std::array<quint8, 0x10000> characterKindsFromConverters()
{
    std::array<quint8, 0x10000> table{};
    TextDecoder gb(TextEncoding::Gb18030);
    for (int lead = 0xA1; lead <= 0xF7; ++lead) {
        quint8 kind = GbSymbol;
        if (lead <= 0xA3)
            kind = ChinesePunctuation;
        else if (lead >= 0xB0 && lead <= 0xD7)
            kind = CommonHan;
        else if (lead >= 0xD8)
            kind = LessCommonHan;
        forEachPair(gb, lead, 0xA1, 0xFE, [&](char16_t unit) {
            if (unit < 0xE000 || unit > 0xF8FF) // not the unassigned rows
                table[unit] = kind;
        });
    }
    // Big5: level 1 is A440 to C67E, level 2 C940 to F9D5.
    TextDecoder big5(TextEncoding::Big5);
    for (int lead = 0xA4; lead <= 0xF9; ++lead) {
        if (lead == 0xC7 || lead == 0xC8)
            continue;
        const bool common = lead <= 0xC6;
        forEachPair(big5, lead, 0x40,
                    lead == 0xC6   ? 0x7E
                    : lead == 0xF9 ? 0xD5
                                   : 0xFE,
                    [&](char16_t unit) {
                        if (common)
                            table[unit] = CommonHan;
                        else if (table[unit] == OtherKind)
                            table[unit] = LessCommonHan;
                    });
    }
    return table;
}

const std::array<quint8, 0x10000> &characterKindTable()
{
#ifdef QEL3_CHARACTER_KINDS_AT_RUN_TIME
    static const std::array<quint8, 0x10000> kinds = characterKindsFromConverters();
    return kinds;
#else
    return kBuiltCharacterKinds;
#endif
}

int chinesePlausibility(QStringView text)
{
    const auto &kinds = characterKindTable();
    int score = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        score += plausibilityOf(c, kinds);
    }
    return score;
}

TextEncoding chooseEncoding(QByteArrayView head, bool whole, bool validUtf8)
{
    const bool nonAscii = std::any_of(head.begin(), head.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!nonAscii && !validUtf8)
        return TextEncoding::Gb18030;
    const QString asGb = decodeHead(head, TextEncoding::Gb18030, whole);
    const QString asBig5 = big5DetectionReading(head, whole);
    const int gbScore = chinesePlausibility(asGb);
    const int big5Score = chinesePlausibility(asBig5);
    if (!validUtf8)
        return big5Score > gbScore ? TextEncoding::Big5 : TextEncoding::Gb18030;
    // Bytes that are well-formed UTF-8 are taken as another reading only when that decodes
    // cleanly.
    const int utf8Score = chinesePlausibility(decodeHead(head, TextEncoding::Utf8, whole));
    const bool gbClean = !asGb.contains(QChar(kReplacement));
    const bool big5Clean = !asBig5.contains(QChar(kReplacement));
    if (big5Clean && big5Score > utf8Score && (!gbClean || big5Score > gbScore))
        return TextEncoding::Big5;
    if (gbClean && gbScore > utf8Score)
        return TextEncoding::Gb18030;
    return TextEncoding::Utf8;
}

ByteOrderMark detectEncoding(QByteArrayView bytes)
{
    if (const auto mark = byteOrderMark(bytes))
        return *mark;
    if (const auto utf16 = utf16WithoutMark(
            bytes.first(std::min(bytes.size(), kDetectionHeadBytes))))
        return {*utf16, 0};
    Utf8Validator validator;
    validator.feed(bytes);
    const qsizetype head = std::min(bytes.size(), kDetectionHeadBytes);
    return {chooseEncoding(bytes.first(head), head == bytes.size(),
                           validator.finish() && validator.sawNonAscii()),
            0};
}

QString decodeDetected(QByteArrayView bytes, TextEncoding *encoding)
{
    const ByteOrderMark detected = detectEncoding(bytes);
    if (encoding)
        *encoding = detected.encoding;
    return decodeText(bytes.sliced(detected.length), detected.encoding);
}

// ---------------------------------------------------------------------------------------
// Encoding

QByteArray toGb18030(QStringView text)
{
    iconv_t cd = openIconv("GB18030", hostUtf16());
    if (cd == invalidIconv())
        return {};
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        char16_t unit;
        std::memcpy(&unit, inPtr, sizeof unit);
        if (const char *legacy = inLeft >= sizeof unit ? legacyBytes(unit) : nullptr) {
            std::memcpy(outPtr, legacy, 2);
            outPtr += 2;
            outLeft -= 2;
        } else {
            // A lone surrogate, or a character the converter does not know: U+FFFD.
            std::memcpy(outPtr, kGbReplacement, 4);
            outPtr += 4;
            outLeft -= 4;
        }
        const size_t skip = std::min(sizeof(char16_t), inLeft);
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(outPtr - out.data());
    return out;
}

namespace {

// text in one of iconv's encodings; empty when a character has no form in it.
QByteArray iconvEncode(QStringView text, const char *name)
{
    iconv_t cd = openIconv(name, hostUtf16());
    if (cd == invalidIconv())
        return {};
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)
                    && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return {};
    out.truncate(outPtr - out.data());
    return out;
}

} // namespace

QByteArray encodeText(QStringView text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb18030:
        return toGb18030(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Big5:
        if (QByteArray bytes = iconvEncode(text, iconvName(encoding)); !bytes.isEmpty())
            return bytes;
        return iconvEncode(text, kBig5Fallback);
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        return iconvEncode(text, iconvName(encoding));
    }
    return {};
}

bool writeTextFile(const QString &path, QStringView text, QString *error)
{
    QByteArray data = toGb18030(text);
    data.append("\r\n");
    return writeFileBytes(path, data, error);
}

bool writeFileBytes(const QString &path, const QByteArray &data, QString *error)
{
    return replaceFile(path, data, error);
}

bool writeNewTextFile(const QString &path, QStringView text, QString *writtenPath, QString *error)
{
    QByteArray data = toGb18030(text);
    data.append("\r\n");
    return createNewFile(path, data, writtenPath, error);
}

} // namespace Qel3
