#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Chapter headings of a plain-text novel. A heading is a source line that, once trimmed of
// spaces (ASCII, ideographic, tab, no-break), has at most 40 characters and starts with a
// chapter pattern followed by an optional title:
//
//  - "第" + a number (Arabic, full-width or Chinese digits, also the financial forms such
//    as 壹贰叁) + one of 章回节節卷集部篇, then anything ("第一章 风起", "第12回");
//  - "卷" + a number, then the end, a space or punctuation ("卷三 风云");
//  - one of the words 序章 序言 楔子 引子 番外 尾声 后记 终章 (and 尾聲 後記 終章), then
//    the end, a space, punctuation, a number or 篇 ("番外一", "后记：");
//  - "Chapter" (any case) + a number, then the end, a space or punctuation.
//
// A line with a full stop "。" is a sentence, not a heading.

namespace Qel3 {

struct ChapterHeading
{
    QString title;   // the trimmed heading line
    qint32 page = 0; // the page of the page table where the line is

    friend bool operator==(const ChapterHeading &, const ChapterHeading &) = default;
};

namespace Chapters {

// The longest heading line, in characters (a surrogate pair is one).
constexpr int MaxHeadingLength = 40;

inline bool isBlank(char16_t u)
{
    return u == u' ' || u == 0x3000 || u == u'\t' || u == 0xA0;
}

// The cheap test the layout makes on every line: whether the first character after the
// indentation can start a heading at all. Most lines fail it at once.
inline bool mayStartHeading(QStringView line)
{
    const char16_t *p = line.utf16();
    const char16_t *const end = p + line.size();
    while (p < end && isBlank(*p))
        ++p;
    if (p == end)
        return false;
    switch (*p) {
    case u'第':
    case u'卷':
    case u'序':
    case u'楔':
    case u'引':
    case u'番':
    case u'尾':
    case u'后':
    case u'後':
    case u'终':
    case u'終':
    case u'C':
    case u'c':
        return true;
    default:
        return false;
    }
}

// The heading text of a source line (the line trimmed), or a null string when the line
// is not a heading.
QString headingOf(QStringView line);

// The heading the spread whose left-hand page is leftPage shows or continues: the last one
// on or before its right-hand page. -1 when there is none.
qsizetype atSpread(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The first heading on a spread after the one at leftPage; -1 when there is none.
qsizetype next(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The last heading on a spread before the one at leftPage; -1 when there is none.
qsizetype previous(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The left-hand page of the spread that shows page.
inline qint32 spreadOf(qint32 page)
{
    return page - page % 2;
}

} // namespace Chapters

// Gathers the headings while a book is laid out: the layout hands it every source line
// with the page where that line's first display line falls.
class ChapterCollector
{
public:
    // Records line when it is a heading.
    void add(QStringView line, qint32 page);
    QList<ChapterHeading> take() { return std::move(m_chapters); }
    const QList<ChapterHeading> &chapters() const { return m_chapters; }

private:
    QList<ChapterHeading> m_chapters;
};

} // namespace Qel3
