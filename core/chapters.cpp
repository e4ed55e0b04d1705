#include "core/chapters.h"

#include "core/chapterrule.h"

#include <QHash>

#include <algorithm>
#include <array>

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

// "第" + number + unit at the start of t: the length of that prefix, or 0.
qsizetype chapterNumberAt(QStringView t, char16_t *unit)
{
    if (!t.startsWith(u'第'))
        return 0;
    const qsizetype n = numeralRun(t.mid(1));
    if (n == 0 || 1 + n >= t.size())
        return 0;
    const char16_t u = t[1 + n].unicode();
    if (!isChapterUnit(u) && !isVolumeUnit(u))
        return 0;
    *unit = u;
    return n + 2;
}

// A "第N章" heading: its level, or -1 when t is none.
int chapterNumberHeading(QStringView t, qsizetype *chapterAt)
{
    char16_t unit = 0;
    const qsizetype prefix = chapterNumberAt(t, &unit);
    if (prefix == 0)
        return -1;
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
    if (length > MaxRunOnHeadingLength || hasSentencePunctuation(rest))
        return -1;
    return level;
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
    qint64 section = 0;
    int digit = -1;
    for (const QChar c : digits) {
        const int d = digitOf(c.unicode());
        if (d >= 0) {
            digit = d;
            continue;
        }
        const int unit = unitOf(c.unicode());
        if (unit == 10000) {
            value += (section + std::max(digit, 0)) * 10000;
            section = 0;
        } else {
            section += (digit < 0 ? 1 : digit) * unit; // "十二": a ten without its one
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
    const int level = chapterNumberHeading(t, &chapterAt);
    if (level >= 0) {
        result.kind = LineHeading::Named;
        result.level = qint8(level);
        result.chapterAt = chapterAt;
    } else if (characterCount(t) <= MaxRunOnHeadingLength && !t.contains(u'。')
               && (isVolumeNumber(t) || isHeadingWord(t) || isEnglishChapter(t))) {
        result.kind = LineHeading::Named;
        result.level = isVolumeNumber(t) ? 0 : 1;
    } else {
        result.form = numberedForm(t, &result.number);
        if (result.form == LineHeading::NoForm)
            return result;
        result.kind = LineHeading::Numbered;
    }
    result.title = t.toString();
    return result;
}

QString headingOf(QStringView line)
{
    LineHeading heading = classify(line);
    return heading.kind == LineHeading::Named ? std::move(heading.title) : QString();
}

qsizetype atSpread(const QList<ChapterHeading> &chapters, qint32 leftPage)
{
    const auto after = std::upper_bound(
        chapters.begin(), chapters.end(), leftPage + 1,
        [](qint32 page, const ChapterHeading &heading) { return page < heading.page; });
    return after - chapters.begin() - 1;
}

qsizetype next(const QList<ChapterHeading> &chapters, qint32 leftPage)
{
    // Headings on this spread or before it end at the right-hand page.
    const qsizetype index = atSpread(chapters, spreadOf(leftPage)) + 1;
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

void ChapterCollector::add(QStringView line, qint32 page, qint64 firstElement, qint64 lastElement)
{
    if (m_rule) {
        const QStringView t = Chapters::trimmed(line);
        if (!t.isEmpty() && m_rule->matches(t))
            m_ruled.append(ChapterHeading{t.toString(), page, 1});
        return;
    }
    if (m_guide) {
        auto heading = m_guide->at(m_guideNext);
        if (!heading || Chapters::trimmed(line) != heading->anchor)
            return;
        do {
            m_ruled.append(ChapterHeading{heading->title, page, heading->level});
            heading = m_guide->at(++m_guideNext);
        } while (heading && heading->sameLine);
        return;
    }
    Candidate candidate{Chapters::classify(line), page, firstElement, lastElement};
    const bool afterLoneDi = m_haveLoneDi && firstElement == m_loneDi.last + 1;
    m_haveLoneDi = false;
    if (afterLoneDi && candidate.line.kind != LineHeading::Named) {
        // "第" / "十二章 归来": one heading over two lines.
        const QString joined = QStringLiteral("第") + Chapters::trimmed(line).toString();
        LineHeading heading = Chapters::classify(joined);
        if (heading.kind == LineHeading::Named) {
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

// Runs of named headings with no text between them are a table of contents: left out
// when there are headings elsewhere.
void ChapterCollector::dropContents()
{
    std::vector<bool> inRun(m_named.size(), false);
    bool any = false;
    for (size_t begin = 0; begin < m_named.size();) {
        size_t end = begin + 1;
        while (end < m_named.size() && m_named[end].first == m_named[end - 1].last + 1)
            ++end;
        if (end - begin >= size_t(Chapters::MinContentsRun)) {
            std::fill(inRun.begin() + qsizetype(begin), inRun.begin() + qsizetype(end), true);
            any = true;
        }
        begin = end;
    }
    if (!any || std::all_of(inRun.begin(), inRun.end(), [](bool b) { return b; }))
        return;
    std::vector<Candidate> kept;
    for (size_t i = 0; i < m_named.size(); ++i) {
        if (!inRun[i])
            kept.push_back(std::move(m_named[i]));
    }
    m_named = std::move(kept);
}

// The numbered lines that make sequences: of the form with the most lines in sequences of
// at least MinNumberedSequence, each number one more than the one before with text between.
std::vector<ChapterCollector::Candidate> ChapterCollector::numberedSequences() const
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
            if (c.line.form != form)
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
    dropContents();
    // Named chapters by number win over numbered lines.
    const auto numberedChapters = std::count_if(
        m_named.begin(), m_named.end(), [](const Candidate &c) {
            return c.line.level == 1
                   && (c.line.title.startsWith(u'第') || c.line.title.startsWith(u'C')
                       || c.line.title.startsWith(u'c'));
        });
    if (numberedChapters < 2) {
        std::vector<Candidate> sequences = numberedSequences();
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
    for (Candidate &c : m_named) {
        if (c.line.chapterAt > 0) {
            // A volume and its first chapter on one line.
            const QString &title = c.line.title;
            chapters.append(ChapterHeading{title.left(c.line.chapterAt).trimmed(), c.page, 0});
            chapters.append(ChapterHeading{title.mid(c.line.chapterAt), c.page, 1});
            continue;
        }
        chapters.append(ChapterHeading{std::move(c.line.title), c.page, c.line.level});
    }
    m_named.clear();
    m_numbered.clear();
    return chapters;
}

} // namespace Qel3
