// Sentences of the pages for listening: where they end, a sentence over the page edge
// kept whole, and what of a spread is spoken when the spread before took its start.

#include "core/sentences.h"

#include <QTest>

using namespace Qel3;

namespace {

// Pages written as one string: "|" between pages, "\n" between rows (the layout's
// empty rows between display lines, "\r\n\r\n", are written "\n\n" or "~").
QList<QString> pagesOf(const QString &written)
{
    QString text = written;
    text.replace(QLatin1Char('~'), QStringLiteral("\r\n\r\n"));
    // Empty parts are kept, so "|" gives two empty pages, as the spread rows rely on.
    return text.split(QLatin1Char('|'));
}

QList<QStringView> views(const QList<QString> &pages)
{
    // Each view points into a string held by pages, so that list has to outlive the result.
    QList<QStringView> list;
    for (const QString &page : pages)
        list << QStringView(page);
    return list;
}

// The spans as their spoken texts, "/" between them.
QString spoken(const QList<QString> &pages, const QList<TextSpan> &spans)
{
    // Spans count from the start of all pages joined without a separator, which makes a sentence
    // over a page edge one plain range.
    const QString joined = pages.join(QString());
    QStringList texts;
    for (const TextSpan &span : spans) {
        // Spans begin and end on text.
        if (span.start < 0 || span.end > joined.size() || span.end <= span.start
            || joined.at(span.start).isSpace() || joined.at(span.end - 1).isSpace()
            || joined.at(span.start) == QChar(0x3000) || joined.at(span.end - 1) == QChar(0x3000))
            return QStringLiteral("bad span %1-%2").arg(span.start).arg(span.end);
        // The row breaks inside a span are not spoken: the wrapped rows below expect their text
        // without them.
        texts << Sentences::spokenText(joined, span);
    }
    return texts.join(QLatin1Char('/'));
}

} // namespace

class TestSentences : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void spread_data();
    void spread();
    void headingOffset();
    void hasWords();
};

void TestSentences::split_data()
{
    QTest::addColumn<QString>("pages");
    QTest::addColumn<int>("charsPerLine");
    QTest::addColumn<QString>("expected");

    // The last sentence has no ender; the end of the text closes it.
    QTest::newRow("enders") << QStringLiteral("他来了。你好！真的？好") << 23
                            << QStringLiteral("他来了。/你好！/真的？/好");
    // Two ellipsis characters in a row close one sentence together, so the second does not become
    // a sentence of its own.
    QTest::newRow("ellipsis, one or two")
        << QStringLiteral("等等……再说…走吧") << 23 << QStringLiteral("等等……/再说…/走吧");
    QTest::newRow("closing quotes stay with the sentence")
        << QStringLiteral("他说：“走吧！”她笑了。」好）") << 23
        << QStringLiteral("他说：“走吧！”/她笑了。」/好）");
    // The blanks between belong to no sentence, and spoken() would report a span that began or
    // ended on one.
    QTest::newRow("narrow enders")
        << QStringLiteral("Why? Go! OK") << 23 << QStringLiteral("Why?/Go!/OK");
    QTest::newRow("a comma does not end one")
        << QStringLiteral("他来了，又走了。") << 23 << QStringLiteral("他来了，又走了。");
    QTest::newRow("an ellipsis opening a sentence stays in it")
        << QStringLiteral("……他说。") << 23 << QStringLiteral("……他说。");
    // Rows of 6: a full row runs on, a short one is a paragraph's end.
    QTest::newRow("a wrapped row runs on")
        << QStringLiteral("一二三四五六~七八九。") << 6 << QStringLiteral("一二三四五六七八九。");
    // The first row has 5 of 6 characters and ends its line; the second has all 6, so 二 on the row
    // after it still belongs to it.
    QTest::newRow("a short row is a line end") << QStringLiteral("一二三四五~六七八九十一~二") << 6
                                               << QStringLiteral("一二三四五/六七八九十一二");
    // The first row is full and would run on, but the two ideographic spaces open a new paragraph.
    // They are left out of its span.
    QTest::newRow("a row opening with the indent starts a line")
        << QStringLiteral("一二三四五六~\u3000\u3000七八") << 6
        << QStringLiteral("一二三四五六/七八");
    // U+20000 takes two UTF-16 units, and 5 + 2 is more than 6, so the row of 5 was already as
    // full as it could be.
    QTest::newRow("a row one short before a surrogate pair runs on")
        << QStringLiteral("一二三四五~\U00020000七") << 6
        << QStringLiteral("一二三四五\U00020000七");
    // The row of 6 runs on into 庚辛, which is short and so ends its line at the page edge, without
    // an ender.
    QTest::newRow("a short last row of a page ends its line")
        << QStringLiteral("甲乙丙丁戊己~庚辛|壬癸子丑。寅") << 6
        << QStringLiteral("甲乙丙丁戊己庚辛/壬癸子丑。/寅");
    QTest::newRow("a full last row runs over the page edge")
        << QStringLiteral("~甲乙丙丁戊己|庚辛。") << 6 << QStringLiteral("甲乙丙丁戊己庚辛。");
    QTest::newRow("blanks, breaks and empty pages are no sentences")
        << QStringLiteral("~\u3000\u3000~ |||\n\n") << 23 << QString();
    // Both the ender and the closing quote after it are taken from the next row; 七 then starts
    // afresh.
    QTest::newRow("an ender on the next row closes the sentence")
        << QStringLiteral("一二三四五六~。”七") << 6 << QStringLiteral("一二三四五六。”/七");
    // The first row has 9 characters where a wrapped row could have 6 at most, so it can't be one
    // that runs on.
    QTest::newRow("a row longer than a display row is a line of its own")
        << QStringLiteral("当前文件：/a/b~总页数：8") << 6
        << QStringLiteral("当前文件：/a/b/总页数：8");
    QTest::newRow("CR, LF and CR LF rows")
        << QStringLiteral("甲\r乙\n丙\r\n丁") << 6 << QStringLiteral("甲/乙/丙/丁");
}

void TestSentences::split()
{
    QFETCH(QString, pages);
    QFETCH(int, charsPerLine);
    QFETCH(QString, expected);
    const QList<QString> list = pagesOf(pages);
    // list is a named variable because the views made from it point into its strings.
    QCOMPARE(spoken(list, Sentences::split(views(list), charsPerLine)), expected);
}

void TestSentences::spread_data()
{
    QTest::addColumn<QString>("spread");
    QTest::addColumn<QString>("following");
    QTest::addColumn<int>("skip");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("carriedOver");

    QTest::newRow("ends on the spread")
        << QStringLiteral("甲乙。|丙丁。") << QStringLiteral("戊。|") << 0
        << QStringLiteral("甲乙。/丙丁。") << 0;
    // 丙丁戊己庚辛 fills its row of 6, so the sentence goes on with 壬癸。 from the following spread. Those
    // 3 characters are carriedOver; 子 begins a new sentence and is left for later.
    QTest::newRow("the last sentence runs onto the next spread")
        << QStringLiteral("甲乙。|丙丁戊己庚辛") << QStringLiteral("壬癸。子|") << 0
        << QStringLiteral("甲乙。/丙丁戊己庚辛壬癸。") << 3;
    // The skip of 3 is what the row above reported as carried over, so 壬癸。 is not spoken twice.
    QTest::newRow("the part the spread before spoke is skipped")
        << QStringLiteral("壬癸。子丑。|寅") << QStringLiteral("|") << 3
        << QStringLiteral("子丑。/寅") << 0;
    QTest::newRow("a sentence starting on the next spread is not this one's")
        << QStringLiteral("甲。|乙。") << QStringLiteral("丙。|") << 0
        << QStringLiteral("甲。/乙。") << 0;
    QTest::newRow("an empty spread")
        << QStringLiteral("|") << QStringLiteral("甲。|") << 0 << QString() << 0;
}

void TestSentences::spread()
{
    QFETCH(QString, spread);
    QFETCH(QString, following);
    QFETCH(int, skip);
    QFETCH(QString, expected);
    QFETCH(int, carriedOver);
    const QList<QString> pages = pagesOf(spread);
    const QList<QString> next = pagesOf(following);
    const Sentences::SpreadSentences result = Sentences::ofSpread(views(pages), views(next), skip,
                                                                  6);
    // The spans may reach into the following spread, so they are read against both lists joined.
    QCOMPARE(spoken(pages + next, result.sentences), expected);
    QCOMPARE(result.carriedOver, qsizetype(carriedOver));
}

void TestSentences::headingOffset()
{
    const QString page = QStringLiteral("完了。\r\n\r\n\u3000\u3000第二章 归来\r\n\r\n他回来了。");
    // 9 is 3 characters of 完了。, 4 of the two line ends and 2 of the indent: the offset is that of
    // the heading's text, not of its row.
    QCOMPARE(Sentences::headingOffset(page, QStringLiteral("第二章 归来")), qsizetype(9));
    // A heading wrapped over two rows is found by its first.
    QCOMPARE(Sentences::headingOffset(QStringLiteral("甲。\r\n第二章 很长的"),
                                      QStringLiteral("第二章 很长的标题")),
             qsizetype(4));
    // A heading that is not on the page gives 0, the page's start, rather than a negative number.
    QCOMPARE(Sentences::headingOffset(page, QStringLiteral("第九章")), qsizetype(0));
}

void TestSentences::hasWords()
{
    QVERIFY(Sentences::hasWords(u"……他"));
    // One character made of two surrogates: neither half is a letter alone, so the text has to be
    // read by code points.
    QVERIFY(Sentences::hasWords(u"\U00020000"));
    QVERIFY(!Sentences::hasWords(u"……！”"));
    QVERIFY(!Sentences::hasWords(u"\u3000 "));
}

QTEST_APPLESS_MAIN(TestSentences)
#include "tst_sentences.moc"
