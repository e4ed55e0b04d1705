/*
 * Replaces or removes text in a book line by line after the user's rules, and joins hard-wrapped
 * lines into paragraphs. TextCleaner compiles the usable rules, with literal texts that tell
 * cheaply whether a line is worth matching; CleanPrefilter looks for the same texts in undecoded
 * bytes. LineCleaner runs the rules over one line in list order, each on the result of the one
 * before. CleanedFeed cuts incoming text into lines and LineFeeder passes them, cleaned and
 * re-flowed, to the PageLayout, holding back a line end while a paragraph may go on. cleanText
 * does this for a whole string.
 */
#include "core/textcleaner.h"

#include "core/book.h"
#include "core/pageindex.h"
#include "core/pagelayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Qel3 {

namespace {

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == 0x3000 || u == 0x00A0;
}

// True for an empty text as well, so a line that the rules emptied counts as blank and is removed.
bool isBlankText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

QStringView trimRight(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

qint64 asciiIndent(QStringView line)
{
    qint64 n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

// PCRE2 takes the two limits as settings only at the very start of the pattern; they make a
// runaway match stop with an error, which applyRule reports. arg() runs on the prefix before the
// pattern is added, so a %1 inside a rule stays as it is. The prefix becomes part of
// expression.pattern().
QRegularExpression compileRule(const QString &pattern)
{
    QRegularExpression expression(
        QStringLiteral("(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=%1)").arg(TextCleaner::MatchLimit) + pattern,
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

constexpr char16_t kLf[] = u"\n";

} // namespace

bool ruleAppliesTo(const CleanRule &rule, const QString &path, const QString &sourceHost)
{
    switch (rule.scope) {
    case CleanScope::AllBooks:
        return true;
    case CleanScope::Book:
        // cleanPath() works on the text alone: /a//b.txt equals /a/b.txt, but a symbolic link and
        // its target differ.
        return !path.isEmpty() && QDir::cleanPath(rule.scopeValue) == QDir::cleanPath(path);
    case CleanScope::Site: {
        // The dot put before the site keeps the match to whole labels: b.c covers a.b.c but not
        // ab.c. With either side empty the rule does not apply.
        const QString site = rule.scopeValue.trimmed().toLower();
        const QString host = sourceHost.toLower();
        return !site.isEmpty() && !host.isEmpty()
               && (host == site || host.endsWith(QLatin1Char('.') + site));
    }
    }
    return false;
}

QString cleanRuleProblem(const QString &pattern, bool regex)
{
    if (pattern.isEmpty())
        return QStringLiteral("要查找的文字为空。");
    if (pattern.contains(QLatin1Char('\n')) || pattern.contains(QLatin1Char('\r')))
        return QStringLiteral("规则只作用于一行之内，不能含有换行。");
    if (!regex)
        return QString();
    // Leading "(*...)" settings could lift the step limit.
    if (pattern.startsWith(QLatin1String("(*")))
        return QStringLiteral("正则表达式不能以“(*”开头。");
    const QRegularExpression expression = compileRule(pattern);
    if (!expression.isValid()) {
        // The offset counts from the start of the compiled pattern, so the length of the limits
        // put before it is taken off. An offset of 3 in the user's own pattern is shown as
        // character 4.
        const qsizetype offset = expression.patternErrorOffset()
                                 - (expression.pattern().size() - pattern.size());
        return QStringLiteral("正则表达式有误（第 %1 个字符）：%2")
            .arg(std::max<qsizetype>(offset, 0) + 1)
            .arg(expression.errorString());
    }
    // Both tests have to hold. a* takes nothing from the empty text nor from x and is refused; .*
    // also matches the empty text but takes the whole x, so it passes. Empty matches that still
    // turn up are skipped in applyRule.
    if (QRegularExpression(pattern).match(QString()).hasMatch()
        && QRegularExpression(pattern).match(QStringLiteral("x")).capturedLength() == 0)
        return QStringLiteral("正则表达式会匹配空文字，请写出要去掉的内容。");
    return QString();
}

// ---------------------------------------------------------------------------------------
// The literals of a regular expression

QStringList requiredLiterals(const QString &pattern)
{
    // Reads the pattern once from left to right. run gathers neighbouring characters that must
    // stand together, best keeps the heaviest run of the current alternative, and one best per
    // top-level alternative goes into literals. 第(\d+)章节?|正文 gives 第 and 正文: 章 weighs no more than
    // 第, and 节 may be absent. An empty result means that no text could be named and the rule must
    // be tried without this test.
    const QStringView p(pattern);
    const qsizetype n = p.size();
    QStringList literals;
    QString best;
    QString run;
    int depth = 0;
    bool failed = false;
    // The best run is the one of most bytes (a Chinese character counts two).
    const auto weight = [](const QString &text) {
        qsizetype w = 0;
        for (const QChar c : text)
            w += c.unicode() < 128 ? 1 : 2;
        return w;
    };
    const auto endRun = [&] {
        // A tie keeps the earlier run. Empty runs weigh 0 and are dropped here, so no empty text
        // gets into the list and front() may be called on its entries.
        if (weight(run) > weight(best))
            best = run;
        run.clear();
    };
    // One alternative without a text spoils the whole list, as it could match a line that holds
    // none of the others' texts.
    const auto endBranch = [&] {
        endRun();
        if (best.isEmpty())
            failed = true;
        else
            literals.append(best);
        best.clear();
    };
    // Skips a quantifier at i ("{m,n}" too); returns whether the item before may be absent.
    const auto quantifier = [&](qsizetype &i, bool &repeated) {
        repeated = false;
        if (i >= n)
            return false;
        const QChar q = p.at(i);
        bool optional = false;
        if (q == QLatin1Char('*') || q == QLatin1Char('?')) {
            optional = true;
            repeated = true;
            ++i;
        } else if (q == QLatin1Char('+')) {
            repeated = true;
            ++i;
        } else if (q == QLatin1Char('{')) {
            // Any brace after an item is taken for a quantifier that may make it optional.
            const qsizetype close = p.indexOf(QLatin1Char('}'), i);
            i = close < 0 ? n : close + 1;
            // Even a{2}, which needs its a, gives the a up here: a text lost costs speed, while
            // one wrongly required would lose matches.
            optional = true;
            repeated = true;
        } else {
            return false;
        }
        while (i < n && (p.at(i) == QLatin1Char('?') || p.at(i) == QLatin1Char('+')))
            ++i;
        return optional;
    };
    // A character that must match as written, with the quantifier after it at i: it joins
    // the run unless the quantifier may leave it out; a repeated one ends the run after it.
    const auto literal = [&](QChar ch, qsizetype &i) {
        bool repeated = false;
        const bool optional = quantifier(i, repeated);
        // Text inside groups is not collected, since a group may be optional or hold alternatives.
        // The quantifier has been read before this return, so i still moves past it.
        if (depth != 0)
            return;
        if (optional) {
            endRun();
            return;
        }
        run.append(ch);
        // ab+c may match abbc, where ab is sure but abc is not: the run ends after b, and c starts
        // another.
        if (repeated)
            endRun();
    };
    qsizetype i = 0;
    while (i < n && !failed) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n)
                return {};
            const QChar d = p.at(i + 1);
            if (d.unicode() < 128 && (d.isLetterOrNumber())) {
                if (d == QLatin1Char('Q') || d == QLatin1Char('E'))
                    return {};
                endRun();
                i += 2;
                if (d == QLatin1Char('c')) {
                    ++i;
                } else if (i < n && (p.at(i) == QLatin1Char('{') || p.at(i) == QLatin1Char('<'))) {
                    const QChar close = p.at(i) == QLatin1Char('{') ? QLatin1Char('}')
                                                                    : QLatin1Char('>');
                    const qsizetype at = p.indexOf(close, i);
                    i = at < 0 ? n : at + 1;
                }
                bool repeated = false;
                quantifier(i, repeated);
                continue;
            }
            i += 2;
            literal(d, i);
            continue;
        }
        if (c == QLatin1Char('[')) {
            // A class matches one of several characters and gives no text; the loop only has to
            // find its end. A ] right after [ or [^ is a member: []a]b closes at the second ] and
            // leaves b as text.
            endRun();
            ++i;
            if (i < n && p.at(i) == QLatin1Char('^'))
                ++i;
            if (i < n && p.at(i) == QLatin1Char(']'))
                ++i;
            while (i < n && p.at(i) != QLatin1Char(']')) {
                if (p.at(i) == QLatin1Char('\\')) {
                    i += 2;
                } else if (p.at(i) == QLatin1Char('[') && i + 1 < n
                           && p.at(i + 1) == QLatin1Char(':')) {
                    const qsizetype close = p.indexOf(QLatin1String(":]"), i + 2);
                    i = close < 0 ? n : close + 2;
                } else {
                    ++i;
                }
            }
            if (i >= n)
                return {};
            ++i;
            bool repeated = false;
            quantifier(i, repeated);
            continue;
        }
        if (c == QLatin1Char('(')) {
            if (i + 1 < n && (p.at(i + 1) == QLatin1Char('*')))
                return {};
            if (i + 1 < n && p.at(i + 1) == QLatin1Char('?')) {
                // Only plain groups "(?:": options, look-arounds and the rest are not
                // followed.
                if (i + 2 >= n || p.at(i + 2) != QLatin1Char(':'))
                    return {};
            }
            // A group cuts the run, as its content stands between the texts around it. For (?:
            // only the bracket is passed here: the loop then takes the ? for a stray quantifier
            // and drops the : because depth is above 0.
            endRun();
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return {};
            ++i;
            bool repeated = false;
            quantifier(i, repeated);
            continue;
        }
        if (c == QLatin1Char('|')) {
            if (depth == 0)
                endBranch();
            ++i;
            continue;
        }
        if (c == QLatin1Char('.') || c == QLatin1Char('^') || c == QLatin1Char('$')) {
            endRun();
            ++i;
            bool repeated = false;
            quantifier(i, repeated);
            continue;
        }
        if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?')
            || c == QLatin1Char('{')) {
            endRun();
            bool repeated = false;
            quantifier(i, repeated);
            continue;
        }
        ++i;
        literal(c, i);
    }
    if (failed || depth != 0)
        return {};
    endBranch();
    if (failed)
        return {};
    return literals;
}

// ---------------------------------------------------------------------------------------
// The compiled rules

TextCleaner::TextCleaner(const QList<CleanRule> &rules)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const CleanRule &rule : rules) {
        // Rules that are off or unusable are left out of both lists, so m_rules and m_compiled
        // keep the same length and order; LineCleaner walks both with one index.
        if (!rule.enabled || !cleanRuleProblem(rule.pattern, rule.regex).isEmpty())
            continue;
        Compiled compiled;
        if (rule.regex) {
            compiled.expression = compileRule(rule.pattern);
            compiled.literals = requiredLiterals(rule.pattern);
        } else {
            compiled.literals = {rule.pattern};
        }
        // A rule without texts may match anywhere, which makes the byte prefilter let everything
        // through for the whole set.
        if (compiled.literals.isEmpty())
            m_everyLine = true;
        m_rules.append(rule);
        m_compiled.push_back(std::move(compiled));
        // Each part ends with a zero byte, so that pattern ab with replacement c and pattern a
        // with replacement bc give different hashes. Order counts too, as the rules run one after
        // another.
        for (const QString &part : {rule.pattern, rule.replacement}) {
            hash.addData(
                QByteArrayView(reinterpret_cast<const char *>(part.constData()), part.size() * 2));
            hash.addData(QByteArrayView("\0", 1));
        }
        hash.addData(QByteArrayView(rule.regex ? "r" : "t", 1));
    }
    if (!m_rules.isEmpty())
        m_signature = QString::fromLatin1(hash.result().toHex().left(16));
}

QString TextCleaning::signature() const
{
    // The rules and the width both shape the text, so both are in it. With re-flow alone the part
    // before the slash is empty: /72 for a width of 72.
    if (!active())
        return QString();
    return QStringLiteral("%1/%2")
        .arg(cleans() ? cleaner->signature() : QString())
        .arg(reflowWidth);
}

// ---------------------------------------------------------------------------------------
// The byte prefilter

CleanPrefilter::CleanPrefilter(const TextCleaner &cleaner, TextEncoding encoding)
{
    m_always = cleaner.triesEveryLine();
    for (const TextCleaner::Compiled &compiled : cleaner.compiled()) {
        for (const QString &literal : compiled.literals) {
            QByteArray bytes;
            switch (encoding) {
            case TextEncoding::Gb18030:
                bytes = toGb18030(literal);
                break;
            case TextEncoding::Utf8:
                bytes = literal.toUtf8();
                break;
            default:
                bytes = encodeText(literal, encoding);
                break;
            }
            if (!bytes.isEmpty())
                m_patterns.push_back(bytes);
        }
    }
    // Without patterns the bitmap stays empty, so mayMatch must return before it reads m_windows.
    if (m_patterns.empty())
        return;
    m_shortest = std::min_element(
                     m_patterns.begin(), m_patterns.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.size() < b.size(); })
                     ->size();
    // Windows of up to four bytes read every stride bytes: a match at s has the window at
    // s + o (o < stride) on a step, and it lies in the match while o + width fits in it.
    // The widest stride for the shortest pattern, with windows of three bytes or more
    // where it can.
    const int shortest = int(std::min<qsizetype>(m_shortest, 64));
    // The last offset is stride - 1, and stride - 1 + width must not exceed the shortest pattern.
    // 7 bytes take width 4 and stride 4 (3 + 4), 6 bytes width 3 and stride 4, 4 bytes width 3 and
    // stride 2, 1 byte width 1 and stride 1.
    if (shortest >= 7) {
        m_width = 4;
        m_stride = 4;
    } else if (shortest >= 4) {
        m_width = 3;
        m_stride = shortest - 2;
    } else {
        m_width = std::min(shortest, 2);
        m_stride = std::max(1, shortest - 1);
    }
    // One bit for each hash value: 2^18 bits in 4096 words of 64, where h >> 6 picks the word and
    // h & 63 the bit.
    m_windows.assign(size_t(1) << (kHashBits - 6), 0);
    for (int i = 0; i < int(m_patterns.size()); ++i) {
        const auto *b = reinterpret_cast<const unsigned char *>(m_patterns[size_t(i)].constData());
        // A match can meet the scan's steps at any of these offsets, so each is entered. With 6
        // bytes and stride 4, a match at byte 10 is met by the window at 12, which is offset 2.
        for (int offset = 0; offset < m_stride; ++offset) {
            const quint32 h = windowHash(b + offset, m_width);
            m_windows[h >> 6] |= quint64(1) << (h & 63);
            m_byHash[h].emplace_back(i, offset);
        }
    }
}

quint32 CleanPrefilter::windowHash(const unsigned char *p, int width)
{
    // The bytes are put together lowest first whatever the machine's own order. hashAt must give
    // the same value for the same bytes, or the scan would miss patterns entered under this one.
    quint32 v = 0;
    for (int i = 0; i < width; ++i)
        v |= quint32(p[i]) << (8 * i);
    return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

namespace {

// The window of width bytes at p as windowHash() makes it, with the width fixed; Wide: four
// bytes may be read at p.
template<int Width, bool Wide>
inline quint32 hashAt(const unsigned char *p)
{
    quint32 v = 0;
    if constexpr (Wide) {
        // Reads four bytes in one go even for a narrower window and masks off the surplus, so the
        // caller must have four bytes left.
        v = qFromLittleEndian<quint32>(p);
        if constexpr (Width < 4)
            v &= (quint32(1) << (8 * Width)) - 1;
    } else {
        for (int i = 0; i < Width; ++i)
            v |= quint32(p[i]) << (8 * i);
    }
    // The 18 has to equal kHashBits; the static_assert in mayMatch ties the two.
    return (v * 0x9E3779B1u) >> (32 - 18);
}

template<int Width, int Stride, typename Verify>
inline bool scanWindows(const unsigned char *begin, const unsigned char *end,
                        const quint64 *windows, const Verify &verify)
{
    // p moves in whole strides from begin, which the offsets in m_byHash rely on. The loops differ
    // in what they may read: the first needs four bytes at p + Stride, the second four at p, the
    // last only the window itself. With 11 bytes, width 3 and stride 4, the first takes 0 and 4
    // and the last takes 8.
    const unsigned char *p = begin;
    // Two windows a step: their tests overlap.
    for (; end - p >= Stride + 4; p += 2 * Stride) {
        const quint32 h0 = hashAt<Width, true>(p);
        const quint32 h1 = hashAt<Width, true>(p + Stride);
        const quint64 b0 = (windows[h0 >> 6] >> (h0 & 63)) & 1;
        const quint64 b1 = (windows[h1 >> 6] >> (h1 & 63)) & 1;
        if (Q_UNLIKELY(b0 | b1)) {
            if ((b0 && verify(p, h0)) || (b1 && verify(p + Stride, h1)))
                return true;
        }
    }
    for (; end - p >= 4; p += Stride) {
        const quint32 h = hashAt<Width, true>(p);
        if (Q_UNLIKELY((windows[h >> 6] >> (h & 63)) & 1) && verify(p, h))
            return true;
    }
    for (; end - p >= Width; p += Stride) {
        const quint32 h = hashAt<Width, false>(p);
        if (Q_UNLIKELY((windows[h >> 6] >> (h & 63)) & 1) && verify(p, h))
            return true;
    }
    return false;
}

} // namespace

bool CleanPrefilter::verify(const unsigned char *at, quint32 hash, const unsigned char *begin,
                            const unsigned char *end) const
{
    const auto found = m_byHash.find(hash);
    if (found == m_byHash.end())
        return false;
    // A set bit only says that a pattern may have this window. Each pattern entered under the hash
    // is laid over the text at its own offset and compared whole, after a check that it lies
    // inside the range at both ends.
    for (const auto &[index, offset] : found->second) {
        const QByteArray &pattern = m_patterns[size_t(index)];
        const unsigned char *s = at - offset;
        if (s >= begin && end - s >= pattern.size()
            && std::memcmp(s, pattern.constData(), size_t(pattern.size())) == 0)
            return true;
    }
    return false;
}

bool CleanPrefilter::mayMatch(const unsigned char *begin, const unsigned char *end) const
{
    // False means that none of the patterns lies in the range; true is only a reason to decode and
    // match, since the bytes found may also straddle characters.
    if (m_always)
        return true;
    if (m_patterns.empty() || end - begin < m_shortest)
        return false;
    static_assert(kHashBits == 18);
    const quint64 *windows = m_windows.data();
    const auto check = [&](const unsigned char *at, quint32 h) {
        return verify(at, h, begin, end);
    };
    // Turns the width and stride chosen in the constructor into template arguments, so that the
    // loops have fixed values. A new pair there needs a case here, or it would be scanned as 1 and
    // 1.
    switch (m_width * 10 + m_stride) {
    case 44:
        return scanWindows<4, 4>(begin, end, windows, check);
    case 34:
        return scanWindows<3, 4>(begin, end, windows, check);
    case 33:
        return scanWindows<3, 3>(begin, end, windows, check);
    case 32:
        return scanWindows<3, 2>(begin, end, windows, check);
    case 22:
        return scanWindows<2, 2>(begin, end, windows, check);
    case 21:
        return scanWindows<2, 1>(begin, end, windows, check);
    default:
        return scanWindows<1, 1>(begin, end, windows, check);
    }
}

// ---------------------------------------------------------------------------------------
// Matching lines

LineCleaner::LineCleaner(std::shared_ptr<const TextCleaner> cleaner) : m_cleaner(std::move(cleaner))
{
    // The expressions are built anew, since copies of a QRegularExpression share their data. The
    // pattern taken over already holds the limits from compileRule. A plain rule gets an empty
    // expression to keep the indexes in step.
    const auto &compiled = m_cleaner->compiled();
    m_expressions.reserve(compiled.size());
    for (const TextCleaner::Compiled &c : compiled)
        m_expressions.push_back(
            c.expression.pattern().isEmpty()
                ? QRegularExpression()
                : QRegularExpression(c.expression.pattern(), c.expression.patternOptions()));
    m_counts.resize(compiled.size());
    for (const TextCleaner::Compiled &c : compiled) {
        for (const QString &literal : c.literals)
            m_firstChars.set(literal.front().unicode());
    }
}

// Whether text may hold one of literals: only those whose first character is in the line
// (m_seen) are looked for.
bool LineCleaner::mayHold(const QStringList &literals, QStringView text) const
{
    for (const QString &literal : literals) {
        if (std::find(m_seen.begin(), m_seen.end(), literal.front().unicode()) != m_seen.end()
            && text.contains(literal))
            return true;
    }
    return false;
}

QString LineCleaner::applyRule(const CleanRule &rule, const TextCleaner::Compiled &compiled,
                               QStringView text, qint64 *matches, bool *ranAway)
{
    qint64 found = 0;
    bool stopped = false;
    QString out;
    if (!rule.regex) {
        // Matches do not overlap and a replacement is not searched again: aa in aaa is found once.
        // The pattern must not be empty, or from would stand still.
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = text.indexOf(rule.pattern, from);
            if (at < 0)
                break;
            out.append(text.mid(from, at - from));
            out.append(rule.replacement);
            from = at + rule.pattern.size();
            ++found;
        }
        if (found)
            out.append(text.mid(from));
    } else {
        // from is where the search goes on, copied is how far the text is already in out. They
        // part at an empty match, where from moves one on and the character stepped over is copied
        // later. Removing \d+ from a12b3 copies a, then b, and gives ab with 2 matches.
        qsizetype from = 0;
        qsizetype copied = 0;
        const auto literalAhead = [&](qsizetype at) {
            const QStringView rest = text.mid(at);
            return compiled.literals.isEmpty()
                   || std::any_of(compiled.literals.begin(), compiled.literals.end(),
                                  [&](const QString &l) { return rest.contains(l); });
        };
        // A match holds one of the rule's texts: none ahead, no match ahead.
        while (from <= text.size() && literalAhead(from)) {
            // The whole text is matched from an offset rather than cut, so ^ still means the start
            // of the line and a look-behind sees what comes before.
            const QRegularExpressionMatch match = compiled.expression.match(text, from);
            if (!match.hasMatch()) {
                // An invalid match stopped with an error, such as the step limit; replacements
                // made before it are kept.
                if (!match.isValid())
                    stopped = true;
                break;
            }
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            if (end == start) { // an empty match replaces nothing
                from = end + 1;
                continue;
            }
            out.append(text.mid(copied, start - copied));
            out.append(rule.replacement);
            copied = end;
            from = end;
            ++found;
        }
        if (found)
            out.append(text.mid(copied));
    }
    if (matches)
        *matches = found;
    if (ranAway)
        *ranAway = stopped;
    return found ? out : text.toString();
}

LineOutcome LineCleaner::clean(QStringView line, QString &out)
{
    if (line.size() > TextCleaner::MaxLineLength || m_cleaner->isEmpty())
        return LineOutcome::Unchanged;
    const auto &rules = m_cleaner->rules();
    const auto &compiled = m_cleaner->compiled();
    bool changed = false;
    // Must run again after each change, as mayHold goes by m_seen. With the rules A to B and B to
    // nothing, the line A becomes B and then empty; the second rule is tried only because m_seen
    // was renewed after the first.
    const auto noteFirstChars = [this](QStringView text) {
        m_seen.clear();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (m_firstChars.test(u) && std::find(m_seen.begin(), m_seen.end(), u) == m_seen.end())
                m_seen.push_back(u);
        }
    };
    noteFirstChars(line);
    for (size_t r = 0; r < compiled.size(); ++r) {
        const QStringView current = changed ? QStringView(m_work) : line;
        const TextCleaner::Compiled &c = compiled[r];
        if (!c.literals.isEmpty() && !mayHold(c.literals, current))
            continue;
        const CleanRule &rule = rules.at(qsizetype(r));
        qint64 matches = 0;
        bool ranAway = false;
        if (rule.regex) {
            TextCleaner::Compiled own{c.literals, m_expressions[r]};
            QString next = applyRule(rule, own, current, &matches, &ranAway);
            if (matches)
                m_work = std::move(next);
        } else {
            QString next = applyRule(rule, c, current, &matches, nullptr);
            if (matches)
                m_work = std::move(next);
        }
        if (ranAway)
            ++m_counts[r].ranAway;
        if (matches) {
            changed = true;
            ++m_counts[r].lines;
            m_counts[r].matches += matches;
            noteFirstChars(m_work); // a replacement may bring characters in
        }
    }
    if (!changed)
        return LineOutcome::Unchanged;
    // Only a line that a rule has changed can be removed; one that was blank and matched no rule
    // has left as Unchanged above.
    if (isBlankText(m_work))
        return LineOutcome::Removed;
    out = m_work;
    return LineOutcome::Changed;
}

// ---------------------------------------------------------------------------------------
// Re-flow

namespace Reflow {

int lineWidth(QStringView line)
{
    // Counts columns: a Chinese character takes two, a Latin letter or digit one. 第1章 followed by
    // a space is 2 + 1 + 2 = 5, as trailing blanks do not count.
    int width = 0;
    for (const QChar c : trimRight(line)) {
        const char16_t u = c.unicode();
        width += (u < 0x1100 || (u >= 0xFF61 && u <= 0xFFDC) || QChar::isLowSurrogate(u)) ? 1 : 2;
    }
    return width;
}

bool startsParagraph(QStringView line)
{
    // An indented line opens a paragraph. False also promises that the line is not empty, which
    // lets callers take front().
    return line.isEmpty() || isBlank(line.front()) || isBlankText(line);
}

bool endsSentence(QStringView line)
{
    line = trimRight(line);
    if (line.isEmpty())
        return true;
    static const QString ends = QStringLiteral("。！？!?…」』”\"’）)】》.：:；;～~—");
    return ends.contains(line.back());
}

bool continues(QStringView line, int width)
{
    if (width <= 0 || isBlankText(line) || endsSentence(line))
        return false;
    // For a width of 72 the tolerance is 7, so lines of 65 to 79 columns go on. A shorter line is
    // taken for the end of its paragraph, whatever its last character.
    const int w = lineWidth(line);
    const int tolerance = std::max(4, width / 10);
    return w >= width - tolerance && w <= width + tolerance;
}

Guess guess(QStringView head)
{
    std::vector<int> widths;
    std::vector<bool> ends; // the line ends a sentence
    qsizetype from = 0;
    while (from < head.size() && widths.size() < 4000) {
        qsizetype end = from;
        while (end < head.size() && head.at(end) != QLatin1Char('\n')
               && head.at(end) != QLatin1Char('\r'))
            ++end;
        if (end == head.size() && from > 0)
            break; // a line cut at the end of the head
        const QStringView line = head.mid(from, end - from);
        if (!isBlankText(line)) {
            widths.push_back(lineWidth(line));
            ends.push_back(endsSentence(line));
        }
        from = end + 1;
    }
    Guess result;
    if (widths.size() < 20)
        return result;
    std::vector<int> count(402, 0);
    for (int w : widths)
        count[size_t(std::min(w, 401))]++;
    // The width with the most lines just below or at it.
    int bestWidth = 0;
    qsizetype bestLines = 0;
    // Each candidate counts the lines from its tolerance below up to itself. With 30 lines of 70
    // columns and 10 of 72, 70 scores 30 + 30 = 60 and 72 scores 30 + 10 + 10 = 50, so 70 wins. A
    // tie keeps the smaller width.
    for (int w = 20; w <= 400; ++w) {
        const int tolerance = std::max(4, w / 10);
        qsizetype lines = 0;
        for (int v = std::max(0, w - tolerance); v <= w; ++v)
            lines += count[size_t(v)];
        // Lines exactly at the width count double: hard wrapping fills the line.
        lines += count[size_t(w)];
        if (lines > bestLines) {
            bestLines = lines;
            bestWidth = w;
        }
    }
    if (bestWidth == 0)
        return result;
    const int tolerance = std::max(4, bestWidth / 10);
    qsizetype near = 0;
    qsizetype cut = 0; // near lines that stop inside a sentence
    qsizetype wider = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const int w = widths[i];
        if (w >= bestWidth - tolerance && w <= bestWidth + tolerance) {
            ++near;
            if (!ends[i])
                ++cut;
        } else if (w > bestWidth + tolerance) {
            ++wider;
        }
    }
    const qsizetype total = qsizetype(widths.size());
    result.width = bestWidth;
    // Hard wrapping cuts lines wherever the width ends, mostly inside sentences; lines of
    // one length that end sentences are a book of even paragraphs.
    result.wrapped = bestWidth >= 30 && near * 2 >= total && wider * 20 <= total
                     && cut * 3 >= near * 2;
    return result;
}

Guess guessBook(const QString &path, std::optional<TextEncoding> encoding)
{
    // Never opened unless it opens as a book (a FIFO would wait for a writer).
    if (!bookFileProblem(path).isEmpty())
        return Guess();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Guess();
    // A few hundred lines are enough to tell, and cost the opening of a book next to nothing.
    QByteArray head = file.read(16 * 1024);
    if (encoding)
        return guess(decodeText(head, *encoding));
    // The head of a longer book may end inside a character, which no encoding reads
    // cleanly: it is detected up to its last line end (a UTF-16LE line end's second byte
    // with it).
    if (!file.atEnd()) {
        // In UTF-16LE a \n is the bytes 0A 00: found at 100, end becomes 101 and then 102. Without
        // a \n, end is 0 and the whole head is used.
        qsizetype end = head.lastIndexOf('\n') + 1;
        if (end > 0 && end < head.size() && head.at(end) == '\0')
            ++end;
        if (end > 0)
            head.truncate(end);
    }
    return guess(decodeDetected(head));
}

} // namespace Reflow

// ---------------------------------------------------------------------------------------
// Feeding lines

LineFeeder::LineFeeder(PageLayout &layout, std::shared_ptr<const TextCleaner> cleaner,
                       int reflowWidth)
    : m_layout(layout)
    , m_width(std::max(0, reflowWidth))
{
    if (cleaner && !cleaner->isEmpty())
        m_cleaner = std::make_unique<LineCleaner>(std::move(cleaner));
}

void LineFeeder::put(QStringView text)
{
    if (!text.isEmpty())
        m_layout.feed(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

void LineFeeder::beforeRawLine()
{
    // pending means that the last line was put without its line end, in case the next one joins
    // it. A raw line must not join, so the owed line end goes out first.
    if (m_state.pending) {
        put(kLf);
        m_state = FeedState();
    }
}

void LineFeeder::line(QStringView text, bool ended)
{
    if (text.size() > TextCleaner::MaxLineLength) {
        beforeRawLine();
        put(text);
        if (ended)
            put(kLf);
        return;
    }
    if (m_cleaner) {
        switch (m_cleaner->clean(text, m_out)) {
        case LineOutcome::Removed:
            // While a paragraph is open a removed line leaves no trace, so the text before and
            // after an advertisement in mid-paragraph still joins.
            if (!m_state.pending) {
                if (m_layout.countReady())
                    m_layout.skipLine(asciiIndent(text));
                else if (ended)
                    put(kLf);
            }
            return;
        case LineOutcome::Changed:
            text = m_out;
            break;
        case LineOutcome::Unchanged:
            break;
        }
    }
    if (m_width > 0) {
        if (m_state.pending) {
            if (Reflow::startsParagraph(text)) {
                put(kLf);
                m_state = FeedState();
            } else if (m_state.asciiTail && isAsciiAlnum(text.front())) {
                // Two Latin words on either side of the break need the space that the line end
                // stood for; Chinese lines join directly.
                put(u" ");
            }
        }
        // With a width of 72, a line of 70 columns ending in 的 goes out without its line end, and
        // the next line is put right behind it unless it starts a paragraph.
        if (ended && Reflow::continues(text, m_width)) {
            const QStringView kept = trimRight(text);
            put(kept);
            m_state.pending = true;
            m_state.asciiTail = isAsciiAlnum(kept.back());
            return;
        }
        m_state = FeedState();
    }
    put(text);
    if (ended)
        put(kLf);
}

CleanedFeed::CleanedFeed(PageLayout &layout, const TextCleaning &cleaning)
    : m_layout(layout)
    , m_feeder(layout, cleaning.cleaner, cleaning.reflowWidth)
{
}

void CleanedFeed::restore(const FeedState &feed)
{
    // The layout must already be in its own restored state, as it is asked here. An open line with
    // feed.pending is a paragraph waiting for its next line, not the middle of a long one.
    m_feeder.restore(feed);
    m_line.clear();
    m_skipLf = false;
    // A page that starts inside a long line: the rest of it goes as it is.
    m_raw = m_layout.lineOpen() && !feed.pending;
    m_rawCr = m_layout.skipsLineFeed();
}

void CleanedFeed::feed(const char16_t *text, qsizetype length)
{
    // The text may be cut anywhere, even between \r and \n, so the partial line and the flags live
    // in members. m_line gathers a line until its end arrives; m_raw is set while the rest of a
    // long line goes straight to the layout.
    const char16_t *p = text;
    const char16_t *const end = text + length;
    while (p < end) {
        if (m_rawCr) {
            m_rawCr = false;
            if (*p == u'\n') {
                m_layout.feed(p, 1);
                ++p;
                continue;
            }
        }
        // The feeder has already dealt with the line that the \r ended, so a \n after it would
        // count as an extra empty line.
        if (m_skipLf) {
            m_skipLf = false;
            if (*p == u'\n') {
                ++p;
                continue;
            }
        }
        const char16_t *e = p;
        while (e < end && *e != u'\n' && *e != u'\r')
            ++e;
        if (m_raw) {
            const char16_t *upTo = e < end ? e + 1 : end;
            m_layout.feed(p, upTo - p);
            if (e < end) {
                m_raw = false;
                m_rawCr = *e == u'\r';
            }
            p = upTo;
            continue;
        }
        m_line.append(QStringView(p, e - p));
        if (m_line.size() > TextCleaner::MaxLineLength) {
            // Too long to clean: what has gathered goes out as it is. p moves to e, not past it,
            // so that the raw branch feeds the line end itself.
            m_feeder.beforeRawLine();
            m_layout.feed(reinterpret_cast<const char16_t *>(m_line.utf16()), m_line.size());
            m_line.clear();
            m_raw = true;
            p = e;
            continue;
        }
        if (e == end)
            break;
        m_feeder.line(m_line, true);
        m_line.clear();
        m_skipLf = *e == u'\r';
        p = e + 1;
    }
}

void CleanedFeed::finish()
{
    if (!m_raw && !m_line.isEmpty())
        m_feeder.line(m_line, false);
    m_line.clear();
}

void CleanedFeed::flushPartialLine()
{
    // Puts out a line whose end has not come yet. Rules need the whole line, so this part goes
    // uncleaned and m_raw sends the rest after it the same way. With nothing gathered, m_raw stays
    // off and the next line is cleaned as usual.
    if (m_raw || m_line.isEmpty())
        return;
    if (m_feeder.state().pending && Reflow::startsParagraph(m_line)) {
        m_feeder.beforeRawLine();
    }
    m_layout.feed(reinterpret_cast<const char16_t *>(m_line.utf16()), m_line.size());
    m_line.clear();
    m_raw = true;
}

// ---------------------------------------------------------------------------------------
// Whole texts

QString cleanText(QStringView text, const TextCleaning &cleaning)
{
    // Takes the joining steps of LineFeeder with a string in place of the layout, so a change to
    // them belongs in both. Line ends come out as \n: a\r\nb\rc gives a\nb\nc.
    QString out;
    out.reserve(text.size());
    auto cleaner = cleaning.cleans() ? std::make_unique<LineCleaner>(cleaning.cleaner) : nullptr;
    FeedState state;
    QString cleaned;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = from;
        while (end < text.size() && text.at(end) != QLatin1Char('\n')
               && text.at(end) != QLatin1Char('\r'))
            ++end;
        const bool ended = end < text.size();
        QStringView line = text.mid(from, end - from);
        from = end + 1;
        if (ended && text.at(end) == QLatin1Char('\r') && from < text.size()
            && text.at(from) == QLatin1Char('\n'))
            ++from;
        if (line.size() > TextCleaner::MaxLineLength) {
            if (state.pending)
                out.append(QLatin1Char('\n'));
            state = FeedState();
            out.append(line);
            if (ended)
                out.append(QLatin1Char('\n'));
            continue;
        }
        if (cleaner) {
            const LineOutcome outcome = cleaner->clean(line, cleaned);
            // The line end goes with the line: removing 广告 from 甲\n广告\n乙 leaves 甲\n乙.
            if (outcome == LineOutcome::Removed)
                continue;
            if (outcome == LineOutcome::Changed)
                line = cleaned;
        }
        if (cleaning.reflowWidth > 0) {
            if (state.pending) {
                if (Reflow::startsParagraph(line)) {
                    out.append(QLatin1Char('\n'));
                    state = FeedState();
                } else if (state.asciiTail && isAsciiAlnum(line.front())) {
                    out.append(QLatin1Char(' '));
                }
            }
            if (ended && Reflow::continues(line, cleaning.reflowWidth)) {
                const QStringView kept = trimRight(line);
                out.append(kept);
                state.pending = true;
                state.asciiTail = isAsciiAlnum(kept.back());
                continue;
            }
            state = FeedState();
        }
        out.append(line);
        if (ended)
            out.append(QLatin1Char('\n'));
    }
    // A line end still held back when the text runs out is written, as no line is left to join.
    if (state.pending)
        out.append(QLatin1Char('\n'));
    return out;
}

bool countRuleHits(ByteSource &source, TextEncoding encoding, qint64 textStart,
                   const QList<CleanRule> &rules, QList<RuleHits> &hits,
                   const std::atomic<bool> *cancel, int samples)
{
    // hits has one entry per rule in the order of rules; an unusable rule keeps its initial
    // counts. A rule that is switched off is counted too, as enabled is not looked at. After a
    // return of false the counts cover only the part read.
    hits = QList<RuleHits>(rules.size());
    std::vector<TextCleaner::Compiled> compiled;
    std::vector<bool> usable;
    for (const CleanRule &rule : rules) {
        TextCleaner::Compiled c;
        const bool ok = cleanRuleProblem(rule.pattern, rule.regex).isEmpty();
        if (ok && rule.regex) {
            c.expression = compileRule(rule.pattern);
            c.literals = requiredLiterals(rule.pattern);
        } else if (ok) {
            c.literals = {rule.pattern};
        }
        compiled.push_back(std::move(c));
        usable.push_back(ok);
    }
    TextDecoder decoder(encoding);
    constexpr qsizetype kRead = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(kRead));
    std::vector<char16_t> units(size_t(TextDecoder::maxUnits(kRead)));
    QString carry;
    qint64 offset = textStart;
    const auto lineDone = [&](QStringView line) {
        if (line.size() > TextCleaner::MaxLineLength || isBlankText(line))
            return;
        // Each rule sees the line as it stands in the book, not the result of the rules before it
        // as in clean(). 广告广告 under the plain rule 广告 adds 1 to lines and 2 to matches.
        for (qsizetype r = 0; r < rules.size(); ++r) {
            if (!usable[size_t(r)])
                continue;
            const TextCleaner::Compiled &c = compiled[size_t(r)];
            if (!c.literals.isEmpty()
                && std::none_of(c.literals.begin(), c.literals.end(),
                                [&](const QString &l) { return line.contains(l); }))
                continue;
            qint64 matches = 0;
            bool ranAway = false;
            const QString after = LineCleaner::applyRule(rules.at(r), c, line, &matches, &ranAway);
            RuleHits &h = hits[r];
            if (ranAway)
                ++h.ranAway;
            if (!matches)
                continue;
            ++h.lines;
            h.matches += matches;
            if (h.samples.size() < samples)
                h.samples.append({line.toString(), after});
        }
    };
    qint64 done = 0;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const qsizetype n = source.readFullAt(offset, buffer.data(), kRead);
        if (n < 0)
            return false;
        offset += n;
        // A short read marks the end. If exactly 1 MiB is left, a second read gives 0 bytes and
        // ends the loop.
        const bool last = n < kRead;
        const qsizetype made = decoder.decode(buffer.data(), n, units.data(), last);
        carry.append(QStringView(units.data(), made));
        qsizetype from = 0;
        for (;;) {
            qsizetype end = from;
            while (end < carry.size() && carry.at(end) != QLatin1Char('\n')
                   && carry.at(end) != QLatin1Char('\r'))
                ++end;
            if (end == carry.size())
                break;
            lineDone(QStringView(carry).mid(from, end - from));
            // Between \r and \n this finds an empty line, which lineDone drops, so \r\n needs no
            // case of its own.
            from = end + 1;
            if ((++done & 1023) == 0 && cancel && cancel->load(std::memory_order_relaxed))
                return false;
        }
        carry.remove(0, from);
        if (last) {
            lineDone(carry);
            break;
        }
    }
    return true;
}

} // namespace Qel3
