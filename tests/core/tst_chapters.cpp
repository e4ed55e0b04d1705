// Chapter headings: which lines are headings, the pages a laid-out book records for them
// (whatever the reading piece size), and finding the heading of a spread.

#include "bookfiles.h"

#include "core/chapters.h"

namespace Qel3 {
// How QCOMPARE prints a heading.
char *toString(const ChapterHeading &heading)
{
    return QTest::toString(QStringLiteral("%1 @%2").arg(heading.title).arg(heading.page));
}
} // namespace Qel3

using namespace Qel3;

namespace {

QList<ChapterHeading> headings(std::initializer_list<qint32> pages)
{
    QList<ChapterHeading> list;
    for (const qint32 page : pages)
        list.append({QStringLiteral("第%1章").arg(list.size() + 1), page});
    return list;
}

} // namespace

class TestChapters : public QObject
{
    Q_OBJECT

private slots:
    void heading_data();
    void heading();
    void bookPages_data();
    void bookPages();
    void bookWithoutHeadings();
    void longLineOverPieces();
    void spreads_data();
    void spreads();
};

void TestChapters::heading_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("heading"); // empty: not a heading

    const QString fifty = QStringLiteral("第一") + QString(48, u'话');
    const QString fortyOne = QStringLiteral("第一章") + QString(38, u'风');
    const QString forty = QStringLiteral("第一章") + QString(37, u'风');

    // One row a line.
    // clang-format off
    QTest::newRow("heading") << "第一章" << "第一章";
    QTest::newRow("with title") << "第一章 风起" << "第一章 风起";
    QTest::newRow("title without space") << "第一章风起云涌" << "第一章风起云涌";
    QTest::newRow("ascii spaces around") << "   第二章 夜雨  " << "第二章 夜雨";
    QTest::newRow("ideographic indent") << "　　第三章　雷鸣　" << "第三章　雷鸣";
    QTest::newRow("tab indent") << "\t第四章 晴" << "第四章 晴";
    QTest::newRow("arabic number") << "第12章 归来" << "第12章 归来";
    QTest::newRow("full-width digits") << "第１２章 归来" << "第１２章 归来";
    QTest::newRow("large chinese number") << "第一百二十三回 完" << "第一百二十三回 完";
    QTest::newRow("simplified") << "第一章 初见" << "第一章 初见";
    QTest::newRow("financial numerals") << "第壹章 初見" << "第壹章 初見";
    QTest::newRow("traditional section") << "第三節 歸途" << "第三節 歸途";
    QTest::newRow("volume unit") << "第二卷 江湖" << "第二卷 江湖";
    QTest::newRow("part unit") << "第一部 起" << "第一部 起";
    QTest::newRow("episode unit") << "第七集" << "第七集";
    QTest::newRow("volume first") << "卷三 风云" << "卷三 风云";
    QTest::newRow("volume with colon") << "卷十二：终局" << "卷十二：终局";
    QTest::newRow("prologue") << "序章" << "序章";
    QTest::newRow("preface with title") << "序言 写在前面" << "序言 写在前面";
    QTest::newRow("wedge") << "楔子" << "楔子";
    QTest::newRow("lead-in with colon") << "引子：雪夜" << "引子：雪夜";
    QTest::newRow("extra numbered") << "番外一" << "番外一";
    QTest::newRow("extra chapter") << "番外篇 小白" << "番外篇 小白";
    QTest::newRow("epilogue") << "尾声" << "尾声";
    QTest::newRow("epilogue traditional") << "尾聲" << "尾聲";
    QTest::newRow("afterword") << "后记" << "后记";
    QTest::newRow("afterword with colon") << "後記：致讀者" << "後記：致讀者";
    QTest::newRow("final chapter") << "终章 归去" << "终章 归去";
    QTest::newRow("english") << "Chapter 1" << "Chapter 1";
    QTest::newRow("english with title") << "  CHAPTER 12: The End" << "CHAPTER 12: The End";
    QTest::newRow("forty characters") << forty << forty;

    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "　　  " << "";
    QTest::newRow("sentence mentioning it") << "他翻到第三章，看了很久" << "";
    QTest::newRow("sentence starting with it") << "第三章讲的是他的童年。" << "";
    QTest::newRow("fifty characters from 第一") << fifty << "";
    QTest::newRow("forty-one characters") << fortyOne << "";
    QTest::newRow("ordinal, no unit") << "第二天早上" << "";
    QTest::newRow("ordinal of times") << "第一次见面" << "";
    QTest::newRow("no number") << "第章" << "";
    QTest::newRow("no unit at the end") << "第一" << "";
    QTest::newRow("roll as a verb") << "卷起袖子" << "";
    QTest::newRow("volume without number") << "卷" << "";
    QTest::newRow("volume run on") << "卷三十个人" << "";
    QTest::newRow("word run on") << "后记得那天" << "";
    QTest::newRow("word mid-line") << "这是序章" << "";
    QTest::newRow("english without number") << "Chapter one" << "";
    QTest::newRow("english run on") << "Chapter 1a" << "";
    QTest::newRow("english word") << "Chapters" << "";
    // clang-format on
}

void TestChapters::heading()
{
    QFETCH(QString, line);
    QFETCH(QString, heading);
    QCOMPARE(Chapters::headingOf(line), heading);
    QCOMPARE(Chapters::headingOf(line).isNull(), heading.isEmpty());
    // The cheap first test never turns a heading away.
    if (!heading.isEmpty())
        QVERIFY(Chapters::mayStartHeading(line));
}

void TestChapters::bookPages_data()
{
    QTest::addColumn<qsizetype>("chunkBytes");
    QTest::addColumn<QString>("lineEnd");
    for (const auto &[name, lineEnd] :
         {std::pair{"CR LF", u"\r\n"}, std::pair{"LF", u"\n"}, std::pair{"CR", u"\r"}}) {
        const QString end = QString::fromUtf16(lineEnd);
        QTest::addRow("%s, whole", name) << (qsizetype(1) << 20) << end;
        QTest::addRow("%s, 4 bytes", name) << qsizetype(4) << end;
        QTest::addRow("%s, 5 bytes", name) << qsizetype(5) << end;
        QTest::addRow("%s, 7 bytes", name) << qsizetype(7) << end;
        QTest::addRow("%s, 64 bytes", name) << qsizetype(64) << end;
    }
}

// A book of 18-line pages of 23 characters: page 1 holds display lines 1-17 (its first
// slot is the empty first element), every further page 18.
void TestChapters::bookPages()
{
    QFETCH(qsizetype, chunkBytes);
    QFETCH(QString, lineEnd);
    QStringList lines;
    lines << QStringLiteral("第一章 风起"); // display line 1
    for (int i = 2; i <= 17; ++i)
        lines << QStringLiteral("正文%1。").arg(i);
    lines << QStringLiteral("　　第二章 云涌");        // 18: the first line of page 2
    lines << QString(23 * 17, u'云');                  // 19-35
    lines << QStringLiteral("  第三章 雷鸣");          // 36, deeper: indented, first on page 3
    lines << QStringLiteral("他翻到第三章，看了很久"); // 37
    lines << QStringLiteral("第四章 $100");            // 38, a line the layout takes unit by unit
    lines << QString(23 * 15 + 5, u'雨');              // 39-54, the last line ends on page 4
    lines << QStringLiteral("Chapter 5 End");          // 55
    lines << QStringLiteral("尾声");                   // 56
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("book.txt"), lines.join(lineEnd));

    BookState state;
    LoadOptions options;
    options.chunkBytes = chunkBytes;
    QVERIFY(LoadBook(state, path, options).ok);

    const QList<ChapterHeading> expected = {
        {QStringLiteral("第一章 风起"), 1},   {QStringLiteral("第二章 云涌"), 2},
        {QStringLiteral("第三章 雷鸣"), 3},   {QStringLiteral("第四章 $100"), 3},
        {QStringLiteral("Chapter 5 End"), 4}, {QStringLiteral("尾声"), 4},
    };
    QCOMPARE(state.Chapters, expected);
    // Each page shows its headings, and the page before does not.
    for (const ChapterHeading &chapter : std::as_const(state.Chapters)) {
        QVERIFY2(state.BookPages.at(chapter.page).contains(chapter.title),
                 qPrintable(chapter.title));
        QVERIFY(!state.BookPages.at(chapter.page - 1).contains(chapter.title));
    }

    // Without looking for them the pages are the same and the list is empty.
    BookState plain;
    options.findChapters = false;
    QVERIFY(LoadBook(plain, path, options).ok);
    QCOMPARE(plain.BookPages.toList(), state.BookPages.toList());
    QVERIFY(plain.Chapters.isEmpty());
}

void TestChapters::bookWithoutHeadings()
{
    BookFiles files;
    BookState state;
    state.Chapters = headings({1, 2});
    const QString plain = files.writeGbk(QStringLiteral("plain.txt"),
                                         QStringLiteral("　　他翻到第三章。\r\n第二天早上\r\n"));
    QVERIFY(LoadBook(state, plain).ok);
    QVERIFY(state.Chapters.isEmpty());

    const QString book = files.writeGbk(QStringLiteral("book.txt"), QStringLiteral("第一章\r\n"));
    QVERIFY(LoadBook(state, book).ok);
    QCOMPARE(state.Chapters.size(), 1);
    // A failed layout leaves no headings of the book before.
    QVERIFY(!LoadBook(state, files.path(QStringLiteral("missing.txt"))).ok);
    QVERIFY(state.Chapters.isEmpty());
}

// A long line that starts like a heading and spans many reading pieces is no heading; the
// heading after it is found on its page.
void TestChapters::longLineOverPieces()
{
    const QString longLine = QStringLiteral("第一章") + QString(200, u'长');
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("book.txt"),
                                        longLine + QStringLiteral("\r\n第二章 短\r\n第三章"));
    for (const qsizetype chunk : {qsizetype(4), qsizetype(9), qsizetype(1) << 20}) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        QVERIFY(LoadBook(state, path, options).ok);
        // 203 characters make 9 display lines: the next line is the 10th, on page 1.
        const QList<ChapterHeading> expected = {{QStringLiteral("第二章 短"), 1},
                                                {QStringLiteral("第三章"), 1}};
        QCOMPARE(state.Chapters, expected);
    }
}

void TestChapters::spreads_data()
{
    QTest::addColumn<QList<ChapterHeading>>("chapters");
    QTest::addColumn<qint32>("leftPage");
    QTest::addColumn<qsizetype>("atSpread");
    QTest::addColumn<qsizetype>("next");
    QTest::addColumn<qsizetype>("previous");

    const QList<ChapterHeading> book = headings({1, 2, 3, 3, 7});
    QTest::newRow("first spread") << book << 0 << qsizetype(0) << qsizetype(1) << qsizetype(-1);
    // Pages 2 and 3 show three headings: the spread is in the last of them.
    QTest::newRow("three on one spread")
        << book << 2 << qsizetype(3) << qsizetype(4) << qsizetype(0);
    QTest::newRow("inside a chapter") << book << 4 << qsizetype(3) << qsizetype(4) << qsizetype(3);
    QTest::newRow("last heading") << book << 6 << qsizetype(4) << qsizetype(-1) << qsizetype(3);
    QTest::newRow("after the last") << book << 10 << qsizetype(4) << qsizetype(-1) << qsizetype(4);
    const QList<ChapterHeading> late = headings({5, 9});
    QTest::newRow("before the first")
        << late << 2 << qsizetype(-1) << qsizetype(0) << qsizetype(-1);
    QTest::newRow("first on the right page")
        << late << 4 << qsizetype(0) << qsizetype(1) << qsizetype(-1);
    QTest::newRow("none") << QList<ChapterHeading>() << 0 << qsizetype(-1) << qsizetype(-1)
                          << qsizetype(-1);
}

void TestChapters::spreads()
{
    QFETCH(QList<ChapterHeading>, chapters);
    QFETCH(qint32, leftPage);
    QFETCH(qsizetype, atSpread);
    QFETCH(qsizetype, next);
    QFETCH(qsizetype, previous);
    QCOMPARE(Chapters::atSpread(chapters, leftPage), atSpread);
    QCOMPARE(Chapters::next(chapters, leftPage), next);
    QCOMPARE(Chapters::previous(chapters, leftPage), previous);
}

QTEST_GUILESS_MAIN(TestChapters)
#include "tst_chapters.moc"
