// Reading novel sites: a page's encoding, its links, the chapter list of a table of
// contents, the text of a chapter page, a site's boilerplate, and a chapter's lines in the
// book. The pages are small copies of what such sites send, faults included.

#include "bookfetch/webbook.h"
#include "core/chapters.h"
#include "core/textcodec.h"

#include <QtTest>

using namespace Qel3;

namespace {

// The literals in this source are UTF-8. Both the pages and the expected strings pass through this
// one conversion, so a comparison never depends on the platform's local 8-bit encoding.
QString html(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Joins text and resolved address into one string, so a single list comparison checks the order,
// the texts and the addresses of links, and a failure names the first line that differs.
QStringList linkLines(const QList<PageLink> &links)
{
    QStringList lines;
    for (const PageLink &link : links)
        lines.append(link.text + u'|' + link.url.toString());
    return lines;
}

// Drops the addresses. A test that compares only this list checks which chapters were found and in
// what order, not where they lead.
QStringList texts(const QList<PageLink> &links)
{
    QStringList list;
    for (const PageLink &link : links)
        list.append(link.text);
    return list;
}

// A table of contents in a <dl>, as many sites make it: "latest chapters" first (newest
// first), then the whole list.
QString latestFirstToc(int chapters, int latest)
{
    QString page = html(
        "<html><head><title>斗破苍穹最新章节列表_斗破苍穹全文阅读_笔趣阁</title>"
        "</head><body><div class=nav><a href='/'>首页</a> <a href='/sort/1/'>玄幻</a>"
        "</div><div id=list><dl><dt>《斗破苍穹》最新章节</dt>");
    // Counts down to chapters - latest + 1: with 10 and 6 it links chapters 10 to 5, at 1010.html
    // to 1005.html. With latest 0 the loop does not run and the heading above stands without
    // links.
    for (int i = chapters; i > chapters - latest; --i)
        page += QStringLiteral("<dd><a href=\"/12_345/%1.html\">第%2章 风起%2</a></dd>")
                    .arg(1000 + i)
                    .arg(i);
    // From here on the latest chapters are linked a second time, with the same addresses and texts
    // as above. A finder has to keep one of each pair and still return book order.
    page += html("<dt>《斗破苍穹》正文</dt>");
    // The title attribute carries a longer text than the link itself. The expected lists hold only
    // the text between the tags, so a finder that took the attribute instead would fail.
    for (int i = 1; i <= chapters; ++i)
        page += QStringLiteral("<dd class=\"chapter-item\"><a href=\"/12_345/%1.html\" "
                               "title=\"斗破苍穹 第%2章 风起%2 全文阅读\">第%2章 风起%2</a></dd>\n")
                    .arg(1000 + i)
                    .arg(i);
    // With the two links in the navigation bar this makes three links that are no chapters, a
    // number that fiveThousandChapters counts on.
    page += html(
        "</dl></div><div class=footer><a href='/about.html'>关于我们</a></div></body></html>");
    return page;
}

// A page of a list split over pages at "http://www.example.com/7/...": chapter n links to
// "/7/<1000+n>.html"; "|" in chapters stands between a block of latest chapters and the
// list; pageLinks are "text=address" pairs.
QString listPage(const QString &chapters, const QStringList &pageLinks)
{
    QString page = html("<html><head><title>斗破苍穹目录_笔趣阁</title></head><body><dl>");
    // Splits at spaces, so the "|" between the blocks must stand as a word of its own. "9 8 | 1 2"
    // gives one <dl> with chapters 9 and 8 and a second with 1 and 2; chapter 9 links to
    // /7/1009.html.
    for (const QString &n : chapters.split(u' ', Qt::SkipEmptyParts)) {
        page += n == u"|" ? html("</dl><dl>")
                          : QStringLiteral("<dd><a href=\"/7/%1.html\">第%2章 风起</a></dd>")
                                .arg(1000 + n.toInt())
                                .arg(n);
    }
    page += html("</dl><div class=pages>");
    // Splits at the first "=" only: the text is what comes before it, and the address is all the
    // rest, so an address may hold further "=" signs. Both go into the pattern in one arg() call,
    // which keeps a "%" in the text from being taken for a place marker.
    for (const QString &link : pageLinks)
        page += QStringLiteral("<a href=\"%1\">%2</a> ")
                    .arg(link.section(u'=', 1), link.section(u'=', 0, 0));
    return page + html("</div></body></html>");
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot of the same name ending in _data exists,
// it runs first and the test is repeated for each of its rows. Several slots share a name with the
// function they test and hide it inside the class, which is why the bodies call Qel3::decodeHtml,
// Qel3::pageLinks and Qel3::formatChapter with the namespace.
class TestWebBook : public QObject
{
    Q_OBJECT

private slots:
    void decodeHtml_data();
    void decodeHtml();
    void misstatedCharset_data();
    void misstatedCharset();
    void pageLinks_data();
    void pageLinks();
    void chapterList_data();
    void chapterList();
    void bookTitle_data();
    void bookTitle();
    void listSplitOverPages_data();
    void listSplitOverPages();
    void fiveThousandChapters();
    void gbkTableOfContents();
    void continuation_data();
    void continuation();
    void chapterText_data();
    void chapterText();
    void malformedPagesEnd();
    void boilerplate_data();
    void boilerplate();
    void formatChapter_data();
    void formatChapter();
};

void TestWebBook::decodeHtml_data()
{
    // Each row must stream its values in the order and with the exact types of these columns. That
    // is why the rows write QByteArray() for a missing header and not a bare string literal.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected"); // a part of the decoded page

    const QString text = html("斗破苍穹 第一章 陨落的天才");
    // GB18030 extends GBK and GB2312 and gives these common characters the same bytes, so one
    // encoded sample serves the rows for all three labels.
    const QByteArray gbk = toGb18030(text);
    const QByteArray utf8 = text.toUtf8();
    // Puts the declaration before the <title> and the encoded sample into the body. The markup
    // around them is ASCII, which reads the same in each encoding used here.
    const auto page = [](const QByteArray &head, const QByteArray &body) {
        return "<html><head>" + head + "<title>t</title></head><body>" + body + "</body></html>";
    };

    QTest::newRow("meta charset gbk")
        << page("<meta charset=\"gbk\">", gbk) << QByteArray() << text;
    QTest::newRow("meta http-equiv gb2312")
        << page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\">", gbk)
        << QByteArray() << text;
    QTest::newRow("x-gbk label, quoted")
        << page("<meta charset='x-gbk' />", gbk) << QByteArray() << text;
    QTest::newRow("header charset")
        << page("", gbk) << QByteArray("text/html; charset=GBK") << text;
    QTest::newRow("header beats meta")
        << page("<meta charset=utf-8>", gbk) << QByteArray("text/html;charset=\"gb2312\"") << text;
    // Servers that send ISO-8859-1 by default: the page's own declaration wins.
    QTest::newRow("latin-1 header, gbk meta")
        << page("<meta charset=gbk>", gbk) << QByteArray("text/html; charset=ISO-8859-1") << text;
    QTest::newRow("utf-8 meta") << page("<meta charset=utf-8>", utf8) << QByteArray() << text;
    // The body is UTF-8 while the <meta> says gbk, so the three bytes EF BB BF at the start have
    // to outrank the declaration.
    QTest::newRow("byte-order mark beats meta")
        << "\xEF\xBB\xBF" + page("<meta charset=gbk>", utf8) << QByteArray() << text;
    QTest::newRow("undeclared gbk") << page("", gbk) << QByteArray() << text;
    QTest::newRow("undeclared utf-8") << page("", utf8) << QByteArray() << text;
    // The declaration in the comment comes first and is the wrong one. A plain search for the
    // first "charset=" would pick utf-8 for GBK bytes.
    QTest::newRow("meta in a comment is not read")
        << page("<!-- <meta charset=utf-8> --><meta charset=gbk>", gbk) << QByteArray() << text;
    // The script pushes the declaration more than 3000 bytes into the page, so a search limited to
    // a shorter beginning would miss it.
    QTest::newRow("meta after 3 KB of script")
        << page("<script>" + QByteArray(3000, 'x') + "</script><meta charset=gb2312>", gbk)
        << QByteArray() << text;
    // A <meta> that can be found by reading single bytes shows that the page is not UTF-16. HTML's
    // rule is to take such a label as UTF-8.
    QTest::newRow("meta utf-16 is read as utf-8")
        << page("<meta charset=utf-16>", utf8) << QByteArray() << text;
    // Four byte pairs for four characters. The second byte of a Big5 pair can be an ASCII letter,
    // as 0x63 is here, so the decoder has to work in pairs.
    QTest::newRow("big5") << page("<meta charset=big5>",
                                  QByteArray("\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5"))
                          << QByteArray() << html("繁體中文");
    // The middle pair, 0x87 0x45, belongs to the Hong Kong supplement and stands for U+27267. That
    // lies beyond 16 bits and takes two QChars, so the expected text is built with fromUcs4. The
    // characters on both sides show that the pairs around it stay in step.
    QTest::newRow("big5-hkscs header")
        << page("", QByteArray("\xA6\xE8\x87\x45\xA1\xFE"))
        << QByteArray("text/html; charset=Big5-HKSCS")
        << html("西") + QString::fromUcs4(U"\U00027267") + html("／");
    // A label that names no known encoding must not end the decoding. It counts as no declaration,
    // and the bytes decide.
    QTest::newRow("unknown label: detection")
        << page("<meta charset=no-such-thing>", gbk) << QByteArray() << text;
}

void TestWebBook::decodeHtml()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    const QString decoded = Qel3::decodeHtml(bytes, contentType);
    QVERIFY2(decoded.contains(expected), qPrintable(decoded));
    // Looks at the whole page and not only the expected part: one U+FFFD anywhere means that some
    // bytes were decoded in the wrong encoding.
    QVERIFY(!decoded.contains(QChar(0xFFFD)));
}

// A page whose declared charset its bytes contradict is read the way that decodes cleanly
// and reads as Chinese; a declaration that decodes cleanly is kept, and one that nothing
// decodes more cleanly too.
void TestWebBook::misstatedCharset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected"); // the body as read

    // The Big5 rows need a Traditional text of their own, as Big5 is a character set for
    // Traditional Chinese. Both samples hold punctuation as well as characters, so the quotation
    // marks and commas are checked too.
    const QString simplified = html("新闻 第一章 陨落的天才，他说：“走吧。”");
    const QString traditional = html("新聞 第一章 殞落的天才，他說：「走吧。」");
    const QByteArray gbk = toGb18030(simplified);
    const QByteArray utf8 = simplified.toUtf8();
    const QByteArray big5 = encodeText(traditional, TextEncoding::Big5);

    QTest::newRow("UTF-8 page saying gb2312")
        << utf8 << QByteArray("<meta charset=\"gb2312\">") << QByteArray() << simplified;
    QTest::newRow("GBK page under a UTF-8 header")
        << gbk << QByteArray() << QByteArray("text/html; charset=utf-8") << simplified;
    QTest::newRow("GBK page saying utf-8 in <meta>")
        << gbk << QByteArray("<meta charset=utf-8>") << QByteArray() << simplified;
    QTest::newRow("Big5 page under a UTF-8 header")
        << big5 << QByteArray() << QByteArray("text/html; charset=UTF-8") << traditional;
    QTest::newRow("UTF-8 Traditional page saying big5")
        << traditional.toUtf8() << QByteArray("<meta charset=big5>") << QByteArray() << traditional;
    // "小说" in GBK is well-formed UTF-8 too ("С˵"): each declaration is kept.
    QTest::newRow("GBK that is valid UTF-8, saying gbk")
        << QByteArray("\xD0\xA1\xCB\xB5") << QByteArray("<meta charset=gbk>") << QByteArray()
        << html("小说");
    // The four bytes are two GBK characters, but also two UTF-8 sequences: D0 A1 gives U+0421 and
    // CB B5 gives U+02F5. Neither reading produces an error, so counting errors cannot choose
    // between them and the declaration has to.
    QTest::newRow("GBK that is valid UTF-8, saying utf-8")
        << QByteArray("\xD0\xA1\xCB\xB5") << QByteArray("<meta charset=utf-8>") << QByteArray()
        << html("С˵");
    // A broken byte that no reading avoids: the declaration stands.
    QTest::newRow("UTF-8 with a stray byte")
        << utf8 + QByteArray("\xFF") << QByteArray("<meta charset=utf-8>") << QByteArray()
        << simplified + QChar(0xFFFD);
}

void TestWebBook::misstatedCharset()
{
    // One row expects a U+FFFD at the end of its text, so this test compares the body exactly and
    // does not forbid that character as decodeHtml does.
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    const QByteArray page = "<html><head>" + head + "<title>t</title></head><body>" + body
                            + "</body></html>";
    const QString decoded = Qel3::decodeHtml(page, contentType);
    const QString prefix = QStringLiteral("<body>");
    // Cuts out what stands between the body tags. The tags are ASCII and survive each of the
    // readings tested, so they are found even when the text between them is misread, and the
    // comparison then shows the misread text.
    const qsizetype start = decoded.indexOf(prefix) + prefix.size();
    QCOMPARE(decoded.mid(start, decoded.indexOf(QStringLiteral("</body>")) - start), expected);
}

void TestWebBook::pageLinks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("links"); // text|address

    // The port and the file name matter to the expected addresses: "1.html" replaces index.html in
    // /book/12/, "/top.html" keeps host and port, and "../13/" climbs to /book/13/.
    const QString base = QStringLiteral("http://127.0.0.1:8080/book/12/index.html");
    QTest::newRow("relative, absolute, root")
        << html("<a href=\"1.html\">第一章</a><a href='/top.html'>排行</a>"
                "<a href=\"http://127.0.0.1:8080/x/2.html\">X</a><a href=\"../13/\">下一本</a>")
        << base
        << QStringList{html("第一章|http://127.0.0.1:8080/book/12/1.html"),
                       html("排行|http://127.0.0.1:8080/top.html"),
                       html("X|http://127.0.0.1:8080/x/2.html"),
                       html("下一本|http://127.0.0.1:8080/book/13/")};
    // The base address is itself relative: /read/12/ is resolved against the page's address first,
    // and 1.html against the result. As <base> stands after the link here, it has to be known
    // before any link is resolved.
    QTest::newRow("base href, even after the links")
        << html("<a href=\"1.html\">一</a><base href=\"/read/12/\">") << base
        << QStringList{html("一|http://127.0.0.1:8080/read/12/1.html")};
    // Reference 19968 is 0x4E00, the character 一. The line breaks at the ends are trimmed, and the
    // run of two &nbsp; and a space becomes one space. In the address &amp; turns into "&" and the
    // fragment is dropped, so links to places within one page compare equal.
    QTest::newRow("entities, fragment, whitespace")
        << html("<a href=\"show.php?id=1&amp;page=2#top\">\n  第&#19968;章&nbsp;&nbsp; 风起\n</a>")
        << base
        << QStringList{html("第一章 风起|http://127.0.0.1:8080/book/12/show.php?id=1&page=2")};
    QTest::newRow("&copy= in an address stays")
        << html("<a href=\"a.php?x=1&copy=2\">a</a>") << base
        << QStringList{html("a|http://127.0.0.1:8080/book/12/a.php?x=1&copy=2")};
    // Five links are left out and one stays. The last of the five has a space before its scheme
    // and mixed case, so the scheme has to be compared after trimming and without regard to case.
    QTest::newRow("skipped: scripts, mail, places, no href")
        << html("<a href=\"javascript:void(0)\">加入书签</a><a href=\"mailto:a@b.c\">mail</a>"
                "<a href=\"#footer\">底部</a><a name=\"x\">anchor</a><a href=\" "
                "JavaScript:x()\">y</a>"
                "<a href=\"2.html\">二</a>")
        << base << QStringList{html("二|http://127.0.0.1:8080/book/12/2.html")};
    // An unquoted value ends at the space before CLASS. The inner tags vanish from the text, but
    // the space between </SPAN> and <B> stays.
    QTest::newRow("uppercase, unquoted, nested markup")
        << html("<A HREF=3.html CLASS=c><SPAN>第三章</SPAN> <B>雷鸣</B></A>") << base
        << QStringList{html("第三章 雷鸣|http://127.0.0.1:8080/book/12/3.html")};
    QTest::newRow("links in scripts and comments are not links")
        << html("<script>document.write('<a href=\"ad.html\">广告</a>')</script>"
                "<!-- <a href=\"old.html\">旧</a> --><a href=4.html>四</a>")
        << base << QStringList{html("四|http://127.0.0.1:8080/book/12/4.html")};
    // Links do not nest, so the second <a> closes the first. The first text is 五 and not 五六.
    QTest::newRow("unclosed link ends at the next one")
        << html("<a href=5.html>五<a href=6.html>六</a>") << base
        << QStringList{html("五|http://127.0.0.1:8080/book/12/5.html"),
                       html("六|http://127.0.0.1:8080/book/12/6.html")};
    // No second double quote follows in this page. Waiting for one would swallow the rest, both
    // links included, so the value has to end at the ">" of its own tag.
    QTest::newRow("unclosed quote runs to the end of the tag")
        << html("<a href=\"7.html>七</a><a href='8.html'>八</a>") << base
        << QStringList{html("七|http://127.0.0.1:8080/book/12/7.html"),
                       html("八|http://127.0.0.1:8080/book/12/8.html")};
}

void TestWebBook::pageLinks()
{
    QFETCH(QString, page);
    QFETCH(QString, url);
    QFETCH(QStringList, links);
    QCOMPARE(linkLines(Qel3::pageLinks(page, QUrl(url))), links);
}

void TestWebBook::chapterList_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("chapters"); // link texts, in book order

    // The expected list for three rows that show the same ten chapters in different arrangements.
    QStringList oneToTen;
    for (int i = 1; i <= 10; ++i)
        oneToTen.append(QStringLiteral("第%1章 风起%1").arg(i));

    // Chapters 10 to 5 come first and again in the full list. Each must appear once, at its place
    // in the full list.
    QTest::newRow("latest chapters first, then the whole list")
        << latestFirstToc(10, 6) << oneToTen;

    // Starts from a page whose latest block is empty and adds a short block at the end. The page
    // holds a single "</dl>", so replace() inserts the block once. Keeping the last sight of a
    // repeated chapter would put 10 before 9 here.
    QString latestLast = latestFirstToc(10, 0);
    latestLast.replace(
        html("</dl>"),
        html("<dt>最新章节</dt><dd><a href=\"/12_345/1010.html\">第10章 风起10</a></dd>"
             "<dd><a href=\"/12_345/1009.html\">第9章 风起9</a></dd></dl>"));
    QTest::newRow("latest chapters after the list") << latestLast << oneToTen;

    // Other books' newest chapters beside this book's list.
    QString sidebar = html("<ul class=chapters>");
    for (int i = 1; i <= 5; ++i)
        sidebar += QStringLiteral("<li><a href=\"/book/7/%1.html\">第%1章</a></li>").arg(i);
    sidebar += html("</ul><div class=hot>");
    // These look like chapters too, with heading words and the same host, but each lies in another
    // book's directory, /book/21/ to /book/24/, while the list keeps to /book/7/.
    for (int i = 1; i <= 4; ++i)
        sidebar +=
            QStringLiteral("<p><a href=\"/book/%1/999.html\">第999章 别的书</a></p>").arg(20 + i);
    sidebar += html("</div>");
    QTest::newRow("other books' chapters left out")
        << sidebar
        << QStringList{html("第1章"), html("第2章"), html("第3章"), html("第4章"), html("第5章")};

    // Two entries have no chapter number, but they stand between numbered ones and share their
    // address pattern, so they count as chapters. The link to /book/7/ stands in the same place
    // and is left out, as it leads back to the page itself.
    QTest::newRow("chapters without heading words between headings")
        << html("<div id=list><dl><dt>第一卷 风起</dt>"
                "<dd><a href=\"/book/7/101.html\">第一章 少年</a></dd>"
                "<dd><a href=\"/book/7/102.html\">上架感言</a></dd>"
                "<dd><a href=\"/book/7/103.html\">第二章 出山</a></dd>"
                "<dd><a href=\"/book/7/\">返回书页</a></dd>"
                "<dd><a href=\"/book/7/104.html\">楔子外传</a></dd>"
                "<dd><a href=\"/book/7/105.html\">番外一 旧事</a></dd></dl></div>")
        << QStringList{html("第一章 少年"), html("上架感言"), html("第二章 出山"), html("楔子外传"),
                       html("番外一 旧事")};

    QString newestFirst = html("<ul class=list>");
    // One block only, running from 1010.html down to 1001.html. With no second list to compare
    // with, the falling numbers are what show that the order must be turned round.
    for (int i = 10; i >= 1; --i)
        newestFirst += QStringLiteral("<li><a href=\"/book/7/%1.html\">第%2章 风起%2</a></li>")
                           .arg(1000 + i)
                           .arg(i);
    newestFirst += html("</ul>");
    QTest::newRow("a list newest first is read from its end") << newestFirst << oneToTen;

    // The volume links lie in the same directory and inside the same list as the chapters, so
    // place alone does not tell them apart. Their text names a volume and their file names differ
    // in pattern from 101.html.
    QTest::newRow("volumes that link to pages of their own are no chapters")
        << html("<dl><dt><a href=\"/book/7/v1.html\">第一卷 风起</a></dt>"
                "<dd><a href=\"/book/7/101.html\">第一章 少年</a></dd>"
                "<dd><a href=\"/book/7/102.html\">第二章 出山</a></dd>"
                "<dt><a href=\"/book/7/v2.html\">第二卷 云涌</a></dt>"
                "<dd><a href=\"/book/7/103.html\">第三章 归来</a></dd></dl>")
        << QStringList{html("第一章 少年"), html("第二章 出山"), html("第三章 归来")};

    // No heading words at all: the longest run of links sharing one address pattern.
    QString plain = html("<div class=nav><a href=\"/\">首页</a><a href=\"/top/1.html\">排行</a>"
                         "<a href=\"/top/2.html\">完本</a></div><table>");
    for (int i = 1; i <= 8; ++i) {
        plain += QStringLiteral("<tr><td><a href=\"/book/7/%1.html\">%2. 标题%2</a></td>")
                     .arg(500 + i)
                     .arg(i);
        // A link to another host in the middle of the list must not cut the run into two halves of
        // four.
        if (i == 4)
            plain += html("<td><a href=\"http://ads.example.com/x?id=5\">广告</a></td>");
    }
    // Four more links that share a pattern of their own. With eight chapters against these four
    // and the two under /top/, the longest run is clear.
    plain += html(
        "</table><div class=links><a href=\"/book/1/\">书一</a><a href=\"/book/2/\">书二</a>"
        "<a href=\"/book/3/\">书三</a><a href=\"/book/4/\">书四</a></div>");
    QStringList plainTexts;
    for (int i = 1; i <= 8; ++i)
        plainTexts.append(QStringLiteral("%1. 标题%1").arg(i));
    QTest::newRow("a run without heading words") << plain << plainTexts;

    // The texts are plain chapter headings, so only the address can rule these links out. The next
    // two rows do the same with the port and the scheme, each changing one part of the address.
    QTest::newRow("chapters on another host are not this book's")
        << html("<a href=\"http://www.another-site.com/1.html\">第一章</a>"
                "<a href=\"http://www.another-site.com/2.html\">第二章</a>"
                "<a href=\"http://www.another-site.com/3.html\">第三章</a>")
        << QStringList();
    QTest::newRow("chapters on another port of the same host are not this book's")
        << html("<a href=\"http://www.example.com:8081/book/7/1.html\">第一章</a>"
                "<a href=\"http://www.example.com:8081/book/7/2.html\">第二章</a>"
                "<a href=\"http://www.example.com:8081/book/7/3.html\">第三章</a>")
        << QStringList();
    QTest::newRow("chapters over another scheme are not this book's")
        << html("<a href=\"ftp://www.example.com/book/7/1.html\">第一章</a>"
                "<a href=\"ftp://www.example.com/book/7/2.html\">第二章</a>"
                "<a href=\"ftp://www.example.com/book/7/3.html\">第三章</a>")
        << QStringList();
    // Port 80 is the default of http, so an address that writes it out must compare equal to one
    // that does not.
    QTest::newRow("the page's own port written out is the same server")
        << html("<a href=\"http://www.example.com:80/book/7/1.html\">第一章</a>"
                "<a href=\"http://www.example.com:80/book/7/2.html\">第二章</a>"
                "<a href=\"http://www.example.com:80/book/7/3.html\">第三章</a>")
        << QStringList{QStringLiteral("第一章"), QStringLiteral("第二章"),
                       QStringLiteral("第三章")};
    // Two headings are refused, while the row above accepts three, so the two rows together mark
    // the lower limit.
    QTest::newRow("two chapters are no list")
        << html("<a href=\"/book/7/1.html\">第一章</a><a href=\"/book/7/2.html\">第二章</a>"
                "<a href=\"/about.html\">关于</a>")
        << QStringList();
    // These links have neither heading words nor numbers in their addresses, so neither way of
    // finding a list may accept them.
    QTest::newRow("a page of site links is no list")
        << html("<a href=\"/\">首页</a><a href=\"/about.html\">关于</a>"
                "<a href=\"/help.html\">帮助</a><a href=\"/login.php\">登录</a>")
        << QStringList();
}

void TestWebBook::chapterList()
{
    QFETCH(QString, page);
    QFETCH(QStringList, chapters);
    // Some rows link below /book/7/ and others below /12_345/. The same page address serves both,
    // so chapters need not lie under the address of their list.
    const QUrl url(QStringLiteral("http://www.example.com/book/7/"));
    const ChapterList list = findChapterList(page, url);
    QCOMPARE(texts(list.chapters), chapters);
    for (const PageLink &link : list.chapters)
        QCOMPARE(link.url.host(), url.host());
}

void TestWebBook::bookTitle_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("title");

    // The name comes twice with different suffixes, and the site's name last. The expected title
    // is the first part with 最新章节列表 taken off.
    QTest::newRow("title with suffixes and site")
        << html("<title>斗破苍穹最新章节列表_斗破苍穹全文阅读_笔趣阁</title>") << html("斗破苍穹");
    QTest::newRow("heading") << html("<title>xx</title><div id=info><h1>诡秘之主</h1></div>")
                             << html("诡秘之主");
    QTest::newRow("heading with suffix")
        << html("<h1>《诡秘之主》最新章节</h1>") << html("诡秘之主");
    // The heading repeats the part of the <title> that names the site, so it is a logo and the
    // other part of the <title> is the book.
    QTest::newRow("site logo heading")
        << html("<title>凡人修仙传_笔趣阁</title><h1>笔趣阁</h1>") << html("凡人修仙传");
    QTest::newRow("dash and site")
        << html("<title>《雪中悍刀行》全文阅读 - 起点小说网</title>") << html("雪中悍刀行");
    // Here the site's name comes first, so taking the part before the dash would give the wrong
    // name. The suffix 无弹窗 has to go as well.
    QTest::newRow("site first") << html("<title>顶点小说网 - 剑来无弹窗</title>") << html("剑来");
    QTest::newRow("entities") << html("<title>遮天&nbsp;TXT下载 | 书海阁</title>") << html("遮天");
    QTest::newRow("author after the name")
        << html("<h1>斗破苍穹 作者：天蚕土豆</h1>") << html("斗破苍穹");
    QTest::newRow("author in brackets")
        << html("<title>剑来（作者：烽火戏诸侯）_书海阁</title>") << html("剑来");
    QTest::newRow("none") << html("<p>x</p>") << QString();
}

void TestWebBook::bookTitle()
{
    QFETCH(QString, head);
    QFETCH(QString, title);
    // Keeps only what follows </head> of the sample page, so its own <title> is gone and the row's
    // head is the only source. The list headings still name 斗破苍穹, and the last row, which expects
    // an empty title, shows that they are not used for it.
    const QString page = head + latestFirstToc(3, 0).section(html("</head>"), 1);
    QCOMPARE(findChapterList(page, QUrl(QStringLiteral("http://127.0.0.1/12_345/"))).bookTitle,
             title);
}

void TestWebBook::listSplitOverPages_data()
{
    QTest::addColumn<QStringList>("pages"); // address, then the page, in turn
    QTest::addColumn<QStringList>("followed");
    QTest::addColumn<QString>("chapters");

    // The first page links to itself and names the second page twice, by number and as 下一页. The
    // second page must still be asked for only once, and the first not again.
    const QStringList links{"1=/7/", "2=/7/index_2.html", "下一页=/7/index_2.html"};
    QTest::newRow("the latest chapters only above the first page")
        << QStringList{"/7/", listPage("9 8 | 1 2 3 4", links), "/7/index_2.html",
                       listPage("5 6 7 8 9", links)}
        << QStringList{"/7/index_2.html"} << "1 2 3 4 5 6 7 8 9";
    // The block 9 8 stands on both pages, after the real list. Joining the pages as they are would
    // put 9 and 8 between 4 and 5.
    QTest::newRow("the latest chapters below every page's part")
        << QStringList{"/7/", listPage("1 2 3 4 | 9 8", links), "/7/index_2.html",
                       listPage("5 6 7 8 9 | 9 8", links)}
        << QStringList{"/7/index_2.html"} << "1 2 3 4 5 6 7 8 9";
    // 尾页 stands before 第2页, so page 3 is fetched before page 2. The pages are joined by their
    // number and not in the order fetched, which gives 1 to 9 in sequence.
    QTest::newRow("尾页 found first, pages joined by number; page 1 by another name skipped")
        << QStringList{"/7/",
                       listPage("1 2 3", {"第1页=/7/index_1.html", "尾页=/7/index_3.html",
                                          "第2页=/7/index_2.html"}),
                       "/7/index_3.html",
                       listPage("7 8 9", {}),
                       "/7/index_2.html",
                       listPage("4 5 6", {"下一页=/7/index_3.html"})}
        << QStringList{"/7/index_3.html", "/7/index_2.html"} << "1 2 3 4 5 6 7 8 9";
    // Three links look like further pages by their text but lead to another book's directory, to
    // chapter 3 of this list and to another host. Only the fourth is followed, and the link to /9/
    // on the second page is refused in the same way.
    QTest::newRow("links to other books' pages and to chapters are not list pages")
        << QStringList{"/7/",
                       listPage("1 2 3",
                                {"下一页=/8/index_2.html", "下一页=/7/1003.html",
                                 "2=http://other.example.com/7/index_2.html", "2=/7/index_2.html"}),
                       "/7/index_2.html", listPage("4 5 6", {"下一页=/9/index_3.html"})}
        << QStringList{"/7/index_2.html"} << "1 2 3 4 5 6";
}

void TestWebBook::listSplitOverPages()
{
    QFETCH(QStringList, pages);
    QFETCH(QStringList, followed);
    QFETCH(QString, chapters);
    const QUrl site(QStringLiteral("http://www.example.com"));
    // Takes the row's strings in pairs, an address and then its page, and stores them under full
    // addresses, as those that the walk returns are full addresses too.
    QHash<QUrl, QString> byUrl;
    for (qsizetype i = 0; i + 1 < pages.size(); i += 2)
        byUrl.insert(site.resolved(QUrl(pages.at(i))), pages.at(i + 1));
    const QUrl first = site.resolved(QUrl(pages.first()));
    // The walk does no fetching itself. The caller hands in the first page, then takes an address,
    // fetches it and adds the result, until none is left. hasNext() is asked again after each
    // add(), as an added page brings links of its own.
    ChapterListPages walk(first);
    walk.add(first, findChapterList(byUrl.value(first), first));
    QStringList asked;
    while (walk.hasNext()) {
        const QUrl url = walk.takeNext();
        asked.append(url.path());
        // Ends the test at an address the row does not supply. Otherwise the walk would be fed an
        // empty page and the failure would show up later, as missing chapters.
        QVERIFY2(byUrl.contains(url), qPrintable(url.toString()));
        walk.add(url, findChapterList(byUrl.value(url), url));
    }
    // Checks the order of the requests as well as their number, so a page fetched twice or a link
    // wrongly followed fails here, before the joined list is looked at.
    QCOMPARE(asked, followed);
    QStringList expected;
    for (const QString &n : chapters.split(u' '))
        expected.append(QStringLiteral("第%1章 风起").arg(n));
    QCOMPARE(texts(walk.joined().chapters), expected);
}

void TestWebBook::fiveThousandChapters()
{
    // A table of contents of about 1 MB, as long novels have.
    const QString page = latestFirstToc(5000, 12);
    // Guards the sample itself: the test says something about long lists only if the page is
    // really large.
    QVERIFY(page.toUtf8().size() > 500 * 1000);
    const ChapterList list = findChapterList(page,
                                             QUrl(QStringLiteral("http://127.0.0.1/12_345/")));
    QCOMPARE(list.bookTitle, html("斗破苍穹"));
    QCOMPARE(list.chapters.size(), 5000);
    // The first link on the page that looks like a chapter is 5000, from the latest block. Chapter
    // 1 at the front shows that the full list was chosen.
    QCOMPARE(list.chapters.front().text, html("第1章 风起1"));
    QCOMPARE(list.chapters.back().url, QUrl(QStringLiteral("http://127.0.0.1/12_345/6000.html")));
    // Unlike the chapter list, pageLinks keeps repeated links: 5000 in the list, 12 latest ones
    // and 3 for the site make 5015.
    QCOMPARE(Qel3::pageLinks(page, QUrl(QStringLiteral("http://127.0.0.1/12_345/"))).size(),
             5000 + 12 + 3);
}

void TestWebBook::gbkTableOfContents()
{
    // As a GBK site sends it: declared in a <meta>, the header saying nothing.
    QString page = latestFirstToc(20, 5);
    // The declaration goes in before the page is encoded, so the bytes carry it as a real page
    // would.
    page.replace(html("<head>"), html("<head><meta http-equiv=\"Content-Type\" "
                                      "content=\"text/html; charset=gbk\">"));
    const QByteArray bytes = toGb18030(page);
    QVERIFY(QString::fromUtf8(bytes).contains(QChar(0xFFFD))); // not readable as UTF-8
    const ChapterList list = findChapterList(Qel3::decodeHtml(bytes, "text/html"),
                                             QUrl(QStringLiteral("http://127.0.0.1/12_345/")));
    QCOMPARE(list.bookTitle, html("斗破苍穹"));
    QCOMPARE(list.chapters.size(), 20);
    QCOMPARE(list.chapters.at(19).text, html("第20章 风起20"));
}

void TestWebBook::continuation_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("next"); // empty: the chapter ends here

    const QString first = QStringLiteral("http://127.0.0.1/12/345.html");
    // Builds the usual row of three links below a chapter. Only the address behind the third link
    // and its text decide the result; the links to the previous page and to the contents are there
    // to be passed over.
    const auto nav = [](const char *previous, const char *next, const char *nextText) {
        return QString::fromUtf8(
                   "<div id=content>正文。</div><div class=page><a href=\"%1\">上一页</a>"
                   "<a href=\"./\">目录</a><a href=\"%2\">%3</a></div>")
            .arg(QString::fromUtf8(previous), QString::fromUtf8(next), QString::fromUtf8(nextText));
    };
    QTest::newRow("second part") << nav("344.html", "345_2.html", "下一页") << first
                                 << QStringLiteral("http://127.0.0.1/12/345_2.html");
    // The page asked about is itself a part, 345_2.html, so the part number has to be set aside
    // before the addresses are compared. The arrow after 下一页 must not hide the words.
    QTest::newRow("third part") << nav("345.html", "345_3.html", "下一页 →")
                                << QStringLiteral("http://127.0.0.1/12/345_2.html")
                                << QStringLiteral("http://127.0.0.1/12/345_3.html");
    // Here the part is an added query parameter while the id stays 345. The address is written
    // with &amp;, which has to be decoded before it is compared.
    QTest::newRow("part in the query")
        << nav("read.php?id=344", "read.php?id=345&amp;page=2", "下一頁")
        << QStringLiteral("http://127.0.0.1/read.php?id=345")
        << QStringLiteral("http://127.0.0.1/read.php?id=345&page=2");
    QTest::newRow("下一页 to the next chapter")
        << nav("344.html", "346.html", "下一页") << first << QString();
    // 3456 begins with 345, so comparing only the beginning of the file name would take another
    // chapter for a part. What follows the name has to be a separator such as the "_" in
    // 345_2.html.
    QTest::newRow("a longer number is another chapter")
        << nav("344.html", "3456.html", "下一页") << first << QString();
    QTest::newRow("the next chapter by query")
        << nav("read.php?id=344", "read.php?id=346", "下一页")
        << QStringLiteral("http://127.0.0.1/read.php?id=345") << QString();
    // The address has the form of a second part, but the text says next chapter. Both have to
    // agree before a link counts as a continuation.
    QTest::newRow("下一章 is not a part")
        << nav("344.html", "345_2.html", "下一章") << first << QString();
}

void TestWebBook::continuation()
{
    QFETCH(QString, page);
    QFETCH(QString, url);
    QFETCH(QString, next);
    // An empty expectation is turned into a default QUrl, the value that stands for no further
    // part.
    QCOMPARE(chapterContinuation(page, QUrl(url)), next.isEmpty() ? QUrl() : QUrl(next));
}

void TestWebBook::chapterText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("paragraphs");

    const QString nav = html("<div class=bottem1><a href=\"1.html\">上一章</a> ← "
                             "<a href=\"./\">章节目录</a> → <a href=\"3.html\">下一章</a>"
                             " <a href=\"javascript:addBookMark()\">加入书签</a></div>");
    // The rows that expect these three paragraphs differ in markup only. The middle one is a short
    // line of speech, which must not be lost as too short to be story text.
    const QStringList story{html("萧炎站在石碑前，望着上面的名字。"), html("“斗之力，三段！”"),
                            html("少年面无表情，唇角有一抹自嘲。")};

    // Several things must not reach the text: the <div> inside a script's string, the links above
    // and below, the advertisement and the footer. The &nbsp; indentation is trimmed, and a double
    // <br /> makes no empty paragraph.
    QTest::newRow("div with br, nav and ads")
        << html("<html><head><title>第一章 陨落的天才_斗破苍穹_笔趣阁</title>"
                "<script>var a='<div>不是正文</div>';</script><style>p{color:red}</style></head>"
                "<body><div class=header><a href=/>笔趣阁</a> <a href=/top/>排行榜</a></div>"
                "<div class=bookname><h1>第一章 陨落的天才</h1>")
               + nav
               + html("</div><div "
                      "id=content>&nbsp;&nbsp;&nbsp;&nbsp;萧炎站在石碑前，望着上面的名字。<br />"
                      "<br />&nbsp;&nbsp;&nbsp;&nbsp;“斗之力，三段！”<br /><br />\n"
                      "<script>ad();</"
                      "script>&nbsp;&nbsp;&nbsp;&nbsp;少年面无表情，唇角有一抹自嘲。<br/></div>"
                      "<div class=ad>广告：<a href=http://ads.example.com>点击领取</a></div>")
               + nav
               + html(
                   "<div class=footer>Copyright © 笔趣阁 All rights reserved</div></body></html>")
        << html("第一章 陨落的天才") << story;

    // The indentation is written in three ways: as reference 12288, as the character itself and as
    // an escape in this source. 12288 is 0x3000, so after parsing all three are the same
    // ideographic space and are trimmed alike.
    QTest::newRow("paragraphs with ideographic indentation") << html(
        "<body><div class=nav><a href=/>首页</a></div><article><h2 class=title>第2章 斗气</h2>"
        "<div class=txt><p>&#12288;&#12288;萧炎站在石碑前，望着上面的名字。</p>"
        "<p>　　“斗之力，三段！”</p><p>\u3000\u3000少年面无表情，唇角有一抹自嘲。</p></div>"
        "<p class=nav><a href=1.html>上一页</a> <a href=3.html>下一页</a></p></article></body>")
                                                             << html("第2章 斗气") << story;

    // Three lines inside the text block are not story: the heading said again, a navigation line
    // without any links, and the closing note that the chapter goes on. With no links to count,
    // the words themselves have to give the last two away.
    QTest::newRow("heading repeated in the text, nav lines as text")
        << html("<h1>第三章 客人</h1><div id=content>第三章 客人<br>上一章 ← 目录 → 下一章<br>"
                "萧炎站在石碑前，望着上面的名字。<br>“斗之力，三段！”<br>"
                "少年面无表情，唇角有一抹自嘲。<br>（本章未完，请点击下一页继续阅读）</div>")
        << html("第三章 客人") << story;

    // The counterpart of the row above: 目录, 下一章 and 返回 occur here inside sentences or speech. A
    // line may be dropped only when it consists of such words, not when it contains one.
    QTest::newRow("sentences with navigation words stay")
        << html("<h1>第四章</h1><div id=content><p>他翻开目录，找到了下一章的名字。</p>"
                "<p>“请稍候。”侍女说。</p><p>“返回？”</p></div>")
        << html("第四章")
        << QStringList{html("他翻开目录，找到了下一章的名字。"), html("“请稍候。”侍女说。"),
                       html("“返回？”")};

    // Covers an inline style with a space after the colon, the hidden attribute and a comment. The
    // words before and after the hidden span must join without a gap or a new paragraph.
    QTest::newRow("hidden text and comments left out")
        << html("<h1>第五章</h1><div id=content><p>萧炎站在石碑前，<span style=\"display: "
                "none\">盗版</span>"
                "望着上面的名字。</p><!-- <p>注释</p> --><p>“斗之力，三段！”</p>"
                "<p hidden>隐藏</p><p>少年面无表情，唇角有一抹自嘲。</p></div>")
        << html("第五章") << story;

    // The rule for span.x has to match an element whose class is "a x", and the second selector of
    // the list counts as well. The class ff is only coloured, so its words stay: having a rule in
    // the style sheet is not enough to hide something.
    QTest::newRow("words hidden by the style sheet left out") << html(
        "<style>\n.ff { color: red }\n span.x, .hide-me {\n display : none; }</style>"
        "<h1>第五章</h1><div id=content><p>萧炎站在<span class=\"a x\">笔趣阁</span>石碑前，"
        "望着<i class=hide-me>www</i>上面的名字。</p><p>“斗之力，<span class=ff>三段</span>！”</p>"
        "<p>少年面无表情，唇角有一抹自嘲。</p></div>") << html("第五章")
                                                              << story;

    // Each <P> closes the one before it, and end tags that match nothing are ignored. Tag and
    // attribute names are compared without regard to case.
    QTest::newRow("malformed: unclosed p, uppercase, stray ends")
        << html("<HTML><BODY><H1>第六章 乱</H1></div></span><DIV "
                "ID=content><P>萧炎站在石碑前，望着上面的名字。"
                "<P>“斗之力，三段！”<P>少年面无表情，唇角有一抹自嘲。</td></DIV><DIV>友情链接：<A "
                "HREF=x>甲</A>"
                "<A HREF=y>乙</A></DIV>")
        << html("第六章 乱") << story;

    // The waiting notice is no chapter text, so the paragraphs are empty while the heading is
    // still found. A caller can thus tell a page without its text from one with a single odd line.
    QTest::newRow("text brought by a script later")
        << html("<h1>第七章</h1><div id=content>正在加载中……</div><script src=\"/c/7.js\"></script>"
                "<div class=nav><a href=6.html>上一章</a><a href=8.html>下一章</a></div>")
        << html("第七章") << QStringList();

    QTest::newRow("comments section with more links than text") << html(
        "<h1>第八章</h1><div id=content>萧炎站在石碑前，望着上面的名字。<br>“斗之力，三段！”<br>"
        "少年面无表情，唇角有一抹自嘲。</div><div class=comments>"
        "<div><a href=/u/1>读者甲</a>：好看</div><div><a href=/u/2>读者乙</a>：更新</div></div>")
                                                                << html("第八章") << story;

    // With pre-wrap the line breaks in the source separate paragraphs, though there is no <p> or
    // <br>. The blank line adds none, and the four spaces of indentation are trimmed.
    QTest::newRow("line breaks kept by the style") << html(
        "<h1>第十章</h1><div class=nav><a href=/>首页</a></div>"
        "<div id=content style=\"white-space: pre-wrap\">\n    萧炎站在石碑前，望着上面的名字。\n\n"
        "    “斗之力，三段！”\n    少年面无表情，唇角有一抹自嘲。\n</div>")
                                                   << html("第十章") << story;

    // The two halves have the same class and are joined around the advertisement. A third block
    // with that class holds only 本站 and is left out, so the class alone does not make a block part
    // of the story.
    QTest::newRow("text cut in two around an advertisement") << html(
        "<h1>第十一章</h1><div class=txt>萧炎站在石碑前，望着上面的名字。<br>“斗之力，三段！”</div>"
        "<div class=gg><script>ad()</script>广告位招租</div>"
        "<div class=txt>少年面无表情，唇角有一抹自嘲。</div>"
        "<div class=txt>本站</div><div class=related>相关推荐：<a href=/b/1>书一</a></div>")
                                                             << html("第十一章") << story;

    // The <h1> names the book and not the chapter, so the heading comes from the first part of the
    // <title>, without the book's and the site's names.
    QTest::newRow("heading from the title")
        << html("<title>第九章 夜雨_斗破苍穹_笔趣阁</title><h1>斗破苍穹</h1>"
                "<div id=content><p>萧炎站在石碑前，望着上面的名字。</p><p>“斗之力，三段！”</p>"
                "<p>少年面无表情，唇角有一抹自嘲。</p></div>")
        << html("第九章 夜雨") << story;

    QTest::newRow("no heading element")
        << html("<div id=content><p>萧炎站在石碑前，望着上面的名字。</p><p>“斗之力，三段！”</p>"
                "<p>少年面无表情，唇角有一抹自嘲。</p></div>")
        << QString() << story;
}

void TestWebBook::chapterText()
{
    QFETCH(QString, page);
    QFETCH(QString, heading);
    QFETCH(QStringList, paragraphs);
    const ChapterText text = extractChapterText(page);
    QCOMPARE(text.heading, heading);
    QCOMPARE(text.paragraphs, paragraphs);
}

void TestWebBook::malformedPagesEnd()
{
    // Unclosed comments, quotes and scripts, and deep nesting, end in one pass.
    const QStringList pages{
        html("<h1>第一章</h1><div id=content>正文一。<br>正文二。<!-- 没有结束"),
        html("<div id=content>正文一。<br><a href=\"x>正文二。<br>正文三。</div>"),
        html("<div id=content>正文一。<br>正文二。<script>var x = '</div>';"),
        html("<") + html("<font>").repeated(20000) + html("正文。")
            + html("</div>").repeated(20000),
        html("<p a='").repeated(5000) + html("<div>正文一。<br>正文二。</div>"),
        html("<![CDATA[ x <div>"),
        html("</"),
        html("<!"),
        html("&#"),
        html("&#x110000;&#0;&"),
    };
    // Mostly a test that parsing returns at all: the links found are not looked at, and paragraphs
    // need only be non-empty. One page nests 20000 elements, which a parser calling itself for
    // each level would follow 20000 calls deep, and the last has character references outside the
    // valid range.
    for (const QString &page : pages) {
        const ChapterText text = extractChapterText(page);
        for (const QString &paragraph : text.paragraphs)
            QVERIFY(!paragraph.isEmpty());
        Qel3::pageLinks(page, QUrl(QStringLiteral("http://127.0.0.1/")));
    }
    // The unclosed comment swallows the rest of the page, but the text before it is kept,
    // including 正文二。, which no tag ends.
    QCOMPARE(extractChapterText(pages[0]).paragraphs,
             (QStringList{html("正文一。"), html("正文二。")}));
    // A "<" followed directly by another "<" opens no tag, so it stays as text. Neither the 20000
    // unclosed elements nor the 20000 unmatched end tags leave a trace.
    QCOMPARE(extractChapterText(pages[3]).paragraphs, QStringList{html("<正文。")});
}

void TestWebBook::boilerplate_data()
{
    QTest::addColumn<QList<QStringList>>("chapters");
    QTest::addColumn<QList<QStringList>>("expected");

    const QString site = html("天才一秒记住本站地址：www.example.com");
    const QString app = html("最新章节请下载本站客户端阅读");
    // The line is found in 3 chapters of 4 and goes from all three, whether it stands first or
    // last. The fourth chapter, which lacks it, is unchanged.
    QTest::newRow("a line in three chapters of four")
        << QList<QStringList>{{site, html("甲。")},
                              {html("乙。"), site},
                              {site, html("丙。")},
                              {html("丁。")}}
        << QList<QStringList>{{html("甲。")}, {html("乙。")}, {html("丙。")}, {html("丁。")}};
    // 2 of 4 is exactly half and is not enough, so together with the row above the limit lies
    // above one half and at most at three quarters.
    QTest::newRow("a line in half of the chapters stays")
        << QList<QStringList>{{app, html("甲。")},
                              {app, html("乙。")},
                              {html("丙。")},
                              {html("丁。")}}
        << QList<QStringList>{
               {app, html("甲。")}, {app, html("乙。")}, {html("丙。")}, {html("丁。")}};
    // Both lines stand in all three chapters and would be removed by their count alone. They stay
    // because lines this short repeat naturally in a story.
    QTest::newRow("short lines of the story stay")
        << QList<QStringList>{{html("……"), html("嗯。")},
                              {html("……"), html("嗯。")},
                              {html("……"), html("嗯。")}}
        << QList<QStringList>{
               {html("……"), html("嗯。")}, {html("……"), html("嗯。")}, {html("……"), html("嗯。")}};
    // The line is in both chapters, yet it stays: with so few chapters a repeat proves little.
    QTest::newRow("two chapters are too few to judge")
        << QList<QStringList>{{site, html("甲。")}, {site, html("乙。")}}
        << QList<QStringList>{{site, html("甲。")}, {site, html("乙。")}};
    // The copies differ by a space at the end and one in the middle, so lines are compared without
    // their spacing. The chapters left without any text stay in the list as empty ones.
    QTest::newRow("spacing does not hide a repeat")
        << QList<QStringList>{{site},
                              {site + u' '},
                              {html("天才一秒 记住本站地址：www.example.com")}}
        << QList<QStringList>{{}, {}, {}};
}

void TestWebBook::boilerplate()
{
    QFETCH(QList<QStringList>, chapters);
    QFETCH(QList<QStringList>, expected);
    QList<ChapterText> texts;
    // The heading is a filler that is not compared; only the paragraphs matter here.
    for (const QStringList &paragraphs : chapters)
        texts.append({QStringLiteral("h"), paragraphs});
    // Changes the list in place. No chapter may be dropped from it, which the size check makes
    // sure of before the loop uses one index for both lists.
    removeBoilerplate(texts);
    QCOMPARE(texts.size(), expected.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(texts[i].paragraphs, expected[i]);
}

void TestWebBook::formatChapter_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QString>("expected");

    // Each line ends with CR LF, the last one too, so chapters can be written one after another.
    // Paragraphs are indented with two ideographic spaces; the heading is not.
    QTest::newRow("heading and paragraphs")
        << html("第一章 风起") << QStringList{html("甲。"), html("乙。")}
        << html("第一章 风起\r\n\u3000\u3000甲。\r\n\u3000\u3000乙。\r\n");
    // Indentation that a paragraph brings along is removed first, so it is not doubled. A line
    // break inside becomes one space, since it would otherwise split the paragraph or the heading
    // in two, and the empty paragraph makes no line.
    QTest::newRow("indentation and line breaks inside are mended")
        << html(" 第二章\n雨 ") << QStringList{html("\u3000\u3000甲\r\n乙。"), QString()}
        << html("第二章 雨\r\n\u3000\u3000甲 乙。\r\n");
    // Without a heading the text begins with the first paragraph; no empty line is left in its
    // place.
    QTest::newRow("no heading") << QString() << QStringList{html("甲。")}
                                << html("\u3000\u3000甲。\r\n");
}

void TestWebBook::formatChapter()
{
    QFETCH(QString, heading);
    QFETCH(QStringList, paragraphs);
    QFETCH(QString, expected);
    // After the exact comparison, the first line of the result is cut out and read as a heading
    // again. This is done only if the row's own heading is recognised as one, so the row without a
    // heading skips it.
    const QString text = Qel3::formatChapter(heading, paragraphs);
    QCOMPARE(text, expected);
    // The reader's table of contents finds the heading, and no paragraph.
    if (!Chapters::headingOf(heading).isNull())
        QVERIFY(!Chapters::headingOf(text.section(QStringLiteral("\r\n"), 0, 0)).isNull());
}

QTEST_GUILESS_MAIN(TestWebBook)
#include "tst_webbook.moc"
