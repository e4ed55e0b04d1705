/*
 * Builds small HTML documents in memory and registers them on a LoopbackHttpServer under fixed
 * paths. Most come from htmlPage as UTF-8; the GBK page and the frameset are passed as raw bytes.
 * Pages refer to each other by root-relative paths, so they work on whatever port the server has,
 * but renaming one means changing its links too.
 */
#pragma once

#include "support/loopbackhttpserver.h"

#include <QStringEncoder>

// The pages the browser tests load from the local test server.

namespace Qel3::Test {

// The arguments go in unescaped, so body and head can carry markup, and a title with < or & would
// be read as HTML.
inline QByteArray htmlPage(const QString &title, const QString &body, const QString &head = {})
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title
            + QStringLiteral("</title>") + head + QStringLiteral("</head><body>") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

inline void addBrowserPages(LoopbackHttpServer &server)
{
    server.addPage("/page1.htm",
                   htmlPage("第一页", "<p>one</p><a id=\"next\" href=\"/page2.htm\">next</a>"));
    server.addPage("/page2.htm", htmlPage("第二页", "<p>two</p>"));
    server.addPage("/page3.htm", htmlPage("第三页", "<p>three</p>"));
    server.addPage("/notfound.htm", htmlPage("找不到服务器", "<p>the title only</p>"));
    server.addPage("/target.htm", htmlPage("新窗口", "<p>requested page</p>"));
    server.addPage("/target2.htm", htmlPage("新窗口二", "<p>requested by a link</p>"));
    server.addPage("/a.htm", htmlPage("A", "<p>a</p>"));
    server.addPage("/b.htm", htmlPage("B", "<p>b</p>"));
    server.addPage("/frame1.htm", htmlPage("frame one", "<p>left</p>"));
    server.addPage("/frame2.htm", htmlPage("frame two", "<p>right</p>"));

    // A page in GBK, declared only by the Content-Type header.
    QStringEncoder gbk("GBK");
    // htmlPage won't do here, as it writes a UTF-8 meta tag and UTF-8 bytes.
    const QByteArray gbkBytes = gbk.encode(QStringLiteral(
        "<html><head><title>中文标题</title></head><body><p>简体中文正文</p></body></html>"));
    server.addPage("/gbk.htm", gbkBytes, "text/html; charset=gbk");

    server.addPage(
        "/frames.htm",
        "<html><head><title>frames</title></head>"
        "<frameset cols=\"50%,50%\"><frame src=\"/frame1.htm\"><frame src=\"/frame2.htm\">"
        "</frameset></html>");
    server.addPage(
        "/open.htm",
        htmlPage("opener",
                 "<p>opens a window</p><button id=\"open\" onclick=\"openIt()\">open</button>",
                 "<script>function openIt() { window.open('/target.htm'); }</script>"));
    // Both buttons use the window name 'novel', so the second click loads /page3.htm into the
    // window the first one opened, if it is still open.
    server.addPage(
        "/named.htm",
        htmlPage("named",
                 "<p>opens a named window</p>"
                 "<button id=\"first\" onclick=\"openNamed('/target.htm')\">1</button>"
                 "<button id=\"second\" onclick=\"openNamed('/page3.htm')\">2</button>",
                 "<script>function openNamed(path) { window.open(path, 'novel'); }</script>"));
    server.addPage(
        "/blank.htm",
        htmlPage("link page", "<a id=\"link\" href=\"/target2.htm\" target=\"_blank\">new</a>"));
    // The three boxes block in turn, and the title then reports the answers: OK to both questions
    // gives confirmed/x, cancelling both gives refused/null.
    server.addPage(
        "/dialogs.htm",
        htmlPage("dialogs", "<p>asks</p>",
                 "<script>window.onload = function() { alert('hello');"
                 " var c = confirm('sure?'); var p = prompt('name', 'x');"
                 " document.title = (c ? 'confirmed' : 'refused') + '/' + p; };</script>"));
}

} // namespace Qel3::Test
