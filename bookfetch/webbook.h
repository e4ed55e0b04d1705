#pragma once

#include <QByteArray>
#include <QList>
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
    QList<PageLink> chapters; // document order, each address once
};

// The chapter list on a table-of-contents page: the links whose texts look like
// chapter headings, else the longest run of same-site links whose addresses share one
// pattern. Fewer than 3 chapters counts as none (empty list).
ChapterList findChapterList(const QString &html, const QUrl &pageUrl);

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
// boilerplate). Needs at least 3 chapters to judge; fewer are left as they are.
void removeBoilerplate(QList<ChapterText> &chapters);

// One chapter as the book holds it: the heading line, then each paragraph indented with
// two ideographic spaces, every line ended by CR LF. Encode with GB18030 to write.
QString formatChapter(const QString &heading, const QStringList &paragraphs);

} // namespace Qel3
