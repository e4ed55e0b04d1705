#include "core/chapters.h"

#include "core/chapterrule.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>

namespace Qel3 {
namespace Chapters {

namespace {

bool isArabicDigit(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19);
}

bool isNumeral(char16_t u)
{
    return isArabicDigit(u) || isChineseNumeral(u);
}

bool isChapterUnit(char16_t u)
{
    return u == u'章' || u == u'回' || u == u'节' || u == u'節';
}

bool isVolumeUnit(char16_t u)
{
    return u == u'卷' || u == u'部' || u == u'集' || u == u'篇';
}

// What may follow a number or a word that is a whole heading by itself: nothing, a
// space, or punctuation such as "：", "、", "（", "-".
bool endsWord(QStringView rest)
{
    if (rest.isEmpty())
        return true;
    const QChar c = rest.front();
    return isBlank(c.unicode()) || c.isPunct() || c.isSymbol();
}

// What separates a number from a title that may be a whole summary.
bool isSeparator(char16_t u)
{
    return isBlank(u) || u == u'：' || u == u':' || u == u'、' || u == u'.' || u == u'．'
           || u == u'·' || u == u'—' || u == u'-';
}

bool hasSentencePunctuation(QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'。':
        case u'，':
        case u'；':
        case u'！':
        case u'？':
        case u',':
        case u';':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Skips a run of numerals; returns how many there were.
qsizetype numeralRun(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isNumeral(text[n].unicode()))
        ++n;
    return n;
}

qsizetype arabicRun(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isArabicDigit(text[n].unicode()))
        ++n;
    return n;
}

qsizetype chineseRun(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isChineseNumeral(text[n].unicode()))
        ++n;
    return n;
}

QStringView trimmed(QStringView line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isBlank(line[first].unicode()))
        ++first;
    while (last > first && isBlank(line[last - 1].unicode()))
        --last;
    return line.mid(first, last - first);
}

qsizetype characterCount(QStringView text)
{
    return text.size()
           - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// "第" + number + unit at the start of t: the length of that prefix, or 0. The number is
// one as people write it (numberValue), not any run of numerals.
qsizetype chapterNumberAt(QStringView t, char16_t *unit, qint32 *number = nullptr)
{
    if (!t.startsWith(u'第'))
        return 0;
    const qsizetype n = numeralRun(t.mid(1));
    if (n == 0 || 1 + n >= t.size())
        return 0;
    const char16_t u = t[1 + n].unicode();
    if (!isChapterUnit(u) && !isVolumeUnit(u))
        return 0;
    const qint32 value = numberValue(t.mid(1, n));
    if (value < 0)
        return 0;
    // Words that begin with a unit: "第一回合" (a round), "第三节课", "第二集团".
    if (2 + n < t.size()) {
        const char16_t after = t[2 + n].unicode();
        if ((u == u'回' && after == u'合') || (u == u'节' && after == u'课')
            || (u == u'集' && after == u'团'))
            return 0;
    }
    *unit = u;
    if (number)
        *number = value;
    return n + 2;
}

bool endsSentence(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.back().unicode()))
        text.chop(1);
    if (text.isEmpty())
        return false;
    switch (text.back().unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'…':
    case u'，':
    case u'；':
    case u'!':
    case u'?':
    case u',':
    case u';':
        return true;
    default:
        return false;
    }
}

// A "第N章" heading: its level, or -1 when t is none. *likely: a heading only beside others.
int chapterNumberHeading(QStringView t, qsizetype *chapterAt, qint32 *number, char16_t *unitOut,
                         bool *likely)
{
    char16_t unit = 0;
    const qsizetype prefix = chapterNumberAt(t, &unit, number);
    if (prefix == 0)
        return -1;
    *unitOut = unit;
    const int level = isChapterUnit(unit) ? 1 : 0;
    const QStringView rest = t.mid(prefix);
    const qsizetype length = characterCount(t);
    if (rest.isEmpty())
        return level;
    if (isSeparator(rest.front().unicode())) {
        if (length > MaxHeadingLength)
            return -1;
        if (level == 0) {
            // "第三卷 风云 第十二章 归来": the chapter after a space is a heading of its own.
            for (qsizetype i = 1; i + 1 < rest.size(); ++i) {
                if (!isBlank(rest[i - 1].unicode()) || rest[i] != u'第')
                    continue;
                char16_t inner = 0;
                if (chapterNumberAt(rest.mid(i), &inner) && isChapterUnit(inner)) {
                    *chapterAt = prefix + i;
                    break;
                }
            }
        }
        return level;
    }
    if (length <= MaxRunOnHeadingLength && !hasSentencePunctuation(rest))
        return level;
    // "第一章黄金斩首，打响美元保卫战": a title with commas, but no sentence.
    if (length > MaxHeadingLength || endsSentence(rest) || rest.contains(u'。'))
        return -1;
    *likely = true;
    return level;
}

bool isPageNumberDigit(char16_t u)
{
    return isArabicDigit(u);
}

bool isLeader(char16_t u)
{
    return u == u'…' || u == u'.' || u == u'．' || u == u'·' || u == u'—' || u == u'-' || u == u'_'
           || u == 0x22EF || u == u'‥';
}

// The title of an entry without a page number after it: "第一章 风起……12", "第一章 风起\t12",
// "第一章 风起 12". from: where the title begins (after the heading's own number).
QStringView withoutPageNumber(QStringView t, qsizetype from, bool *pageNumber)
{
    qsizetype end = t.size();
    while (end > from && isPageNumberDigit(t[end - 1].unicode()))
        --end;
    if (end == t.size() || end == from)
        return t;
    qsizetype before = end;
    while (before > from && (isBlank(t[before - 1].unicode()) || isLeader(t[before - 1].unicode())))
        --before;
    if (before == end || before == from)
        return t;
    // A tab, leaders or a space before the number.
    *pageNumber = true;
    return t.first(before);
}

// How an entry of a table of contents and its heading are matched: without blanks.
QString keyOf(QStringView title)
{
    QString key;
    key.reserve(title.size());
    for (const QChar c : title) {
        if (!isBlank(c.unicode()))
            key.append(c);
    }
    return key;
}

bool isVolumeNumber(QStringView t)
{
    if (!t.startsWith(u'卷'))
        return false;
    const qsizetype n = numeralRun(t.mid(1));
    return n > 0 && endsWord(t.mid(1 + n));
}

bool isHeadingWord(QStringView t)
{
    static constexpr QStringView kWords[] = {u"序章", u"序言", u"楔子", u"引子", u"番外", u"尾声",
                                             u"尾聲", u"后记", u"後記", u"终章", u"終章"};
    for (const QStringView word : kWords) {
        if (!t.startsWith(word))
            continue;
        const QStringView rest = t.mid(word.size());
        return endsWord(rest) || isNumeral(rest.front().unicode()) || rest.front() == u'篇';
    }
    return false;
}

bool isEnglishChapter(QStringView t)
{
    constexpr QStringView kChapter = u"chapter";
    if (!t.startsWith(kChapter, Qt::CaseInsensitive))
        return false;
    QStringView rest = t.mid(kChapter.size());
    while (!rest.isEmpty() && isBlank(rest.front().unicode()))
        rest = rest.mid(1);
    const qsizetype n = arabicRun(rest);
    return n > 0 && endsWord(rest.mid(n));
}

// How far the heading's own number reaches: a page number may only come after it.
qsizetype numberEnd(QStringView t)
{
    qsizetype i = 0;
    while (i < t.size() && !isNumeral(t[i].unicode()))
        ++i;
    while (i < t.size() && isNumeral(t[i].unicode()))
        ++i;
    return std::min(i + 1, t.size());
}

// A numbered line: its form and number, or NoForm.
LineHeading::Form numberedForm(QStringView t, qint32 *number)
{
    using Form = LineHeading::Form;
    if (characterCount(t) > MaxNumberedLength)
        return Form::NoForm;
    const auto valued = [number](QStringView digits) {
        *number = numberValue(digits);
        return *number > 0;
    };
    // "（一）" / "(1)"
    if (t.startsWith(u'（') || t.startsWith(u'(')) {
        const QStringView inner = t.mid(1);
        const qsizetype chinese = chineseRun(inner);
        const qsizetype arabic = arabicRun(inner);
        const qsizetype n = std::max(chinese, arabic);
        if (n == 0 || n >= inner.size() || (inner[n] != u'）' && inner[n] != u')'))
            return Form::NoForm;
        if (hasSentencePunctuation(inner.mid(n + 1)) || !valued(inner.first(n)))
            return Form::NoForm;
        return chinese > 0 ? Form::ChineseParen : Form::ArabicParen;
    }
    const qsizetype chinese = chineseRun(t);
    const qsizetype arabic = chinese > 0 ? 0 : arabicRun(t);
    const qsizetype n = chinese + arabic;
    if (n == 0 || !valued(t.first(n)))
        return Form::NoForm;
    if (n == t.size())
        return chinese > 0 ? Form::ChineseAlone : Form::ArabicAlone;
    const char16_t mark = t[n].unicode();
    QStringView title = t.mid(n + 1);
    if (hasSentencePunctuation(title))
        return Form::NoForm;
    if (mark == u'、')
        return chinese > 0 ? Form::ChineseComma : Form::ArabicComma;
    if (mark == u'.' || mark == u'．') {
        // "1.5 米" is a number, "1. 标题" a heading.
        if (!title.isEmpty() && isArabicDigit(title.front().unicode()))
            return Form::NoForm;
        return chinese > 0 ? Form::ChineseDot : Form::ArabicDot;
    }
    if (chinese > 0 && isBlank(mark)) {
        while (!title.isEmpty() && isBlank(title.front().unicode()))
            title = title.mid(1);
        return title.isEmpty() ? Form::NoForm : Form::ChineseSpace;
    }
    return Form::NoForm;
}

} // namespace

qint32 numberValue(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 12)
        return -1;
    qint64 value = 0;
    if (arabicRun(digits) == digits.size()) {
        for (const QChar c : digits)
            value = value * 10
                    + (c.unicode() >= 0xFF10 ? c.unicode() - 0xFF10 : c.unicode() - u'0');
        return value <= 1000000 ? qint32(value) : -1;
    }
    if (chineseRun(digits) != digits.size())
        return -1;
    const auto digitOf = [](char16_t u) -> int {
        static constexpr std::array<std::pair<char16_t, int>, 22> kDigits{{
            {u'零', 0}, {u'〇', 0}, {u'一', 1}, {u'壹', 1}, {u'二', 2}, {u'两', 2},
            {u'贰', 2}, {u'貳', 2}, {u'三', 3}, {u'叁', 3}, {u'參', 3}, {u'四', 4},
            {u'肆', 4}, {u'五', 5}, {u'伍', 5}, {u'六', 6}, {u'陆', 6}, {u'陸', 6},
            {u'七', 7}, {u'柒', 7}, {u'八', 8}, {u'捌', 8},
        }};
        for (const auto &[c, v] : kDigits)
            if (c == u)
                return v;
        return u == u'九' || u == u'玖' ? 9 : -1;
    };
    const auto unitOf = [](char16_t u) -> int {
        switch (u) {
        case u'十':
        case u'拾':
            return 10;
        case u'百':
        case u'佰':
            return 100;
        case u'千':
        case u'仟':
            return 1000;
        case u'万':
        case u'萬':
            return 10000;
        default:
            return 0;
        }
    };
    const bool positional = std::none_of(digits.begin(), digits.end(),
                                         [&](QChar c) { return unitOf(c.unicode()) != 0; });
    if (positional) {
        // "二〇二" as digits.
        for (const QChar c : digits)
            value = value * 10 + digitOf(c.unicode());
        return value <= 1000000 ? qint32(value) : -1;
    }
    // As written: a digit before each unit, units falling ("一百零三", "两千"), a zero
    // for a skipped unit; "一一一", "十百", "三四十" are no numbers.
    qint64 section = 0;
    int digit = -1;
    int lastUnit = 100000;
    bool tenThousands = false;
    for (const QChar c : digits) {
        const int d = digitOf(c.unicode());
        if (d >= 0) {
            if (digit > 0)
                return -1;
            digit = d;
            continue;
        }
        const int unit = unitOf(c.unicode());
        if (digit == 0)
            return -1;
        if (unit == 10000) {
            if (tenThousands || (section == 0 && digit < 0))
                return -1;
            value += (section + std::max(digit, 0)) * 10000;
            section = 0;
            lastUnit = 10000;
            tenThousands = true;
        } else {
            if (unit >= lastUnit)
                return -1;
            section += (digit < 0 ? 1 : digit) * unit; // "十二": a ten without its one
            lastUnit = unit;
        }
        digit = -1;
    }
    value += section + std::max(digit, 0);
    return value > 0 && value <= 1000000 ? qint32(value) : -1;
}

LineHeading classify(QStringView line)
{
    LineHeading result;
    if (!mayStartHeading(line))
        return result;
    const QStringView t = trimmed(line);
    if (t.size() > 2 * MaxHeadingLength)
        return result;
    if (t == u"第") {
        result.kind = LineHeading::LoneDi;
        return result;
    }
    qsizetype chapterAt = 0;
    bool likely = false;
    qint32 number = -1;
    char16_t unit = 0;
    const int level = chapterNumberHeading(t, &chapterAt, &number, &unit, &likely);
    if (level >= 0) {
        result.kind = likely ? LineHeading::Likely : LineHeading::Named;
        result.level = qint8(level);
        result.chapterAt = chapterAt;
        result.number = number;
        result.unit = unit;
    } else if (characterCount(t) <= MaxHeadingLength && !t.contains(u'。')
               && (isVolumeNumber(t) || isHeadingWord(t) || isEnglishChapter(t))) {
        const bool english = isEnglishChapter(t);
        // "Chapter 12 The Long Night": a title after the number, as long as a Chinese one.
        if (!english && characterCount(t) > MaxRunOnHeadingLength)
            return result;
        result.kind = LineHeading::Named;
        result.level = isVolumeNumber(t) ? 0 : 1;
        result.number = -1;
    } else {
        result.form = numberedForm(t, &result.number);
        if (result.form == LineHeading::NoForm)
            return result;
        result.kind = LineHeading::Numbered;
    }
    result.title = t.toString();
    if (result.kind != LineHeading::Numbered)
        result.key = keyOf(withoutPageNumber(t, numberEnd(t), &result.pageNumber));
    return result;
}

QString headingOf(QStringView line)
{
    LineHeading heading = classify(line);
    return heading.kind == LineHeading::Named ? std::move(heading.title) : QString();
}

qsizetype atSpread(const QList<ChapterHeading> &chapters, qint32 leftPage)
{
    // The spread's first text line: the first line of its left-hand page (of page 1 beside
    // the information page).
    const qint32 first = std::max(spreadOf(leftPage), 1);
    const auto after = std::upper_bound(
        chapters.begin(), chapters.end(), first,
        [](qint32 page, const ChapterHeading &heading) { return page < heading.page; });
    qsizetype index = after - chapters.begin() - 1;
    // Headings further down the first page begin after its first line.
    while (index >= 0 && chapters.at(index).page == first && !chapters.at(index).opensPage)
        --index;
    return index;
}

qsizetype lastUpTo(const QList<ChapterHeading> &chapters, qint32 page)
{
    const auto after = std::upper_bound(
        chapters.begin(), chapters.end(), page,
        [](qint32 p, const ChapterHeading &heading) { return p < heading.page; });
    return after - chapters.begin() - 1;
}

qsizetype next(const QList<ChapterHeading> &chapters, qint32 leftPage)
{
    const qsizetype index = atSpread(chapters, leftPage) + 1;
    return index < chapters.size() ? index : -1;
}

qsizetype previous(const QList<ChapterHeading> &chapters, qint32 leftPage)
{
    // The last heading before this spread's left-hand page.
    const auto first = std::lower_bound(
        chapters.begin(), chapters.end(), spreadOf(leftPage),
        [](const ChapterHeading &heading, qint32 page) { return heading.page < page; });
    return first - chapters.begin() - 1;
}

bool hasTwoLevels(const QList<ChapterHeading> &chapters)
{
    bool volumes = false;
    bool others = false;
    for (const ChapterHeading &heading : chapters) {
        (heading.level == 0 ? volumes : others) = true;
        if (volumes && others)
            return true;
    }
    return false;
}

QString fullTitle(const QList<ChapterHeading> &chapters, qsizetype index)
{
    if (index < 0 || index >= chapters.size())
        return QString();
    const ChapterHeading &heading = chapters.at(index);
    if (heading.level == 0)
        return heading.title;
    for (qsizetype i = index - 1; i >= 0; --i) {
        const QString &volume = chapters.at(i).title;
        if (chapters.at(i).level != 0)
            continue;
        // The volume by its number: up to the first space or separator after it.
        qsizetype end = 0;
        while (end < volume.size() && !isBlank(volume.at(end).unicode()) && volume.at(end) != u'：'
               && volume.at(end) != u':')
            ++end;
        return volume.left(end) + QStringLiteral(" · ") + heading.title;
    }
    return heading.title;
}

} // namespace Chapters

// ---------------------------------------------------------------------------------------

using Chapters::LineHeading;

ChapterCollector::ChapterCollector(ChapterRule *rule, std::shared_ptr<const ChapterGuide> guide)
    : m_rule(rule)
    , m_guide(rule ? nullptr : std::move(guide))
{
}

ChapterCollector::~ChapterCollector() = default;

bool ChapterCollector::mayTake(QStringView line) const
{
    return takesAnyLine() ? line.size() <= 2 * ChapterRule::MaxLineLength
                          : Chapters::mayStartHeading(line);
}

void ChapterCollector::add(QStringView line, qint32 page, qint64 firstElement, qint64 lastElement,
                           bool opensPage)
{
    if (m_rule) {
        const QStringView t = Chapters::trimmed(line);
        if (!t.isEmpty() && m_rule->matches(t))
            m_ruled.append(ChapterHeading{t.toString(), page, 1, opensPage});
        return;
    }
    if (m_guide) {
        auto heading = m_guide->at(m_guideNext);
        if (!heading || Chapters::trimmed(line) != heading->anchor)
            return;
        do {
            m_ruled.append(ChapterHeading{heading->title, page, heading->level, opensPage});
            heading = m_guide->at(++m_guideNext);
        } while (heading && heading->sameLine);
        return;
    }
    Candidate candidate{Chapters::classify(line), page, firstElement, lastElement, opensPage};
    const bool afterLoneDi = m_haveLoneDi && firstElement == m_loneDi.last + 1;
    m_haveLoneDi = false;
    if (afterLoneDi && candidate.line.kind != LineHeading::Named) {
        // "第" / "十二章 归来": one heading over two lines.
        const QString joined = QStringLiteral("第") + Chapters::trimmed(line).toString();
        LineHeading heading = Chapters::classify(joined);
        if (heading.kind == LineHeading::Named || heading.kind == LineHeading::Likely) {
            m_loneDi.line = std::move(heading);
            m_loneDi.last = lastElement;
            addNamed(std::move(m_loneDi));
            return;
        }
    }
    switch (candidate.line.kind) {
    case LineHeading::None:
        break;
    case LineHeading::Named:
    case LineHeading::Likely:
        addNamed(std::move(candidate));
        break;
    case LineHeading::Numbered:
        m_numbered.push_back(std::move(candidate));
        break;
    case LineHeading::LoneDi:
        m_loneDi = std::move(candidate);
        m_haveLoneDi = true;
        break;
    }
}

void ChapterCollector::addNamed(Candidate candidate)
{
    m_named.push_back(std::move(candidate));
}

namespace {

// "第N章 …" with its number, at level 1.
bool isNumberedChapter(const Chapters::LineHeading &line)
{
    return line.level == 1 && line.number >= 0 && line.unit != 0;
}

// The part of a key up to its heading's unit ("第十二章"): entries and headings that share
// it are matched by their keys.
QStringView headOf(const QString &key)
{
    for (qsizetype i = 1; i < key.size() && i < 16; ++i) {
        const char16_t u = key.at(i).unicode();
        if (u == u'章' || u == u'回' || u == u'节' || u == u'節' || u == u'卷' || u == u'部'
            || u == u'集' || u == u'篇')
            return QStringView(key).first(i + 1);
    }
    return key;
}

bool keysMatch(const QString &a, const QString &b)
{
    return a.startsWith(b) || b.startsWith(a);
}

} // namespace

// A table of contents anywhere in the book: its entries are left out when there are
// headings elsewhere, and its keys go to *listed.
void ChapterCollector::dropContents(QSet<QString> *listed)
{
    const size_t n = m_named.size();
    if (n < size_t(Chapters::MinContentsRun))
        return;
    // Where each head occurs.
    QHash<QStringView, std::vector<size_t>> byHead;
    byHead.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        byHead[headOf(m_named[i].line.key)].push_back(i);
    std::vector<bool> inContents(n, false);
    bool any = false;
    const auto mark = [&](size_t begin, size_t end) {
        std::fill(inContents.begin() + qsizetype(begin), inContents.begin() + qsizetype(end), true);
        any = true;
    };
    // Headings close together: at most two lines between each two, each title once.
    constexpr qint64 kMostBetween = 2;
    for (size_t begin = 0; begin < n;) {
        size_t end = begin + 1;
        QSet<QString> keys{m_named[begin].line.key};
        while (end < n && m_named[end].first - m_named[end - 1].last - 1 <= kMostBetween
               && !keys.contains(m_named[end].line.key)) {
            keys.insert(m_named[end].line.key);
            ++end;
        }
        const size_t count = end - begin;
        if (count < size_t(Chapters::MinContentsRun)) {
            begin = end;
            continue;
        }
        size_t withPages = 0;
        size_t adjacentChapters = 0;
        size_t matched = 0;
        qint64 elsewhereFirst = std::numeric_limits<qint64>::max();
        qint64 elsewhereLast = std::numeric_limits<qint64>::min();
        for (size_t i = begin; i < end; ++i) {
            const Chapters::LineHeading &line = m_named[i].line;
            withPages += line.pageNumber ? 1 : 0;
            bool found = false;
            const auto occurrences = byHead.constFind(headOf(line.key));
            for (const size_t j : *occurrences) {
                if (j >= begin && j < end)
                    continue;
                if (!keysMatch(m_named[j].line.key, line.key))
                    continue;
                found = true;
                elsewhereFirst = std::min(elsewhereFirst, m_named[j].first);
                elsewhereLast = std::max(elsewhereLast, m_named[j].last);
                break;
            }
            matched += found && line.level == 1 ? 1 : 0;
        }
        // Three "第N章" lines with nothing between them.
        for (size_t i = begin; i < end;) {
            size_t j = i + 1;
            while (j < end && m_named[j].first == m_named[j - 1].last + 1)
                ++j;
            const auto chapters = std::count_if(
                m_named.begin() + qsizetype(i), m_named.begin() + qsizetype(j),
                [](const Candidate &c) { return isNumberedChapter(c.line); });
            adjacentChapters = std::max(adjacentChapters, size_t(chapters));
            i = j;
        }
        const qint64 span = m_named[end - 1].last - m_named[begin].first;
        const bool pages = 2 * withPages >= count;
        // The chapters' titles come again elsewhere, further apart than here (a volume line
        // repeated before each chapter is no table).
        const bool repeated = matched >= size_t(Chapters::MinContentsRun) && 2 * matched >= count
                              && elsewhereLast - elsewhereFirst > 2 * span;
        if (pages || repeated || adjacentChapters >= size_t(Chapters::MinContentsRun))
            mark(begin, end);
        begin = end;
    }
    if (!any || std::all_of(inContents.begin(), inContents.end(), [](bool b) { return b; }))
        return;
    std::vector<Candidate> kept;
    for (size_t i = 0; i < n; ++i) {
        if (!inContents[i])
            kept.push_back(std::move(m_named[i]));
        else
            listed->insert(m_named[i].line.key);
    }
    m_named = std::move(kept);
}

// The same "第N…" heading again, alone or with more after it (a running header, a volume
// line before each chapter): the first of them stays, a Named one before a Likely one.
void ChapterCollector::foldRepeats()
{
    std::vector<Candidate> kept;
    kept.reserve(m_named.size());
    // The last kept heading with a number, per level.
    std::array<qsizetype, 2> last{-1, -1};
    for (Candidate &c : m_named) {
        const Chapters::LineHeading &line = c.line;
        const int level = line.level == 0 ? 0 : 1;
        if (line.number >= 0 && line.unit != 0 && last[level] >= 0) {
            Candidate &before = kept[size_t(last[level])];
            if (before.line.unit == line.unit && before.line.number == line.number
                && keysMatch(before.line.key, line.key)) {
                if (before.line.kind == LineHeading::Likely && line.kind == LineHeading::Named)
                    before = std::move(c);
                continue;
            }
        }
        if (line.chapterAt > 0) {
            // A volume with its first chapter: both numbers are the last.
            last[0] = qsizetype(kept.size());
            last[1] = -1;
        } else if (line.number >= 0 && line.unit != 0) {
            last[level] = qsizetype(kept.size());
            if (level == 0)
                last[1] = -1; // numbering may start again in a new volume
        } else if (level == 0) {
            last = {-1, -1};
        }
        kept.push_back(std::move(c));
    }
    m_named = std::move(kept);
}

// Likely headings stay in a run of chapters numbered one after another (of the same unit,
// with text between) that holds a named one ("第一章…，…" to "第八章…，…" before
// "第九章 终局"), or, in a book without named chapters, a run of three or more; or when a
// table of contents lists them. A run of its own among the book's chapters ("第一回合，"
// "第二回合，" inside 第五回) and one whose number comes again next ("第二回合，" before
// 第二回) are prose.
void ChapterCollector::keepLikely(const QSet<QString> &listed)
{
    const size_t n = m_named.size();
    std::vector<size_t> numbered;
    bool anyNamed = false;
    for (size_t i = 0; i < n; ++i) {
        if (!isNumberedChapter(m_named[i].line))
            continue;
        numbered.push_back(i);
        anyNamed = anyNamed || m_named[i].line.kind == LineHeading::Named;
    }
    const auto follows = [this](size_t a, size_t b) {
        const Chapters::LineHeading &x = m_named[a].line;
        const Chapters::LineHeading &y = m_named[b].line;
        return x.unit == y.unit && y.number == x.number + 1
               && m_named[b].first > m_named[a].last + 1;
    };
    std::vector<bool> keep(n, true);
    for (size_t begin = 0; begin < numbered.size();) {
        size_t end = begin + 1;
        while (end < numbered.size() && follows(numbered[end - 1], numbered[end]))
            ++end;
        const bool withNamed = std::any_of(
            numbered.begin() + qsizetype(begin), numbered.begin() + qsizetype(end),
            [this](size_t i) { return m_named[i].line.kind == LineHeading::Named; });
        const bool run = withNamed
                         || (!anyNamed && end - begin >= size_t(Chapters::MinNumberedSequence));
        for (size_t k = begin; k < end; ++k) {
            const size_t i = numbered[k];
            const Chapters::LineHeading &line = m_named[i].line;
            if (line.kind != LineHeading::Likely)
                continue;
            const bool againNext = k + 1 < numbered.size()
                                   && m_named[numbered[k + 1]].line.unit == line.unit
                                   && m_named[numbered[k + 1]].line.number == line.number;
            keep[i] = (run && end - begin >= 2 && !againNext) || listed.contains(line.key);
        }
        begin = end;
    }
    for (size_t i = 0; i < n; ++i) {
        if (m_named[i].line.kind == LineHeading::Likely && !isNumberedChapter(m_named[i].line))
            keep[i] = listed.contains(m_named[i].line.key);
    }
    std::vector<Candidate> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (keep[i])
            kept.push_back(std::move(m_named[i]));
    }
    m_named = std::move(kept);
}

// The numbered lines that make sequences: of the form with the most lines in sequences of
// at least MinNumberedSequence, each number one more than the one before with text between.
std::vector<ChapterCollector::Candidate> ChapterCollector::numberedSequences(qint64 from,
                                                                             qint64 to) const
{
    struct Sequence
    {
        std::vector<size_t> members;
        qint32 lastNumber = 0;
        qint64 lastElement = 0;
    };
    std::vector<size_t> best;
    for (int form = 1; form < LineHeading::FormCount; ++form) {
        std::vector<Sequence> sequences;
        // The sequence that a line of each next number would go on.
        QHash<qint32, size_t> open;
        for (size_t i = 0; i < m_numbered.size(); ++i) {
            const Candidate &c = m_numbered[i];
            if (c.line.form != form || c.first < from || c.first >= to)
                continue;
            // The longest sequence this line goes on (of equal ones the latest: "一、" of a
            // list before the first chapter "一、" loses to it), else a new one. A line right
            // after the one before, with no text between, goes on none.
            size_t into = sequences.size();
            const auto found = open.constFind(c.line.number);
            if (found != open.cend() && c.first > sequences[*found].lastElement + 1)
                into = *found;
            if (into == sequences.size())
                sequences.push_back(Sequence{});
            else
                open.remove(c.line.number);
            Sequence &s = sequences[into];
            s.members.push_back(i);
            s.lastNumber = c.line.number;
            s.lastElement = c.last;
            const auto next = open.constFind(c.line.number + 1);
            if (next == open.cend() || sequences[*next].members.size() <= s.members.size())
                open.insert(c.line.number + 1, into);
        }
        std::vector<size_t> members;
        for (const Sequence &s : sequences) {
            if (s.members.size() >= size_t(Chapters::MinNumberedSequence))
                members.insert(members.end(), s.members.begin(), s.members.end());
        }
        if (members.size() > best.size())
            best = std::move(members);
    }
    std::sort(best.begin(), best.end());
    std::vector<Candidate> result;
    result.reserve(best.size());
    for (const size_t i : best)
        result.push_back(m_numbered[i]);
    return result;
}

QList<ChapterHeading> ChapterCollector::soFar() const
{
    ChapterCollector copy(*this);
    return copy.take();
}

QList<ChapterHeading> ChapterCollector::take()
{
    if (m_rule || m_guide)
        return std::move(m_ruled);
    QSet<QString> listed;
    dropContents(&listed);
    foldRepeats();
    keepLikely(listed);
    // Part by part (between volumes, or a prologue, extras, an epilogue): named chapters by
    // number win over numbered lines; a part without them keeps its numbered sequences.
    if (!m_numbered.empty()) {
        std::vector<Candidate> sequences;
        const auto part = [&](qint64 from, qint64 to, qsizetype chapters) {
            if (chapters >= 2)
                return;
            std::vector<Candidate> found = numberedSequences(from, to);
            sequences.insert(sequences.end(), std::make_move_iterator(found.begin()),
                             std::make_move_iterator(found.end()));
        };
        qint64 from = 0;
        qsizetype chapters = 0;
        for (const Candidate &c : m_named) {
            const bool numbered = c.line.level == 1
                                  && (c.line.unit != 0 || c.line.title.startsWith(u'C')
                                      || c.line.title.startsWith(u'c'));
            if (numbered) {
                ++chapters;
                continue;
            }
            part(from, c.first, chapters);
            from = c.first;
            chapters = 0;
        }
        part(from, std::numeric_limits<qint64>::max(), chapters);
        if (!sequences.empty()) {
            std::vector<Candidate> merged;
            merged.reserve(m_named.size() + sequences.size());
            std::merge(std::make_move_iterator(m_named.begin()),
                       std::make_move_iterator(m_named.end()),
                       std::make_move_iterator(sequences.begin()),
                       std::make_move_iterator(sequences.end()), std::back_inserter(merged),
                       [](const Candidate &a, const Candidate &b) { return a.first < b.first; });
            m_named = std::move(merged);
        }
    }
    QList<ChapterHeading> chapters;
    chapters.reserve(qsizetype(m_named.size()));
    // A heading right under one that opens its page (a volume and its first chapter) is at
    // the page's start too.
    for (size_t i = 1; i < m_named.size(); ++i) {
        Candidate &c = m_named[i];
        const Candidate &before = m_named[i - 1];
        if (before.opensPage && c.page == before.page && c.first == before.last + 1)
            c.opensPage = true;
    }
    for (Candidate &c : m_named) {
        if (c.line.chapterAt > 0) {
            // A volume and its first chapter on one line.
            const QString &title = c.line.title;
            chapters.append(
                ChapterHeading{title.left(c.line.chapterAt).trimmed(), c.page, 0, c.opensPage});
            chapters.append(ChapterHeading{title.mid(c.line.chapterAt), c.page, 1, c.opensPage});
            continue;
        }
        chapters.append(ChapterHeading{std::move(c.line.title), c.page, c.line.level, c.opensPage});
    }
    m_named.clear();
    m_numbered.clear();
    return chapters;
}

} // namespace Qel3
