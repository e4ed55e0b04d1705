// Books that are not what the reader hopes for: missing, folders, special files, read
// errors, empty, binary, badly encoded, one enormous line, mixed line ends. Each gives a
// correct table or a clear failure, and nothing is ever written.

#include "bookfiles.h"
#include "literallayout.h"

#include "core/localpath.h"
#include "core/pagelayout.h"
#include "core/systemerror.h"
#include "core/textsniff.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qel3;
using namespace Qel3::Testing;

class TestBookFiles : public QObject
{
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void accessDenied();
    void notText_data();
    void notText();
    void sameAsLiteral_data();
    void sameAsLiteral();
    void enormousSingleLine_data();
    void enormousSingleLine();
    void deliveredReadmeReadsAsItsGbkForm();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void gbkNamedBookOpens();
    void everySystemErrorIsChinese();
};

void TestBookFiles::failures_data()
{
    QTest::addColumn<QString>("name"); // in the test folder; empty: the path itself is empty
    QTest::addColumn<QString>("cause");

    QTest::newRow("missing file") << "missing.txt" << QStringLiteral("找不到文件");
    QTest::newRow("missing folder") << "nowhere/book.txt" << QStringLiteral("找不到文件");
    QTest::newRow("below a file") << "plain.txt/book.txt" << QStringLiteral("找不到文件");
    QTest::newRow("folder") << "folder" << QStringLiteral("文件夹");
    QTest::newRow("FIFO") << "fifo" << QStringLiteral("不是普通文件");
    QTest::newRow("empty name") << QString() << QStringLiteral("文件名无效");
    // Regular by their mode, but the system's: told so, not taken for a disk fault.
    QTest::newRow("a file of /proc that cannot be read")
        << "/proc/self/mem" << QStringLiteral("不是普通文件");
    QTest::newRow("a file of /proc") << "/proc/self/status" << QStringLiteral("不是普通文件");
    QTest::newRow("a file of /sys")
        << "/sys/kernel/mm/transparent_hugepage/enabled" << QStringLiteral("不是普通文件");
    // The causes are Chinese, never the C library's English.
    QTest::newRow("symbolic link loop") << "loop.txt" << QStringLiteral("文件名无效");
    QTest::newRow("name too long")
        << QString(300, QLatin1Char('x')) + ".txt" << QStringLiteral("文件名太长");
}

void TestBookFiles::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, cause);

    BookFiles files;
    files.writeGbk(QStringLiteral("plain.txt"), QStringLiteral("abc"));
    QVERIFY(QDir(files.path(QString())).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(files.path(QStringLiteral("fifo"))).constData(), 0600), 0);
    QVERIFY(QFile::link(files.path(QStringLiteral("loop.txt")),
                        files.path(QStringLiteral("loop.txt"))));
    const QStringList before = files.entries();

    const QString path = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name
                                                                             : files.path(name);
    BookState state;
    QVERIFY(LoadBook(state, files.path(QStringLiteral("plain.txt"))).ok);
    state.CurrentPage = 2;
    const LoadResult result = LoadBook(state, path);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(cause), qPrintable(result.error));
    QVERIFY2(result.error.contains(path), qPrintable(result.error));
    QString rest = result.error;
    rest.remove(path);
    QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))),
             qPrintable(result.error));
    QCOMPARE(state.PageCount, 1);
    QCOMPARE(state.BookPages.toList(), (QList<QString>{QString(), QString()}));
    QCOMPARE(state.CurrentPage, 2);
    QCOMPARE(files.entries(), before);
}

void TestBookFiles::accessDenied()
{
    if (::geteuid() == 0)
        QSKIP("root reads any file; tst_paginatetool checks this as an unprivileged user");
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("secret.txt"), QStringLiteral("abc"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    BookState state;
    const LoadResult result = LoadBook(state, path);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QStringLiteral("拒绝访问")), qPrintable(result.error));
    QCOMPARE(state.PageCount, 1);
}

void TestBookFiles::notText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");

    const QByteArray chapter = toGb18030(QStringLiteral("第一章　江湖\r\n　　夜雨十年灯。\r\n"));
    // A zip's local header, as an .epub starts.
    QTest::newRow("epub") << "小说.epub" << QByteArray("PK\x03\x04\x14\0\0\0\0\0mimetype", 18)
                          << true;
    QTest::newRow("PDF") << "book.pdf" << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n")
                         << true;
    QTest::newRow("PNG named .txt")
        << "cover.txt" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << true;
    QTest::newRow("JPEG") << "cover.jpg" << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) << true;
    QTest::newRow("gzip") << "book.txt.gz" << QByteArray("\x1F\x8B\x08\0\0\0\0\0", 8) << true;
    QTest::newRow("program") << "qel3reader"
                             << QByteArray("\x7F"
                                           "ELF\x02\x01\x01",
                                           7)
                             << true;
    QByteArray noise(4096, '\0');
    QRandomGenerator random(26);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("unknown binary (control bytes)") << "data.bin" << noise << true;
    // Text that opens: stray control bytes, old DOS marks, UTF-16 with its mark, a start
    // that looks like a signature's first letters.
    QTest::newRow("stray NUL") << "a.txt" << chapter + QByteArray(1, '\0') + chapter << false;
    QTest::newRow("a few stray controls in a short text")
        << "b.txt" << QByteArray("\x01\x02\x03") + chapter << false;
    QTest::newRow("DOS end mark, form feeds, colour codes")
        << "c.txt" << (chapter + "\f\x1B[1m").repeated(40) + "\x1A" << false;
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QStringLiteral("Chapter 1\r\nThe end.\r\n").repeated(20))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16LE with its mark") << "d.txt" << utf16 << false;
    QTest::newRow("starts like bzip2")
        << "e.txt" << QByteArray("BZh9 is not a chapter.\r\n") << false;
    QTest::newRow("starts like a zip") << "f.txt" << QByteArray("PKU 北京大学\r\n") << false;
    QTest::newRow("empty") << "g.txt" << QByteArray() << false;
}

// A file that is plainly not text is known as such, and named in the notice the reader
// shows; text with a stray control byte is text. (The layout itself takes any bytes.)
void TestBookFiles::notText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);

    BookFiles files;
    const QString path = files.write(name, bytes);
    QCOMPARE(isPlainlyNotText(bytes), refused);
    QCOMPARE(fileIsPlainlyNotText(path), refused);
    QCOMPARE(notTextMessage(path), QStringLiteral("不是文本文件，无法打开：") + name);
}

void TestBookFiles::sameAsLiteral_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("0 bytes") << QByteArray();
    QTest::newRow("NUL bytes") << QByteArray("\0\0abc\0\r\n\x01\x02\0  x\0", 16);
    QTest::newRow("invalid GBK") << QByteArray("\xD6\xD0\x80\xFF\xD6 ok\r\n\x81\x30\x81");
    QByteArray mixed;
    for (int i = 0; i < 400; ++i) {
        mixed += toGb18030(QStringLiteral("第%1段，天地玄黄宇宙洪荒").arg(i).repeated(1 + i % 5));
        mixed += QByteArrayList{"\r", "\n", "\r\n", "\n\r", "\r\r\n"}.at(i % 5);
        if (i % 7 == 0)
            mixed += "    ";
    }
    QTest::newRow("mixed CR, LF, CR LF") << mixed;
    QTest::newRow("UTF-8") << QStringLiteral("  第一章\n　　正文$B$😀").toUtf8();
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QStringLiteral("  第一章\r\n　　正文$L$😀\r\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16LE") << utf16;
}

void TestBookFiles::sameAsLiteral()
{
    QFETCH(QByteArray, bytes);
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), bytes);
    const LiteralBook expected = literalLayout(bytes, path);
    for (const qsizetype chunk :
         {qsizetype(4), qsizetype(7), qsizetype(1000), qsizetype(1) << 20}) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        const LoadResult result = LoadBook(state, path, options);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.encoding, expected.encoding);
        QCOMPARE(state.PageCount, expected.pageCount);
        QCOMPARE(state.BookPages.toList(), expected.pages);
    }
    QCOMPARE(files.entries(), QStringList{"book.txt"});
}

// readme.txt is delivered as UTF-8 with a byte-order mark, for the desktop's editors; the
// reader lays it out exactly as the same text in GB18030.
void TestBookFiles::deliveredReadmeReadsAsItsGbkForm()
{
    QFile delivered(qEnvironmentVariable("QEL3_SOURCE_DIR")
                    + QStringLiteral("/resources/delivered/readme.txt"));
    QVERIFY2(delivered.open(QIODevice::ReadOnly), qPrintable(delivered.fileName()));
    const QByteArray bytes = delivered.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    Utf8Validator validator;
    QVERIFY(validator.feed(bytes.mid(3)) && validator.finish());
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY(text.startsWith(QStringLiteral("栎舟电子书下载阅读器")));

    BookFiles files;
    BookState utf8;
    const LoadResult fromUtf8 = LoadBook(utf8, files.write(QStringLiteral("utf8.txt"), bytes));
    QVERIFY2(fromUtf8.ok, qPrintable(fromUtf8.error));
    QCOMPARE(fromUtf8.encoding, QStringLiteral("UTF-8"));
    BookState gbk;
    const LoadResult fromGbk = LoadBook(gbk,
                                        files.write(QStringLiteral("gbk.txt"), toGb18030(text)));
    QVERIFY2(fromGbk.ok, qPrintable(fromGbk.error));
    QCOMPARE(fromGbk.encoding, QStringLiteral("GB18030"));
    QCOMPARE(utf8.PageCount, gbk.PageCount);
    QCOMPARE(utf8.BookPages.toList().mid(1),
             gbk.BookPages.toList().mid(1)); // the information pages name the files
}

void TestBookFiles::enormousSingleLine_data()
{
    QTest::addColumn<QByteArray>("unit"); // repeated to fill the line
    QTest::newRow("plain letters") << QByteArray("a");
    QTest::newRow("markers everywhere") << QByteArray("ab$B$c$L$d$$ ");
}

// One line of 20 MB without a line end (4 MB in sanitizer builds): read in pieces, never
// held whole, and laid out in time proportional to its length.
void TestBookFiles::enormousSingleLine()
{
    QFETCH(QByteArray, unit);
    const qsizetype size = isSanitizedBuild() ? (qsizetype(4) << 20) : (qsizetype(20) << 20);
    const QByteArray bytes = unit.repeated(size / unit.size());
    BookFiles files;
    const QString path = files.write(QStringLiteral("line.txt"), bytes);

    BookState state;
    const LoadResult result = LoadBook(state, path);
    QVERIFY2(result.ok, qPrintable(result.error));
    if (unit == "a") {
        const qint64 displayLines = (bytes.size() + 22) / 23;
        QCOMPARE(qint64(state.PageCount), PageLayout::pageCountFor(displayLines + 1, 18));
        QCOMPARE(state.BookPages.at(1),
                 (QStringLiteral("\r\n\r\n") + QString(23, u'a')).repeated(17));
        QCOMPARE(state.BookPages.at(2), QStringList(18, QString(23, u'a')).join("\r\n\r\n"));
        const qint64 lastLine = bytes.size() - (displayLines - 1) * 23;
        const qint64 textPages = (displayLines + 1 + 17) / 18;
        QVERIFY(state.BookPages.at(textPages).endsWith(QString(lastLine, u'a')));
        QVERIFY(state.BookPages.at(textPages + 1).isEmpty());
    } else {
        // The same line cut in two at a point that is not a unit boundary must lay out
        // like the literal layout of its decoded text (checked on a smaller copy).
        const QByteArray small = bytes.left(200000 + 7);
        const QString smallPath = files.write(QStringLiteral("small.txt"), small);
        BookState smallState;
        QVERIFY(LoadBook(smallState, smallPath).ok);
        const LiteralBook expected = literalLayout(small, smallPath);
        QCOMPARE(smallState.BookPages.toList(), expected.pages);
        QVERIFY(state.PageCount > smallState.PageCount * 20);
    }
}

// A name as the system gives it comes back byte for byte, whatever it is.
void TestBookFiles::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("UTF-8") << QByteArray("/书/第一卷.txt") << QStringLiteral("/书/第一卷.txt");
    QTest::newRow("GBK") << QByteArray("/tmp/\xD6\xD0\xCE\xC4.txt")
                         << QStringLiteral("/tmp/中文.txt");
    QTest::newRow("GBK with an ASCII trail byte")
        << QByteArray("/tmp/\x81\x40\xB0\xA1.txt") << QStringLiteral("/tmp/丂啊.txt");
    QTest::newRow("UTF-8 folder, GBK name")
        << QByteArray("/小说/\xC8\xFD\xCC\xE5.txt") << QStringLiteral("/小说/三体.txt");
    QTest::newRow("a lone byte") << QByteArray("/a\xFF") << QString();
    QTest::newRow("surrogate as UTF-8 (CESU)") << QByteArray("/\xED\xA0\x80x") << QString();
}

void TestBookFiles::namesThatAreNotUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString path = pathFromLocalBytes(bytes);
    QCOMPARE(localFileName(path), bytes);
    if (!shown.isEmpty())
        QCOMPARE(displayPath(path), shown);
}

// A book whose file name is GBK (an archive made on Chinese Windows) opens by the name as
// given; a missing one is named in Chinese characters, not in mangled ones.
void TestBookFiles::gbkNamedBookOpens()
{
    BookFiles files;
    const QByteArray folder = QFile::encodeName(files.path(QString()));
    const QByteArray name = folder + "/\xC8\xFD\xCC\xE5.txt"; // 三体.txt in GBK
    const QByteArray text = toGb18030(
        QStringLiteral("第一章 科学边界\r\n　　汪淼觉得来找他的这四个人是一个奇怪的组合。\r\n"));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeBook = qScopeGuard([&name] { ::unlink(name.constData()); });
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(fd);

    BookState state;
    const LoadResult result = LoadBook(state, pathFromLocalBytes(name));
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(state.BookPages.toList().join(QString()).contains(QStringLiteral("汪淼")));
    QVERIFY(bookFileProblem(pathFromLocalBytes(name)).isEmpty());

    const QString missing = pathFromLocalBytes(folder + "/\xC8\xFD\xCC\xE5\xB6\xFE.txt");
    const LoadResult none = LoadBook(state, missing);
    QVERIFY(!none.ok);
    QVERIFY2(none.error.contains(QStringLiteral("三体二.txt")), qPrintable(none.error));
    QCOMPARE(bookFileProblem(missing), none.error);
}

void TestBookFiles::everySystemErrorIsChinese()
{
    for (int error = 1; error < 134; ++error) {
        const QString text = systemErrorText(error);
        QVERIFY2(!text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(QStringLiteral("%1: %2").arg(error).arg(text)));
    }
    QCOMPARE(systemErrorText(ELOOP), QStringLiteral("路径里的符号链接太多（或成环）"));
}

QTEST_GUILESS_MAIN(TestBookFiles)
#include "tst_bookfiles.moc"
