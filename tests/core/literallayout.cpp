/*
 * Turns the bytes of a book into pages by plain steps, each finishing its whole result before the
 * next begins. The bytes are decoded, cut into lines, joined again with paragraph markers, wrapped
 * into display lines and packed into pages. Page 0 is filled last, because the information page
 * states the page count. The steps share no state beyond what they pass on, apart from calls to
 * the codec for choosing an encoding and for reading Big5.
 */
#include "literallayout.h"

#include "core/book.h"
#include "core/textcodec.h"

#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <iconv.h>

namespace Qel3::Testing {

namespace {

// Each undecodable spot becomes one U+FFFD and skips unit bytes: 1 for byte encodings, 2 for
// UTF-16 so that the reading stays aligned. The buffer has one UTF-16 unit per input byte plus 16,
// which is enough because no input byte yields more than one unit.
QString iconvDecode(QByteArrayView bytes, const char *from, int unit)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("no converter for %s", from);
    QString out(bytes.size() + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *o = reinterpret_cast<char *>(out.data());
    size_t oLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != size_t(-1))
            break;
        const char16_t bad = 0xFFFD;
        std::memcpy(o, &bad, 2);
        o += 2;
        oLeft -= 2;
        const size_t skip = std::min(size_t(unit), inLeft);
        in += skip;
        inLeft -= skip;
        // Puts the converter back into its initial state before it goes on after the bad bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.truncate((o - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

int indentation(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

// Strips only U+0020, unlike QString::trimmed(), so tabs and ideographic spaces at the ends remain
// part of the text.
QString trimmed(const QString &line)
{
    qsizetype b = 0, e = line.size();
    while (b < e && line.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && line.at(e - 1) == QLatin1Char(' '))
        --e;
    return line.mid(b, e - b);
}

} // namespace

QString literalDecode(QByteArrayView bytes, QString *encoding)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    // The marks are tested before any guessing and are cut off, so they never reach the text.
    if (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        *encoding = QStringLiteral("UTF-8");
        return iconvDecode(bytes.sliced(3), "UTF-8", 1);
    }
    if (bytes.size() >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        *encoding = QStringLiteral("UTF-16LE");
        return iconvDecode(bytes.sliced(2), "UTF-16LE", 2);
    }
    if (bytes.size() >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        *encoding = QStringLiteral("UTF-16BE");
        return iconvDecode(bytes.sliced(2), "UTF-16BE", 2);
    }
    // UTF-16 without a mark, told by the zero bytes of the head.
    const qsizetype head = std::min(bytes.size(), kDetectionHeadBytes);
    if (const auto utf16 = utf16WithoutMark(bytes.first(head))) {
        const bool little = *utf16 == TextEncoding::Utf16Le;
        *encoding = little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        return iconvDecode(bytes, little ? "UTF-16LE" : "UTF-16BE", 2);
    }
    bool nonAscii = false;
    for (const char c : bytes)
        nonAscii = nonAscii || (static_cast<unsigned char>(c) >= 0x80);
    // Validity is judged over the whole file, while the choice below sees only its head. A pure
    // ASCII file passes false there although it is valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    // The more plausible Chinese reading of the head wins.
    switch (chooseEncoding(bytes.first(head), head == bytes.size(), nonAscii && !utf8.hasError())) {
    case TextEncoding::Utf8:
        *encoding = QStringLiteral("UTF-8");
        return asUtf8;
    case TextEncoding::Big5:
        // Big5-HKSCS with code page 950's extra forms: the codec's own decoder.
        *encoding = QStringLiteral("BIG5-HKSCS");
        return decodeText(bytes, TextEncoding::Big5);
    default:
        *encoding = QStringLiteral("GB18030");
        return iconvDecode(bytes, "GB18030", 1);
    }
}

QList<QString> literalLines(const QString &text)
{
    QList<QString> lines;
    QString current;
    // Tells an unfinished last line from a finished one: "a\n" gives one line, while "a\n\nb"
    // gives three, the middle one empty.
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            open = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines << current;
    return lines;
}

LiteralBook literalLayoutText(const QString &text, int linesPerPage, int charsPerLine)
{
    // Paragraph text.
    QString paragraphText;
    QString previous;
    for (const QString &line : literalLines(text)) {
        // A line gets the two wide spaces when it is indented deeper than the line before. With
        // indents 2, 2, 0, 1 the first and fourth get them. A blank line counts as indent 0, so an
        // indented line after it gets them again.
        if (indentation(previous) < indentation(line))
            paragraphText += QStringLiteral("$B$　　") + trimmed(line);
        else
            paragraphText += QStringLiteral("$B$") + trimmed(line);
        previous = line;
    }

    // Wrap, never splitting a surrogate pair.
    QString lineText;
    for (const QString &paragraph : paragraphText.split(QStringLiteral("$B$"))) {
        qsizetype at = 0;
        while (at < paragraph.size()) {
            qsizetype n = std::min<qsizetype>(charsPerLine, paragraph.size() - at);
            // If the 23rd unit of a 23-unit line is the first half of a pair, the line takes 22.
            // With a width of 1 this step would make n zero and the loop endless, hence the test
            // for 2.
            if (charsPerLine >= 2 && n == charsPerLine && at + n < paragraph.size()
                && paragraph.at(at + n - 1).isHighSurrogate()
                && paragraph.at(at + n).isLowSurrogate())
                --n;
            lineText += QStringLiteral("$L$") + paragraph.mid(at, n);
            at += n;
        }
    }
    // The line text begins with a marker, so the split yields an empty first entry: 40 wrapped
    // lines give 41 entries. That entry counts in the page count and in the packing.
    const QStringList display = lineText.isEmpty() ? QStringList()
                                                   : lineText.split(QStringLiteral("$L$"));

    // Page count, in floating point, rounding half to even.
    LiteralBook book;
    // With 18 lines a page, 45 entries give 4.5, rounded to 4; 46 give about 4.56, rounded to 5
    // and raised to the even 6.
    int count = int(std::nearbyint(double(display.size()) / linesPerPage + 2));
    if (count % 2 != 0)
        ++count;
    book.pageCount = count;
    book.pages = QList<QString>(count + 1);

    // Packing.
    int c = 0, k = 0;
    QString a;
    for (const QString &e : display) {
        // The empty first entry uses up a line, so page 1 holds at most 17 lines of text and
        // starts with a break. Later pages hold up to 18 and start with their text.
        ++c;
        if (c > linesPerPage) {
            c = 1;
            ++k;
            book.pages[k] = a;
            a = e;
        } else if (!e.isEmpty()) {
            a += QStringLiteral("\r\n\r\n") + e;
        }
    }
    if (!a.isEmpty())
        book.pages[k + 1] = a;
    // The last text page is always below count, since the count is at least two more than the
    // number of full pages, so the end mark overwrites no text.
    book.pages[count] = QStringLiteral("　　------END------　　");
    return book;
}

LiteralBook literalLayout(QByteArrayView bytes, const QString &path, int linesPerPage,
                          int charsPerLine)
{
    QString encoding;
    const QString text = literalDecode(bytes, &encoding);
    LiteralBook book = literalLayoutText(text, linesPerPage, charsPerLine);
    book.encoding = encoding;
    book.pages[0] = informationPage(path, book.pageCount);
    return book;
}

} // namespace Qel3::Testing
