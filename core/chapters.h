#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Chapter headings of a plain-text novel, found line by line while the book is laid out,
// then sorted out once the whole book has been seen. Lines are trimmed of spaces (ASCII,
// ideographic, tab, no-break) first.
//
// Named headings stand on their own:
//  - "第" + a number as people write it (Arabic or full-width digits; Chinese numerals,
//    also the financial forms such as 壹贰叁 and 两: "第两百章", "第贰拾章", never a run
//    such as 一一一…一) + one of 章回节節 (a chapter) or 卷部集篇 (a volume). After the
//    unit comes the end of the line, or a separator (a space, "：", "、", ".") and a title
//    of any kind ("第二章　战争的起因。某某事件。", quotes, "——", "？") up to 80
//    characters, or a title run on without a separator ("第一章风起云涌") up to 40
//    characters without sentence punctuation (so "第三章讲的是他的童年。" and
//    "第一回合，他…" stay prose; 回合, 节课 and 集团 are words, not units). A run-on title
//    with commas inside that ends without a sentence's end ("第一章黄金斩首，打响美元保卫战")
//    is a heading only in a run of chapters numbered one after another that holds a
//    heading of the kinds above (or, in a book without one, a run of three), or when a
//    table of contents lists it;
//  - "卷" + a number, then the end, a space or punctuation ("卷三 风云"): a volume;
//  - one of the words 序章 序言 楔子 引子 番外 尾声 后记 终章 (and 尾聲 後記 終章), then
//    the end, a space, punctuation, a number or 篇 ("番外一", "后记：");
//  - "Chapter" (any case) + a number, then the end, or a space or punctuation and a title.
// A volume line that goes on with a chapter ("第三卷 风云 第十二章 归来") gives both. A
// line holding only "第" joins the line right after it ("第" / "十二章 归来").
//
// Numbered lines ("一、标题", "1. 标题", "1、标题", "（一）标题", a line of only "一" or
// "1") are headings only as a sequence: at least three of one form, their numbers rising
// by one, with text between each two. A single one is a list item or prose. A part of the
// book (between two volumes, or the words above) with named "第N章" chapters keeps those
// and no numbered ones; a part without them keeps its numbered sequences, whatever the
// rest of the book does.
//
// A table of contents, at the front, at the end or anywhere, is no chapter list of its
// own when the book has headings elsewhere: three or more headings close together (at
// most two lines between each two) that carry page numbers ("第一章 风起……12", a tab and
// a number), or whose titles come again further apart elsewhere in the book, or three
// "第N章" lines with nothing between them. Its entries are left out; a heading they name
// counts as confirmed.
//
// The same heading again (a running header of a scanned book that repeats the chapter's
// title on each page, alone or run together with a page number and the next words; a
// volume line repeated before each of its chapters) is one heading, at its first line:
// a "第N…" line with the number and unit of the heading of its level before it (no other
// volume between) whose title begins like the other's. Numbering that starts again in
// each volume is kept.

namespace Qel3 {

struct ChapterHeading
{
    QString title;   // the trimmed heading line
    qint32 page = 0; // the page of the page table where the line is
    qint8 level = 1; // 0: a volume (第N卷, 卷N, 第N部...); 1: a chapter
    // Whether the line is the first text line of its page: a heading further down a page
    // begins its chapter after the page's first line.
    bool opensPage = false;

    // Headings are the same when they name the same line's text on the same page.
    friend bool operator==(const ChapterHeading &a, const ChapterHeading &b)
    {
        return a.title == b.title && a.page == b.page && a.level == b.level;
    }
};

class ChapterRule;

// A heading known beforehand (an EPUB book's table of contents): the trimmed text of the
// line where it stands, its title and level. Headings come in the order of the text;
// sameLine marks one that stands on the line of the heading before it (a volume and its
// first chapter pointing to the same place).
struct GuidedHeading
{
    QString anchor;
    QString title;
    qint8 level = 1;
    bool sameLine = false;

    friend bool operator==(const GuidedHeading &, const GuidedHeading &) = default;
};
// The headings known beforehand, in the order of the text. It may grow while a book is
// laid out (an EPUB book's documents are read as the layout reaches them): headings are
// only ever appended, from any thread.
class ChapterGuide
{
public:
    ChapterGuide() = default;
    explicit ChapterGuide(QList<GuidedHeading> headings) : m_headings(std::move(headings)) {}

    void append(const GuidedHeading &heading)
    {
        std::lock_guard lock(m_mutex);
        m_headings.append(heading);
    }
    // Heading i, when it is known (yet).
    std::optional<GuidedHeading> at(qsizetype i) const
    {
        std::lock_guard lock(m_mutex);
        if (i < 0 || i >= m_headings.size())
            return std::nullopt;
        return m_headings.at(i);
    }
    QList<GuidedHeading> headings() const
    {
        std::lock_guard lock(m_mutex);
        return m_headings;
    }

private:
    mutable std::mutex m_mutex;
    QList<GuidedHeading> m_headings;
};

namespace Chapters {

// The longest heading line with a separator after its number, in characters (a
// surrogate pair is one).
constexpr int MaxHeadingLength = 80;
// The longest heading without one (a title run on, the words, "卷N", "Chapter N").
constexpr int MaxRunOnHeadingLength = 40;
// The longest numbered line.
constexpr int MaxNumberedLength = 30;
// How few numbered lines in a row make the book's chapters.
constexpr int MinNumberedSequence = 3;
// How many named headings with nothing between them make a table of contents.
constexpr int MinContentsRun = 3;

inline bool isBlank(char16_t u)
{
    return u == u' ' || u == 0x3000 || u == u'\t' || u == 0xA0;
}

inline bool isChineseNumeral(char16_t u)
{
    switch (u) {
    case u'零':
    case u'〇':
    case u'一':
    case u'二':
    case u'两':
    case u'三':
    case u'四':
    case u'五':
    case u'六':
    case u'七':
    case u'八':
    case u'九':
    case u'十':
    case u'百':
    case u'千':
    case u'万':
    case u'壹':
    case u'贰':
    case u'貳':
    case u'叁':
    case u'參':
    case u'肆':
    case u'伍':
    case u'陆':
    case u'陸':
    case u'柒':
    case u'捌':
    case u'玖':
    case u'拾':
    case u'佰':
    case u'仟':
    case u'萬':
        return true;
    default:
        return false;
    }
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
    case u'(':
    case u'（':
        return true;
    default:
        return (*p >= u'0' && *p <= u'9') || (*p >= u'０' && *p <= u'９') || isChineseNumeral(*p);
    }
}

// What one line is, seen alone.
struct LineHeading
{
    enum Kind : quint8 {
        None,
        Named,    // a heading by itself
        Numbered, // a heading only as part of a sequence
        Likely,   // "第N章" run on with a title that has commas inside: a heading only
                  // beside the book's other headings of the same numbering
        LoneDi,   // "第" alone: the start of a heading split over two lines
    };
    // The forms of numbered lines: a sequence keeps to one.
    enum Form : quint8 {
        NoForm,
        ChineseComma, // 一、
        ChineseDot,   // 一. 一．
        ChineseSpace, // 一 标题
        ChineseParen, // （一） (一)
        ChineseAlone, // 一
        ArabicComma,  // 1、
        ArabicDot,    // 1. 1．
        ArabicParen,  // （1） (1)
        ArabicAlone,  // 1
        FormCount
    };

    Kind kind = None;
    qint8 level = 1;
    QString title;           // the trimmed line
    qsizetype chapterAt = 0; // a volume line going on with a chapter: where that begins
    Form form = NoForm;      // Numbered
    qint32 number = 0;       // Numbered; Named and Likely "第N…": N (-1 for other headings)
    char16_t unit = 0;       // Named and Likely "第N…": the unit (章, 回, 卷...)
    bool pageNumber = false; // an entry of a table of contents: a page number after the title
    QString key;             // the title without blanks, leaders and page number: how a
                             // table of contents' entry and its heading are matched
};

LineHeading classify(QStringView line);

// The heading text of a source line (the line trimmed) when the line is a heading by
// itself, or a null string.
QString headingOf(QStringView line);

// The value of a number in Arabic, full-width or Chinese digits ("十二" 12, "一百零三"
// 103, "二〇" 20, "壹拾" 10); -1 when it is none or too large.
qint32 numberValue(QStringView digits);

// The heading of the chapter that the spread whose left-hand page is leftPage begins in:
// the last one before the spread's first text line, or on it (a chapter that starts
// further down the spread is the next one). The first spread begins with page 1, beside
// the information page. -1 when there is none.
qsizetype atSpread(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The first heading after the spread's first text line, also one on the spread itself;
// -1 when there is none.
qsizetype next(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The last heading on or before page; -1 when there is none.
qsizetype lastUpTo(const QList<ChapterHeading> &chapters, qint32 page);
// The last heading before the spread at leftPage; -1 when there is none.
qsizetype previous(const QList<ChapterHeading> &chapters, qint32 leftPage);
// The left-hand page of the spread that shows page.
inline qint32 spreadOf(qint32 page)
{
    return page - page % 2;
}
// The name of heading index with its volume: "第三卷 · 第十二章 归来" for a chapter of a
// volume (the volume by its number only), the heading's title otherwise.
QString fullTitle(const QList<ChapterHeading> &chapters, qsizetype index);
// Whether the list has both volumes and chapters.
bool hasTwoLevels(const QList<ChapterHeading> &chapters);

} // namespace Chapters

// Gathers the headings while a book is laid out: the layout hands it every line that may
// be a heading, with the page where that line's first display line falls and the
// display-line elements the line takes (so that lines with nothing between can be told).
class ChapterCollector
{
public:
    // Without a rule the built-in detection above; with one (not owned), the lines that
    // match it and no others. With a guide and no rule, the guide's headings, each at the
    // first line after the heading before it whose text is its anchor.
    explicit ChapterCollector(ChapterRule *rule = nullptr,
                              std::shared_ptr<const ChapterGuide> guide = {});
    ~ChapterCollector();

    // Whether line may be a heading: every line goes to add() that passes it.
    bool mayTake(QStringView line) const;
    // Whether every short line must come (a rule is set), not only those that start like
    // a built-in heading.
    bool takesAnyLine() const { return m_rule != nullptr || m_guide != nullptr; }

    // opensPage: the line is the first text line of its page.
    void add(QStringView line, qint32 page, qint64 firstElement, qint64 lastElement,
             bool opensPage = false);
    // The headings of the book, once every line has been seen.
    QList<ChapterHeading> take();
    // The headings of the lines seen so far, as take() would give them were the book to
    // end there; the collector goes on as it was.
    QList<ChapterHeading> soFar() const;

private:
    struct Candidate
    {
        Chapters::LineHeading line;
        qint32 page = 0;
        qint64 first = 0;
        qint64 last = 0;
        bool opensPage = false;
    };

    void addNamed(Candidate candidate);
    void dropContents(QSet<QString> *listed);
    void foldRepeats();
    void keepLikely(const QSet<QString> &listed);
    std::vector<Candidate> numberedSequences(qint64 from, qint64 to) const;

    ChapterRule *m_rule;
    std::shared_ptr<const ChapterGuide> m_guide;
    qsizetype m_guideNext = 0;
    std::vector<Candidate> m_named;
    std::vector<Candidate> m_numbered;
    Candidate m_loneDi;
    bool m_haveLoneDi = false;
    QList<ChapterHeading> m_ruled;
};

} // namespace Qel3
