// Random books, laid out by the one-pass engine and by the plain step-by-step layout:
// both tables must be identical. Seeded, so every run checks the same books.

#include "bookfiles.h"
#include "literallayout.h"

#include "core/pagelayout.h"

#include <QHash>
#include <QRandomGenerator>

using namespace Qel3;
using namespace Qel3::Testing;

namespace {

// Heavy in what the layout treats specially: markers and their parts, spaces, line ends,
// wide characters, ideographic spaces and surrogate pairs.
QString randomText(QRandomGenerator &random, qsizetype length)
{
    static const QString pieces[] = {
        QStringLiteral("$"),
        QStringLiteral("$"),
        QStringLiteral("B"),
        QStringLiteral("L"),
        QStringLiteral("$B$"),
        QStringLiteral("$L$"),
        QStringLiteral("$B"),
        QStringLiteral("$L"),
        QStringLiteral(" "),
        QStringLiteral(" "),
        QStringLiteral("   "),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("a"),
        QStringLiteral("x"),
        QStringLiteral("中"),
        QStringLiteral("文"),
        QStringLiteral("，"),
        QStringLiteral("　"),
        QStringLiteral("　　"),
        QStringLiteral("😀"),
        QStringLiteral("𠀀"),
        QStringLiteral("abcdefghij"),
        QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张"),
        // GB18030 forms the byte pass must tell apart: trail bytes below 0x80, "B" and "L"
        // among them (丂 81 40, 丅 81 42, 丩 81 4C), two bytes for a character beyond the
        // BMP (FE 51), four-byte forms, private use.
        QStringLiteral("丂"),
        QStringLiteral("丅$"),
        QStringLiteral("丩$"),
        QString::fromUcs4(U"\U00020087"),
        QStringLiteral("€"),
        QString(QChar(0xE000)),
        QStringLiteral("é"),
        QString(QChar(0x0080)),
    };
    constexpr int pieceCount = int(std::size(pieces));
    QString text;
    while (text.size() < length)
        text += pieces[random.bounded(pieceCount)];
    return text;
}

// Big5, with the characters Big5 lacks standing for Big5 forms that the byte pass must
// tell apart: trail bytes "\\", "B" and "L" (許 B3 5C, 丁 A4 42, 几 A4 4C), Hong Kong characters
// beyond the BMP (𧉧 87 45) and of two characters (Ê̄ 88 62), a code page 950 form (€ A3 E1).
QByteArray toBig5(const QString &text)
{
    static const QHash<char32_t, QString> standIns = {
        {U'😀', QString::fromUcs4(U"\U00027267")},
        {U'\U00020000', QStringLiteral("許")},
        {U'丂', QStringLiteral("丁")},
        {U'丅', QStringLiteral("几")},
        {U'丩', QStringLiteral("几")},
        {U'\U00020087', QStringLiteral("功")},
        {U'é', QStringLiteral("Ê\u0304")},
        {U'黄', QStringLiteral("黃")},
    };
    QByteArray bytes;
    for (const char32_t c : text.toUcs4()) {
        const QByteArray one = encodeText(standIns.value(c, QString::fromUcs4(&c, 1)),
                                          TextEncoding::Big5);
        bytes += one.isEmpty() ? QByteArray("?") : one;
    }
    return bytes;
}

QByteArray encode(QRandomGenerator &random, const QString &text)
{
    switch (random.bounded(7)) {
    case 0:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case 1:
        return text.toUtf8();
    case 2: {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    }
    case 3: {
        QByteArray bytes("\xFE\xFF");
        for (const QChar c : text)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return bytes;
    }
    case 6:
        return toBig5(text);
    default:
        return toGb18030(text);
    }
}

// Stray bytes: invalid sequences, cut sequences, NUL.
void corrupt(QRandomGenerator &random, QByteArray &bytes)
{
    static const char strays[] = {'\x80', '\xFF', '\x81', '\xD6', '\0', '\xE4', '\x30', '\xC0'};
    const int count = 1 + random.bounded(4);
    for (int i = 0; i < count; ++i)
        bytes.insert(random.bounded(bytes.size() + 1), strays[random.bounded(int(sizeof strays))]);
}

QString show(const QString &page)
{
    QString shown;
    for (const QChar c : page) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

class TestLayoutDifferential : public QObject
{
    Q_OBJECT

private slots:
    void randomBooks_data();
    void randomBooks();
    void randomPieces();
};

void TestLayoutDifferential::randomBooks_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("smallPages");
    // Fewer books under the sanitizers, which make every one many times slower.
    const int scale = isSanitizedBuild() ? 1 : 10;
    QTest::newRow("short books") << 1u << 300 * scale << 60 << false;
    QTest::newRow("short books, tiny pages") << 2u << 300 * scale << 80 << true;
    QTest::newRow("longer books") << 3u << 40 * scale << 3000 << false;
    QTest::newRow("longer books, tiny pages") << 4u << 40 * scale << 1500 << true;
}

void TestLayoutDifferential::randomBooks()
{
    QFETCH(quint32, seed);
    QFETCH(int, books);
    QFETCH(int, maxLength);
    QFETCH(bool, smallPages);

    static const qsizetype chunkSizes[] = {4, 5, 6, 7, 9, 16, 61, 4096, qsizetype(1) << 20};
    BookFiles files;
    QRandomGenerator random(seed);
    int big5Books = 0;
    for (int i = 0; i < books; ++i) {
        const QString text = randomText(random, random.bounded(maxLength + 1));
        QByteArray bytes = encode(random, text);
        if (random.bounded(8) == 0)
            corrupt(random, bytes);
        // A new file each time: rewriting one in place makes the file system flush it.
        const QString path = files.write(QStringLiteral("book%1.txt").arg(i), bytes);

        BookState state;
        if (smallPages) {
            state.LinesPerPage = 1 + random.bounded(4);
            state.CharsPerLine = 1 + random.bounded(5);
        }
        LoadOptions options;
        options.chunkBytes = chunkSizes[random.bounded(int(std::size(chunkSizes)))];
        const LoadResult result = LoadBook(state, path, options);
        const LiteralBook expected = literalLayout(bytes, path, state.LinesPerPage,
                                                   state.CharsPerLine);

        const QByteArray context = QStringLiteral("book %1 (seed %2, %3 lines a page, %4 units a "
                                                  "line, pieces of %5 bytes): %6")
                                       .arg(i)
                                       .arg(seed)
                                       .arg(state.LinesPerPage)
                                       .arg(state.CharsPerLine)
                                       .arg(options.chunkBytes)
                                       .arg(QString::fromLatin1(bytes.toHex()))
                                       .toUtf8();
        QVERIFY2(result.ok, context.constData());
        QCOMPARE(result.encoding, expected.encoding);
        big5Books += result.encoding == QLatin1String("BIG5-HKSCS");
        QVERIFY2(state.PageCount == expected.pageCount, context.constData());
        QVERIFY2(state.BookPages.size() == expected.pages.size(), context.constData());
        // Pages made on demand, in an order of their own: forwards, backwards or at random.
        QList<qsizetype> order;
        for (qsizetype p = 0; p < expected.pages.size(); ++p)
            order << p;
        if (random.bounded(3) == 0)
            std::reverse(order.begin(), order.end());
        else if (random.bounded(2) == 0)
            std::shuffle(order.begin(), order.end(), random);
        for (const qsizetype p : order) {
            if (state.BookPages.at(p) != expected.pages.at(p)) {
                qWarning().noquote() << "page" << p << "\n engine:  " << show(state.BookPages.at(p))
                                     << "\n literal: " << show(expected.pages.at(p));
                QFAIL(context.constData());
            }
        }
        QFile::remove(path);
    }
    if (books >= 300) // about one book in seven is Big5
        QVERIFY2(big5Books > 0, "no book was read as Big5");
}

// The engine fed directly, in pieces cut anywhere: between a CR and its LF, inside a
// marker, between the two halves of a surrogate pair.
void TestLayoutDifferential::randomPieces()
{
    QRandomGenerator random(5);
    const int books = isSanitizedBuild() ? 300 : 3000;
    for (int i = 0; i < books; ++i) {
        const QString text = randomText(random, random.bounded(400));
        const int linesPerPage = 1 + random.bounded(4);
        const int charsPerLine = 1 + random.bounded(6);
        PageLayout layout(linesPerPage, charsPerLine);
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype n = std::min<qsizetype>(1 + random.bounded(12), text.size() - at);
            layout.feed(reinterpret_cast<const char16_t *>(text.utf16()) + at, n);
            at += n;
        }
        layout.finish();
        QList<QString> pages = layout.takePages();
        const qint64 pageCount = PageLayout::pageCountFor(layout.elementCount(), linesPerPage);
        pages.resize(pageCount + 1);
        pages[pageCount] = endMarkerPage();

        const LiteralBook expected = literalLayoutText(text, linesPerPage, charsPerLine);
        QCOMPARE(pageCount, qint64(expected.pageCount));
        if (pages != expected.pages)
            QFAIL(qPrintable(QStringLiteral("book %1, %2 lines a page, %3 units a line: %4")
                                 .arg(i)
                                 .arg(linesPerPage)
                                 .arg(charsPerLine)
                                 .arg(show(text))));
    }
}

QTEST_GUILESS_MAIN(TestLayoutDifferential)
#include "tst_layoutdifferential.moc"
