// The page layout of small books, row by row: paragraphs, indentation, cutting, markers,
// line ends, page counts, the information page and the end entry.

#include "bookfiles.h"

#include "core/config.h"
#include "core/pagelayout.h"

#include <cmath>

using namespace Qel3;

namespace {

// Two line ends, so one display line is followed by a blank row before the next. Page text is
// built from display lines and this separator alone.
const QString kJoin = QStringLiteral("\r\n\r\n");

// Text pages as the reader shows them: page 1 has an empty first slot, then 17 lines;
// every further page holds 18 lines.
QStringList textPagesFor(const QStringList &lines)
{
    // An empty book gives no text pages at all, not one empty page; the callers treat pages past
    // this list as empty strings.
    QStringList pages;
    if (lines.isEmpty())
        return pages;
    // Putting the separator before each line, not between lines, is what produces the empty first
    // slot: lines a and b become "\r\n\r\na\r\n\r\nb".
    QString first;
    for (qsizetype i = 0; i < std::min<qsizetype>(17, lines.size()); ++i)
        first += kJoin + lines.at(i);
    pages << first;
    for (qsizetype start = 17; start < lines.size(); start += 18)
        pages << lines.mid(start, 18).join(kJoin);
    return pages;
}

// Taking a QString lets the rows pass a plain literal such as "a", which has no repeated() of its
// own.
QString repeated(const QString &unit, int count)
{
    return unit.repeated(count);
}

} // namespace

// Qt Test runs a slot named like another plus "_data" first, then calls the test once for each row
// it added. The column names and types given there must match the QFETCH calls in the test, or the
// fetch fails at run time.
class TestPageLayout : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void lineEnds_data();
    void lineEnds();
    void emptyDisplayLinesTakeSlots_data();
    void emptyDisplayLinesTakeSlots();
    void pageCountTable_data();
    void pageCountTable();
    void pageCountMatchesFloatingPointRounding();
    void informationPage();
    void headingRuleThatSkipsLinesSaysSo();
    void longPathShortenedInTheMiddle_data();
    void longPathShortenedInTheMiddle();
    void replacesPreviousBook();
};

// The expected lines are display lines after indenting, splitting and cutting at 23 UTF-16 units.
// They are written without page breaks, since textPagesFor adds those. All rows are short enough
// for the smallest page count, 2.
void TestPageLayout::layout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("pageCount");

    // Whatever its depth in the source, an indentation is shown as these two ideographic spaces.
    const QString ideo = QStringLiteral("　　");
    const QString han23 = repeated(QStringLiteral("字"), 23);

    QTest::newRow("empty file") << QString() << QStringList() << 2;
    // Four line ends: CR LF, CR LF, a lone CR, CR LF. Empty lines take no slot, so the result
    // equals that of the empty file.
    QTest::newRow("empty lines only") << QStringLiteral("\r\n\r\n\r\r\n") << QStringList() << 2;
    QTest::newRow("single line") << QStringLiteral("abc") << QStringList{"abc"} << 2;
    QTest::newRow("line end at the end") << QStringLiteral("abc\r\n") << QStringList{"abc"} << 2;
    QTest::newRow("deeper first line")
        << QStringLiteral("    abc") << QStringList{ideo + "abc"} << 2;
    // The depth is compared with the line before: a (2 after 0) is indented, b (2 after 2) and c
    // (0 after 2) are not, d (2 after 0) is again.
    QTest::newRow("indent deeper, equal, shallower, deeper")
        << QStringLiteral("  a\r\n  b\r\nc\r\n  d") << QStringList{ideo + "a", "b", "c", ideo + "d"}
        << 2;
    // Without the reset, b would be as deep as a and lose its indent.
    QTest::newRow("blank line resets the indentation")
        << QStringLiteral("  a\r\n\r\n  b") << QStringList{ideo + "a", ideo + "b"} << 2;
    // A deeper line of nothing but spaces leaves its indent behind as a display line, while one
    // that is not deeper, as in the next row, leaves nothing.
    QTest::newRow("spaces only, deeper")
        << QStringLiteral("a\r\n   ") << QStringList{"a", ideo} << 2;
    QTest::newRow("spaces only, not deeper")
        << QStringLiteral("   a\r\n   ") << QStringList{ideo + "a"} << 2;
    QTest::newRow("trailing spaces dropped, inner kept")
        << QStringLiteral("a  b   ") << QStringList{"a  b"} << 2;
    QTest::newRow("ideographic indent stays and is no indentation")
        << QStringLiteral("　　第一章\r\n　　正文") << QStringList{ideo + "第一章", ideo + "正文"}
        << 2;
    QTest::newRow("23 units") << han23 << QStringList{han23} << 2;
    QTest::newRow("24 units") << han23 + "a" << QStringList{han23, "a"} << 2;
    QTest::newRow("46 units") << han23 + han23 << QStringList{han23, han23} << 2;
    QTest::newRow("47 units") << han23 + han23 + "b" << QStringList{han23, han23, "b"} << 2;
    // The two source spaces turn into two ideographic ones, which use 2 of the 23 units; 21
    // characters fit beside them and the other 2 move down.
    QTest::newRow("indent counts toward the width")
        << "  " + han23 << QStringList{ideo + han23.left(21), han23.right(2)} << 2;
    // The pair would occupy units 23 and 24, so the cut comes one unit early and the first line
    // has 22 units. In the next row the pair occupies units 22 and 23 and fits exactly.
    QTest::newRow("surrogate pair not split")
        << repeated("a", 22) + QStringLiteral("😀b")
        << QStringList{repeated("a", 22), QStringLiteral("😀b")} << 2;
    QTest::newRow("surrogate pair ends a full line")
        << repeated("a", 21) + QStringLiteral("😀b")
        << QStringList{repeated("a", 21) + QStringLiteral("😀"), "b"} << 2;
    // LF CR after c counts as two line ends; the empty line between them vanishes.
    QTest::newRow("CR, CR LF, LF mixed")
        << QStringLiteral("a\rb\r\nc\n\rd\n") << QStringList{"a", "b", "c", "d"} << 2;
    QTest::newRow("LF-only line ends")
        << QStringLiteral("abcdefghij\nabcdefghij\nabcdefghij")
        << QStringList{"abcdefghij", "abcdefghij", "abcdefghij"} << 2;
    QTest::newRow("LF-only line ends keep the indentation rule")
        << QStringLiteral("  a\n  b\nc\n    d\n") << QStringList{ideo + "a", "b", "c", ideo + "d"}
        << 2;
    QTest::newRow("LF LF gives an empty line")
        << QStringLiteral("a\n\nb") << QStringList{"a", "b"} << 2;
    QTest::newRow("CR CR LF gives an empty line")
        << QStringLiteral("a\r\r\nb") << QStringList{"a", "b"} << 2;
    QTest::newRow("paragraph marker splits a line")
        << QStringLiteral("  ab$B$cd") << QStringList{ideo + "ab", "cd"} << 2;
    QTest::newRow("line marker splits a short paragraph")
        << QStringLiteral("ab$L$cd") << QStringList{"ab", "cd"} << 2;
    // The outcome is that of a line end standing as a marker in the text: "x$B" + "$B$" + "y" is
    // split at the leftmost "$B$", which borrows the first "$" of the line end's marker and leaves
    // "B$y".
    QTest::newRow("$B at a line end pairs with the next marker")
        << QStringLiteral("x$B\r\ny") << QStringList{"x", "B$y"} << 2;
    QTest::newRow("$B at a line end before a deeper line")
        << QStringLiteral("x$B\r\n  y") << QStringList{"x", "B$" + ideo + "y"} << 2;
    // Here "x$" + "$B$" + "y" has its leftmost full marker after the first "$", so that "$" stays
    // as text.
    QTest::newRow("$ at a line end stays")
        << QStringLiteral("x$\r\ny") << QStringList{"x$", "y"} << 2;
    QTest::newRow("$B at the end of the book stays")
        << QStringLiteral("x$B") << QStringList{"x$B"} << 2;
    // 21 letters and "$L" fill the 23 units. The cut acts as a "$L$" at that spot, so the text
    // reads "$L$L$bc" after the letters: the first three characters split the line and "L$bc"
    // remains.
    QTest::newRow("$L at a cut pairs with the next line's marker")
        << repeated("a", 21) + "$Lbc" << QStringList{repeated("a", 21), "L$bc"} << 2;
    QTest::newRow("$ at a cut stays")
        << repeated("a", 22) + "$bc" << QStringList{repeated("a", 22) + "$", "bc"} << 2;
    QTest::newRow("paragraph marker only") << QStringLiteral("$B$") << QStringList() << 2;
    // The NUL must not end the text early, and the tab must not be dropped or turned into a space.
    QTest::newRow("NUL and control characters are text")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("\tb")
        << QStringList{QStringLiteral("a") + QChar(0) + "\tb"} << 2;
}

void TestPageLayout::layout()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(int, pageCount);

    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("book.txt"), text);
    BookState state;
    // A value beyond the end of these two-page books, so that a load which reset or clamped it
    // would show.
    state.CurrentPage = 6;
    const LoadResult result = LoadBook(state, path);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(state.PageCount, pageCount);
    // Entry 0 is the information page, entries 1 to PageCount - 1 hold text or are empty, and
    // entry PageCount is the end marker, hence one more entry than PageCount.
    QCOMPARE(state.BookPages.size(), pageCount + 1);
    QCOMPARE(state.CurrentPage, 6); // the layout leaves it to the reader window

    const QStringList expected = textPagesFor(lines);
    // The page count is rounded to an even number, so there can be more text entries than text;
    // the surplus must be empty strings.
    for (qsizetype p = 1; p < state.PageCount; ++p)
        QCOMPARE(state.BookPages.at(p), p <= expected.size() ? expected.at(p - 1) : QString());
    QCOMPARE(state.BookPages.at(state.PageCount), endMarkerPage());
    // The comparison before this one uses the function on both sides' behalf; this one pins the
    // text itself.
    QCOMPARE(endMarkerPage(), QStringLiteral("　　------END------　　"));
}

// The same book with every kind of line end, read in pieces of every small size, so that a
// CR at the end of one piece meets its LF at the start of the next.
void TestPageLayout::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString ideo = QStringLiteral("　　");
    const QStringList three{ideo + "第一章", "正文", "完"};
    // The leading spaces test the indent and the trailing ones of b must be dropped before each
    // kind of line end.
    const QByteArray a = toGb18030(u"  第一章"), b = toGb18030(u"正文  "), c = toGb18030(u"完");
    QTest::newRow("LF") << a + "\n" + b + "\n" + c << three;
    QTest::newRow("CR") << a + "\r" + b + "\r" + c << three;
    QTest::newRow("CR LF") << a + "\r\n" + b + "\r\n" + c << three;
    QTest::newRow("mixed") << a + "\r\n" + b + "\n" + c + "\r" << three;
    QTest::newRow("LF at the end of the file") << a + "\n" + b + "\n" + c + "\n" << three;
    QTest::newRow("LF CR is two line ends, the empty line vanishes")
        << a + "\n\r" + b + "\n\r" + c << three;
    // Three line ends (CR, CR LF, LF) with two empty lines between the paragraphs, both of which
    // vanish.
    QTest::newRow("CR CR LF LF") << a + "\r\r\n\n" + b << QStringList{ideo + "第一章", "正文"};
    QTest::newRow("UTF-8 with LF")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("  第一章\n正文  \n完").toUtf8() << three;
    // Byte order mark first, then the low byte of each unit before the high one.
    QByteArray utf16("\xFF\xFE");
    for (const QChar ch : QStringLiteral("  第一章\r\n正文  \n完\r"))
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    QTest::newRow("UTF-16LE with CR LF, LF, CR") << utf16 << three;
}

void TestPageLayout::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), bytes);
    const QString expected = textPagesFor(lines).value(0);
    // The upper bound lies past the file size, so the last rounds read the file in a single piece
    // and must give the same page as the smallest pieces.
    for (qsizetype chunk = 4; chunk <= bytes.size() + 1; ++chunk) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        QVERIFY(LoadBook(state, path, options).ok);
        QCOMPARE(state.PageCount, 2);
        QCOMPARE(state.BookPages.at(1), expected);
    }
}

void TestPageLayout::emptyDisplayLinesTakeSlots_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("linesPerPage");
    QTest::addColumn<QStringList>("pages"); // text pages

    // "$L$" alone: the line text "$L$$L$" gives three elements, all empty.
    QTest::newRow("line marker alone") << QStringLiteral("$L$") << 18 << QStringList{QString()};
    // A short paragraph ending in "$L$": an empty display line after it.
    QTest::newRow("empty line after a marker")
        << QStringLiteral("ab$L$\r\ncd") << 18 << QStringList{"\r\n\r\nab\r\n\r\ncd"};
    // With two slots a page, the empty element opens page 2 and cd follows it.
    QTest::newRow("empty element opens a page")
        << QStringLiteral("ab$L$\r\ncd") << 2 << QStringList{"\r\n\r\nab", "\r\n\r\ncd"};
}

void TestPageLayout::emptyDisplayLinesTakeSlots()
{
    QFETCH(QString, text);
    QFETCH(int, linesPerPage);
    QFETCH(QStringList, pages);

    BookFiles files;
    BookState state;
    state.LinesPerPage = linesPerPage;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), text)).ok);
    // The loop below stops at PageCount, so expected pages beyond it would go unchecked without
    // this test.
    QVERIFY(state.PageCount > pages.size());
    for (qsizetype p = 1; p < state.PageCount; ++p)
        QCOMPARE(state.BookPages.at(p), p <= pages.size() ? pages.at(p - 1) : QString());
}

void TestPageLayout::pageCountTable_data()
{
    QTest::addColumn<int>("displayLines");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("textPages");

    // Each row is display lines, page count, text pages. The empty first slot counts too: 8 lines
    // take 9 slots, 9 / 18 + 2 = 2.5 rounds to 2, while 9 lines give 2.56, which rounds to 3 and
    // then goes up to the even 4. Rows sit on both sides of such steps and of full pages (17 and
    // 18, 35 and 36).
    const int rows[][3] = {{0, 2, 0},  {1, 2, 1},  {8, 2, 1},     {9, 4, 1},  {17, 4, 1},
                           {18, 4, 2}, {26, 4, 2}, {35, 4, 2},    {36, 4, 3}, {44, 4, 3},
                           {45, 6, 3}, {53, 6, 3}, {54, 6, 4},    {71, 6, 4}, {72, 6, 5},
                           {80, 6, 5}, {81, 8, 5}, {1000, 58, 56}};
    for (const auto &row : rows)
        QTest::addRow("%d display lines", row[0]) << row[0] << row[1] << row[2];
}

void TestPageLayout::pageCountTable()
{
    QFETCH(int, displayLines);
    QFETCH(int, pageCount);
    QFETCH(int, textPages);

    QStringList lines;
    // Numbering makes the lines differ, so a lost, doubled or misplaced one is noticed. Each is
    // far shorter than 23 units and thus stays one display line.
    for (int i = 1; i <= displayLines; ++i)
        lines << QStringLiteral("第%1行").arg(i);
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), lines.join("\r\n"))).ok);
    QCOMPARE(state.PageCount, pageCount);
    QCOMPARE(state.BookPages.size(), pageCount + 1);
    const QStringList expected = textPagesFor(lines);
    // Checks the helper against the table before its pages serve as the expected ones.
    QCOMPARE(expected.size(), textPages);
    for (int p = 1; p < pageCount; ++p) {
        QCOMPARE(state.BookPages.at(p).isEmpty(), p > textPages);
        if (p <= textPages)
            QCOMPARE(state.BookPages.at(p), expected.at(p - 1));
    }
    // A full first page has 17 lines with a separator before each; a full later page has 18 lines
    // with separators only between them. Both come to 17.
    if (displayLines >= 17)
        QCOMPARE(state.BookPages.at(1).count(kJoin), 17);
    if (displayLines >= 35)
        QCOMPARE(state.BookPages.at(2).count(kJoin), 17); // 18 lines
    // The line end in the pattern keeps a count of 2 from matching the start of 20.
    QVERIFY(state.BookPages.at(0).contains(QStringLiteral("总页数：%1\r\n").arg(pageCount)));
}

void TestPageLayout::pageCountMatchesFloatingPointRounding()
{
    // The reference rounds in floating point, where nearbyint takes ties to the even neighbour in
    // the default rounding mode, then lifts odd results by one. pageCountFor has to agree for each
    // count, also for page sizes that do not divide evenly.
    for (int linesPerPage : {1, 2, 3, 7, 18, 25}) {
        for (qint64 n = 0; n < 20000; ++n) {
            qint64 expected = qint64(std::nearbyint(double(n) / linesPerPage + 2));
            if (expected % 2 != 0)
                ++expected;
            QCOMPARE(PageLayout::pageCountFor(n, linesPerPage), expected);
        }
    }
    // Ties are where rounding rules differ: rounding halves up would turn 2.5 into 3 and then 4,
    // and 4.5 into 5 and then 6.
    QCOMPARE(PageLayout::pageCountFor(9, 18), 2);  // 2.5 -> 2
    QCOMPARE(PageLayout::pageCountFor(27, 18), 4); // 3.5 -> 4
    QCOMPARE(PageLayout::pageCountFor(45, 18), 4); // 4.5 -> 4
}

void TestPageLayout::informationPage()
{
    BookFiles files;
    files.writeGbk(QStringLiteral("小说.txt"), QStringLiteral("abc"));
    // The working directory belongs to the whole process. It is changed so that the book can be
    // opened by a relative name, which the page must show as given.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files.path(QString())));
    BookState state;
    const LoadResult result = LoadBook(state, QStringLiteral("小说.txt"));
    // Restored before the result is checked, because a failing QVERIFY2 returns from the function
    // at once and would leave the later tests in the wrong directory.
    QDir::setCurrent(before);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.encoding, QStringLiteral("GB18030"));

    const QString host = config(ConfigKey::PublisherHost);
    const QString expected = QStringLiteral("栎舟电子书下载阅读器\r\n"
                                            "\r\n\r\n当前文件：小说.txt"
                                            "\r\n\r\n总页数：2"
                                            "\r\n\r\n "
                                            "\r\n\r\n栎舟电子书下载阅读器"
                                            "\r\n\r\n版本：V2.6"
                                            "\r\n\r\n软件主页：")
                             + host + QStringLiteral("/soft/\r\n\r\n栎舟网：") + host
                             + QStringLiteral("\r\n\r\n邮箱：") + config(ConfigKey::PublisherEmail);
    QCOMPARE(state.BookPages.at(0), expected);
    // The expected text is built from the same setting as the page, so an empty host would match
    // on both sides; this check rules that out.
    QVERIFY(!host.isEmpty() && !host.contains(QLatin1Char('/')));
}

// A heading rule that runs away on some lines counts them as no heading and says so; the
// lines it does match are found.
void TestPageLayout::headingRuleThatSkipsLinesSaysSo()
{
    BookFiles files;
    QString text;
    // Each round gives one line both rules match, and a run of 40 letters closed by "!", which
    // defeats "^(a+)+$" only after the nested repeats have tried a number of divisions that grows
    // exponentially with the run.
    for (int i = 1; i <= 5; ++i)
        text += QStringLiteral("章\r\n") + QString(40, u'a') + QStringLiteral("!\r\n正文。\r\n");
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), text)).ok);
    const ChapterScan runaway = state.BookPages.scanChapters(QStringLiteral("^(a+)+$|^章"), false);
    // Giving up on a line is reported through linesSkipped; error stays empty and the scan goes on
    // to the other headings.
    QVERIFY(runaway.error.isEmpty());
    QCOMPARE(runaway.chapters.size(), 5);
    QVERIFY(runaway.linesSkipped);
    // The same book with a plain rule shows that the flag comes from the rule, not from the text.
    const ChapterScan plain = state.BookPages.scanChapters(QStringLiteral("^章"), false);
    QCOMPARE(plain.chapters.size(), 5);
    QVERIFY(!plain.linesSkipped);
}

void TestPageLayout::longPathShortenedInTheMiddle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << QStringLiteral("/home/书/小说.txt")
                           << QStringLiteral("/home/书/小说.txt");
    // The label takes 10 units and the shortened path 33, 43 in all. Keeping "/novels" as well
    // would make 50, over the 46 that fit.
    QTest::newRow("long, Latin") << QStringLiteral(
        "/home/reader/Documents/novels/downloaded/2026/book.txt")
                                 << QStringLiteral("/home/…/downloaded/2026/book.txt");
    // 38 units with the label; "/网络小说" would add 9 and make 47, one too many.
    QTest::newRow("long, Chinese folders")
        << QStringLiteral("/home/读者/我的文档/小说/网络小说/连载中/山中岁月.txt")
        << QStringLiteral("/home/…/连载中/山中岁月.txt");
    // Even with all folders dropped the line needs 49 units. The file name is still shown whole,
    // which is why the width check leaves out this form.
    QTest::newRow("the name alone is long")
        << QStringLiteral("/home/读者/一本名字很长很长很长很长很长的书.txt")
        << QStringLiteral("…/一本名字很长很长很长很长很长的书.txt");
}

void TestPageLayout::longPathShortenedInTheMiddle()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    const QString page = Qel3::informationPage(path, 10);
    // The title is followed by two empty strings in the split, so the path line has index 3.
    const QString line = page.split(QStringLiteral("\r\n")).at(3);
    QCOMPARE(line, QStringLiteral("当前文件：") + shown);
    // On one line of the page (23 wide characters), unless the name alone is wider.
    if (!shown.startsWith(QStringLiteral("…/"))) {
        int units = 0;
        // Widths in half-character units: 2 from U+2E80 up and for the ellipsis, otherwise 1.
        // Going through UCS-4 counts a surrogate pair as one character.
        for (const char32_t c : line.toUcs4())
            units += c >= 0x2E80 || c == 0x2026 ? 2 : 1;
        QVERIFY2(units <= 46, qPrintable(line));
    }
}

void TestPageLayout::replacesPreviousBook()
{
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("long.txt"),
                                           QStringLiteral("line\r\n").repeated(100)))
                .ok);
    // 100 lines and the empty first slot make 101 slots: 101 / 18 + 2 = 7.6, rounded to 8.
    QCOMPARE(state.PageCount, 8);
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("short.txt"), QStringLiteral("x"))).ok);
    QCOMPARE(state.PageCount, 2);
    // Information page, one text page and end marker; nothing of the longer book may remain.
    QCOMPARE(state.BookPages.size(), 3);
    QCOMPARE(state.BookPages.at(1), QStringLiteral("\r\n\r\nx"));

    const LoadResult failed = LoadBook(state, files.path(QStringLiteral("missing.txt")));
    QVERIFY(!failed.ok);
    // A failed load does not keep the previous book. It leaves a count of 1 and two empty entries,
    // so the list still has one entry more than PageCount.
    QCOMPARE(state.PageCount, 1);
    QCOMPARE(state.BookPages.toList(), (QList<QString>{QString(), QString()}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPageLayout)
#include "tst_pagelayout.moc"
