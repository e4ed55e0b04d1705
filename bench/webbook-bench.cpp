// Reading novel sites' pages: a table of contents of 5,000 and 20,000 chapters and 500
// chapter pages of about 5 KB, all GBK with a <meta> charset, against decoding the same
// bytes with iconv (the reference, measured in the same run). The 20,000-chapter page
// shows that the time grows with the page and no faster.
//
//   build/bin/qel3-webbook-bench [RUNS]

#include "bookfetch/webbook.h"
#include "core/textcodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qel3;

namespace {

// Builds the page in two blocks: the twelve newest chapters counting down, then the full list
// counting up. For 5000 chapters the first block runs from 5000 to 4989, and those twelve
// addresses occur again in the second block under other titles.
QByteArray tableOfContents(int chapters)
{
    QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=gbk\"><title>斗破苍穹最新章节列表_斗破苍穹全文阅读_笔趣阁</title>"
        "<script>var bookid = 12345;</script></head><body><div class=header>"
        "<a href=\"/\">首页</a> <a href=\"/xuanhuan/\">玄幻小说</a></div>"
        "<div id=info><h1>斗破苍穹</h1><p>作者：天蚕土豆</p></div><div id=list><dl>"
        "<dt>《斗破苍穹》最新章节</dt>");
    for (int i = chapters; i > chapters - 12; --i)
        page += QStringLiteral("<dd><a href=\"/12_345/%1.html\">第%2章 新的篇章</a></dd>\n")
                    .arg(1000 + i)
                    .arg(i);
    page += QStringLiteral("<dt>《斗破苍穹》正文</dt>");
    // Two arguments fill three places, because arg() replaces every occurrence of the
    // lowest-numbered marker: the second value goes into both the title attribute and the link
    // text.
    for (int i = 1; i <= chapters; ++i)
        page += QStringLiteral("<dd><a href=\"/12_345/%1.html\" title=\"第%2章 陨落的天才\">"
                               "第%2章 陨落的天才</a></dd>\n")
                    .arg(1000 + i)
                    .arg(i);
    page += QStringLiteral(
        "</dl></div><div class=footer>本站所有小说为转载作品</div></body></html>");
    return toGb18030(page);
}

QByteArray chapterPage(int number)
{
    QString page =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>第%1章 "
            "陨落的天才_斗破苍穹_笔趣阁"
            "</title><script src=\"/js/common.js\"></script><style>#content{font-size:18px}</style>"
            "</head><body><div class=header><a href=\"/\">笔趣阁</a></div><div class=bookname>"
            "<h1>第%1章 陨落的天才</h1><div class=bottem1><a href=\"%2.html\">上一章</a> ← "
            "<a href=\"./\">章节目录</a> → <a href=\"%3.html\">下一章</a></div></div><div "
            "id=content>")
            .arg(number)
            .arg(number - 1)
            .arg(number + 1);
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;萧炎站在石碑前，望着上面那刺眼的五个大字，"
                               "唇角有一抹自嘲，紧握的手掌，因为大力而怒。<br /><br />");
    page += QStringLiteral("</div><div class=ad><script>ad();</script></div><div class=footer>"
                           "天才一秒记住本站地址：www.example.com</div></body></html>");
    return toGb18030(page);
}

// The best of runs, in milliseconds.
double best(int runs, const std::function<void()> &work)
{
    // Larger than any real time, so the first run replaces it; with no runs it would be returned
    // as it is, which is why main() raises the count to at least 1.
    double fastest = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

void report(const char *what, double ms, double referenceMs, qsizetype bytes)
{
    // Speed is megabytes over seconds: 2,000,000 bytes in 10 ms is 2 / 0.01 = 200 MB/s. A ratio
    // above 1 means slower than plain decoding.
    std::printf("%-34s %8.2f ms  %7.1f MB/s   iconv %6.2f ms   ratio %5.2f\n", what, ms,
                bytes / 1e6 / (ms / 1e3), referenceMs, ms / referenceMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is no number, and max() turns that into one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QUrl tocUrl(QStringLiteral("http://127.0.0.1/12_345/"));

    double perMegabyte[2] = {0, 0};
    int index = 0;
    for (const int chapters : {5000, 20000}) {
        const QByteArray bytes = tableOfContents(chapters);
        int found = 0;
        // Decoding is part of the measured work here, and the count of chapters found goes into
        // the label as a check on the result.
        const double ms = best(
            runs, [&] { found = int(findChapterList(decodeHtml(bytes), tocUrl).chapters.size()); });
        const double reference = best(runs, [&] { decodeText(bytes, TextEncoding::Gb18030); });
        const QString page = decodeHtml(bytes);
        // The page was decoded beforehand, so this time holds the link search without the
        // decoding.
        const double linksOnly = best(runs, [&] { pageLinks(page, tocUrl); });
        char what[80];
        std::snprintf(what, sizeof what, "contents %d (%.2f MB, %d found)", chapters,
                      bytes.size() / 1e6, found);
        report(what, ms, reference, bytes.size());
        std::printf("  of which the page's links alone   %8.2f ms\n", linksOnly);
        perMegabyte[index++] = ms / (bytes.size() / 1e6);
    }
    // Both times are per megabyte, so linear work gives about 1. Quadratic work would give about
    // 4, the second page being about four times as long.
    std::printf("time per MB, 20000 against 5000 chapters: %.2f (1.00 is linear)\n",
                perMegabyte[1] / perMegabyte[0]);

    QList<QByteArray> pages;
    qsizetype total = 0;
    for (int i = 1; i <= 500; ++i) {
        pages.append(chapterPage(i));
        total += pages.back().size();
    }
    // The texts are collected first because removeBoilerplate() works across all chapters at once;
    // the book can be formatted and encoded only after that.
    const double ms = best(runs, [&] {
        QList<ChapterText> chapters;
        for (const QByteArray &page : std::as_const(pages))
            chapters.append(extractChapterText(decodeHtml(page)));
        removeBoilerplate(chapters);
        QString book;
        for (const ChapterText &chapter : std::as_const(chapters))
            book += formatChapter(chapter.heading, chapter.paragraphs);
        toGb18030(book);
    });
    const double reference = best(runs, [&] {
        for (const QByteArray &page : std::as_const(pages))
            decodeText(page, TextEncoding::Gb18030);
    });
    char what[80];
    std::snprintf(what, sizeof what, "500 chapters (%.2f MB) to a book", total / 1e6);
    report(what, ms, reference, total);
    return 0;
}
