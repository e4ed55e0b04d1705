#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <limits>

// The page layout engine. It takes the decoded text of a book in pieces of any size and
// builds the text pages in one pass:
//
//  - a line ends at CR LF, at CR or at LF (a CR LF pair is one line end);
//  - every line becomes a paragraph: "$B$", two ideographic spaces when the line is
//    indented (leading U+0020) deeper than the line before, then the line without its
//    leading and trailing U+0020;
//  - that paragraph text is split at every "$B$" (left to right, non-overlapping), so the
//    book's own "$B$" splits paragraphs too, and a "$B" at the end of a line pairs with
//    the next line's marker;
//  - each paragraph is cut into display lines of CharsPerLine UTF-16 units (one fewer
//    where the last unit would split a surrogate pair), each written as "$L$" + line;
//  - that line text is split at every "$L$" into the display-line list, whose first
//    element is empty;
//  - the list is packed LinesPerPage slots to a page, lines joined by two CR LF pairs.
//
// The engine keeps only the page being built and the finished pages it is asked to keep:
// nothing of the working texts above is ever held whole. Its state between two pieces is
// small (LayoutState), so a page index can note it where pages begin and make any page
// again later from there.

namespace Qel3 {

class ChapterCollector;

// Everything the engine carries from one piece of text to the next, apart from the text of
// the page being built: enough to go on from a point where it was taken and make the same
// pages from there on.
struct LayoutState
{
    qint64 previousIndent = 0;
    qint64 lead = 0;
    qint64 trailing = 0;
    qint64 elements = 0;
    qint32 column = 0;
    qint32 slot = 0;
    qint32 pageNumber = 1; // the page being built, from 1
    char16_t heldUnit = 0;
    quint8 paragraphState = 0;
    quint8 lineState = 0;
    bool skipLineFeed = false;
    bool lineOpen = false;
    bool leading = true;
    bool held = false;
    bool started = false;
};

class PageLayout
{
public:
    PageLayout(int linesPerPage, int charsPerLine);

    // Hands every source line to chapters (not owned; null for none) with the page where
    // the line's first display line falls. Set before the first feed().
    void setChapterCollector(ChapterCollector *chapters) { m_chapters = chapters; }
    bool findsChapters() const { return m_chapters != nullptr; }
    // A line that goes by countLine() and may be a heading: beginCountedLine() before
    // countLine(), then endCountedLine() with the line's text.
    void beginCountedLine() { lineStart(); }
    void endCountedLine(QStringView line) { noteLine(line); }

    // Feeds the next piece of decoded text.
    void feed(const char16_t *text, qsizetype length);
    // Ends the text.
    void finish();

    // Elements of the display-line list: 0 for a book without display lines, otherwise
    // 1 plus the number of display lines. Valid after finish().
    qint64 elementCount() const { return m_elements; }

    // After finish(): index 0 empty (the information page's place), then the text pages
    // that were kept (all of them unless keepPages() said otherwise).
    QList<QString> takePages() { return std::move(m_pages); }

    // Keeps only the text of pages first to last (by number, from 1); takePages() then
    // gives them from index 1 on. keepPages(1, 0) keeps none: the engine only counts.
    void keepPages(qint32 first, qint32 last);
    // The number of the page being built: past the last kept page, nothing more is kept.
    qint32 pageNumber() const { return m_pageNumber; }
    // The text of the page being built, as far as it is made (right when the layout was
    // restored at the page's start, or began there).
    QStringView pageSoFar() const { return m_page; }

    // The state between two pieces, and going on from such a state. Restoring starts the
    // page being built afresh: its text is only right from the next page on.
    LayoutState state() const;
    void restore(const LayoutState &state);

    // Whether a whole line may go by countLine(): no line is open, no marker partly
    // matched, nothing held, no LF pending after a CR.
    bool countReady() const { return !m_lineOpen && !m_skipLineFeed && fastPathReady(); }
    // A whole line, line end included, of indent leading spaces and then units UTF-16
    // units without '$', without surrogates and without trailing spaces: the engine goes
    // on exactly as if it had been fed, without making its text (the page being built is
    // left wrong: for counting only). Only when countReady().
    void countLine(qint64 indent, qint64 units);
    // A whole line that lays nothing out (a clean-up rule removed it): the next line's
    // indentation is measured against its indent leading spaces. Only when countReady().
    void skipLine(qint64 indent) { m_previousIndent = indent; }
    // Whether a line has been fed in part (its end not yet).
    bool lineOpen() const { return m_lineOpen; }
    bool skipsLineFeed() const { return m_skipLineFeed; }
    // Whether countLine(indent, units) would begin a new page.
    bool countLineBeginsPage(qint64 indent, qint64 units) const;

    // The page count for a display-line list of n elements: n / linesPerPage + 2 rounded
    // to the nearest integer (a half to the even neighbour), plus 1 when odd.
    static qint64 pageCountFor(qint64 n, int linesPerPage);

private:
    // Chapter headings: the line's text, seen whole or gathered over pieces.
    void lineStart();
    void noteLine(QStringView line);
    void gatherLine(QStringView piece);

    // Lines.
    void fastLine(const char16_t *begin, const char16_t *end);
    void bulkParagraph(const char16_t *first, const char16_t *last);
    void lineSegment(const char16_t *p, const char16_t *end);
    bool fastPathReady() const;
    void slowUnit(char16_t u);
    void slowLineEnd();
    void beginParagraphText();
    // Paragraph text, split at "$B$".
    void paragraphUnit(char16_t u);
    void paragraphEnd();
    // Paragraphs cut into display lines.
    void wrapUnit(char16_t u);
    void emitWrapped(char16_t u);
    // Line text, split at "$L$".
    void lineTextUnit(char16_t u);
    void lineMarker();
    // Display-line elements packed into pages.
    void openElement();
    bool countElement();
    void closeElement();
    void storePage();

    const int m_linesPerPage;
    const int m_charsPerLine;

    // Line reading.
    bool m_skipLineFeed = false; // a CR ended the last piece: an LF next belongs to it
    bool m_lineOpen = false;     // units seen since the last line end
    bool m_leading = true;       // still in the current line's leading spaces
    qsizetype m_lead = 0;        // leading spaces of the current line
    qsizetype m_trailing = 0;    // spaces held back: trailing unless more text follows
    qsizetype m_previousIndent = 0;

    // "$B$" matcher: 0, 1 ("$" held) or 2 ("$B" held).
    int m_paragraphState = 0;

    // Cutting: units in the current display line, and a high surrogate held back where
    // it would be the last unit of a display line.
    int m_column = 0;
    bool m_held = false;
    char16_t m_heldUnit = 0;

    // "$L$" matcher: 0, 1 or 2 units of a marker at the end of the current element.
    int m_lineState = 0;

    // Packing.
    bool m_started = false; // the line text is not empty
    qint64 m_elements = 0;
    int m_slot = 0;
    qsizetype m_elementStart = 0;
    qsizetype m_contentStart = 0;
    qint32 m_pageNumber = 1;
    qint32 m_keepFirst = 1;
    qint32 m_keepLast = std::numeric_limits<qint32>::max();
    QString m_page; // scratch: the page being built
    QList<QString> m_pages{QString()};

    // Chapter headings.
    ChapterCollector *m_chapters = nullptr;
    qint64 m_lineFirstElement = 0; // the element the current line's first display line opens
    QString m_lineHead;            // a line that spans pieces, as far as a heading can be
    bool m_lineHeadTooLong = false;
};

} // namespace Qel3
