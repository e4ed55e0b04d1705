/*
 * split() joins the pages, lets rowsOf() cut them into rows, and scans these once, closing a
 * sentence when text follows an ender or when a row is judged to end a line of the book.
 * ofSpread() picks from its spans those that begin on the spread, and spokenText() turns a span
 * into text. Spans are offsets in UTF-16 units into the joined pages, so they hold only for the
 * same pages in the same order. headingOffset() counts within its one page instead.
 */
#include "core/sentences.h"

namespace Qel3::Sentences {

namespace {

bool isBlank(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\u3000';
}

bool isLineBreak(char16_t u)
{
    return u == u'\r' || u == u'\n';
}

// What ends a sentence: 。！？, their narrow forms, and an ellipsis.
bool endsSentence(char16_t u)
{
    switch (u) {
    case u'。':
    case u'！':
    case u'？':
    case u'!':
    case u'?':
    case u'…':
        return true;
    default:
        return false;
    }
}

// What closes a quotation or a bracket: it stays with the sentence it closes.
bool closes(char16_t u)
{
    switch (u) {
    case u'”':
    case u'’':
    case u'」':
    case u'』':
    case u'）':
    case u')':
    case u'】':
    case u'》':
    case u'"':
    case u'\'':
        return true;
    default:
        return false;
    }
}

struct Row
{
    qsizetype start; // in the joined text
    qsizetype size;
};

// The non-empty rows of the pages, each page's rows ending at the page's end.
QList<Row> rowsOf(const QList<QStringView> &pages, QString *joined)
{
    QList<Row> rows;
    // base is the length of the pages before this one. After a first page of 10 units, a row at 3
    // on the second page gets start 13.
    qsizetype base = 0;
    for (const QStringView page : pages) {
        joined->append(page);
        qsizetype start = 0;
        const qsizetype n = page.size();
        // i runs up to n itself, so the page end closes the last row as a line break would.
        // Between CR and LF nothing lies, so i equals start and no row is added.
        for (qsizetype i = 0; i <= n; ++i) {
            if (i < n && !isLineBreak(page.at(i).unicode()))
                continue;
            if (i > start)
                rows.append({base + start, i - start});
            start = i + 1;
        }
        base += n;
    }
    return rows;
}

} // namespace

QList<TextSpan> split(const QList<QStringView> &pages, int charsPerLine)
{
    QString text;
    const QList<Row> rows = rowsOf(pages, &text);
    QList<TextSpan> spans;
    qsizetype start = -1;
    qsizetype end = -1;
    bool hasText = false; // anything but blanks and enders so far
    bool ending = false;  // an ender came: the sentence ends before the next text
    // Resets the state whether or not a span was added, so a call with nothing pending does no
    // harm.
    const auto emitSentence = [&] {
        if (start >= 0 && end > start)
            spans.append({start, end});
        start = end = -1;
        hasText = ending = false;
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Row &row = rows.at(r);
        for (qsizetype p = row.start; p < row.start + row.size; ++p) {
            const char16_t u = text.at(p).unicode();
            if (isBlank(u))
                continue;
            // An ender only marks the sentence as ending; it is closed when other text arrives.
            // That way 「好。」他 is cut after 」, and "？！" stays together.
            if (ending && !endsSentence(u) && !closes(u))
                emitSentence();
            if (start < 0)
                start = p;
            // Only characters that are not blank move end, so blanks at the end of a sentence stay
            // outside its span.
            end = p + 1;
            // An ender before any text does not count, so "……他走了。" is one sentence and not a bare
            // ellipsis followed by another.
            if (endsSentence(u) && hasText)
                ending = true;
            else if (!endsSentence(u) && !closes(u))
                hasText = true;
        }
        // Where the book's line ends, the sentence does.
        bool lineEnd = r + 1 == rows.size();
        if (!lineEnd) {
            const QStringView next = QStringView(text).mid(rows.at(r + 1).start,
                                                           rows.at(r + 1).size);
            if (next.startsWith(u"\u3000\u3000"))
                lineEnd = true;
            else if (row.size < charsPerLine - 1 || row.size > charsPerLine)
                lineEnd = true; // short, or no display row (the information page's)
            else if (row.size == charsPerLine - 1)
                // A row one short of full was cut before a surrogate pair.
                lineEnd = !next.at(0).isHighSurrogate();
        }
        if (lineEnd)
            emitSentence();
    }
    emitSentence();
    return spans;
}

SpreadSentences ofSpread(const QList<QStringView> &spread, const QList<QStringView> &following,
                         qsizetype skip, int charsPerLine)
{
    qsizetype spreadSize = 0;
    for (const QStringView page : spread)
        spreadSize += page.size();
    SpreadSentences result;
    for (const TextSpan &span : split(spread + following, charsPerLine)) {
        // Spans come in text order, so the first one beginning past the spread ends the search.
        if (span.start >= spreadSize)
            break;
        if (span.start < skip)
            continue;
        result.sentences.append(span);
        // Each pass overwrites the value, so the last sentence decides. With a spread of 100 units
        // and a last span from 90 to 112, carriedOver is 12.
        result.carriedOver = qMax<qsizetype>(0, span.end - spreadSize);
    }
    return result;
}

QString spokenText(const QString &joined, const TextSpan &span)
{
    QString spoken;
    spoken.reserve(span.size());
    // The bounds are clamped, so a span reaching outside the joined text gives only the part that
    // exists.
    for (qsizetype i = qMax<qsizetype>(0, span.start); i < qMin(span.end, joined.size()); ++i) {
        if (!isLineBreak(joined.at(i).unicode()))
            spoken.append(joined.at(i));
    }
    return spoken;
}

qsizetype headingOffset(QStringView page, const QString &title)
{
    if (title.isEmpty())
        return 0;
    qsizetype start = 0;
    const qsizetype n = page.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineBreak(page.at(i).unicode()))
            continue;
        QStringView row = page.mid(start, i - start);
        qsizetype lead = 0;
        while (lead < row.size() && isBlank(row.at(lead).unicode()))
            ++lead;
        row = row.mid(lead);
        // Either side may be the longer one: a long title wraps, so its first row holds only the
        // beginning, while a row may also carry more text after the title.
        if (!row.isEmpty() && (QStringView(title).startsWith(row) || row.startsWith(title)))
            return start + lead;
        start = i + 1;
    }
    return 0;
}

bool hasWords(QStringView text)
{
    // Going through UTF-32 lets a character stored as a surrogate pair, such as a rare Han
    // character, be tested as one letter.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

} // namespace Qel3::Sentences
