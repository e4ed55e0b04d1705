#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// Reading a web novel's pages: the chapter list of a table-of-contents page, the text
// of a chapter page, and the chapter as the book file holds it. Qt Core only; the
// fetching is in bookfetcher.h.

namespace Qel3 {

struct PageLink
{
    QString text; // whitespace simplified
    QUrl url;     // absolute, fragment removed
};

// Decodes the bytes of an HTML page: a byte-order mark, else the charset of the
// Content-Type header, else a <meta> charset near the start, else the most plausible
// of UTF-8, GB18030 and Big5. GBK and GB2312 labels are read as GB18030, Big5 labels as
// Big5-HKSCS. A declared charset that gives U+FFFD where UTF-8, GB18030 or Big5 decodes
// cleanly and reads more plausibly is taken for a misstatement: that reading is used.
QString decodeHtml(const QByteArray &bytes, const QByteArray &contentType = {});

// Every <a href> of a page in document order, resolved against the page (and <base>).
QList<PageLink> pageLinks(const QString &html, const QUrl &pageUrl);

struct ChapterList
{
    QString bookTitle;        // the page's heading or title, without the site's name
    QList<PageLink> chapters; // reading order, each address once
    // The chapter links as the page shows them: a repeated "最新章节" block and a
    // newest-first order kept. For joining the pages of a list split over several.
    QList<PageLink> listed;
    // The other pages of the list that this page links to ("下一页", "第2页", "尾页", the
    // <option>s of a <select> of pages): on the page's host, near its folder, never the
    // page itself or a chapter, in document order, each once.
    QList<QUrl> listPages;
};

// The chapter list on a table-of-contents page: the links whose texts look like
// chapter headings, else the longest run of same-site links whose addresses share one
// pattern. Fewer than 3 chapters counts as none (empty list).
ChapterList findChapterList(const QString &html, const QUrl &pageUrl);

// The walk over a chapter list that the site splits over pages. The first page names the
// others; the pages followed are those whose addresses share one pattern with a page
// number ("/7/index_2.html", "/7/index_3.html"; "?page=2"), the pattern most of the first
// page's page links have, each once, at most maxPages in all. The lists are joined in
// the order of the page numbers (the first page first).
class ChapterListPages
{
public:
    static constexpr int MaxPages = 500;

    explicit ChapterListPages(const QUrl &firstPage, int maxPages = MaxPages);

    // A page's list: the first page's first, then each page that takeNext() gave, with
    // the address it was asked for (not where a redirect led).
    void add(const QUrl &pageUrl, const ChapterList &list);
    bool hasNext() const { return !m_waiting.isEmpty(); }
    QUrl takeNext();
    int pageCount() const { return int(m_pages.size()); }

    // The whole list: the block of latest chapters that every page repeats above (or
    // below) its part dropped, each address once, in reading order.
    ChapterList joined() const;

private:
    struct Page
    {
        qint64 number = 0;
        int order = 0; // of arrival, for pages without a number
        ChapterList list;
    };

    QUrl m_firstPage;
    int m_maxPages;
    QString m_pattern; // of the pages followed; empty until the first page came
    QSet<QString> m_seen;
    QList<QUrl> m_waiting;
    QHash<QString, qint64> m_numbers; // of the pages asked for, by address
    QList<Page> m_pages;
};

// The next part of a chapter that the site splits over pages: the "下一页" link whose
// address continues this page's ("345.html" to "345_2.html" or "345.html?page=2"), or an
// empty address when the chapter ends on this page ("下一页" to the next chapter is not a
// part). Callers stop at an address they have seen.
QUrl chapterContinuation(const QString &html, const QUrl &pageUrl);

struct ChapterText
{
    QString heading;        // the page's own heading, may be empty
    QStringList paragraphs; // simplified, no indentation, no empty ones
};

// The main text of a chapter page: the element with the most paragraph text, without
// navigation lines, scripts and styles.
ChapterText extractChapterText(const QString &html);

// Removes, from every chapter, lines that recur in most of the chapters (a site's
// boilerplate), and the lines known to be the site's from earlier chapters of the same
// book (as this returned them then). Needs at least 3 chapters to judge; fewer lose only
// the known lines. Returns the boilerplate lines known now, the given ones included, in
// the compact form it compares.
QStringList removeBoilerplate(QList<ChapterText> &chapters, const QStringList &known = {});

// One chapter as the book holds it: the heading line, then each paragraph indented with
// two ideographic spaces, every line ended by CR LF. Encode with GB18030 to write.
QString formatChapter(const QString &heading, const QStringList &paragraphs);

} // namespace Qel3
