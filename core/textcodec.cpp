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
    }
    return "GB18030";
}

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

} // namespace

QString encodingName(TextEncoding encoding)
{
    return QString::fromLatin1(iconvName(encoding));
}

// ---------------------------------------------------------------------------------------
// Decoding

TextDecoder::TextDecoder(TextEncoding encoding)
    : m_cd(iconv_open(hostUtf16(), iconvName(encoding)))
    , m_unit(encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ? 2 : 1)
{
}

TextDecoder::~TextDecoder()
{
    if (isValid())
        iconv_close(static_cast<iconv_t>(m_cd));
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
        std::memcpy(outPtr, &kReplacement, sizeof kReplacement);
        outPtr += sizeof kReplacement;
        outLeft -= sizeof kReplacement;
        const size_t skip = std::min(size_t(m_unit), inLeft);
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    *consumed = inPtr - in;
    return (outPtr - reinterpret_cast<char *>(out)) / qsizetype(sizeof(char16_t));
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
    CommonHan,          // GB2312 level 1
    LessCommonHan,      // GB2312 level 2
    ChinesePunctuation, // GB2312 rows 1 to 3: punctuation, fullwidth forms
    GbSymbol,           // GB2312 rows 4 to 9: kana, Greek, Cyrillic, pinyin, box drawing
};

// The kind of every BMP character found in GB2312, from the converter's own table.
const std::array<quint8, 0x10000> &gb2312Kinds()
{
    static const std::array<quint8, 0x10000> kinds = [] {
        std::array<quint8, 0x10000> table{};
        QByteArray codes;
        for (int lead = 0xA1; lead <= 0xF7; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                codes.append(char(lead)).append(char(trail));
        }
        TextDecoder decoder(TextEncoding::Gb18030);
        std::vector<char16_t> units(size_t(TextDecoder::maxUnits(2)));
        for (qsizetype i = 0; i < codes.size(); i += 2) {
            const int lead = static_cast<unsigned char>(codes.at(i));
            if (decoder.decode(codes.constData() + i, 2, units.data(), true) != 1)
                continue;
            const char16_t unit = units[0];
            if (unit == 0xFFFD || (unit >= 0xE000 && unit <= 0xF8FF))
                continue; // unassigned rows
            quint8 kind = GbSymbol;
            if (lead <= 0xA3)
                kind = ChinesePunctuation;
            else if (lead >= 0xB0 && lead <= 0xD7)
                kind = CommonHan;
            else if (lead >= 0xD8)
                kind = LessCommonHan;
            table[unit] = kind;
        }
        return table;
    }();
    return kinds;
}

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

} // namespace

int chinesePlausibility(QStringView text)
{
    const auto &kinds = gb2312Kinds();
    int score = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        score += plausibilityOf(c, kinds);
    }
    return score;
}

TextEncoding chooseUtf8OrGb18030(QByteArrayView head, bool whole)
{
    const QString asGb = decodeHead(head, TextEncoding::Gb18030, whole);
    if (asGb.contains(QChar(0xFFFD)))
        return TextEncoding::Utf8;
    const QString asUtf8 = decodeHead(head, TextEncoding::Utf8, whole);
    return chinesePlausibility(asGb) > chinesePlausibility(asUtf8) ? TextEncoding::Gb18030
                                                                   : TextEncoding::Utf8;
}

ByteOrderMark detectEncoding(QByteArrayView bytes)
{
    if (const auto mark = byteOrderMark(bytes))
        return *mark;
    Utf8Validator validator;
    validator.feed(bytes);
    if (validator.finish() && validator.sawNonAscii()) {
        const qsizetype head = std::min(bytes.size(), kDetectionHeadBytes);
        return {chooseUtf8OrGb18030(bytes.first(head), head == bytes.size()), 0};
    }
    return {TextEncoding::Gb18030, 0};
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
    iconv_t cd = iconv_open("GB18030", hostUtf16());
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
