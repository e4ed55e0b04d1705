#include "core/booksearch.h"

#include "core/leadbytes.h"
#include "core/pagelayout.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Qel3 {

namespace {

// The book is read this much at a time; the end of the previous piece is kept before it,
// so that looking back from a match (to a character boundary, a line end, a page start)
// seldom needs another read.
constexpr qsizetype kChunkBytes = qsizetype(1) << 20;
constexpr qsizetype kKeepBytes = 64 * 1024;
// A character takes at most this many bytes in any of the book encodings.
constexpr int kMostCharBytes = 4;
// The anchor searched as bytes is one of at most this many forms of a piece of the word.
constexpr int kMostAnchorForms = 4;

QByteArray encodeFor(QStringView text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb18030:
        return toGb18030(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Big5: // empty for a character Big5 has no form of: none in the book
        return encodeText(text, encoding);
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        QByteArray out;
        out.reserve(text.size() * 2);
        const bool little = encoding == TextEncoding::Utf16Le;
        for (const QChar c : text) {
            const auto low = char(c.unicode() & 0xFF);
            const auto high = char(c.unicode() >> 8);
            out.append(little ? low : high);
            out.append(little ? high : low);
        }
        return out;
    }
    }
    return {};
}

// The characters that match c: itself, or the four forms of a Latin letter (small and
// capital, ASCII and full-width) and the two of a digit.
QList<char32_t> variantsOf(char32_t c)
{
    const char32_t f = foldForSearch(c);
    constexpr char32_t kWide = 0xFEE0;
    if (f >= U'a' && f <= U'z')
        return {f, f - 32, f + kWide, f - 32 + kWide};
    if (f >= U'0' && f <= U'9')
        return {f, f + kWide};
    return {c};
}

bool isLineEnd(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Every start in [from, to) of pattern in buffer (which holds at least to + pattern's
// length - 1 bytes).
template<typename Found>
void findAll(const unsigned char *buffer, qsizetype from, qsizetype to, const QByteArray &pattern,
             Found &&found)
{
    const qsizetype n = pattern.size();
    const auto *pat = reinterpret_cast<const unsigned char *>(pattern.constData());
    qsizetype i = from;
    if (n == 1) {
        while (i < to) {
            const void *hit = std::memchr(buffer + i, pat[0], size_t(to - i));
            if (!hit)
                return;
            i = static_cast<const unsigned char *>(hit) - buffer;
            found(i++);
        }
        return;
    }
#if defined(__SSE2__)
    // Sixteen starts at a time: those whose first and last bytes are the pattern's.
    const __m128i first = _mm_set1_epi8(char(pat[0]));
    const __m128i last = _mm_set1_epi8(char(pat[n - 1]));
    for (; i + 16 <= to; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buffer + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buffer + i + n - 1));
        auto mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            mask &= mask - 1;
            if (n <= 2 || std::memcmp(buffer + i + bit + 1, pat + 1, size_t(n - 2)) == 0)
                found(i + bit);
        }
    }
#endif
    for (; i < to; ++i) {
        if (buffer[i] == pat[0] && std::memcmp(buffer + i + 1, pat + 1, size_t(n - 1)) == 0)
            found(i);
    }
}

// Where the run of bytes that may be both leads and trails ends that ends at p + at:
// the index of its first byte.
qsizetype backOverLeadTrails(const unsigned char *p, qsizetype at, const LeadByteRule &rule)
{
    qsizetype i = at;
#if defined(__SSE2__)
    // Sixteen at a time while the bytes are all in the range of leads that are also trails
    // (their common range ends at 0xFE in every such encoding).
    const unsigned char low = std::max(rule.leadLow, rule.highTrailLow);
    if (rule.leadHigh == 0xFE && low > 0x7E) {
        const __m128i lows = _mm_set1_epi8(char(low));
        const __m128i ff = _mm_set1_epi8(char(0xFF));
        while (i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 16));
            const __m128i inRange = _mm_andnot_si128(_mm_cmpeq_epi8(v, ff),
                                                     _mm_cmpeq_epi8(_mm_max_epu8(v, lows), v));
            const auto mask = unsigned(_mm_movemask_epi8(inRange));
            if (mask != 0xFFFF) // the last byte out of range, then the run after it
                return i - 16 + (31 - __builtin_clz(~mask & 0xFFFF)) + 1;
            i -= 16;
        }
    }
#endif
    while (i > 0 && rule.isLead(p[i - 1]) && rule.isTrail(p[i - 1]))
        --i;
    return i;
}

class Search
{
public:
    Search(ByteSource &source, const PageIndex &index, const SearchOptions &options)
        : m_source(source)
        , m_index(index)
        , m_options(options)
        , m_rule(leadByteRule(index.encoding))
        , m_byteLines(index.encoding == TextEncoding::Gb18030
                      || index.encoding == TextEncoding::Utf8 || m_rule.has_value())
        , m_layout(index.linesPerPage, index.charsPerLine)
        , m_layoutDecoder(index.encoding)
        , m_contextDecoder(index.encoding)
    {
        m_layout.keepPages(1, 0);
        if (index.cleaning.cleans())
            m_cleaner = std::make_unique<LineCleaner>(index.cleaning.cleaner);
        if (index.cleaning.active())
            m_feed.emplace(m_layout, index.cleaning);
    }

    // False when there is nothing to look for.
    bool prepare(QStringView text)
    {
        const QString word = searchWord(text);
        if (word.isEmpty() || word.contains(QLatin1String("$B$"))
            || word.contains(QLatin1String("$L$")))
            return false;
        for (const char32_t c : word.toUcs4()) {
            QList<QByteArray> forms;
            for (const char32_t v : variantsOf(c)) {
                const QByteArray form = encodeFor(QString::fromUcs4(&v, 1), m_index.encoding);
                if (!form.isEmpty())
                    forms.append(form);
            }
            // A character the book's encoding cannot write is in no book of it.
            if (forms.isEmpty())
                return false;
            m_chars.push_back(forms);
        }
        chooseAnchor();
        return true;
    }

    SearchResult run(const SearchDelivery &deliver)
    {
        const qsizetype longest = std::max_element(m_anchors.begin(), m_anchors.end(),
                                                   [](const Anchor &a, const Anchor &b) {
                                                       return a.bytes.size() < b.bytes.size();
                                                   })
                                      ->bytes.size();
        m_buffer.resize(size_t(kKeepBytes + kChunkBytes + 16));
        m_base = m_index.textStart;
        m_have = 0;
        qint64 readAt = m_index.textStart;
        qint64 scanned = m_index.textStart; // anchors starting before it are done
        qint64 lastEnd = m_index.textStart; // hits do not overlap
        std::vector<std::pair<qint64, int>> candidates;
        while (readAt < m_index.end) {
            const qsizetype keep = std::min(m_have, kKeepBytes);
            std::memmove(m_buffer.data(), m_buffer.data() + m_have - keep, size_t(keep));
            m_base += m_have - keep;
            m_have = keep;
            const qsizetype want = qsizetype(std::min<qint64>(kChunkBytes, m_index.end - readAt));
            const qsizetype n = readFull(readAt, m_buffer.data() + m_have, want);
            if (n < 0)
                return SearchResult::ReadError;
            m_have += n;
            readAt += n;
            const bool cut = n < want;
            const bool last = cut || readAt >= m_index.end;
            const qint64 bufferEnd = m_base + m_have;
            // Anchors that may still run past the buffer wait for the next piece.
            const qint64 limit = last ? bufferEnd : bufferEnd - longest + 1;
            candidates.clear();
            const auto *bytes = reinterpret_cast<const unsigned char *>(m_buffer.data());
            for (int a = 0; a < int(m_anchors.size()); ++a) {
                const qint64 to = std::min(limit,
                                           bufferEnd - m_anchors[size_t(a)].bytes.size() + 1);
                if (to <= scanned)
                    continue;
                findAll(bytes, scanned - m_base, to - m_base, m_anchors[size_t(a)].bytes,
                        [&](qsizetype at) { candidates.emplace_back(m_base + at, a); });
            }
            if (m_anchors.size() > 1)
                std::sort(candidates.begin(), candidates.end());
            QList<SearchHit> hits;
            for (const auto &[at, a] : candidates) {
                SearchHit hit;
                int firstCharBytes = 0;
                if (!matchAround(at, m_anchors[size_t(a)], hit, firstCharBytes)
                    || hit.offset < lastEnd || !startsCharacter(hit.offset) || !keptByCleaning(hit))
                    continue;
                const qint32 page = pageOf(hit.offset, firstCharBytes);
                if (page < 0)
                    return SearchResult::ReadError;
                hit.page = page;
                if (m_options.context
                    && (m_options.contextLimit < 0 || m_hitCount < m_options.contextLimit))
                    makeContext(hit);
                ++m_hitCount;
                lastEnd = hit.offset + hit.bytes;
                m_boundary = lastEnd;
                hits.append(std::move(hit));
            }
            scanned = std::max(scanned, limit);
            if (!deliver(std::move(hits)))
                return SearchResult::Stopped;
            if (cut)
                return SearchResult::Cut;
            if (last || n == 0)
                break;
        }
        return SearchResult::Done;
    }

private:
    struct Anchor
    {
        QByteArray bytes;
        int firstCharBytes = 0; // of its first character
    };

    // The anchor: the run of the word's characters whose forms make the longest byte
    // patterns, with at most kMostAnchorForms patterns in all (a Chinese word: the whole
    // word, one pattern).
    void chooseAnchor()
    {
        const int count = int(m_chars.size());
        int bestFirst = 0;
        int bestEnd = 1;
        qsizetype bestBytes = -1;
        qsizetype bestForms = 0;
        for (int first = 0; first < count; ++first) {
            qsizetype forms = 1;
            qsizetype bytes = 0;
            for (int end = first + 1; end <= count; ++end) {
                const QList<QByteArray> &c = m_chars[size_t(end - 1)];
                forms *= c.size();
                if (forms > kMostAnchorForms)
                    break;
                qsizetype shortest = c.first().size();
                for (const QByteArray &form : c)
                    shortest = std::min(shortest, form.size());
                bytes += shortest;
                if (bytes > bestBytes || (bytes == bestBytes && forms < bestForms)) {
                    bestFirst = first;
                    bestEnd = end;
                    bestBytes = bytes;
                    bestForms = forms;
                }
            }
        }
        m_anchorFirst = bestFirst;
        m_anchorEnd = bestEnd;
        m_anchors = {Anchor()};
        for (int i = bestFirst; i < bestEnd; ++i) {
            std::vector<Anchor> longer;
            for (const Anchor &anchor : m_anchors) {
                for (const QByteArray &form : m_chars[size_t(i)]) {
                    Anchor next{anchor.bytes + form, anchor.firstCharBytes};
                    if (i == bestFirst)
                        next.firstCharBytes = int(form.size());
                    longer.push_back(next);
                }
            }
            m_anchors = std::move(longer);
        }
    }

    // Reads up to max bytes at offset, fewer only at the end; -1 on a read error.
    qsizetype readFull(qint64 offset, char *buffer, qsizetype max)
    {
        qsizetype total = 0;
        while (total < max) {
            const qsizetype n = m_source.readAt(offset + total, buffer + total, max - total);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            total += n;
        }
        return total;
    }

    // The book's bytes [offset, offset + n): in the buffer when it holds them, else read
    // (valid until the next call). Null outside the text or when they cannot be read.
    const unsigned char *bytesAt(qint64 offset, qsizetype n)
    {
        if (offset < m_index.textStart || n < 0 || offset + n > m_index.end)
            return nullptr;
        if (offset >= m_base && offset + n <= m_base + m_have)
            return reinterpret_cast<const unsigned char *>(m_buffer.data() + (offset - m_base));
        m_scratch.resize(size_t(n) + 1);
        if (readFull(offset, m_scratch.data(), n) != n)
            return nullptr;
        return reinterpret_cast<const unsigned char *>(m_scratch.data());
    }

    bool formAt(qint64 offset, const QByteArray &form)
    {
        const unsigned char *p = bytesAt(offset, form.size());
        return p && std::memcmp(p, form.constData(), size_t(form.size())) == 0;
    }

    // The whole word around an anchor found at offset: hit's offset and bytes, and the
    // bytes of its first character.
    bool matchAround(qint64 offset, const Anchor &anchor, SearchHit &hit, int &firstCharBytes)
    {
        qint64 end = offset + anchor.bytes.size();
        for (size_t i = size_t(m_anchorEnd); i < m_chars.size(); ++i) {
            const auto form = std::find_if(m_chars[i].begin(), m_chars[i].end(),
                                           [&](const QByteArray &f) { return formAt(end, f); });
            if (form == m_chars[i].end())
                return false;
            end += form->size();
        }
        qint64 start = offset;
        firstCharBytes = anchor.firstCharBytes;
        for (int i = m_anchorFirst - 1; i >= 0; --i) {
            const QList<QByteArray> &forms = m_chars[size_t(i)];
            const auto form = std::find_if(forms.begin(), forms.end(), [&](const QByteArray &f) {
                return formAt(start - f.size(), f);
            });
            if (form == forms.end())
                return false;
            start -= form->size();
            firstCharBytes = int(form->size());
        }
        hit.offset = start;
        hit.bytes = qint32(end - start);
        return true;
    }

    // The last page start at or before offset.
    size_t pageStartBefore(qint64 offset) const
    {
        const auto &starts = m_index.starts;
        const auto after = std::upper_bound(
            starts.begin(), starts.end(), offset,
            [](qint64 value, const PageStart &start) { return value < start.offset; });
        return after == starts.begin() ? 0 : size_t(after - starts.begin() - 1);
    }

    // Whether a character begins at offset.
    bool startsCharacter(qint64 offset)
    {
        switch (m_index.encoding) {
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            return (offset - m_index.textStart) % 2 == 0;
        case TextEncoding::Utf8: {
            const unsigned char *p = bytesAt(offset, 1);
            return p && (*p & 0xC0) != 0x80;
        }
        default:
            break;
        }
        if (!m_rule)
            return true;
        // From the nearest page start, which begins a character, or from the end of the
        // last hit when that is nearer.
        qint64 from = m_index.starts.empty() ? m_index.textStart
                                             : m_index.starts[pageStartBefore(offset)].offset;
        if (m_boundary > from && m_boundary <= offset)
            from = m_boundary;
        if (offset <= from)
            return true;
        const qint64 upTo = std::min(m_index.end, offset + kMostCharBytes);
        const unsigned char *p = bytesAt(from, upTo - from);
        if (!p)
            return false;
        const qsizetype at = offset - from;
        const LeadByteRule &rule = *m_rule;
        // Back over bytes that are leads and trails alike: behind them a character ends.
        const qsizetype i = backOverLeadTrails(p, at, rule);
        // A digit before the run is the second byte of a four-byte form only when the run
        // is one byte at most (the form's fourth byte, a digit, would end it).
        const bool mayBeInside = i > 0
                                 && (rule.isLead(p[i - 1])
                                     || (rule.fourByteForms && rule.isDigit(p[i - 1])
                                         && at - i < 2));
        if (!mayBeInside)
            return (at - i) % 2 == 0;
        // A digit that may be inside a four-byte form, or a lead that is no trail: the
        // characters from the page start, one by one.
        qsizetype q = 0;
        while (q < at)
            q += rule.length(p + q, p + (upTo - from));
        return q == at;
    }

    // Whether a line end lies in [from, to).
    bool lineEndBetween(qint64 from, qint64 to)
    {
        if (m_lineScanFrom != from) {
            m_lineScanFrom = from;
            m_lineScanTo = from;
            m_lineEnd = -1;
        }
        if (m_lineEnd < 0 && m_lineScanTo < to) {
            const unsigned char *p = bytesAt(m_lineScanTo, to - m_lineScanTo);
            if (!p)
                return false;
            for (qsizetype i = 0; i < to - m_lineScanTo; ++i) {
                if (isLineEnd(p[i])) {
                    m_lineEnd = m_lineScanTo + i;
                    break;
                }
            }
            m_lineScanTo = to;
        }
        return m_lineEnd >= 0 && m_lineEnd < to;
    }

    // Whether the hit is still in its line once the 净化 rules cleaned it (a hit inside an
    // ad line the rules remove is none). Lines too long to clean keep their hits.
    bool keptByCleaning(const SearchHit &hit)
    {
        if (!m_cleaner)
            return true;
        constexpr qsizetype most = TextCleaner::MaxLineBytes;
        qint64 start = hit.offset;
        const qint64 floor = std::max(m_index.textStart, hit.offset - most);
        const unsigned char *back = bytesAt(floor, hit.offset - floor);
        if (!back)
            return true;
        while (start > floor && !isLineEnd(back[start - 1 - floor]))
            --start;
        if (start == floor && floor > m_index.textStart)
            return true;
        qint64 end = hit.offset + hit.bytes;
        const qint64 ceiling = std::min(m_index.end, end + most);
        const unsigned char *ahead = bytesAt(end, ceiling - end);
        if (!ahead)
            return true;
        while (end < ceiling && !isLineEnd(ahead[end - (hit.offset + hit.bytes)]))
            ++end;
        if (end == ceiling && ceiling < m_index.end)
            return true;
        const QString line = decodeAt(start, qsizetype(end - start), true);
        QString cleaned;
        switch (m_cleaner->clean(line, cleaned)) {
        case LineOutcome::Unchanged:
            return true;
        case LineOutcome::Removed:
            return false;
        case LineOutcome::Changed:
            break;
        }
        const QString word = decodeAt(hit.offset, hit.bytes, true);
        return cleaned.contains(word, Qt::CaseInsensitive);
    }

    // The page of the character at offset (of firstCharBytes bytes); -1 on a read error.
    qint32 pageOf(qint64 offset, int firstCharBytes)
    {
        const auto &starts = m_index.starts;
        if (starts.empty())
            return 1;
        while (m_page + 1 < starts.size() && starts[m_page + 1].offset <= offset)
            ++m_page;
        const qint64 from = starts[m_page].offset;
        // For books read line by line the index notes pages where lines begin: a hit on a
        // later line than the one where the page began is on that page.
        if (m_byteLines && lineEndBetween(from, offset))
            return qint32(m_page + 1);
        // Else the layout from the first page that began there, up to the hit.
        size_t first = m_page;
        while (first > 0 && starts[first - 1].offset == from)
            --first;
        if (m_layoutFrom != qint64(first) || m_layoutAt > offset) {
            m_layoutFrom = qint64(first);
            m_layoutAt = from;
            m_layout.restore(layoutStateAt(starts[first]));
            if (m_feed)
                m_feed->restore(feedStateAt(starts[first]));
            m_layoutDecoder.reset();
        }
        const qint64 upTo = offset + firstCharBytes;
        while (m_layoutAt < upTo) {
            const qsizetype n = qsizetype(std::min<qint64>(upTo - m_layoutAt, kChunkBytes));
            const unsigned char *p = bytesAt(m_layoutAt, n);
            if (!p)
                return -1;
            m_units.resize(size_t(TextDecoder::maxUnits(n)));
            const qsizetype made = m_layoutDecoder.decode(reinterpret_cast<const char *>(p), n,
                                                          m_units.data(), false);
            if (m_feed)
                m_feed->feed(m_units.data(), made);
            else
                m_layout.feed(m_units.data(), made);
            m_layoutAt += n;
        }
        // The hit's own line as far as the hit (a cleaned book: as it is).
        if (m_feed)
            m_feed->flushPartialLine();
        return m_layout.pageNumber();
    }

    QString decodeAt(qint64 offset, qsizetype n, bool last)
    {
        const unsigned char *p = bytesAt(offset, n);
        if (!p)
            return QString();
        m_contextDecoder.reset();
        m_units.resize(size_t(TextDecoder::maxUnits(n)));
        const qsizetype made = m_contextDecoder.decode(reinterpret_cast<const char *>(p), n,
                                                       m_units.data(), last);
        return QString(reinterpret_cast<const QChar *>(m_units.data()), made);
    }

    void makeContext(SearchHit &hit)
    {
        const int chars = std::max(0, m_options.contextChars);
        qint64 from = std::max(m_index.textStart, hit.offset - qint64(chars) * kMostCharBytes);
        while (from < hit.offset && !startsCharacter(from))
            ++from;
        QString before = decodeAt(from, hit.offset - from, true);
        const qsizetype lineStart = std::max(before.lastIndexOf(QLatin1Char('\n')),
                                             before.lastIndexOf(QLatin1Char('\r')));
        before = before.mid(lineStart + 1).right(chars);
        if (!before.isEmpty() && before.front().isLowSurrogate())
            before.remove(0, 1);
        while (!before.isEmpty() && before.front().isSpace())
            before.remove(0, 1);
        const QString word = decodeAt(hit.offset, hit.bytes, true);
        const qint64 end = hit.offset + hit.bytes;
        QString after = decodeAt(end, std::min<qint64>(m_index.end - end, qint64(chars) * 4),
                                 false);
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after.at(i) == QLatin1Char('\r') || after.at(i) == QLatin1Char('\n')) {
                after.truncate(i);
                break;
            }
        }
        after.truncate(chars);
        if (!after.isEmpty() && after.back().isHighSurrogate())
            after.chop(1);
        hit.context = before + word + after;
        hit.contextStart = qint32(before.size());
        hit.contextLength = qint32(word.size());
    }

    ByteSource &m_source;
    const PageIndex &m_index;
    const SearchOptions m_options;
    const std::optional<LeadByteRule> m_rule;
    const bool m_byteLines;

    std::vector<QList<QByteArray>> m_chars; // the word: each character's forms as bytes
    int m_anchorFirst = 0;
    int m_anchorEnd = 0;
    std::vector<Anchor> m_anchors;

    std::vector<char> m_buffer;
    qint64 m_base = 0; // the book offset of m_buffer[0]
    qint64 m_hitCount = 0;
    qsizetype m_have = 0;
    std::vector<char> m_scratch;

    qint64 m_boundary = -1; // a character boundary: the end of the last hit
    size_t m_page = 0;      // the last page start at or before the last hit
    qint64 m_lineScanFrom = -1;
    qint64 m_lineScanTo = -1;
    qint64 m_lineEnd = -1;

    PageLayout m_layout; // laid out from page start m_layoutFrom up to m_layoutAt
    TextDecoder m_layoutDecoder;
    qint64 m_layoutFrom = -1;
    qint64 m_layoutAt = 0;
    TextDecoder m_contextDecoder;
    std::vector<char16_t> m_units;
    std::unique_ptr<LineCleaner> m_cleaner; // 净化: the hits the rules leave
    std::optional<CleanedFeed> m_feed;      // and the layout up to a hit, shaped
};

} // namespace

QString searchWord(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('\r')
           && text.at(end) != QLatin1Char('\n'))
        ++end;
    text = text.left(end);
    while (!text.isEmpty() && text.front() == QLatin1Char(' '))
        text = text.mid(1);
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text.toString();
}

char32_t foldForSearch(char32_t c)
{
    if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A)
        || (c >= 0xFF41 && c <= 0xFF5A))
        c -= 0xFEE0;
    if (c >= U'A' && c <= U'Z')
        c += 32;
    return c;
}

SearchResult searchBook(ByteSource &source, const PageIndex &index, QStringView word,
                        const SearchDelivery &deliver, const SearchOptions &options)
{
    Search search(source, index, options);
    if (!search.prepare(word) || index.end <= index.textStart) {
        deliver({});
        return SearchResult::Done;
    }
    return search.run(deliver);
}

HitPlace placeHit(ByteSource &source, const PageIndex &index, const SearchHit &hit)
{
    HitPlace place;
    if (hit.page < 1 || size_t(hit.page) > index.starts.size() || hit.bytes <= 0)
        return place;
    // The page made as the page table makes it: from its own start, up to the hit.
    const PageStart &start = index.starts[size_t(hit.page - 1)];
    if (hit.offset < start.offset || hit.offset + hit.bytes > index.end)
        return place;
    PageLayout layout(index.linesPerPage, index.charsPerLine);
    layout.keepPages(1, 0);
    layout.restore(layoutStateAt(start));
    TextDecoder decoder(index.encoding);
    const qsizetype room = qsizetype(
        std::min<qint64>(kChunkBytes, std::max<qint64>(hit.offset - start.offset, hit.bytes)));
    std::vector<char> buffer(static_cast<size_t>(room));
    std::vector<char16_t> units(static_cast<size_t>(TextDecoder::maxUnits(room)));
    for (qint64 offset = start.offset; offset < hit.offset;) {
        const qsizetype n = qsizetype(std::min<qint64>(room, hit.offset - offset));
        if (source.readFullAt(offset, buffer.data(), n) != n)
            return place;
        layout.feed(units.data(), decoder.decode(buffer.data(), n, units.data(), false));
        offset += n;
    }
    // Then the hit's own characters one by one, each where the layout puts it: on its page
    // or, run over its end, on the next.
    if (source.readFullAt(hit.offset, buffer.data(), hit.bytes) != hit.bytes)
        return place;
    const qsizetype made = decoder.decode(buffer.data(), hit.bytes, units.data(), true);
    for (qsizetype i = 0; i < made;) {
        const qsizetype n = QChar::isHighSurrogate(units[size_t(i)]) && i + 1 < made ? 2 : 1;
        layout.feed(units.data() + i, n);
        const QStringView page = layout.pageSoFar();
        const QStringView unit(units.data() + i, n);
        i += n;
        // A character the layout holds back (a space, a "$" that may begin a marker) comes
        // out with the next one; the hit then ends with that one.
        if (!page.endsWith(unit)) {
            if (i == n)
                return {}; // its first character: nowhere to begin yet
            continue;
        }
        const qsizetype at = page.size() - n;
        if (layout.pageNumber() == hit.page) {
            if (place.start < 0)
                place.start = at;
            place.end = page.size();
        } else if (layout.pageNumber() == hit.page + 1 && place.start >= 0) {
            if (place.nextStart < 0)
                place.nextStart = at;
            place.nextEnd = page.size();
        }
    }
    return place;
}

} // namespace Qel3
