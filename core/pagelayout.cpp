#include "core/pagelayout.h"

#include "core/chapterrule.h"
#include "core/chapters.h"

#include <QStringView>

#include <algorithm>

namespace Qel3 {

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kSpace = u' ';
constexpr char16_t kDollar = u'$';
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kIndent[] = {kIdeographicSpace, kIdeographicSpace};
constexpr char16_t kLineJoin[] = u"\r\n\r\n";

inline bool isHigh(char16_t u)
{
    return (u & 0xFC00) == 0xD800;
}

inline bool isLow(char16_t u)
{
    return (u & 0xFC00) == 0xDC00;
}

inline const QChar *qchars(const char16_t *p)
{
    return reinterpret_cast<const QChar *>(p);
}

} // namespace

PageLayout::PageLayout(int linesPerPage, int charsPerLine)
    : m_linesPerPage(std::max(1, linesPerPage))
    , m_charsPerLine(std::max(1, charsPerLine))
{
    m_page.reserve(1024);
}

qint64 PageLayout::pageCountFor(qint64 n, int linesPerPage)
{
    // n / linesPerPage + 2, rounded half to even, in exact integer arithmetic.
    const qint64 q = n / linesPerPage;
    const qint64 twiceRest = 2 * (n % linesPerPage);
    qint64 rounded = q;
    if (twiceRest > linesPerPage || (twiceRest == linesPerPage && q % 2 != 0))
        ++rounded;
    qint64 count = rounded + 2;
    if (count % 2 != 0)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------------------
// Lines

// The first CR or LF in [p, end), or end.
static const char16_t *findLineEnd(const char16_t *p, const char16_t *end)
{
    for (; p < end; ++p) {
        if (*p <= kCr && (*p == kCr || *p == kLf))
            return p;
    }
    return end;
}

void PageLayout::feed(const char16_t *text, qsizetype length)
{
    const char16_t *p = text;
    const char16_t *const end = text + length;
    if (m_skipLineFeed && p < end) {
        m_skipLineFeed = false;
        if (*p == kLf)
            ++p;
    }
    while (p < end) {
        const char16_t *lineEnd = findLineEnd(p, end);
        const bool ended = lineEnd < end;
        const QStringView piece(p, lineEnd - p);
        if (!m_lineOpen)
            lineStart();
        if (ended && !m_lineOpen && fastPathReady() && !piece.contains(QChar(kDollar))) {
            fastLine(p, lineEnd);
            noteLine(piece);
        } else {
            const bool whole = ended && !m_lineOpen;
            if (!whole)
                gatherLine(piece);
            lineSegment(p, lineEnd);
            m_lineOpen = true;
            if (ended) {
                slowLineEnd();
                m_lineOpen = false;
                noteLine(whole ? piece : QStringView(m_lineHead));
            }
        }
        if (!ended)
            break;
        // A CR LF pair is one line end; an LF next may come with the next piece.
        p = lineEnd + 1;
        if (*lineEnd == kCr) {
            if (p < end) {
                if (*p == kLf)
                    ++p;
            } else {
                m_skipLineFeed = true;
            }
        }
    }
}

void PageLayout::finish()
{
    if (m_lineOpen) {
        slowLineEnd();
        m_lineOpen = false;
        noteLine(m_lineHead);
    }
    // Whatever is held of a "$B$" is text; then the last paragraph ends.
    if (m_paragraphState >= 1)
        wrapUnit(kDollar);
    if (m_paragraphState == 2)
        wrapUnit(u'B');
    m_paragraphState = 0;
    paragraphEnd();
    if (m_started) {
        closeElement();
        if (!m_page.isEmpty())
            storePage();
    }
}

// ---------------------------------------------------------------------------------------
// Chapter headings: one call to the collector per source line, once the line is laid out.

void PageLayout::lineStart()
{
    // The line's first display line opens the next element (two when the display-line
    // list has not started: its first element is empty).
    m_lineFirstElement = m_elements + (m_started ? 1 : 2);
    m_lineHead.clear();
    m_lineHeadTooLong = false;
}

void PageLayout::noteLine(QStringView line)
{
    if (!m_chapters || m_lineHeadTooLong || !m_chapters->mayTake(line))
        return;
    // A line whose markers joined it to the text before opens no element of its own.
    const qint64 element = std::min(m_lineFirstElement, m_elements);
    const qint32 page = qint32((element - 1) / m_linesPerPage + 1);
    const qint64 row = (element - 1) % m_linesPerPage;
    // Page 1's first slot is the empty first element.
    const bool opensPage = row == 0 || (page == 1 && row == 1);
    m_chapters->add(line, page, element, m_elements, opensPage);
}

// A line that spans pieces of text: kept as far as a heading (with some indentation)
// can reach; longer lines are no headings.
void PageLayout::gatherLine(QStringView piece)
{
    const qsizetype most = m_chapters && m_chapters->takesAnyLine()
                               ? 2 * ChapterRule::MaxLineLength
                               : 4 * Chapters::MaxHeadingLength;
    if (!m_chapters || m_lineHeadTooLong)
        return;
    if (m_lineHead.size() + piece.size() > most) {
        m_lineHeadTooLong = true;
        m_lineHead.clear();
        return;
    }
    m_lineHead.append(piece);
}

// ---------------------------------------------------------------------------------------
// Line reading

bool PageLayout::fastPathReady() const
{
    return m_paragraphState == 0 && m_lineState == 0 && !m_held && m_charsPerLine >= 3;
}

// A whole line without '$' while no marker is partly matched: its "$B$" matches at once,
// so it is exactly one paragraph, and its cut lines have no '$' either, so each "$L$"
// matches at once too and the cut lines are exactly the display lines.
void PageLayout::fastLine(const char16_t *begin, const char16_t *end)
{
    const char16_t *first = begin;
    while (first < end && *first == kSpace)
        ++first;
    const char16_t *last = end;
    while (last > first && last[-1] == kSpace)
        --last;
    const qsizetype indent = first - begin;
    const bool deeper = m_previousIndent < indent;
    m_previousIndent = indent;

    // The "$B$" ends the previous paragraph.
    m_column = 0;
    if (deeper) {
        lineMarker();
        m_page.append(qchars(kIndent), 2);
        m_column = 2;
    }
    bulkParagraph(first, last);
}

// Paragraph units without '$' while both matchers rest and nothing is held: cut and
// packed straight into the page, continuing the current display line.
void PageLayout::bulkParagraph(const char16_t *first, const char16_t *last)
{
    qsizetype used = m_column; // 0: the next unit starts a display line
    while (first < last) {
        if (used == 0)
            lineMarker();
        qsizetype n = std::min<qsizetype>(m_charsPerLine - used, last - first);
        bool cut = false;
        if (used + n == m_charsPerLine && first + n < last && isHigh(first[n - 1])
            && isLow(first[n])) {
            --n;
            cut = true;
        }
        m_page.append(qchars(first), n);
        first += n;
        used += n;
        if (cut || used == m_charsPerLine)
            used = 0;
    }
    m_column = int(used);
}

// Part of a line, or a line the fast path cannot take: unit by unit where markers may
// form, in bulk over runs without '$'.
void PageLayout::lineSegment(const char16_t *p, const char16_t *end)
{
    while (p < end) {
        if (m_leading || !fastPathReady()) {
            slowUnit(*p++);
            continue;
        }
        const qsizetype dollar = QStringView(p, end - p).indexOf(QChar(kDollar));
        const char16_t *stop = dollar < 0 ? end : p + dollar;
        if (stop == p) {
            slowUnit(*p++);
            continue;
        }
        // Spaces at the end of the run may be the line's trailing spaces: held back.
        const char16_t *text = stop;
        while (text > p && text[-1] == kSpace)
            --text;
        if (text > p) {
            for (; m_trailing > 0; --m_trailing)
                paragraphUnit(kSpace);
            // A high surrogate at the end waits for the next unit, the slow way.
            const char16_t *bulkEnd = isHigh(text[-1]) ? text - 1 : text;
            bulkParagraph(p, bulkEnd);
            for (const char16_t *q = bulkEnd; q < text; ++q)
                paragraphUnit(*q);
        }
        m_trailing += stop - text;
        p = stop;
    }
}

void PageLayout::slowUnit(char16_t u)
{
    if (m_leading) {
        if (u == kSpace) {
            ++m_lead;
            return;
        }
        m_leading = false;
        beginParagraphText();
        paragraphUnit(u);
        return;
    }
    if (u == kSpace) {
        ++m_trailing;
        return;
    }
    for (; m_trailing > 0; --m_trailing)
        paragraphUnit(kSpace);
    paragraphUnit(u);
}

void PageLayout::slowLineEnd()
{
    if (m_leading)
        beginParagraphText();
    m_trailing = 0;
    m_previousIndent = m_lead;
    m_leading = true;
    m_lead = 0;
}

void PageLayout::beginParagraphText()
{
    paragraphUnit(kDollar);
    paragraphUnit(u'B');
    paragraphUnit(kDollar);
    if (m_previousIndent < m_lead) {
        paragraphUnit(kIdeographicSpace);
        paragraphUnit(kIdeographicSpace);
    }
}

// ---------------------------------------------------------------------------------------
// Paragraph text split at "$B$"

void PageLayout::paragraphUnit(char16_t u)
{
    switch (m_paragraphState) {
    case 0:
        if (u == kDollar)
            m_paragraphState = 1;
        else
            wrapUnit(u);
        return;
    case 1:
        if (u == u'B') {
            m_paragraphState = 2;
            return;
        }
        wrapUnit(kDollar);
        if (u == kDollar)
            return; // the new '$' may start a marker
        m_paragraphState = 0;
        wrapUnit(u);
        return;
    default:
        if (u == kDollar) {
            m_paragraphState = 0;
            paragraphEnd();
            return;
        }
        wrapUnit(kDollar);
        wrapUnit(u'B');
        m_paragraphState = 0;
        wrapUnit(u);
        return;
    }
}

void PageLayout::paragraphEnd()
{
    if (m_held) {
        m_held = false;
        emitWrapped(m_heldUnit);
    }
    m_column = 0;
}

// ---------------------------------------------------------------------------------------
// Cutting paragraphs into display lines

void PageLayout::wrapUnit(char16_t u)
{
    if (m_held) {
        m_held = false;
        if (isLow(u)) {
            // The pair would be split: the line ends one unit early.
            m_column = 0;
            emitWrapped(m_heldUnit);
            emitWrapped(u);
            return;
        }
        emitWrapped(m_heldUnit);
    }
    if (m_column == m_charsPerLine - 1 && m_charsPerLine >= 2 && isHigh(u)) {
        m_held = true;
        m_heldUnit = u;
        return;
    }
    emitWrapped(u);
}

void PageLayout::emitWrapped(char16_t u)
{
    if (m_column == 0) {
        lineTextUnit(kDollar);
        lineTextUnit(u'L');
        lineTextUnit(kDollar);
    }
    lineTextUnit(u);
    if (++m_column == m_charsPerLine)
        m_column = 0;
}

// ---------------------------------------------------------------------------------------
// Line text split at "$L$"

void PageLayout::lineTextUnit(char16_t u)
{
    if (!m_started) {
        m_started = true;
        openElement();
    }
    m_page.append(QChar(u));
    switch (m_lineState) {
    case 0:
        if (u == kDollar)
            m_lineState = 1;
        return;
    case 1:
        if (u == u'L')
            m_lineState = 2;
        else if (u != kDollar)
            m_lineState = 0;
        return;
    default:
        m_lineState = 0;
        if (u == kDollar) {
            m_page.chop(3);
            closeElement();
            openElement();
        }
        return;
    }
}

// A "$L$" fed while the matcher is at rest: it matches at once.
void PageLayout::lineMarker()
{
    if (!m_started) {
        m_started = true;
        openElement();
    }
    closeElement();
    openElement();
}

// ---------------------------------------------------------------------------------------
// Packing

void PageLayout::openElement()
{
    // An element that starts a page has no join marker before it.
    if (countElement())
        return;
    m_elementStart = m_page.size();
    m_page.append(qchars(kLineJoin), 4);
    m_contentStart = m_page.size();
}

void PageLayout::closeElement()
{
    // An empty element takes its slot but adds nothing to the page.
    if (m_page.size() == m_contentStart)
        m_page.truncate(m_elementStart);
}

void PageLayout::storePage()
{
    // An exact-size copy; the scratch page keeps its capacity.
    if (m_pageNumber >= m_keepFirst && m_pageNumber <= m_keepLast)
        m_pages.append(QString(m_page.constData(), m_page.size()));
}

// ---------------------------------------------------------------------------------------
// Counting, state

void PageLayout::keepPages(qint32 first, qint32 last)
{
    m_keepFirst = first;
    m_keepLast = last;
}

LayoutState PageLayout::state() const
{
    LayoutState s;
    s.previousIndent = m_previousIndent;
    s.lead = m_lead;
    s.trailing = m_trailing;
    s.elements = m_elements;
    s.column = m_column;
    s.slot = m_slot;
    s.pageNumber = m_pageNumber;
    s.heldUnit = m_heldUnit;
    s.paragraphState = quint8(m_paragraphState);
    s.lineState = quint8(m_lineState);
    s.skipLineFeed = m_skipLineFeed;
    s.lineOpen = m_lineOpen;
    s.leading = m_leading;
    s.held = m_held;
    s.started = m_started;
    return s;
}

void PageLayout::restore(const LayoutState &s)
{
    m_previousIndent = s.previousIndent;
    m_lead = s.lead;
    m_trailing = s.trailing;
    m_elements = s.elements;
    m_column = s.column;
    m_slot = s.slot;
    m_pageNumber = s.pageNumber;
    m_heldUnit = s.heldUnit;
    m_paragraphState = s.paragraphState;
    m_lineState = s.lineState;
    m_skipLineFeed = s.skipLineFeed;
    m_lineOpen = s.lineOpen;
    m_leading = s.leading;
    m_held = s.held;
    m_started = s.started;
    m_page.truncate(0);
    m_elementStart = 0;
    m_contentStart = 0;
    m_pages = QList<QString>{QString()};
}

bool PageLayout::countLineBeginsPage(qint64 indent, qint64 units) const
{
    const bool deeper = m_previousIndent < indent;
    const qint64 used = deeper ? 2 : 0;
    qint64 markers = deeper ? 1 : 0;
    if (units > 0)
        markers += (used + units - 1) / m_charsPerLine + (used == 0 ? 1 : 0);
    // Each marker opens an element; the first one also opens the empty first element.
    const qint64 opened = markers + (markers > 0 && !m_started ? 1 : 0);
    return m_slot + opened > m_linesPerPage;
}

// fastLine() without the text: only the elements and pages that its markers open.
void PageLayout::countLine(qint64 indent, qint64 units)
{
    const bool deeper = m_previousIndent < indent;
    m_previousIndent = indent;
    const qint64 used = deeper ? 2 : 0;
    qint64 markers = deeper ? 1 : 0;
    if (units > 0)
        markers += (used + units - 1) / m_charsPerLine + (used == 0 ? 1 : 0);
    if (markers > 0 && !m_started) {
        m_started = true;
        countElement();
    }
    for (qint64 i = 0; i < markers; ++i)
        countElement();
    m_column = int((used + units) % m_charsPerLine);
}

// openElement() without the text: counts one more element, storing the page when it is
// full. Returns true when the element starts a new page.
bool PageLayout::countElement()
{
    ++m_elements;
    if (++m_slot <= m_linesPerPage)
        return false;
    m_slot = 1;
    storePage();
    ++m_pageNumber;
    m_page.truncate(0);
    m_elementStart = 0;
    m_contentStart = 0;
    return true;
}

} // namespace Qel3
