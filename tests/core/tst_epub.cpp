// EPUB books in and out: exported books read back with the same text and chapters (and
// pass EPUBCheck when it is installed), TXT exports in each encoding, and EPUB books of
// every kind read as text, or refused with a clear notice.

#include "bookfiles.h"

#include "core/bookexport.h"
#include "core/booksearch.h"
#include "core/cleanrules.h"
#include "core/epubbook.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <zip.h>

using namespace Qel3;

using Entry = std::pair<QString, QByteArray>;
using Entries = QList<Entry>;

namespace {

// A zip archive made entry by entry, in the order given ("mimetype" stored).
QByteArray makeZip(const Entries &entries)
{
    // The archive is built in memory: libzip writes into a buffer source, and once the archive is
    // closed the finished bytes are read back out of that same source.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_open_from_source takes over one reference to the buffer and zip_close gives it up. This
    // extra reference keeps the buffer alive, so its bytes can still be read after the close.
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto &[name, bytes] : entries) {
        // The source points at the entry's own bytes without copying them, and the final 0 tells
        // libzip not to free them. The caller's list must therefore stay unchanged until
        // zip_close, which is when the data is read and compressed.
        zip_source_t *source = zip_source_buffer(zip, bytes.constData(), bytes.size(), 0);
        // Names must differ: without the overwrite flag libzip does not add a second entry of the
        // same name.
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, 0);
        // EPUB wants "mimetype" uncompressed and first, so that a reader finds its text at a fixed
        // place in the file. The order is up to the caller; bookEntries puts it first.
        zip_set_file_compression(zip, index, name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    zip_close(zip);
    zip_source_open(buffer);
    // The size is found by seeking to the end and asking for the position; the second seek goes
    // back to the start, or the read would find nothing left.
    zip_source_seek(buffer, 0, SEEK_END);
    QByteArray out(zip_source_tell(buffer), '\0');
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    // Gives up the reference taken by zip_source_keep, which by now is the last one.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// The path to the package document has to match the entry name used in bookEntries,
// "OPS/book.opf". Links in that document are relative to its folder, so "text/d1.xhtml" there is
// the entry "OPS/text/d1.xhtml".
const QByteArray kContainer =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OPS/book.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
    "</container>";

// The body goes in as it stands, with no escaping, so looseHtml can pass markup that is not
// well-formed. The head's title "t" and its style rule are bait: neither may turn up among the
// lines read, and kLines has no trace of them.
QByteArray xhtml(const QString &body, bool doctype11 = false)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
            + (doctype11 ? QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                                          "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n")
                         : QStringLiteral("<!DOCTYPE html>\n"))
            + QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                             "<style>p { color: red }</style></head><body>")
            + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// An EPUB 2 book with an NCX only, an EPUB 3 book with a navigation document only, or both.
enum class Toc { Ncx, Nav, Both };

// Builds the entries of a whole book, one file per document: d1, d2 and so on. Both tables of
// contents have fixed links to d1, to "c1" inside d1, and to d2, so callers need to pass two
// documents, the first with an element of id "c1". The package document must stay the last entry,
// because refused_data takes it with constLast().
Entries bookEntries(Toc toc, const QStringList &documents)
{
    Entries entries{{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", kContainer}};
    QString manifest;
    QString spine;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        manifest += QStringLiteral("<item id=\"d%1\" href=\"text/d%1.xhtml\" "
                                   "media-type=\"application/xhtml+xml\"/>")
                        .arg(i + 1);
        spine += QStringLiteral("<itemref idref=\"d%1\"/>").arg(i + 1);
        entries.append({QStringLiteral("OPS/text/d%1.xhtml").arg(i + 1),
                        xhtml(documents.at(i), toc == Toc::Ncx)});
    }
    // The nested list puts the two chapters one level below the volume, and the span inside a link
    // tests that a title is gathered from nested elements. The item without a link must give no
    // chapter: the tests expect three chapters, not four.
    if (toc != Toc::Ncx) {
        manifest += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                    "properties=\"nav\"/>";
        entries.append(
            Entry("OPS/nav.xhtml",
                  xhtml("<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>"
                        "<li><a href=\"text/d1.xhtml\">卷一 山</a><ol>"
                        "<li><a href=\"text/d1.xhtml#c1\">第一章 <span>晨</span></a></li>"
                        "<li><a href=\"text/d2.xhtml\">第二章 暮</a></li></ol></li>"
                        "<li><span>没有链接</span></li>"
                        "</ol></nav>")));
    }
    // Same titles, targets and nesting as the navigation document, so epubIn can expect one result
    // for the three kinds of book.
    if (toc != Toc::Nav) {
        manifest += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
        entries.append(
            Entry("OPS/toc.ncx",
                  "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                  "version=\"2005-1\"><navMap>"
                  "<navPoint id=\"a\"><navLabel><text>卷一 山</text></navLabel>"
                  "<content src=\"text/d1.xhtml\"/>"
                  "<navPoint id=\"b\"><navLabel><text>第一章 晨</text></navLabel>"
                  "<content src=\"text/d1.xhtml#c1\"/></navPoint>"
                  "<navPoint id=\"c\"><navLabel><text>第二章 暮</text></navLabel>"
                  "<content src=\"text/d2.xhtml\"/></navPoint></navPoint></navMap></ncx>"));
    }
    // The version is 2.0 for a book with an NCX alone and 3.0 otherwise, and the spine names the
    // NCX when there is one. The tables of contents are in the manifest but not in the spine, so
    // their own text is not part of the book's lines.
    entries.append(
        {"OPS/book.opf",
         (QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                         "version=\"%1\" unique-identifier=\"id\"><metadata "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
                         "id=\"id\">x</dc:identifier><dc:title>山居</dc:title><dc:language>zh-CN"
                         "</dc:language></metadata><manifest>")
              .arg(toc == Toc::Ncx ? "2.0" : "3.0")
          + manifest
          + QStringLiteral("</manifest><spine%1>").arg(toc == Toc::Nav ? "" : " toc=\"ncx\"")
          + spine + QStringLiteral("</spine></package>"))
             .toUtf8()});
    return entries;
}

// Each piece tests one rule of turning markup into text: named entities that plain XML does not
// define, ruby whose reading and brackets are dropped, a br that starts a new line, an image with
// a line to itself, a script left out, and line breaks inside a paragraph.
const QStringList kDocuments{
    "<h1>卷一 山</h1><h2 id=\"c1\">第一章 晨</h2><p>　　鸡鸣&nbsp;&mdash;天亮。</p>"
    "<p>他说：<ruby>山<rp>(</rp><rt>shān</rt><rp>)</rp></ruby>高<b>路</b>远。<br/>又一行"
    "</p><div><img src=\"a.png\" alt=\"图\"/></div><script>var x = 1;</script>",
    "<h2>第二章 暮</h2><p>&lt;归&gt; &amp; \"息\"</p><p>一行\n    断开 of\nwords</p>"};

// What kDocuments must read as. Headings stand at the margin and paragraphs get two ideographic
// spaces, but "鸡鸣", which brings its own, does not get them twice. A source line break vanishes
// between Chinese characters ("一行断开") and becomes one space between Latin words ("of words"). The
// tests name chapters by index into this list: 0, 1 and 6.
const QStringList kLines{
    "卷一 山",    "第一章 晨", "　　鸡鸣\u00A0—天亮。", "　　他说：山高路远。", "　　又一行",
    "　　［图］", "第二章 暮", "　　<归> & \"息\"",     "　　一行断开 of words"};

// The non-blank lines of a text, trimmed: what an export keeps of a plain-text book.
QStringList textLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        QString t = line;
        while (!t.isEmpty() && (t.front() == u'\u3000' || t.front() == u' '))
            t.remove(0, 1);
        t = t.trimmed();
        if (!t.isEmpty())
            kept.append(t);
    }
    return kept;
}

// Gives the path of java, or an empty string when either java or the EPUBCheck archive is absent;
// roundTrip takes an empty string as the sign to skip the check.
QString epubCheck()
{
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    return !java.isEmpty() && QFile::exists(QStringLiteral("/usr/bin/epubcheck")) ? java
                                                                                  : QString();
}

// Leaves out the page of each heading, so that chapters can be compared by title and level alone
// between books whose pages may fall differently.
QList<std::pair<QString, qint8>> titlesOf(const QList<ChapterHeading> &chapters)
{
    QList<std::pair<QString, qint8>> titles;
    for (const ChapterHeading &c : chapters)
        titles.append({c.title, c.level});
    return titles;
}

} // namespace

// Qt Test runs the private slots one by one; a slot ending in "_data" fills the table of rows for
// the test of the same name, which fetches its columns by name with QFETCH. The class has no
// fields, and each test makes its own BookFiles, so no test counts on what another has left
// behind.
class TestEpub : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void chapterRange_data();
    void chapterRange();
    void txtEncodings_data();
    void txtEncodings();
    void viewAndLanguage();
    void utf16Source();
    void cleaned();
    void writeFailure();
    void epubIn_data();
    void epubIn();
    void bigEpubInTheBackground();
    void looseHtml();
    void refused_data();
    void refused();
    void obfuscatedFontsAreNoProtection();
    void bookmarks();
};

void TestEpub::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("check"); // EPUBCheck the export

    // The second half of the line after "第一章" would break XML if written unescaped: a tag, a bare
    // ampersand, both kinds of quotes. The literal "&amp;" must come back as those five
    // characters, not as "&", and "]]>" may not stand raw in XML text. The first line stands
    // before any heading, so text ahead of the first chapter is tested too.
    const QString novel = QStringLiteral(
        "山中岁月\r\n\r\n第一卷 风起\r\n第一章 开端\r\n　　他说：“<a href=\"x\"> & b” 'x' "
        "\"y\"。\r\n　　第二段 &amp; ]]> 。\r\n第二章 继续\r\n　　文字一些。\r\n第二卷 "
        "云涌\r\n第三章 远行\r\n　　最后。\r\n");
    QTest::newRow("volumes and special characters") << novel << true;
    QTest::newRow("no chapters") << QStringLiteral(
        "　　只是一段话。\r\n　　又一段话，没有章节。\r\n")
                                 << true;
    QString many;
    // arg() replaces each occurrence of %1, so a single call fills all three places: for 7 the
    // heading is "第7章 第7个".
    for (int i = 1; i <= 1000; ++i)
        many += QStringLiteral("第%1章 第%1个\r\n　　这是第%1章的正文。\r\n").arg(i);
    QTest::newRow("1,000 chapters") << many << false;
    QString parts;
    for (int i = 1; i <= 1600; ++i)
        parts += QStringLiteral("第%1章\r\n　　正文%1。\r\n").arg(i);
    // These headings are a bare number with no name after it, and each chapter has a single line
    // of text. Unlike the row before, this one goes on to EPUBCheck.
    QTest::newRow("1,600 chapters, grouped into files") << parts << true;
}

// A plain-text book exported as EPUB reads back with the same text and chapters, as the
// reader lays it out, and passes EPUBCheck.
void TestEpub::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, check);
    BookFiles files;
    const QString txt = files.writeGbk(QStringLiteral("山中岁月.txt"), text);
    const QString epub = files.path(QStringLiteral("out.epub"));
    const ExportResult result = exportBook(txt, epub, ExportOptions());
    QVERIFY2(result.ok, qPrintable(result.error));
    // The folder may hold just the source and the export, so a temporary file left behind by the
    // export fails the test here.
    QCOMPARE(files.entries(), QStringList({"out.epub", "山中岁月.txt"}));

    const EpubText back = readEpub(epub);
    QVERIFY2(back.ok, qPrintable(back.error));
    // The title must come from the file's name, since the rows without that phrase in their text
    // expect it as well.
    QCOMPARE(back.title, QStringLiteral("山中岁月"));
    QCOMPARE(back.language, QStringLiteral("zh-CN"));
    QCOMPARE(textLines(back.lines), textLines(text.split(QStringLiteral("\r\n"))));

    BookState fromTxt;
    BookState fromEpub;
    // The two lists come about in different ways, from the headings found in the plain text and
    // from the table of contents in the EPUB. The export's own count must agree with them, and it
    // takes in volumes as well as chapters: 5 for the first row.
    QVERIFY(LoadBook(fromTxt, txt).ok);
    const LoadResult loaded = LoadBook(fromEpub, epub);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    QCOMPARE(titlesOf(fromEpub.Chapters), titlesOf(fromTxt.Chapters));
    QCOMPARE(result.chapters, fromTxt.Chapters.size());
    // Titles alone would match even if the links led to the wrong places, so each chapter's page
    // must also hold its title.
    for (const ChapterHeading &c : std::as_const(fromEpub.Chapters))
        QVERIFY(fromEpub.BookPages.at(c.page).contains(c.title));

    if (!check)
        return;
    const QString java = epubCheck();
    // The skip comes after the comparisons above, so they are made even on a machine without
    // EPUBCheck.
    if (java.isEmpty())
        QSKIP("EPUBCheck is not installed");
    QProcess checker;
    checker.start(java, {"-jar", "/usr/bin/epubcheck", epub});
    // Waits up to two minutes; the result is also false when java could not be started.
    QVERIFY(checker.waitForFinished(120000));
    // Both streams are joined, so it does not matter which of them the report is printed on.
    const QString report = QString::fromUtf8(checker.readAllStandardOutput()
                                             + checker.readAllStandardError());
    // Comes before the exit code so that a failure shows the whole report rather than just a
    // number.
    QVERIFY2(report.contains(QStringLiteral("No errors or warnings detected")), qPrintable(report));
    QCOMPARE(checker.exitCode(), 0);
}

// Chapters are numbered from 1 and volumes are not counted: in the book used here, 2 to 3 means
// "第二章" and "第三章", and their volumes come along as extra headings. A last chapter of 0 means up to
// the end of the book.
void TestEpub::chapterRange_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("error");

    QTest::newRow("inside a volume: the volume comes too")
        << "epub" << 2 << 3
        << QStringList{"第一卷 风起", "第二章 继续", "第二卷 云涌", "第三章 远行"} << QString();
    // "第二卷" stands between chapters 2 and 3 in the text, but no chapter of it is in the range, so
    // its heading must not trail at the end.
    QTest::newRow("the volume after the range stays out")
        << "epub" << 1 << 2 << QStringList{"第一卷 风起", "第一章 开端", "第二章 继续"}
        << QString();
    QTest::newRow("one chapter") << "txt" << 1 << 1 << QStringList{"第一卷 风起", "第一章 开端"}
                                 << QString();
    QTest::newRow("to the end") << "epub" << 3 << 0 << QStringList{"第二卷 云涌", "第三章 远行"}
                                << QString();
    // The book has five headings, two of them volumes; the notice must speak of 3 chapters, the
    // numbers a range can use.
    QTest::newRow("beyond the book")
        << "txt" << 4 << 5 << QStringList() << QStringLiteral("章节范围无效：这本书共有 3 章。");
}

// A chapter range exports those chapters only, with the volume they are in.
void TestEpub::chapterRange()
{
    QFETCH(QString, format);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, headings);
    QFETCH(QString, error);
    BookFiles files;
    const QString txt = files.writeGbk(
        QStringLiteral("b.txt"),
        QStringLiteral(
            "前言\r\n第一卷 风起\r\n第一章 开端\r\n　　一。\r\n第二章 继续\r\n　　二。\r\n"
            "第二卷 云涌\r\n第三章 远行\r\n　　三。\r\n"));
    ExportOptions options;
    options.format = format == "epub" ? ExportFormat::Epub : ExportFormat::Txt;
    options.firstChapter = first;
    options.lastChapter = last;
    const QString out = files.path("out." + format);
    const ExportResult result = exportBook(txt, out, options);
    // Compared first for every row; rows that should succeed expect an empty error.
    QCOMPARE(result.error, error);
    if (!error.isEmpty()) {
        // A refused range must not create the target, not even as an empty file.
        QVERIFY(!QFile::exists(out));
        return;
    }
    BookState state;
    QVERIFY(LoadBook(state, out).ok);
    QStringList titles;
    for (const ChapterHeading &c : std::as_const(state.Chapters))
        titles.append(c.title);
    QCOMPARE(titles, headings);
    // "前言" stands before the first volume and belongs to no chapter, so it stays out even when the
    // range starts at chapter 1.
    QVERIFY(!state.BookPages.at(1).contains(QStringLiteral("前言")));
}

void TestEpub::txtEncodings_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("lost");

    // The last character lies outside the Basic Multilingual Plane: two UTF-16 units in a QString,
    // four bytes in UTF-8 and in GB18030. It would be damaged if the text were converted one unit
    // at a time.
    const QString simplified = QStringLiteral("第一章 开端\n　　这里说的话。𠀀\n");
    QTest::newRow("GB18030") << int(TextEncoding::Gb18030) << simplified << simplified
                             << qsizetype(0);
    QTest::newRow("UTF-8") << int(TextEncoding::Utf8) << simplified << simplified << qsizetype(0);
    const QString traditional = QStringLiteral("第一章 開端\n　　這裡說的話，「臺灣」。\n");
    QTest::newRow("Big5, all of it Big5")
        << int(TextEncoding::Big5) << traditional << traditional << qsizetype(0);
    QTest::newRow("Big5, simplified characters lost")
        << int(TextEncoding::Big5) << QStringLiteral("第一章 开端\n　　这里说这话。\n")
        << QStringLiteral("第一章 ?端\n　　?里??话。\n") << qsizetype(5);
}

// A TXT export is in the chosen encoding with CR LF line ends, headings on lines of their
// own; Big5 keeps what it can hold and says what it cannot.
void TestEpub::txtEncodings()
{
    QFETCH(int, encoding);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(qsizetype, lost);
    BookFiles files;
    // The source is UTF-8 with bare LF line ends whatever the row, so both the encoding and the CR
    // LF ends checked below are the work of the export.
    const QString book = files.write(QStringLiteral("b.txt"), text.toUtf8());
    ExportOptions options;
    options.format = ExportFormat::Txt;
    options.encoding = TextEncoding(encoding);
    const ExportResult result = exportBook(book, files.path("out.txt"), options);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.lostCharacters, lost);
    QFile out(files.path("out.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // Equal counts mean that each LF has a CR before it. Counting bytes works in the three
    // encodings, because the byte 0A is never part of a longer character in any of them.
    QVERIFY(!bytes.contains("\n\n") && bytes.count('\n') == bytes.count("\r\n"));
    QString back = decodeText(bytes, TextEncoding(encoding));
    back.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lost == 0) {
        QCOMPARE(back, expected);
        QVERIFY(result.notice.isEmpty());
    } else {
        QCOMPARE(back.count(u'?'), 5);
        // Five characters are lost but the notice lists four: "这" occurs twice and is named once,
        // while the count takes in both.
        QCOMPARE(result.notice, QStringLiteral("有 5 个字符无法用 Big5 表示，已写作“?”：开这说话"));
    }
}

// The export shows the book in its 简繁 view; the package's language follows the text.
void TestEpub::viewAndLanguage()
{
    BookFiles files;
    const QString book = files.writeGbk(
        QStringLiteral("b.txt"), QStringLiteral("第一章 头发\r\n　　这里说的话很简单。\r\n"));
    ExportOptions options;
    // "头发" tests conversion by word: "发" has two traditional forms, and in the word for hair it
    // must become "髮", not "發".
    options.view = ScriptView::ToTraditional;
    QVERIFY(exportBook(book, files.path("t.epub"), options).ok);
    const EpubText traditional = readEpub(files.path("t.epub"));
    QCOMPARE(traditional.language, QStringLiteral("zh-TW"));
    // value() gives an empty chapter when there is none, so a missing chapter shows as a failed
    // comparison instead of ending the whole program.
    QCOMPARE(traditional.chapters.value(0).title, QStringLiteral("第一章 頭髮"));
    QCOMPARE(traditional.lines.value(1), QStringLiteral("　　這裏說的話很簡單。"));

    ExportOptions simplified;
    simplified.format = ExportFormat::Txt;
    simplified.view = ScriptView::ToSimplified;
    // The traditional EPUB just made is the source here, so this covers the way back to simplified
    // and the path from EPUB to TXT in one go.
    QVERIFY(exportBook(files.path("t.epub"), files.path("s.txt"), simplified).ok);
    BookState state;
    QVERIFY(LoadBook(state, files.path("s.txt")).ok);
    QVERIFY(state.BookPages.at(1).contains(QStringLiteral("这里说的话很简单。")));
}

// A UTF-16 book goes out read as the reader reads it, its byte-order mark left behind.
void TestEpub::utf16Source()
{
    BookFiles files;
    const QString text = QStringLiteral("第一章 开端\r\n　　文字。\r\n");
    // The byte-order mark of little-endian UTF-16, so the loop below puts the low byte first: "第",
    // U+7B2C, goes in as 2C 7B. Bytes are appended singly, which lets the zero half of CR and LF
    // in as well.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString book = files.write(QStringLiteral("b.txt"), bytes);
    ExportOptions options;
    options.format = ExportFormat::Txt;
    options.encoding = TextEncoding::Utf8;
    const ExportResult result = exportBook(book, files.path("out.txt"), options);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.chapters, 1);
    QFile out(files.path("out.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()), text);
}

// With 净化 the text goes out without the sites' lines, from a TXT book and from an EPUB
// book, its chapters kept.
void TestEpub::cleaned()
{
    BookFiles files;
    const QString book = files.writeGbk(
        QStringLiteral("b.txt"),
        QStringLiteral("第一章 开端\r\n　　一。\r\n请记住本站域名：biquge.com\r\n第二章 继续\r\n"
                       "　　二。请记住本站域名：biquge.com\r\n"));
    ExportOptions clean;
    clean.cleaning.cleaner = std::make_shared<const TextCleaner>(CleanRuleStore::shippedRules());
    QVERIFY(exportBook(book, files.path("clean.epub"), clean).ok);
    const EpubText fromTxt = readEpub(files.path("clean.epub"));
    QCOMPARE(fromTxt.lines, (QStringList{"第一章 开端", "　　一。", "第二章 继续", "　　二。"}));
    QCOMPARE(fromTxt.chapters.size(), 2);

    // The same book exported without a cleaner still has the words, which shows that the cleaner
    // is what removed them above. This uncleaned EPUB is then the source for the second half of
    // the test.
    QVERIFY(exportBook(book, files.path("raw.epub"), ExportOptions()).ok);
    QVERIFY(
        readEpub(files.path("raw.epub")).lines.join(QString()).contains(QStringLiteral("biquge")));
    // The options keep their cleaner and change only format and encoding, so the rules now run on
    // text read from an EPUB.
    clean.format = ExportFormat::Txt;
    clean.encoding = TextEncoding::Utf8;
    const ExportResult result = exportBook(files.path("raw.epub"), files.path("clean.txt"), clean);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.chapters, 2);
    QFile out(files.path("clean.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()),
             QStringLiteral("第一章 开端\r\n　　一。\r\n第二章 继续\r\n　　二。\r\n"));
}

// A target that cannot be written: the notice says why in Chinese, nothing is left.
void TestEpub::writeFailure()
{
    BookFiles files;
    const QString book = files.writeGbk(QStringLiteral("b.txt"), QStringLiteral("第一章\r\n"));
    const QString target = files.path(QStringLiteral("no-such-folder/out.epub"));
    const ExportResult result = exportBook(book, target, ExportOptions());
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(QStringLiteral("无法写入文件：")), qPrintable(result.error));
    // The missing folder must not have been created on the way either; the source is still the one
    // entry.
    QCOMPARE(files.entries(), QStringList{"b.txt"});

    // The second case is a target whose name is taken by a folder. The folder must survive and
    // stay empty, so nothing was written beside it or inside it.
    QVERIFY(QDir(files.path({})).mkdir(QStringLiteral("folder.epub")));
    const ExportResult onFolder = exportBook(book, files.path("folder.epub"), ExportOptions());
    QVERIFY(!onFolder.ok);
    QCOMPARE(files.entries(), QStringList({"b.txt", "folder.epub"}));
    QVERIFY(QDir(files.path("folder.epub")).isEmpty());

    // A missing source has its own notice, so a user can tell it from a target that cannot be
    // written.
    const ExportResult missing = exportBook(files.path("gone.txt"), files.path("x.epub"), {});
    QVERIFY(missing.error.startsWith(QStringLiteral("找不到文件：")));
}

void TestEpub::epubIn_data()
{
    QTest::addColumn<int>("toc");
    QTest::newRow("EPUB 2, NCX only") << int(Toc::Ncx);
    QTest::newRow("EPUB 3, navigation document only") << int(Toc::Nav);
    QTest::newRow("EPUB 3 with both") << int(Toc::Both);
}

// The spine's documents read as text, the table of contents their chapters.
void TestEpub::epubIn()
{
    QFETCH(int, toc);
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.epub"),
                                     makeZip(bookEntries(Toc(toc), kDocuments)));
    const EpubText book = readEpub(path);
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.title, QStringLiteral("山居"));
    QCOMPARE(book.lines, kLines);
    const QList<EpubText::Chapter> chapters{
        {0, QStringLiteral("卷一 山"), 0},
        {1, QStringLiteral("第一章 晨"), 1},
        {6, QStringLiteral("第二章 暮"), 1},
    };
    QCOMPARE(book.chapters, chapters);

    // As the reader opens it: its pages, and the chapters at them.
    BookState state;
    const LoadResult loaded = LoadBook(state, path);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    QVERIFY(state.BookPages.at(1).contains(QStringLiteral("　　他说：山高路远。")));
    QCOMPARE(titlesOf(state.Chapters), (QList<std::pair<QString, qint8>>{
                                           {"卷一 山", 0}, {"第一章 晨", 1}, {"第二章 暮", 1}}));

    // An encoding chosen for the book (编码) does not garble it.
    BookState chosen;
    // The documents in the archive declare UTF-8 themselves, so the choice of GB18030 must make no
    // difference to the page.
    LoadOptions gb;
    gb.encoding = TextEncoding::Gb18030;
    QVERIFY(LoadBook(chosen, path, gb).ok);
    QCOMPARE(chosen.BookPages.at(1), state.BookPages.at(1));

    // The same from a file that does not say it is an EPUB by its name.
    QVERIFY(QFile::copy(path, files.path("book.zip")));
    QVERIFY(isEpubFile(files.path("book.zip")));
    QVERIFY(!isEpubFile(files.writeGbk("b.txt", "PK")));
}

// A big EPUB book shows its first pages while its documents are read and its page index is
// built on a worker: the same pages and chapters as laid out whole.
void TestEpub::bigEpubInTheBackground()
{
    BookFiles files;
    QString text;
    // Each chapter is a heading and thirty copies of one line; the count of search hits below
    // rests on that thirty.
    for (int i = 1; i <= 1000; ++i)
        text += QStringLiteral("第%1章 第%1个\r\n").arg(i)
                + QStringLiteral("　　这是第%1章的正文，写得长一些。\r\n").arg(i).repeated(30);
    const QString txt = files.writeGbk(QStringLiteral("big.txt"), text);
    const QString epub = files.path(QStringLiteral("big.epub"));
    QVERIFY(exportBook(txt, epub, ExportOptions()).ok);

    BookState whole;
    QVERIFY(LoadBook(whole, epub).ok);
    QCOMPARE(whole.Chapters.size(), 1000);
    BookState shown;
    LoadOptions options;
    // With a limit of 0 bytes a book of any size goes to the worker, and pieces of 65,536 bytes
    // make the work take many steps.
    options.backgroundFromBytes = 0;
    options.chunkBytes = 64 * 1024;
    const LoadResult loaded = LoadBook(shown, epub, options);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    // Checked before any waiting, as this page has to be right while the rest may still be in the
    // making.
    QCOMPARE(shown.BookPages.at(1), whole.BookPages.at(1));
    // The order matters: first wait for the worker, then let RefreshBook bring the state up to
    // date, and only then compare the page count and chapters.
    shown.BookPages.waitForIndex();
    RefreshBook(shown);
    QVERIFY(shown.IndexDone);
    QCOMPARE(shown.PageCount, whole.PageCount);
    QCOMPARE(shown.Chapters, whole.Chapters);
    for (const qint32 page : {2, whole.PageCount / 2, whole.PageCount - 2})
        QCOMPARE(shown.BookPages.at(page), whole.BookPages.at(page));

    // 查找 in it, as in the book laid out whole: the last chapter's words on its pages.
    const auto bytes = shown.BookPages.bytes();
    QList<SearchHit> hits;
    searchBook(*bytes->source, bytes->index, QStringLiteral("第1000章的正文"),
               [&hits](QList<SearchHit> &&found) {
                   // Hits are appended, so the test does not depend on how many batches they
                   // arrive in.
                   hits.append(found);
                   return true;
               });
    // One hit for each copy of the chapter's line. The heading "第1000章 第1000个" lacks "的正文" and
    // does not count, and the first hit is on the heading's page because the text follows directly
    // below it.
    QCOMPARE(hits.size(), 30);
    QCOMPARE(hits.first().page, whole.Chapters.constLast().page);
    QVERIFY(whole.BookPages.at(hits.constLast().page).contains(QStringLiteral("第1000章")));
}

// A document that is not well-formed XML (HTML written loosely) is read whole all the same.
void TestEpub::looseHtml()
{
    BookFiles files;
    // Attributes without quotes, paragraphs and br never closed, and "&copy;", which XML does not
    // define. An entity nobody knows stays as written, the commented-out paragraph and the script
    // give no lines, and an image in the middle of a paragraph stays within its line.
    const QStringList documents{
        "<h2 id=c1>第一章 晨</h2><p>鸡鸣<br>天亮<p>他说 &amp; &#x4E00;&copy;<img src=a.png>完</p>"
        "<!-- 注释 <p>不是正文</p> --><script>var x = 1;</script><p>&unknown; 尾",
        "<h2>第二章 暮</h2><p>x</p>"};
    const EpubText book = readEpub(
        files.write(QStringLiteral("book.epub"), makeZip(bookEntries(Toc::Nav, documents))));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.lines, (QStringList{"第一章 晨", "　　鸡鸣", "　　天亮", "　　他说 & 一©［图］完",
                                      "　　&unknown; 尾", "第二章 暮", "　　x"}));
    const QList<EpubText::Chapter> chapters{
        {0, QStringLiteral("卷一 山"), 0},
        {0, QStringLiteral("第一章 晨"), 1},
        {5, QStringLiteral("第二章 暮"), 1},
    };
    QCOMPARE(book.chapters, chapters);
}

void TestEpub::refused_data()
{
    QTest::addColumn<Entries>("entries");
    // A row gives either entries to be zipped or, with an empty list, the raw bytes of the file.
    QTest::addColumn<QByteArray>("bytes"); // instead of entries
    QTest::addColumn<QString>("error");

    const auto book = bookEntries(Toc::Both, kDocuments);
    const auto without = [&book](const QString &name) {
        auto entries = book;
        entries.removeIf([&name](const auto &entry) { return entry.first == name; });
        return entries;
    };
    // Replaces an entry in its place, so the order of the archive and "mimetype" at its head are
    // kept; a name not yet in the book is added at the end.
    const auto with = [&book](const QString &name, const QByteArray &bytes) {
        auto entries = book;
        for (auto &entry : entries) {
            if (entry.first == name)
                entry.second = bytes;
        }
        if (std::none_of(entries.begin(), entries.end(),
                         [&name](const auto &entry) { return entry.first == name; }))
            entries.append({name, bytes});
        return entries;
    };
    QTest::newRow("not a zip") << Entries() << QByteArray("第一章 这不是压缩包\r\n")
                               << "EPUB 文件已损坏（不是有效的 zip 压缩包）：book.epub";
    QTest::newRow("wrong mimetype")
        << with("mimetype", "application/zip") << QByteArray()
        << "不是 EPUB 文件（mimetype 不是 application/epub+zip）：book.epub";
    QTest::newRow("no mimetype") << without("mimetype") << QByteArray()
                                 << "不是 EPUB 文件（缺少 mimetype）：book.epub";
    QTest::newRow("no container") << without("META-INF/container.xml") << QByteArray()
                                  << "EPUB 文件不完整，缺少“META-INF/container.xml”：book.epub";
    QTest::newRow("missing document") << without("OPS/text/d2.xhtml") << QByteArray()
                                      << "EPUB 文件不完整，缺少“OPS/text/d2.xhtml”：book.epub";
    // The text itself is not encrypted here: the book must be refused because this entry names one
    // of its documents as encrypted with AES.
    QTest::newRow("encrypted") << with(
        "META-INF/encryption.xml",
        "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
        "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
        "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
        "<enc:CipherData><enc:CipherReference URI=\"OPS/text/d1.xhtml\"/></enc:CipherData>"
        "</enc:EncryptedData></encryption>")
                               << QByteArray()
                               << "这本 EPUB 书受数字版权保护（DRM），无法打开：book.epub";
    // 80 << 20 is 83,886,080 spaces, which deflate packs into a small file, so the refusal has to
    // go by the unpacked size.
    QTest::newRow("zip bomb") << with("OPS/text/d2.xhtml", QByteArray(80 << 20, ' '))
                              << QByteArray()
                              << "EPUB 文件解压后过大（可能是恶意文件），无法打开：book.epub";
    // The last entry is the package document. The replacement is made on a copy, as replace()
    // changes the array it is called on, and the notice must show the path as the manifest has it.
    QTest::newRow("a spine path escaping the archive")
        << with("OPS/book.opf",
                QByteArray(book.constLast().second).replace("text/d2.xhtml", "../../../etc/passwd"))
        << QByteArray()
        << "EPUB 文件中有越出压缩包的路径“../../../etc/passwd”，无法打开：book.epub";
    // Nothing in the manifest refers to this entry; its name alone is enough for the book to be
    // refused.
    QTest::newRow("an entry escaping the archive")
        << with("../evil.xhtml", "x") << QByteArray()
        << "EPUB 文件中有越出压缩包的路径“../evil.xhtml”，无法打开：book.epub";
}

// A broken, protected or hostile EPUB is refused with a Chinese notice, by the reader too.
void TestEpub::refused()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.epub"),
                                     entries.isEmpty() ? bytes : makeZip(entries));
    const EpubText book = readEpub(path);
    QVERIFY(!book.ok);
    // The notice may give the file with its folder, which differs from run to run, so the folder
    // is removed. Slashes are dropped on both sides, since one may remain after the folder and the
    // expected text has its own, as in "META-INF/container.xml".
    QCOMPARE(QString(book.error).remove(files.path({})).remove(u'/'), QString(error).remove(u'/'));
    BookState state;
    const LoadResult loaded = LoadBook(state, path);
    QVERIFY(!loaded.ok);
    QVERIFY(loaded.error.endsWith(QStringLiteral("book.epub")));
    // A refused book leaves the state with a single page.
    QCOMPARE(state.PageCount, 1);
}

// Fonts obfuscated as EPUB allows are no protection of the text: the book opens.
void TestEpub::obfuscatedFontsAreNoProtection()
{
    auto entries = bookEntries(Toc::Nav, kDocuments);
    // Differs from the refused "encrypted" row in its algorithm, the one EPUB defines for fonts,
    // and in its target, a font instead of a document. The font itself is not in the archive,
    // which must not stop the book from opening either.
    entries.append(
        Entry("META-INF/encryption.xml",
              "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
              "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
              "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
              "<enc:CipherData><enc:CipherReference URI=\"OPS/font.otf\"/></enc:CipherData>"
              "</enc:EncryptedData></encryption>"));
    BookFiles files;
    const EpubText book = readEpub(files.write("book.epub", makeZip(entries)));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.lines, kLines);
}

// Bookmarks go out as a Markdown table, the text's own "|" kept as written.
void TestEpub::bookmarks()
{
    BookFiles files;
    // The second mark has no chapter and an earlier page than the first: its first cell must stay
    // empty, and the rows must keep the order given rather than be sorted by page.
    const QList<BookmarkLine> marks{
        {QStringLiteral("第一卷 · 第二章"), 12, QStringLiteral("书签 | 一"),
         QStringLiteral("他说：“a|b”")},
        {QString(), 2, QStringLiteral("开头"), QStringLiteral("山中岁月")},
    };
    QString error;
    QVERIFY(writeBookmarks(files.path("marks.md"), QStringLiteral("山中岁月"), marks,
                           TextEncoding::Gb18030, &error));
    QFile file(files.path("marks.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A bar in a name or a quotation is written with a backslash before it; otherwise Markdown
    // would end the cell there and the row would have too many columns.
    QCOMPARE(fromGb18030(file.readAll()),
             QStringLiteral(
                 "# 山中岁月 · 书签\r\n\r\n| 章节 | 页 | 名称 | 书签处 |\r\n|---|---|---|---|\r\n"
                 "| 第一卷 · 第二章 | 12 | 书签 \\| 一 | 他说：“a\\|b” |\r\n"
                 "|  | 2 | 开头 | 山中岁月 |\r\n"));
}

// Runs the tests on a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestEpub)
#include "tst_epub.moc"
