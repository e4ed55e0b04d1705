// Searching a book: hits are matches of the text as shown (never byte matches inside a
// character or over a line end), Latin case and width folded, each placed on the page that
// shows it; the worker that delivers hits as they are found and stops when asked.

#include "bookfiles.h"

#include "core/booksearch.h"
#include "core/booksearchjob.h"
#include "literallayout.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <QSignalSpy>

#include <unistd.h>

using namespace Qel3;

namespace {

QByteArray encoded(const QString &text, const QString &encoding)
{
    if (encoding == QLatin1String("UTF-8"))
        return text.toUtf8();
    if (encoding == QLatin1String("UTF-16LE")) {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }
    if (encoding == QLatin1String("BIG5"))
        return encodeText(text, TextEncoding::Big5);
    return toGb18030(text);
}

struct Found
{
    QList<SearchHit> hits;
    SearchResult result = SearchResult::Done;
};

Found searchIn(const BookState &state, const QString &word, const SearchOptions &options = {})
{
    Found found;
    const auto book = state.BookPages.bytes();
    if (!book)
        return found;
    found.result = searchBook(
        *book->source, book->index, word,
        [&](QList<SearchHit> &&hits) {
            found.hits.append(hits);
            return true;
        },
        options);
    return found;
}

QList<int> pagesOf(const QList<SearchHit> &hits)
{
    QList<int> pages;
    for (const SearchHit &hit : hits)
        pages.append(hit.page);
    return pages;
}

// The pages of the word's matches in text, found the plain way: in each line, left to
// right, the first character of each match made a Ж (one unit, as the layout counts), the
// text laid out by the literal layout and the Ж found on its pages.
QList<int> referencePages(const QString &text, const QString &word, int linesPerPage,
                          int charsPerLine)
{
    QString marked = text;
    const QList<QString> lines = Testing::literalLines(text);
    qsizetype lineStart = 0;
    for (const QString &line : lines) {
        for (qsizetype at = line.indexOf(word); at >= 0; at = line.indexOf(word, at + word.size()))
            marked[lineStart + at] = QChar(0x416);
        lineStart = text.indexOf(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                 lineStart + line.size());
        if (lineStart < 0)
            break;
        lineStart += text.mid(lineStart, 2) == QLatin1String("\r\n") ? 2 : 1;
    }
    const Testing::LiteralBook book = Testing::literalLayoutText(marked, linesPerPage,
                                                                 charsPerLine);
    QList<int> pages;
    for (int page = 1; page < book.pages.size(); ++page)
        for (qsizetype n = book.pages.at(page).count(QChar(0x416)); n > 0; --n)
            pages.append(page);
    return pages;
}

// Characters whose GB18030 bytes hold those of 阅读 (D4 C4 B6 C1) out of step: 霸 B0 D4,
// 亩 C4 B6, 痢 C1 A1.
const QString kMisaligned = QStringLiteral("霸亩痢");

} // namespace

class TestBookSearch : public QObject
{
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void contexts();
    void pagesAgreeWithLayout_data();
    void pagesAgreeWithLayout();
    void pieceBoundaries();
    void placeOfAHit_data();
    void placeOfAHit();
    void jobDeliversAndStops();
    void fileCutDuringTheSearchIsSaid();
};

void TestBookSearch::cases_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<int>>("pages");

    const QString gb = QStringLiteral("GB18030");
    // A paragraph of 30 characters: with 23 to a display line, 阅读 at 22 and 23 is cut in
    // two on screen, yet one paragraph.
    const QString cut = QString(22, u'风') + QStringLiteral("阅读") + QString(6, u'雨');

    // clang-format off
    QTest::newRow("gbk bytes out of step") << gb << kMisaligned + kMisaligned << "阅读" << QList<int>{};
    QTest::newRow("gbk out of step and one real")
        << gb << kMisaligned + QStringLiteral("阅读") + kMisaligned << "阅读" << QList<int>{1};
    // 丄 is 81 41: its trail byte is an ASCII "A".
    QTest::newRow("gbk ascii trail byte") << gb << QStringLiteral("丄b Ab") << "Ab" << QList<int>{1};
    QTest::newRow("gbk ascii trail byte, word after it")
        << gb << QStringLiteral("丄丄A丄b") << "A" << QList<int>{1};
    // 㐀 is 81 39 EE 39: a four-byte form with digits inside.
    QTest::newRow("four-byte form with digits") << gb << QStringLiteral("㐀9㐀") << "9" << QList<int>{1};
    QTest::newRow("four-byte form found") << gb << QStringLiteral("a㐀b") << "㐀b" << QList<int>{1};
    QTest::newRow("word over a display-line break") << gb << cut << "阅读" << QList<int>{1};
    QTest::newRow("word over two paragraphs")
        << gb << QStringLiteral("他说阅\r\n读书") << "阅读" << QList<int>{};
    QTest::newRow("word over two paragraphs, LF") << gb << QStringLiteral("阅\n读") << "阅读" << QList<int>{};
    QTest::newRow("word over two paragraphs, CR") << gb << QStringLiteral("阅\r读") << "阅读" << QList<int>{};
    QTest::newRow("latin case") << gb << QStringLiteral("Harry harry HARRY hArRy") << "harry"
                                << QList<int>{1, 1, 1, 1};
    QTest::newRow("latin width") << gb << QStringLiteral("ＡＢＣ１２３ abc123 AbＣ1２3 abc12") << "abc123"
                                 << QList<int>{1, 1, 1};
    QTest::newRow("full-width word, half-width text")
        << gb << QStringLiteral("第12章 Ｘ") << "第１２章" << QList<int>{1};
    QTest::newRow("latin within chinese") << gb << QStringLiteral("他用iPhone，她用ＩＰＨＯＮＥ")
                                          << "iphone" << QList<int>{1, 1};
    QTest::newRow("no overlaps") << gb << QStringLiteral("哈哈哈哈哈") << "哈哈" << QList<int>{1, 1};
    QTest::newRow("empty word") << gb << QStringLiteral("阅读") << "" << QList<int>{};
    QTest::newRow("spaces only") << gb << QStringLiteral("阅 读") << "  " << QList<int>{};
    QTest::newRow("missing word") << gb << QStringLiteral("风雨") << "阅读" << QList<int>{};
    QTest::newRow("word trimmed") << gb << QStringLiteral("阅读") << " 阅读 " << QList<int>{1};
    QTest::newRow("layout marker in word") << gb << QStringLiteral("a$B$b") << "$B$" << QList<int>{};
    // A Traditional Chinese line long enough for the book to be read as Big5.
    const QString tw = QStringLiteral("他在燈下讀書，這是一個繁體中文的句子，說的是學校裡的事情。\r\n");
    QTest::newRow("big5") << "BIG5" << tw + QStringLiteral("開始閱讀") << "閱讀" << QList<int>{1};
    // 中國 holds the bytes of 什 across its two characters.
    QTest::newRow("big5 bytes out of step") << "BIG5" << tw + QStringLiteral("中國") << "什" << QList<int>{};
    QTest::newRow("big5 out of step and one real") << "BIG5" << tw + QStringLiteral("中國什") << "什" << QList<int>{1};
    // 許功蓋 end in 0x5C, the backslash's byte.
    QTest::newRow("big5 ascii trail byte") << "BIG5" << tw + QStringLiteral("許功蓋\\") << "\\" << QList<int>{1};
    QTest::newRow("big5 word Big5 cannot write") << "BIG5" << tw << "阅读" << QList<int>{};
    QTest::newRow("utf-8") << "UTF-8" << QStringLiteral("阅读\n") + cut << "阅读" << QList<int>{1, 1};
    QTest::newRow("utf-8 latin") << "UTF-8" << QStringLiteral("Ｑel3 qEL3") << "QEL3" << QList<int>{1, 1};
    QTest::newRow("utf-16 out of step") << "UTF-16LE" << QStringLiteral("\u4E00\u4E00") << "\u4E4E"
                                        << QList<int>{};
    QTest::newRow("utf-16") << "UTF-16LE" << QStringLiteral("Ab阅\r\n读阅读") << "阅读" << QList<int>{1};
    // clang-format on
}

void TestBookSearch::cases()
{
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(QList<int>, pages);

    BookFiles files;
    BookState state;
    const LoadResult loaded = LoadBook(
        state, files.write(QStringLiteral("book.txt"), encoded(text, encoding)));
    QVERIFY(loaded.ok);
    QVERIFY(loaded.encoding.startsWith(encoding));
    const Found found = searchIn(state, word);
    QCOMPARE(found.result, SearchResult::Done);
    QCOMPARE(pagesOf(found.hits), pages);
}

void TestBookSearch::contexts()
{
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"),
                                           QStringLiteral("第一行\r\n　　他拿起那本书，开始阅读。"
                                                          "夜深了。\r\n阅读")))
                .ok);
    SearchOptions options;
    options.contextChars = 4;
    const Found found = searchIn(state, QStringLiteral("阅读"), options);
    QCOMPARE(found.hits.size(), 2);
    // From its own line only, leading blanks left out.
    QCOMPARE(found.hits[0].context, QStringLiteral("书，开始阅读。夜深了"));
    QCOMPARE(found.hits[0].contextStart, 4);
    QCOMPARE(found.hits[0].contextLength, 2);
    QCOMPARE(found.hits[1].context, QStringLiteral("阅读"));
    QCOMPARE(found.hits[1].contextStart, 0);
}

void TestBookSearch::pagesAgreeWithLayout_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("lineEnd");

    QTest::newRow("gb18030 crlf") << "GB18030"
                                  << "\r\n";
    QTest::newRow("gb18030 cr") << "GB18030"
                                << "\r";
    QTest::newRow("utf-8 lf") << "UTF-8"
                              << "\n";
    QTest::newRow("utf-16") << "UTF-16LE"
                            << "\r\n";
}

// A book of many small pages with the word everywhere: at line starts and ends, over
// display-line breaks and page ends, next to markers the layout reads. The hits' pages are
// those the plain layout shows them on.
void TestBookSearch::pagesAgreeWithLayout()
{
    QFETCH(QString, encoding);
    QFETCH(QString, lineEnd);

    QString text;
    quint32 seed = 7;
    const QStringList pieces = {
        QStringLiteral("阅读"), QStringLiteral("风"), QStringLiteral("雨夜"),
        QStringLiteral("　"),   QStringLiteral("阅"), QStringLiteral("读"),
        QStringLiteral(" "),    QStringLiteral("$"),  QStringLiteral("ab")};
    for (int line = 0; line < 400; ++line) {
        seed = seed * 1103515245 + 12345;
        const int length = int((seed >> 16) % 40);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            text += pieces.at(int((seed >> 16) % pieces.size()));
        }
        text += lineEnd;
    }
    BookFiles files;
    BookState state;
    state.LinesPerPage = 4;
    state.CharsPerLine = 7;
    QVERIFY(LoadBook(state, files.write(QStringLiteral("book.txt"), encoded(text, encoding))).ok);
    const QString word = QStringLiteral("阅读");
    const Found found = searchIn(state, word);
    QCOMPARE(found.result, SearchResult::Done);
    QVERIFY(found.hits.size() > 100);

    QCOMPARE(pagesOf(found.hits),
             referencePages(text, word, state.LinesPerPage, state.CharsPerLine));
}

// Hits where the search reads the book in pieces (a mebibyte each) and where the page
// index notes pages inside long lines: lines of 400 000 characters (800 000 bytes), with
// hits over the ends of the search's pieces.
void TestBookSearch::pieceBoundaries()
{
    constexpr int kLine = 400000;
    QList<QString> lines(4, QString(kLine, u'风'));
    // Byte offsets of hits: lines begin every 800 002 bytes (CR LF).
    for (const qint64 offset :
         {qint64(200), qint64(1048574), qint64(2097150), qint64(3145726), qint64(3199998)}) {
        const qint64 line = offset / (2 * kLine + 2);
        const qint64 at = (offset - line * (2 * kLine + 2)) / 2;
        lines[line].replace(at, 2, QStringLiteral("阅读"));
    }
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state,
                     files.writeGbk(QStringLiteral("book.txt"), lines.join(QStringLiteral("\r\n"))))
                .ok);
    const QString word = QStringLiteral("阅读");
    const Found found = searchIn(state, word);
    QList<qint64> offsets;
    for (const SearchHit &hit : found.hits)
        offsets.append(hit.offset);
    QCOMPARE(offsets, (QList<qint64>{200, 1048574, 2097150, 3145726, 3199998}));
    QCOMPARE(pagesOf(found.hits), referencePages(lines.join(QStringLiteral("\r\n")), word,
                                                 state.LinesPerPage, state.CharsPerLine));
}

// Where a hit lies in the text of its pages, as the reader marks it: in a line, over a
// full display line's end, spilling from one page onto the next, folded Latin letters, a
// word with a space in it, the second of two on a page. Four characters to a display line,
// two lines of text to the first page.
void TestBookSearch::placeOfAHit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("hit");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("marked");     // on the hit's page, joins removed
    QTest::addColumn<QString>("markedNext"); // on the next page; empty for none

    // clang-format off
    QTest::newRow("in a line") << "一二阅读" << "阅读" << 0 << 1 << "阅读" << "";
    QTest::newRow("over a full line's end") << "一二三阅读四" << "阅读" << 0 << 1 << "阅读" << "";
    QTest::newRow("second one") << "阅读阅读" << "阅读" << 1 << 1 << "阅读" << "";
    QTest::newRow("folded") << "ＡＢc" << "abC" << 0 << 1 << "ＡＢc" << "";
    QTest::newRow("with a space") << "一a b二" << "a b" << 0 << 1 << "a b" << "";
    QTest::newRow("onto the next page") << "一二三四五六七阅读八" << "阅读" << 0 << 1 << "阅" << "读";
    QTest::newRow("on the second page") << "一二三四五六七八阅读" << "阅读" << 0 << 2 << "阅读" << "";
    // clang-format on
}

void TestBookSearch::placeOfAHit()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(int, hit);
    QFETCH(int, page);
    QFETCH(QString, marked);
    QFETCH(QString, markedNext);

    BookFiles files;
    BookState state;
    state.LinesPerPage = 3; // the first page's first slot is empty: two lines of text
    state.CharsPerLine = 4;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), text)).ok);
    const Found found = searchIn(state, word);
    QVERIFY(hit < found.hits.size());
    const SearchHit &found1 = found.hits.at(hit);
    QCOMPARE(found1.page, page);
    const auto book = state.BookPages.bytes();
    const HitPlace place = placeHit(*book->source, book->index, found1);
    const auto shown = [](const QString &pageText, qsizetype from, qsizetype to) {
        return pageText.mid(from, to - from).remove(QStringLiteral("\r\n"));
    };
    QVERIFY(place.start >= 0);
    QCOMPARE(shown(state.BookPages.at(page), place.start, place.end), marked);
    if (markedNext.isEmpty()) {
        QCOMPARE(place.nextStart, qsizetype(-1));
    } else {
        QVERIFY(place.nextStart >= 0);
        QCOMPARE(shown(state.BookPages.at(page + 1), place.nextStart, place.nextEnd), markedNext);
    }
}

void TestBookSearch::jobDeliversAndStops()
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("　　他合上书，又开始阅读第%1页。\r\n").arg(i);
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), text)).ok);

    BookSearchJob job;
    QSignalSpy hits(&job, &BookSearchJob::hitsFound);
    QSignalSpy finished(&job, &BookSearchJob::finished);
    job.start(state.BookPages.bytes(), QStringLiteral("阅读"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).value<SearchResult>(), SearchResult::Done);
    QList<SearchHit> all;
    for (const QList<QVariant> &signal : hits)
        all.append(signal.at(0).value<QList<SearchHit>>());
    QCOMPARE(all.size(), 20000);
    for (qsizetype i = 1; i < all.size(); ++i)
        QVERIFY(all[i].offset > all[i - 1].offset && all[i].page >= all[i - 1].page);
    QVERIFY(!job.isRunning());

    // A search stopped at once delivers nothing more, and a new one replaces it.
    hits.clear();
    finished.clear();
    job.start(state.BookPages.bytes(), QStringLiteral("阅读"));
    job.stop();
    QVERIFY(!job.isRunning());
    QTest::qWait(100);
    QCOMPARE(hits.size(), 0);
    QCOMPARE(finished.size(), 0);
    job.start(state.BookPages.bytes(), QStringLiteral("第19999页"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(hits.size(), 1);
}

// The book's file is cut short after it was laid out: the search finds what is still there
// and says that it did not get to the end.
void TestBookSearch::fileCutDuringTheSearchIsSaid()
{
    QString text;
    // Big enough (over 2 MB) to be read from its file, not held in memory.
    for (int i = 0; i < 80000; ++i)
        text += QStringLiteral("　　他合上书，又开始阅读第%1页。\r\n").arg(i);
    BookFiles files;
    BookState state;
    const QString path = files.writeGbk(QStringLiteral("book.txt"), text);
    QVERIFY(LoadBook(state, path).ok);
    const auto book = state.BookPages.bytes();
    QVERIFY(book);
    const qint64 size = QFileInfo(path).size();
    QCOMPARE(book->index.end, size);
    QVERIFY(::truncate(QFile::encodeName(path).constData(), size / 2) == 0);
    qsizetype found = 0;
    const SearchResult result = searchBook(*book->source, book->index, QStringLiteral("阅读"),
                                           [&](QList<SearchHit> &&hits) {
                                               found += hits.size();
                                               return true;
                                           });
    QCOMPARE(result, SearchResult::Cut);
    QVERIFY(found > 35000 && found < 45000);
}

QTEST_GUILESS_MAIN(TestBookSearch)
#include "tst_booksearch.moc"
