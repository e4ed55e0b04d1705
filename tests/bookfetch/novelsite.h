#pragma once

#include "support/loopbackhttpserver.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// A generated web-novel site for the tests of the whole-book download: a table of
// contents with site navigation and a chapter list, and chapter pages whose text sits in
// a <div> with <br>s or in <p>s, between navigation lines, ad blocks and scripts, with a
// line of the site's own in every chapter. It knows the book a download must give.

namespace Qel3::Test {

struct NovelSite
{
    enum class Encoding { Utf8, Gbk };
    enum class Layout { DivWithBreaks, Paragraphs };

    int chapterCount = 500;
    Encoding encoding = Encoding::Utf8;
    Layout layout = Layout::DivWithBreaks;
    bool charsetInHeader = true; // else only in a <meta> of the page
    int chapterChars = 1200;     // about this many characters of text per chapter
    int pagesPerChapter = 1;     // 2: each chapter split over "<n>.html" and "<n>_2.html"
    // The charset the pages name (header and <meta>) when not empty, whatever their bytes
    // are: a site that moved to UTF-8 and kept "gb2312", or the reverse.
    QString declaredCharset;

    // The chapter list over several pages ("/book/", "/book/index_2.html", ...) of this
    // many chapters each; 0: one page.
    int chaptersPerListPage = 0;
    enum class Paging { Links, Select }; // "上一页 1 2 3 下一页 尾页", or a <select>
    Paging paging = Paging::Links;
    // The newest chapters, newest first, under "最新章节" above the list on every page.
    int latestBlock = 0;
    // The chapters in the order the list shows them (indexes); empty: in book order.
    QList<int> listOrder;

    QString bookTitle() const { return QStringLiteral("山中岁月"); }
    QString tocPath() const { return QStringLiteral("/book/"); }
    QString chapterPath(int index) const;           // index from 0
    int chapterIndex(const QByteArray &path) const; // -1: not a chapter's
    QString chapterTitle(int index) const;
    QStringList paragraphs(int index) const;

    QByteArray tocPage() const { return tocPage(0); }
    QByteArray tocPage(int listPage) const; // from 0
    int listPageCount() const;
    QString listPagePath(int listPage) const;
    QByteArray chapterPage(int index) const;
    QByteArray chapterPage(int index, int part) const; // part from 1
    // A chapter page whose text is filled in only by a script.
    QByteArray scriptOnlyChapterPage(int index) const;
    QByteArray contentType() const;

    // Serves the table of contents and every chapter.
    void serve(LoopbackHttpServer &server) const;
    // A handler that answers every chapter page delayMs late (other paths are left to the
    // server's pages).
    LoopbackHttpServer::Handler slowChapters(int delayMs) const;

    // A chapter as the book holds it, as GB18030 bytes.
    QByteArray bookChapter(int index) const;
    // The book of chapters first..last (inclusive).
    QByteArray book(int first, int last) const;
    QByteArray book() const { return book(0, chapterCount - 1); }

private:
    QByteArray encode(const QString &html) const;
    QString pageHead(const QString &title) const;
};

} // namespace Qel3::Test
