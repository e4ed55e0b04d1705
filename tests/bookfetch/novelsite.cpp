/*
 * Builds a made-up Chinese novel site in memory and hands its pages to a loopback HTTP server, and
 * also gives the same chapters as plain GB18030 book text. Both come from paragraphs(), which
 * derives a chapter's text from its index and the site's settings, so a page and the book text
 * agree without anything being stored. Page text passes through pageHead() and encode(), while
 * contentType() gives the matching or deliberately different header. serve() renders its pages up
 * front; slowChapters() renders a chapter when it is asked for. The methods only read the
 * settings, so these must be in place before pages are made.
 */
#include "bookfetch/novelsite.h"

#include "support/loopbackhttpserver.h"

#include <QStringEncoder>

namespace Qel3::Test {

namespace {

// Picked by a random draw modulo the array's size, so adding or removing an entry is safe for the
// index but changes the generated text of the chapters.
const QString Words[] = {
    QStringLiteral("山中"),   QStringLiteral("无甲子"),   QStringLiteral("寒尽"),
    QStringLiteral("不知年"), QStringLiteral("少年"),     QStringLiteral("推开柴门"),
    QStringLiteral("看见"),   QStringLiteral("远处的雪"), QStringLiteral("师父说"),
    QStringLiteral("剑"),     QStringLiteral("心"),       QStringLiteral("风起"),
    QStringLiteral("云涌"),   QStringLiteral("江湖"),     QStringLiteral("一壶酒"),
    QStringLiteral("三更"),   QStringLiteral("灯火"),     QStringLiteral("长安城"),
    QStringLiteral("马蹄声"), QStringLiteral("渐近"),     QStringLiteral("石桥"),
    QStringLiteral("老人"),   QStringLiteral("笑道"),     QStringLiteral("月色"),
};
const QString Marks[] = {QStringLiteral("，"), QStringLiteral("。"), QStringLiteral("！"),
                         QStringLiteral("？"), QStringLiteral("……"), QStringLiteral("；")};
// chapterTitle() indexes this with a literal 6, so that number must change along with the entries
// here.
const QString TitleWords[] = {QStringLiteral("初入山门"), QStringLiteral("夜雨"),
                              QStringLiteral("故人来"),   QStringLiteral("剑鸣"),
                              QStringLiteral("雪满长安"), QStringLiteral("归途")};

// The line every chapter of the site carries in its text.
const QString SiteLine = QStringLiteral("天才一秒记住本站地址：www.shanzhong.example 最快更新！");

// Advances the caller's seed and returns its upper 24 bits. The arithmetic wraps at 32 bits by
// design. The low bits are dropped because they repeat quickly in such a generator (the lowest one
// merely alternates), and callers take small remainders such as % 4, which would show it.
quint32 next(quint32 &seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

} // namespace

// Index 0 is /book/10001.html. chapterIndex() undoes the same offset, so the two must change
// together.
QString NovelSite::chapterPath(int index) const
{
    return QStringLiteral("/book/%1.html").arg(10001 + index);
}

// The inverse of chapterPath(), giving -1 for anything that is not a chapter's first page.
int NovelSite::chapterIndex(const QByteArray &path) const
{
    bool number = false;
    // The 11 is the length of "/book/" plus ".html": for /book/10001.html, 16 - 11 leaves the 5
    // digits, and the index is 0. The second half of a chapter, /book/10001_2.html, leaves
    // "10001_2", which is no number, so it yields -1.
    const int index = path.startsWith("/book/") && path.endsWith(".html")
                          ? path.mid(6, path.size() - 11).toInt(&number) - 10001
                          : -1;
    return number && index >= 0 && index < chapterCount ? index : -1;
}

// Numbers count from 1 while indexes count from 0, and the words repeat after six chapters: index
// 6 is chapter 7 with the same words as chapter 1.
QString NovelSite::chapterTitle(int index) const
{
    return QStringLiteral("第%1章 %2").arg(index + 1).arg(TitleWords[index % 6]);
}

// Seeded from the index alone, so repeated calls under the same settings give the same text; the
// pages and bookChapter() rely on that. Adding, removing or reordering a draw changes the text
// that follows it.
QStringList NovelSite::paragraphs(int index) const
{
    quint32 seed = quint32(index) * 7919u + 17u;
    QStringList paragraphs;
    int chars = 0;
    // Whole paragraphs are added until the length is reached, so a chapter usually runs somewhat
    // over chapterChars, and a length of 0 gives no paragraphs. The length counts UTF-16 units, in
    // which the character beyond GBK takes two.
    while (chars < chapterChars) {
        QString paragraph;
        const int sentences = 1 + int(next(seed) % 4);
        for (int s = 0; s < sentences; ++s) {
            const int words = 2 + int(next(seed) % 6);
            for (int w = 0; w < words; ++w)
                paragraph += Words[next(seed) % std::size(Words)];
            paragraph += Marks[next(seed) % std::size(Marks)];
        }
        if (next(seed) % 5 == 0)
            paragraph = QStringLiteral("“") + paragraph
                        + QStringLiteral("”他说，“第%1次。”").arg(index);
        // A character beyond GBK, which GB18030 still holds: only a UTF-8 page can send it.
        if (encoding == Encoding::Utf8 && paragraphs.size() == 1)
            paragraph += QStringLiteral("𠀀");
        chars += int(paragraph.size());
        paragraphs.append(paragraph);
    }
    return paragraphs;
}

// declaredCharset affects only what the header and the meta tag claim, not the bytes from
// encode(), so a site can announce one charset and send another. Without charsetInHeader, the meta
// tag is the only declaration left.
QByteArray NovelSite::contentType() const
{
    if (!charsetInHeader)
        return "text/html";
    if (!declaredCharset.isEmpty())
        return "text/html; charset=" + declaredCharset.toLatin1();
    return encoding == Encoding::Gbk ? "text/html; charset=gbk" : "text/html; charset=utf-8";
}

QByteArray NovelSite::encode(const QString &html) const
{
    if (encoding == Encoding::Utf8)
        return html.toUtf8();
    // Qt's own list of encodings has no GBK, hence the lookup by name.
    QStringEncoder gbk("GBK");
    return gbk.encode(html);
}

QString NovelSite::pageHead(const QString &title) const
{
    const QString charset = !declaredCharset.isEmpty()  ? declaredCharset
                            : encoding == Encoding::Gbk ? QStringLiteral("gbk")
                                                        : QStringLiteral("utf-8");
    return QStringLiteral(
               "<!DOCTYPE html>\n<html><head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
               "<title>%2_山中小说网</title>\n"
               "<style>body{font-size:16px}</style>\n"
               "<script>var _hmt = _hmt || []; function tj(){}</script>\n"
               "</head><body>\n"
               "<div class=\"header\"><a href=\"/\">山中小说网</a> <a href=\"/top/\">排行榜</a> "
               "<a href=\"/full/\">完本小说</a> <a href=\"/user/login\">登录</a></div>\n")
        .arg(charset, title);
}

// Rounds up, so a partly filled last page counts: 25 chapters at 10 a page give (25 + 9) / 10 = 3.
// There is at least one page even with no chapters, and 0 per page means one undivided list.
int NovelSite::listPageCount() const
{
    return chaptersPerListPage > 0
               ? std::max(1, (chapterCount + chaptersPerListPage - 1) / chaptersPerListPage)
               : 1;
}

// Pages count from 0 here but from 1 in the address: page 1 is index_2.html.
QString NovelSite::listPagePath(int listPage) const
{
    return listPage == 0 ? tocPath() : QStringLiteral("/book/index_%1.html").arg(listPage + 1);
}

QByteArray NovelSite::tocPage(int listPage) const
{
    // The links are relative, so they resolve to chapterPath() only from a page under /book/.
    const auto chapterLink = [this](int i) {
        return QStringLiteral("<dd><a href=\"%1\">%2</a></dd>\n")
            .arg(QString(chapterPath(i)).remove(QStringLiteral("/book/")), chapterTitle(i));
    };
    QString html = pageHead(bookTitle() + QStringLiteral("最新章节列表"));
    html += QStringLiteral("<div id=\"info\"><h1>%1</h1><p>作者：云中客</p>"
                           "<p>简介：少年下山，一路风雪。</p></div>\n"
                           "<div class=\"ad\"><script>tj();</script><a "
                           "href=\"/ad/1\">热门推荐：凡人之路</a></div>\n")
                .arg(bookTitle());
    if (latestBlock > 0) {
        html += QStringLiteral("<div id=\"latest\"><dl><dt>《%1》最新章节</dt>\n").arg(bookTitle());
        // Newest first, and stopped at chapter 0 when the block is longer than the book. These
        // chapters are linked again in the main list, so a parser meets them twice and in the
        // opposite order.
        for (int i = chapterCount - 1; i >= std::max(0, chapterCount - latestBlock); --i)
            html += chapterLink(i);
        html += QStringLiteral("</dl></div>\n");
    }
    html += QStringLiteral("<div id=\"list\"><dl><dt>《%1》正文</dt>\n").arg(bookTitle());
    const int pages = listPageCount();
    // With 25 chapters at 10 a page, page 2 runs from 20 up to but not including min(25, 30) = 25.
    const int first = chaptersPerListPage > 0 ? listPage * chaptersPerListPage : 0;
    const int end = chaptersPerListPage > 0 ? std::min(chapterCount, first + chaptersPerListPage)
                                            : chapterCount;
    // listOrder maps a position to the chapter shown there; a position without an entry keeps its
    // own chapter.
    for (int i = first; i < end; ++i)
        html += chapterLink(listOrder.isEmpty() ? i : listOrder.value(i, i));
    html += QStringLiteral("</dl></div>\n");
    if (pages > 1 && paging == Paging::Links) {
        // Only the numbers near the page shown, as sites do: the rest comes by following.
        const auto link = [this](int page, const QString &text) {
            return QStringLiteral("<a href=\"%1\">%2</a> ").arg(listPagePath(page), text);
        };
        html += QStringLiteral("<div class=\"pages\">") + link(0, QStringLiteral("首页"));
        if (listPage > 0)
            html += link(listPage - 1, QStringLiteral("上一页"));
        // At most two numbers on either side, cut off at both ends: page 5 of 10 shows 4 to 8,
        // with its own number 6 in bold and not linked.
        for (int p = std::max(0, listPage - 2); p <= std::min(pages - 1, listPage + 2); ++p)
            html += p == listPage ? QStringLiteral("<b>%1</b> ").arg(p + 1)
                                  : link(p, QString::number(p + 1));
        if (listPage + 1 < pages)
            html += link(listPage + 1, QStringLiteral("下一页"));
        html += link(pages - 1, QStringLiteral("尾页")) + QStringLiteral("</div>\n");
    } else if (pages > 1) {
        // In this form the other list pages appear only as option values, with no anchor to
        // follow, but each page names the full set.
        html += QStringLiteral(
            "<div class=\"pages\"><select onchange=\"location.href=this.value\">");
        for (int p = 0; p < pages; ++p)
            html += QStringLiteral("<option value=\"%1\"%2>第%3页</option>")
                        .arg(listPagePath(p),
                             p == listPage ? QStringLiteral(" selected") : QString())
                        .arg(p + 1);
        html += QStringLiteral("</select></div>\n");
    }
    html += QStringLiteral("<div class=\"footer\">本站所有小说为转载作品。<a "
                           "href=\"/about\">关于我们</a></div>\n"
                           "</body></html>\n");
    return encode(html);
}

QByteArray NovelSite::chapterPage(int index) const
{
    return chapterPage(index, 1);
}

// Part 1 of a two-page chapter leads on to its _2 page; otherwise the link leads to the next
// chapter. The first chapter's previous link points to itself, and the last chapter's next link
// names a page that serve() does not add.
QByteArray NovelSite::chapterPage(int index, int part) const
{
    const QString partPath =
        QString(chapterPath(index)).replace(QStringLiteral(".html"), QStringLiteral("_2.html"));
    const QString nav =
        pagesPerChapter == 2 && part == 1
            ? QStringLiteral(
                  "<div class=\"bottem\"><a href=\"%1\">上一章</a> ← <a "
                  "href=\"/book/\">章节目录</a> → "
                  "<a href=\"%2\">下一页</a> <a href=\"/user/bookmark\">加入书签</a></div>\n")
                  .arg(chapterPath(std::max(0, index - 1)), partPath)
            : QStringLiteral(
                  "<div class=\"bottem\"><a href=\"%1\">上一章</a> ← <a "
                  "href=\"/book/\">章节目录</a> → "
                  "<a href=\"%2\">下一章</a> <a href=\"/user/bookmark\">加入书签</a></div>\n")
                  .arg(chapterPath(std::max(0, index - 1)), chapterPath(index + 1));
    QString html = pageHead(chapterTitle(index) + QStringLiteral("_") + bookTitle());
    html += QStringLiteral("<div class=\"bookname\"><h1>%1</h1>\n").arg(chapterTitle(index)) + nav
            + QStringLiteral("</div>\n<div class=\"ad\"><script>document.write('广告');</script>"
                             "<a href=\"/ad/2\">点击领取福利</a></div>\n");
    QStringList text = paragraphs(index);
    if (pagesPerChapter == 2) {
        // An odd paragraph goes to the second part: 5 split into 2 and 3. The two parts joined
        // give paragraphs() again, with nothing lost or repeated.
        const qsizetype half = text.size() / 2;
        text = part == 1 ? text.mid(0, half) : text.mid(half);
    }
    // Added after the split so that both parts carry it. It is not part of paragraphs(), so
    // bookChapter() does not have it.
    text.prepend(SiteLine);
    if (layout == Layout::DivWithBreaks) {
        html += QStringLiteral("<div id=\"content\">");
        for (const QString &paragraph : text)
            html += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") + paragraph
                    + QStringLiteral("<br /><br />\n");
        html += QStringLiteral("</div>\n");
    } else {
        html += QStringLiteral("<div class=\"read-content\">\n");
        for (const QString &paragraph : text)
            html += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>\n");
        html += QStringLiteral("</div>\n");
    }
    html += nav + QStringLiteral("<script>tj();</script>\n</body></html>\n");
    return encode(html);
}

// The content element is empty in the HTML and would be filled by script alone, so a client that
// runs no scripts finds a title but no text.
QByteArray NovelSite::scriptOnlyChapterPage(int index) const
{
    QString html = pageHead(chapterTitle(index));
    html += QStringLiteral(
                "<h1>%1</h1>\n<div id=\"content\"></div>\n"
                "<script>document.getElementById('content').innerHTML = load();</script>\n"
                "</body></html>\n")
                .arg(chapterTitle(index));
    return encode(html);
}

// Pages are rendered during this call, so settings changed afterwards do not reach pages already
// added.
void NovelSite::serve(LoopbackHttpServer &server) const
{
    for (int page = 0; page < listPageCount(); ++page)
        server.addPage(listPagePath(page), tocPage(page), contentType());
    for (int i = 0; i < chapterCount; ++i) {
        server.addPage(chapterPath(i), chapterPage(i, 1), contentType());
        if (pagesPerChapter == 2)
            server.addPage(
                QString(chapterPath(i)).replace(QStringLiteral(".html"), QStringLiteral("_2.html")),
                chapterPage(i, 2), contentType());
    }
}

LoopbackHttpServer::Handler NovelSite::slowChapters(int delayMs) const
{
    // Captures a copy of the site, so the handler does not depend on this object's lifetime or
    // later changes to it. Contents pages and _2 pages get nullopt, since chapterIndex() does not
    // accept them.
    return [site = *this, delayMs](const LoopbackHttpServer::Request &request)
               -> std::optional<LoopbackHttpServer::Response> {
        const int chapter = site.chapterIndex(request.pathWithoutQuery());
        if (chapter < 0)
            return std::nullopt;
        LoopbackHttpServer::Response response;
        response.body = site.chapterPage(chapter);
        response.contentType = site.contentType();
        response.delayMs = delayMs;
        return response;
    };
}

// The title line, then each paragraph indented by two ideographic spaces, with CRLF line ends. The
// result is GB18030 whatever encoding the site's pages use, because that also holds the extra
// character of a UTF-8 site.
QByteArray NovelSite::bookChapter(int index) const
{
    QString text = chapterTitle(index) + QStringLiteral("\r\n");
    for (const QString &paragraph : paragraphs(index))
        text += QStringLiteral("\u3000\u3000") + paragraph + QStringLiteral("\r\n");
    QStringEncoder gb18030("GB18030");
    return gb18030.encode(text);
}

// Both ends are included, so the whole book is 0 to chapterCount - 1; a first beyond last gives
// empty bytes. Chapters follow each other with no separator.
QByteArray NovelSite::book(int first, int last) const
{
    QByteArray bytes;
    for (int i = first; i <= last; ++i)
        bytes += bookChapter(i);
    return bytes;
}

} // namespace Qel3::Test
