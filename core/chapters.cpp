#include "core/chapters.h"

#include <algorithm>

namespace Qel3 {
namespace Chapters {

namespace {

bool isNumeral(char16_t u)
{
    if ((u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19))
        return true;
    static constexpr char16_t kNumerals[] = u"零〇一二两三四五六七八九十百千万"
                                            u"壹贰貳叁參肆伍陆陸柒捌玖拾佰仟萬";
    return std::char_traits<char16_t>::find(kNumerals, std::size(kNumerals) - 1, u) != nullptr;
}

bool isChapterUnit(char16_t u)
{
    static constexpr char16_t kUnits[] = u"章回节節卷集部篇";
    return std::char_traits<char16_t>::find(kUnits, std::size(kUnits) - 1, u) != nullptr;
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

// Skips a run of numerals; returns how many there were.
qsizetype numeralRun(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isNumeral(text[n].unicode()))
        ++n;
    return n;
}

bool startsWithChapterNumber(QStringView t)
{
    if (!t.startsWith(u'第'))
        return false;
    const qsizetype n = numeralRun(t.mid(1));
    return n > 0 && 1 + n < t.size() && isChapterUnit(t[1 + n].unicode());
}

bool startsWithVolumeNumber(QStringView t)
{
    if (!t.startsWith(u'卷'))
        return false;
    const qsizetype n = numeralRun(t.mid(1));
    return n > 0 && endsWord(t.mid(1 + n));
}

bool startsWithHeadingWord(QStringView t)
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

bool startsWithEnglishChapter(QStringView t)
{
    constexpr QStringView kChapter = u"chapter";
    if (!t.startsWith(kChapter, Qt::CaseInsensitive))
        return false;
    QStringView rest = t.mid(kChapter.size());
    while (!rest.isEmpty() && isBlank(rest.front().unicode()))
        rest = rest.mid(1);
    qsizetype n = 0;
    while (n < rest.size()
           && ((rest[n] >= u'0' && rest[n] <= u'9') || (rest[n] >= u'０' && rest[n] <= u'９')))
        ++n;
    return n > 0 && endsWord(rest.mid(n));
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

} // namespace

QString headingOf(QStringView line)
{
    if (!mayStartHeading(line))
        return QString();
    const QStringView t = trimmed(line);
    if (t.size() > 2 * MaxHeadingLength || characterCount(t) > MaxHeadingLength)
        return QString();
    if (t.contains(u'。'))
        return QString();
    if (startsWithChapterNumber(t) || startsWithVolumeNumber(t) || startsWithHeadingWord(t)
        || startsWithEnglishChapter(t))
        return t.toString();
    return QString();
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

} // namespace Chapters

void ChapterCollector::add(QStringView line, qint32 page)
{
    QString title = Chapters::headingOf(line);
    if (!title.isNull())
        m_chapters.append(ChapterHeading{std::move(title), page});
}

} // namespace Qel3
