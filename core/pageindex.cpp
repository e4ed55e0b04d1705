#include "core/pageindex.h"

#include "core/chapterrule.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Qel3 {

namespace {

// Decoded pieces are at most this long, so a page made on demand never decodes much more
// than its own bytes.
constexpr qsizetype kPieceBytes = 64 * 1024;
// A page made on demand reads this much at a time: about ten pages of a GBK novel.
constexpr qsizetype kPageReadBytes = 16 * 1024;

enum StartFlag : quint16 {
    SkipLineFeed = 1 << 0,
    LineOpen = 1 << 1,
    Leading = 1 << 2,
    Held = 1 << 3,
    Started = 1 << 4,
    ParagraphShift = 5, // 2 bits
    LineShift = 7,      // 2 bits
    FeedPending = 1 << 9,
    FeedAsciiTail = 1 << 10,
};

bool fits(qint64 value)
{
    return value >= 0 && value <= std::numeric_limits<qint32>::max();
}

bool pack(qint64 offset, const LayoutState &s, PageStart &start, const FeedState &feed = {})
{
    if (!fits(s.previousIndent) || !fits(s.lead) || !fits(s.trailing))
        return false;
    start.offset = offset;
    start.previousIndent = qint32(s.previousIndent);
    start.lead = qint32(s.lead);
    start.trailing = qint32(s.trailing);
    start.column = s.column;
    start.slot = s.slot;
    start.pageNumber = s.pageNumber;
    start.heldUnit = s.heldUnit;
    start.flags = quint16((s.skipLineFeed ? SkipLineFeed : 0) | (s.lineOpen ? LineOpen : 0)
                          | (s.leading ? Leading : 0) | (s.held ? Held : 0)
                          | (s.started ? Started : 0) | (s.paragraphState << ParagraphShift)
                          | (s.lineState << LineShift) | (feed.pending ? FeedPending : 0)
                          | (feed.asciiTail ? FeedAsciiTail : 0));
    return true;
}

LayoutState unpack(const PageStart &start)
{
    LayoutState s;
    s.previousIndent = start.previousIndent;
    s.lead = start.lead;
    s.trailing = start.trailing;
    s.column = start.column;
    s.slot = start.slot;
    s.pageNumber = start.pageNumber;
    s.heldUnit = start.heldUnit;
    s.skipLineFeed = start.flags & SkipLineFeed;
    s.lineOpen = start.flags & LineOpen;
    s.leading = start.flags & Leading;
    s.held = start.flags & Held;
    s.started = start.flags & Started;
    s.paragraphState = quint8((start.flags >> ParagraphShift) & 3);
    s.lineState = quint8((start.flags >> LineShift) & 3);
    return s;
}

// Calls read(buffer + done, wanted) until max bytes are there, read returns 0 (the end)
// or -1 (an error).
template<typename Read>
qsizetype fill(char *buffer, qsizetype max, Read read)
{
    qsizetype total = 0;
    while (total < max) {
        const qsizetype n = read(buffer + total, max - total, total);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// The first CR or LF in [p, end), or end; dollar is set when a '$' comes before it.
const unsigned char *findLineEnd(const unsigned char *p, const unsigned char *end, bool &dollar)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i sign = _mm_set1_epi8('$');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned ends = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        const unsigned dollars = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sign)));
        if (ends != 0) {
            const int at = __builtin_ctz(ends);
            if (dollars & ((1u << at) - 1))
                dollar = true;
            return p + at;
        }
        if (dollars != 0)
            dollar = true;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n')
            return p;
        if (*p == '$')
            dollar = true;
    }
    return end;
}

// One character at p (not past end): its UTF-16 units are 1 when it is ASCII or a
// two-byte character of one unit; 0 for anything else (the line goes the decoded way).
inline int gbCharacter(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return 1;
    }
    // Lead 0x81 to 0xFD (0xFE leads a few characters beyond the BMP), trail 0x40 to 0xFE
    // but for 0x7F; four-byte forms have a trail of 0x30 to 0x39.
    if (c == 0x80 || c >= 0xFE || end - p < 2)
        return 0;
    const unsigned char t = p[1];
    if (t < 0x40 || t == 0x7F || t == 0xFF)
        return 0;
    p += 2;
    return 1;
}

// UTF-16 units of GB18030 bytes made only of ASCII and two-byte characters of one unit
// each; -1 for anything else: four-byte forms, invalid or cut sequences.
qint64 gbUnits(const unsigned char *p, const unsigned char *end)
{
    qint64 units = 0;
#if defined(__SSE2__)
    // Sixteen bytes from a character boundary at a time where they are all ASCII, or all
    // two-byte characters with a trail of 0x80 and above (most Chinese text).
    const __m128i x80 = _mm_set1_epi8(char(0x80));
    const __m128i xfe = _mm_set1_epi8(char(0xFE));
    const __m128i xff = _mm_set1_epi8(char(0xFF));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        if (high == 0) {
            p += 16;
            units += 16;
            continue;
        }
        if (high == 0xFFFF) {
            const unsigned bad = unsigned(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, x80), _mm_cmpeq_epi8(v, xff))));
            const unsigned fe = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, xfe)));
            if (bad == 0 && (fe & 0x5555) == 0) { // 0xFE only as a trail
                p += 16;
                units += 8;
                continue;
            }
        }
        // Mixed: character by character over these bytes.
        for (const unsigned char *stop = p + 16; p < stop;) {
            if (gbCharacter(p, end) == 0)
                return -1;
            ++units;
        }
    }
#endif
    while (p < end) {
        if (gbCharacter(p, end) == 0)
            return -1;
        ++units;
    }
    return units;
}

// The same for UTF-8: ASCII and the well-formed two- and three-byte forms (one unit each);
// -1 for four-byte forms and anything ill-formed.
qint64 utf8Units(const unsigned char *p, const unsigned char *end)
{
    qint64 units = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
#if defined(__SSE2__)
            if (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                if (_mm_movemask_epi8(v) == 0) {
                    p += 16;
                    units += 16;
                    continue;
                }
            }
#endif
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return -1;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[2] & 0xC0) != 0x80)
                return -1;
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : 0xBF;
            if (p[1] < low || p[1] > high)
                return -1;
            p += 3;
        } else {
            return -1;
        }
        ++units;
    }
    return units;
}

// The two-byte Big5 forms that decode to one UTF-16 unit, bit lead << 8 | trail: all but
// the invalid ones and the Hong Kong characters beyond the BMP or made of two characters.
const std::bitset<65536> &big5SingleUnits()
{
    static const std::bitset<65536> single = [] {
        std::bitset<65536> bits;
        TextDecoder decoder(TextEncoding::Big5);
        std::vector<char16_t> units(size_t(TextDecoder::maxUnits(2 * 157)));
        const auto oneEach = [&](const QByteArray &codes) {
            decoder.reset();
            const qsizetype n = decoder.decode(codes.constData(), codes.size(), units.data(), true);
            return n == codes.size() / 2
                   && std::none_of(units.begin(), units.begin() + n,
                                   [](char16_t u) { return u == 0xFFFD || QChar::isSurrogate(u); });
        };
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            QByteArray row;
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail < 0x7F || trail > 0xA0)
                    row.append(char(lead)).append(char(trail));
            }
            const bool whole = oneEach(row);
            for (qsizetype i = 0; i < row.size(); i += 2) {
                if (whole || oneEach(row.sliced(i, 2)))
                    bits.set(size_t(lead) << 8 | static_cast<unsigned char>(row.at(i + 1)));
            }
        }
        return bits;
    }();
    return single;
}

// The same for Big5: ASCII and the two-byte forms of one unit each; -1 for anything else.
qint64 big5Units(const unsigned char *p, const unsigned char *end)
{
    static const std::bitset<65536> &single = big5SingleUnits();
    qint64 units = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
#if defined(__SSE2__)
            if (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                if (_mm_movemask_epi8(v) == 0) {
                    p += 16;
                    units += 16;
                    continue;
                }
            }
#endif
            ++p;
        } else {
            if (end - p < 2 || !single[size_t(c) << 8 | p[1]])
                return -1;
            p += 2;
        }
        ++units;
    }
    return units;
}

using UnitCounter = qint64 (*)(const unsigned char *, const unsigned char *);

// The counter of the lines of a book in encoding that are read without decoding, or none.
UnitCounter unitCounter(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb18030:
        return gbUnits;
    case TextEncoding::Utf8:
        return utf8Units;
    case TextEncoding::Big5:
        return big5Units;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        break;
    }
    return nullptr;
}
// A character's bytes in the book's encoding.
struct BytePattern
{
    BytePattern() = default;
    explicit BytePattern(const QByteArray &encoded)
        : size(int(std::min<qsizetype>(encoded.size(), 4)))
    {
        std::memcpy(bytes, encoded.constData(), size_t(size));
    }
    bool at(const unsigned char *p, const unsigned char *end) const
    {
        if (size == 0 || end - p < size)
            return false;
        for (int i = 0; i < size; ++i) {
            if (p[i] != bytes[i])
                return false;
        }
        return true;
    }
    unsigned char bytes[4] = {};
    int size = 0;
};

class IndexPass
{
public:
    IndexPass(ByteSource &source, PageIndex &index, qsizetype chunkBytes,
              ChapterCollector *chapters, const IndexPieceHook &afterPiece,
              const TextCleaning &cleaning)
        : m_source(source)
        , m_index(index)
        , m_layout(index.linesPerPage, index.charsPerLine)
        , m_decoder(index.encoding)
        // A cleaned book's lines that are short enough to clean are never cut into pieces.
        , m_chunk(std::max<qsizetype>(chunkBytes,
                                      cleaning.active() ? 2 * TextCleaner::MaxLineBytes : 4))
        , m_units(unitCounter(index.encoding))
        , m_byteLines(m_units != nullptr)
        , m_anyLine(chapters && chapters->takesAnyLine())
        , m_afterPiece(afterPiece)
        , m_chapters(chapters)
    {
        m_layout.keepPages(1, 0); // counts only
        m_layout.setChapterCollector(chapters);
        if (m_byteLines && cleaning.active()) {
            m_feeder = std::make_unique<LineFeeder>(m_layout, cleaning.cleaner,
                                                    cleaning.reflowWidth);
            m_reflow = cleaning.reflowWidth > 0;
            if (cleaning.cleans())
                m_prefilter = std::make_unique<CleanPrefilter>(*cleaning.cleaner, m_index.encoding);
        }
        if (chapters && m_byteLines) {
            // The characters that may start a heading and those that may stand before it,
            // as this book's bytes (a character Big5 lacks has none).
            const auto encode = [this](QStringView text) {
                return encodeText(text, m_index.encoding);
            };
            const auto patterns = [&encode](QStringView characters) {
                std::vector<BytePattern> list;
                for (const QChar c : characters) {
                    const QByteArray bytes = encode(QStringView(&c, 1));
                    if (bytes.size() >= 2)
                        list.push_back(BytePattern(bytes));
                }
                return list;
            };
            m_headingStarts = patterns(u"第卷序楔引番尾后後终終");
            // Numbered lines: numerals, then the end of the line or one of the marks that
            // may follow them in a heading ("一、", "1.", "（一）", "十二章" after a lone "第").
            m_numerals = patterns(
                u"零〇一二两三四五六七八九十百千万壹贰貳叁參肆伍陆陸柒捌玖拾佰仟萬"
                u"０１２３４５６７８９");
            m_numeralFollowers = patterns(u"、．　）章回节節卷部集篇");
            m_openParen = BytePattern(encode(u"（"));
            m_blanks[0] = BytePattern(encode(u"\u3000"));
            m_blanks[1] = BytePattern(encode(u"\u00A0"));
            // Their first two bytes: most lines are told apart by these alone.
            for (const auto *list : {&m_headingStarts, &m_numerals}) {
                for (const BytePattern &pattern : *list)
                    m_headingPairs.set(size_t(pattern.bytes[0]) << 8 | pattern.bytes[1]);
            }
            m_headingPairs.set(size_t(m_openParen.bytes[0]) << 8 | m_openParen.bytes[1]);
            m_headingDecoder = std::make_unique<TextDecoder>(m_index.encoding);
        }
    }

    IndexResult run()
    {
        m_index.starts.clear();
        // About a page for every 700 bytes of a GBK novel: room that is never touched
        // costs no memory.
        if (const qint64 size = m_source.size(); size > 0)
            m_index.starts.reserve(size_t(std::min<qint64>(size / 256, qint64(1) << 26)) + 16);
        PageStart first;
        pack(m_index.textStart, m_layout.state(), first);
        m_index.starts.push_back(first);

        // Not zeroed: only what is read into it is touched.
        const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(2 * m_chunk + 16));
        m_buffer = buffer.get();
        qsizetype have = 0;
        m_base = m_index.textStart;
        for (;;) {
            const qsizetype n = m_source.readFullAt(m_base + have, m_buffer + have, m_chunk);
            if (n < 0)
                return IndexResult::ReadError;
            const bool eof = n < m_chunk;
            have += n;
            qsizetype pos = m_byteLines ? lines(have, eof) : 0;
            if (eof) {
                if (pos < have && m_feeder && !m_rawLine && have - pos <= TextCleaner::MaxLineBytes)
                    pos = fedLine(pos, have, have);
                else if (pos < have) {
                    rawLine(pos);
                    pos = decoded(pos, have, true);
                }
            } else if (!m_byteLines || have - pos > m_chunk) {
                // No line end near: decode what there is, all but a CR that may pair with
                // an LF still to come.
                const qsizetype keep = m_byteLines && m_buffer[have - 1] == '\r' ? 1 : 0;
                if (m_feeder && !m_rawLine) {
                    rawLine(pos);
                    m_rawLine = true; // the rest of the line goes as it is too
                }
                pos = decoded(pos, have - keep, false);
            }
            if (m_tooLarge)
                return IndexResult::TooLarge;
            std::memmove(m_buffer, m_buffer + pos, size_t(have - pos));
            m_base += pos;
            have -= pos;
            if (eof)
                break;
            if (m_afterPiece && !m_afterPiece(m_index, m_base, m_chapters))
                return IndexResult::Stopped;
        }
        m_index.end = m_base + have;
        const LayoutState before = m_layout.state();
        m_layout.finish();
        note(before, m_index.end);
        m_index.elements = m_layout.elementCount();
        return m_tooLarge ? IndexResult::TooLarge : IndexResult::Done;
    }

private:
    // Whole lines in the buffer, up to the first incomplete one; returns where that begins.
    // This is where every line of the book passes, once.
    qsizetype lines(qsizetype have, bool eof)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(m_buffer);
        qsizetype pos = 0;
        while (pos < have) {
            bool dollar = false;
            const unsigned char *endOfLine = findLineEnd(bytes + pos, bytes + have, dollar);
            if (endOfLine == bytes + have)
                return pos;
            qsizetype next = endOfLine - bytes + 1;
            if (*endOfLine == '\r') {
                if (next < have) {
                    if (bytes[next] == '\n')
                        ++next;
                } else if (!eof) {
                    return pos; // the LF may follow in the next piece
                }
            }
            if (m_feeder) {
                if (m_rawLine) {
                    // The rest of a line fed in pieces: as it is.
                    m_rawLine = false;
                } else if (m_reflow
                           || (m_prefilter && m_prefilter->mayMatch(bytes + pos, endOfLine))) {
                    if (endOfLine - (bytes + pos) > TextCleaner::MaxLineBytes) {
                        rawLine(pos);
                    } else {
                        pos = fedLine(pos, endOfLine - bytes, next);
                        continue;
                    }
                }
            }
            if (!dollar && m_layout.countReady() && countLine(bytes + pos, endOfLine, pos)) {
                pos = next;
                continue;
            }
            const qsizetype done = decoded(pos, next, eof && next == have);
            if (done < next)
                return done;
            pos = next;
        }
        return pos;
    }

    // A whole line [pos, lineEnd) (its end up to next) decoded and handed to the feeder:
    // cleaned, re-flowed. Returns next.
    qsizetype fedLine(qsizetype pos, qsizetype lineEnd, qsizetype next)
    {
        const LayoutState before = m_layout.state();
        const FeedState feedBefore = m_feeder->state();
        m_decoder.reset();
        const qsizetype n = next - pos;
        m_decoded.resize(size_t(TextDecoder::maxUnits(n)));
        qsizetype count = m_decoder.decode(m_buffer + pos, n, m_decoded.data(), true);
        m_decoder.reset();
        // The line end, decoded as itself, is not part of the line.
        const bool ended = lineEnd < next;
        for (qsizetype e = next - lineEnd; e > 0 && count > 0; --e) {
            if (m_decoded[size_t(count - 1)] != u'\n' && m_decoded[size_t(count - 1)] != u'\r')
                break;
            --count;
        }
        m_feeder->line(QStringView(m_decoded.data(), count), ended);
        note(before, m_base + pos, feedBefore);
        return next;
    }

    // Before a line at pos that goes to the layout as it is.
    void rawLine(qsizetype pos)
    {
        if (!m_feeder)
            return;
        const LayoutState before = m_layout.state();
        const FeedState feedBefore = m_feeder->state();
        m_feeder->beforeRawLine();
        note(before, m_base + pos, feedBefore);
    }

    // A line of ASCII and one-unit characters without '$': counted, not decoded.
    bool countLine(const unsigned char *begin, const unsigned char *end, qsizetype pos)
    {
        const unsigned char *first = begin;
        while (first < end && *first == ' ')
            ++first;
        const unsigned char *last = end;
        while (last > first && last[-1] == ' ')
            --last;
        const qint64 units = m_units(first, last);
        if (units < 0)
            return false;
        const qint64 indent = first - begin;
        const bool heading = m_layout.findsChapters() && mayBeHeading(first, last);
        if (heading)
            m_layout.beginCountedLine();
        if (m_layout.countLineBeginsPage(indent, units)) {
            const LayoutState before = m_layout.state();
            m_layout.countLine(indent, units);
            note(before, m_base + pos);
        } else {
            m_layout.countLine(indent, units);
        }
        if (heading)
            m_layout.endCountedLine(decodeHeading(first, last));
        return true;
    }

    // A candidate heading line's text (at most a few hundred bytes).
    [[gnu::noinline]] QStringView decodeHeading(const unsigned char *begin,
                                                const unsigned char *end)
    {
        const qsizetype n = end - begin;
        m_headingText.resize(size_t(TextDecoder::maxUnits(n)));
        m_headingDecoder->reset();
        const qsizetype count = m_headingDecoder->decode(reinterpret_cast<const char *>(begin), n,
                                                         m_headingText.data(), true);
        return QStringView(m_headingText.data(), count);
    }

    // Whether a line's bytes (without its leading ASCII spaces) are short enough for a
    // heading and start, after blanks, with a character that can open one. Most lines fail
    // on their first bytes and are never decoded.
    [[gnu::noinline]] bool mayBeHeading(const unsigned char *p, const unsigned char *end) const
    {
        while (p < end) {
            const unsigned char c = *p;
            if (c == ' ' || c == '\t')
                ++p;
            else if (c == m_blanks[0].bytes[0] && m_blanks[0].at(p, end))
                p += m_blanks[0].size;
            else if (c == m_blanks[1].bytes[0] && m_blanks[1].at(p, end))
                p += m_blanks[1].size;
            else
                break;
        }
        if (p == end)
            return false;
        if (m_anyLine)
            return end - p <= 4 * ChapterRule::MaxLineLength;
        if (*p != 'C' && *p != 'c') {
            const bool ascii = *p == '(' || (*p >= '0' && *p <= '9');
            if (!ascii && (end - p < 2 || !m_headingPairs.test(size_t(p[0]) << 8 | p[1])))
                return false;
            if (ascii || !startsWithAny(m_headingStarts, p, end)) {
                if (!mayBeNumbered(p, end))
                    return false;
            }
        }
        // A heading has at most MaxHeadingLength characters of at most four bytes each,
        // with trailing blanks trimmed.
        while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (end - p <= 4 * Chapters::MaxHeadingLength)
            return true;
        for (const BytePattern &blank : m_blanks) {
            // Trailing ideographic or no-break spaces: trim them too before giving up.
            while (end - p >= blank.size && blank.at(end - blank.size, end))
                end -= blank.size;
        }
        return end - p <= 4 * Chapters::MaxHeadingLength;
    }

    static bool startsWithAny(const std::vector<BytePattern> &patterns, const unsigned char *p,
                              const unsigned char *end)
    {
        return std::any_of(patterns.begin(), patterns.end(),
                           [p, end](const BytePattern &pattern) { return pattern.at(p, end); });
    }

    // Whether the line at p starts like a numbered heading or the rest of one split after
    // "第": an optional opening bracket, numerals, then the end or a mark that may follow.
    // Prose that starts with a numeral ("一个人", "3天后") is not decoded.
    bool mayBeNumbered(const unsigned char *p, const unsigned char *end) const
    {
        if (*p == '(')
            ++p;
        else if (m_openParen.at(p, end))
            p += m_openParen.size;
        const unsigned char *const digits = p;
        while (p < end) {
            if (*p >= '0' && *p <= '9') {
                ++p;
                continue;
            }
            const auto numeral = std::find_if(
                m_numerals.begin(), m_numerals.end(),
                [p, end](const BytePattern &pattern) { return pattern.at(p, end); });
            if (numeral == m_numerals.end())
                break;
            p += numeral->size;
        }
        if (p == digits)
            return false;
        if (p == end || *p == '.' || *p == ' ' || *p == '\t' || *p == ')')
            return true;
        return startsWithAny(m_numeralFollowers, p, end);
    }

    // Decodes and feeds [from, to) of the buffer in pieces; returns where it stopped (short
    // of to only by a sequence cut at the end of the buffer).
    qsizetype decoded(qsizetype from, qsizetype to, bool last)
    {
        while (from < to) {
            const qsizetype n = std::min(to - from, kPieceBytes);
            const bool lastPiece = last && from + n == to;
            const LayoutState before = m_layout.state();
            m_decoder.reset();
            m_decoded.resize(size_t(TextDecoder::maxUnits(n)));
            const qsizetype count = m_decoder.decode(m_buffer + from, n, m_decoded.data(),
                                                     lastPiece);
            const qsizetype used = n - m_decoder.pendingBytes();
            m_layout.feed(m_decoded.data(), count);
            note(before, m_base + from);
            if (used == 0)
                break;
            from += used;
        }
        m_decoder.reset();
        return from;
    }

    // Pages begun since before: they are made again from offset with that state.
    void note(const LayoutState &before, qint64 offset)
    {
        note(before, offset, m_feeder ? m_feeder->state() : FeedState());
    }
    void note(const LayoutState &before, qint64 offset, const FeedState &feed)
    {
        const qint32 now = m_layout.pageNumber();
        if (now == before.pageNumber)
            return;
        PageStart start;
        if (!pack(offset, before, start, feed)) {
            m_tooLarge = true;
            return;
        }
        for (qint32 p = before.pageNumber; p < now; ++p)
            m_index.starts.push_back(start);
    }

    ByteSource &m_source;
    PageIndex &m_index;
    PageLayout m_layout;
    TextDecoder m_decoder;
    const qsizetype m_chunk;
    const UnitCounter m_units;
    const bool m_byteLines;
    const bool m_anyLine; // a reader's rule: every short line may be a heading
    const IndexPieceHook &m_afterPiece;
    const ChapterCollector *m_chapters;
    char *m_buffer = nullptr;
    qint64 m_base = 0;
    std::vector<char16_t> m_decoded;
    std::vector<BytePattern> m_headingStarts;
    std::vector<BytePattern> m_numerals;
    std::vector<BytePattern> m_numeralFollowers;
    BytePattern m_openParen;
    BytePattern m_blanks[2]; // the ideographic space and the no-break space
    std::bitset<65536> m_headingPairs;
    std::unique_ptr<TextDecoder> m_headingDecoder;
    std::vector<char16_t> m_headingText;
    bool m_tooLarge = false;
    // 净化 and 段落重排.
    std::unique_ptr<LineFeeder> m_feeder;
    std::unique_ptr<CleanPrefilter> m_prefilter;
    bool m_reflow = false;
    bool m_rawLine = false; // a line is being fed in pieces, as it is
};

} // namespace

qsizetype ByteSource::readFull(char *buffer, qsizetype max)
{
    return fill(buffer, max,
                [this](char *to, qsizetype wanted, qsizetype) { return read(to, wanted); });
}

qsizetype ByteSource::readFullAt(qint64 offset, char *buffer, qsizetype max)
{
    return fill(buffer, max, [this, offset](char *to, qsizetype wanted, qsizetype done) {
        return readAt(offset + done, to, wanted);
    });
}

IndexResult buildPageIndex(ByteSource &source, TextEncoding encoding, qint64 textStart,
                           int linesPerPage, int charsPerLine, qsizetype chunkBytes,
                           PageIndex &index, bool findChapters, ChapterRule *rule,
                           const IndexPieceHook &afterPiece, const TextCleaning &cleaning,
                           std::shared_ptr<const ChapterGuide> guide)
{
    index = PageIndex();
    index.encoding = encoding;
    index.textStart = textStart;
    index.linesPerPage = linesPerPage;
    index.charsPerLine = charsPerLine;
    index.cleaning = cleaningFor(encoding, cleaning);
    ChapterCollector chapters(rule, std::move(guide));
    IndexPass pass(source, index, chunkBytes, findChapters ? &chapters : nullptr, afterPiece,
                   index.cleaning);
    const IndexResult result = pass.run();
    index.chapters = chapters.take();
    return result;
}

bool makePages(ByteSource &source, const PageIndex &index, qint32 first, qint32 count,
               QList<QString> &pages)
{
    pages.clear();
    const qint32 last = std::min(first + count - 1, index.textPages());
    if (first < 1 || first > last)
        return true;
    return makePagesFrom(source, index, index.starts[size_t(first - 1)], first, first, last, pages);
}

PageStart firstPageStart(qint64 textStart)
{
    PageStart start;
    pack(textStart, PageLayout(1, 1).state(), start); // a fresh layout's state
    return start;
}

bool makePagesFrom(ByteSource &source, const PageIndex &index, const PageStart &start,
                   qint32 startPage, qint32 first, qint32 last, QList<QString> &pages)
{
    pages.clear();
    if (first < 1 || first > last || startPage > first)
        return true;
    PageLayout layout(index.linesPerPage, index.charsPerLine);
    layout.restore(unpack(start));
    layout.keepPages(first, last);
    std::optional<CleanedFeed> cleaned;
    if (index.cleaning.active()) {
        cleaned.emplace(layout, index.cleaning);
        cleaned->restore(feedStateAt(start));
    }
    TextDecoder decoder(index.encoding);
    std::vector<char> buffer(static_cast<size_t>(kPageReadBytes));
    std::vector<char16_t> units(size_t(TextDecoder::maxUnits(kPageReadBytes)));
    qint64 offset = start.offset;
    bool ended = offset >= index.end;
    while (!ended && layout.pageNumber() <= last) {
        const qsizetype want = qsizetype(std::min<qint64>(kPageReadBytes, index.end - offset));
        const qsizetype n = source.readFullAt(offset, buffer.data(), want);
        if (n < 0)
            return false;
        offset += n;
        ended = n < want || offset >= index.end;
        const qsizetype made = decoder.decode(buffer.data(), n, units.data(), ended);
        if (cleaned)
            cleaned->feed(units.data(), made);
        else
            layout.feed(units.data(), made);
    }
    if (layout.pageNumber() <= last) {
        if (cleaned)
            cleaned->finish();
        layout.finish();
    }
    pages = layout.takePages().mid(1);
    return true;
}

LayoutState layoutStateAt(const PageStart &start)
{
    return unpack(start);
}

FeedState feedStateAt(const PageStart &start)
{
    return FeedState{(start.flags & FeedPending) != 0, (start.flags & FeedAsciiTail) != 0};
}

TextCleaning cleaningFor(TextEncoding encoding, const TextCleaning &cleaning)
{
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be
        || !cleaning.active())
        return TextCleaning();
    return cleaning;
}

} // namespace Qel3
