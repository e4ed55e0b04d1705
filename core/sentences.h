#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Sentences of the text pages, for listening to a book sentence by sentence: where each
// one begins and ends in the pages as they are shown, so the one being spoken can be
// marked and followed over the pages.

namespace Qel3 {

struct TextSpan
{
    qsizetype start = 0; // the first UTF-16 unit
    qsizetype end = 0;   // one past the last
    qsizetype size() const { return end - start; }
    friend bool operator==(const TextSpan &, const TextSpan &) = default;
};

namespace Sentences {

// The sentences of pages given one after another, as spans of their texts joined with
// nothing between them (the left page and then the right page of a spread, as the
// read-aloud panel joins them). A sentence ends after 。！？ or an ellipsis (… or ……),
// with the closing quotes and brackets that follow it (”」』）), and where a line of the
// book ends: a display row shorter than charsPerLine (a paragraph's last row), a row
// followed by one that opens with the indent "　　", or a row longer than a display row
// (the information page's). The page edge is no end: a sentence
// running from one page onto the next is one span. Rows are separated by line breaks
// (CR LF, CR or LF); the empty rows between display lines are no ends either. Spans
// begin and end on text, never on line breaks or blanks, and a stretch of blanks and
// line breaks alone is no sentence.
QList<TextSpan> split(const QList<QStringView> &pages, int charsPerLine);

// What of a spread is spoken: the sentences that begin on it (at or after skip, the part
// of its start that the spread before already spoke), the last of which may run on into
// the following page(s). Spans are in spread + following, joined. carriedOver is how much
// of following the last sentence takes (0 when it ends on the spread).
struct SpreadSentences
{
    QList<TextSpan> sentences;
    qsizetype carriedOver = 0;
};
SpreadSentences ofSpread(const QList<QStringView> &spread, const QList<QStringView> &following,
                         qsizetype skip, int charsPerLine);

// The text to speak for a span of the joined pages: its line breaks taken out, so the
// engine does not pause where a display row was wrapped.
QString spokenText(const QString &joined, const TextSpan &span);

// Where a heading begins in the text of its page: the first row that opens with its
// title (indent aside); 0 when it cannot be found.
qsizetype headingOffset(QStringView page, const QString &title);

// Whether the text has anything to speak (not only blanks and punctuation).
bool hasWords(QStringView text);

} // namespace Sentences

} // namespace Qel3
