// libFuzzer target for reading web pages. Each input is a page's bytes: it is decoded,
// its chapter list found, its text taken and made into the book's lines. Whatever the
// page, a chapter list holds at least 3 chapters or none, each address once; paragraphs
// are never empty nor start or end with a blank; the book's lines end with CR LF and
// hold no other line break.

#include "bookfetch/webbook.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qel3;

namespace {

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "web page reading: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QUrl url(QStringLiteral("http://127.0.0.1/book/12/index.html"));
    const QString html = decodeHtml(bytes,
                                    size % 2 ? QByteArray("text/html; charset=gbk") : QByteArray());

    const ChapterList list = findChapterList(html, url);
    if (!list.chapters.isEmpty() && list.chapters.size() < 3)
        fail("a list of fewer than 3 chapters");
    QSet<QUrl> seen;
    for (const PageLink &link : list.chapters) {
        if (seen.contains(link.url))
            fail("an address twice in the list");
        seen.insert(link.url);
        if (link.url.hasFragment() || link.url.isRelative())
            fail("a relative address or one with a fragment");
    }
    chapterContinuation(html, url);

    const ChapterText text = extractChapterText(html);
    for (const QString &paragraph : text.paragraphs) {
        if (paragraph.isEmpty() || paragraph.front().isSpace() || paragraph.back().isSpace())
            fail("an empty or untrimmed paragraph");
    }
    const QString lines = formatChapter(text.heading, text.paragraphs);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == u'\r' && (i + 1 >= lines.size() || lines[i + 1] != u'\n'))
            fail("a CR without LF");
        if (lines[i] == u'\n' && (i == 0 || lines[i - 1] != u'\r'))
            fail("an LF without CR");
    }
    if (!lines.isEmpty() && !lines.endsWith(QStringLiteral("\r\n")))
        fail("the last line has no CR LF");
    return 0;
}
