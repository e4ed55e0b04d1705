/*
 * Clicks links on a page from a local HTTP server and checks what a download leaves on disk and on
 * screen. gbkNovel() and binaryBytes() are both the served replies and the expected file contents,
 * so saving has to be exact to the byte. initTestCase() registers the pages and the stalling
 * handler once, and the tests that click share them. Those tests open /books.htm, pick a link by
 * its id, then compare the saved file, the listing of m_cwd, the recorded host calls and the
 * status bar. The naming and placing functions are also called directly, without a page.
 */
#include "browser/browser.h"
#include "browser/page/webmain.h"
#include "browser/profile/downloadline.h"
#include "browser/profile/downloads.h"
#include "browser/window/browserstatus.h"
#include "browser/window/frmie.h"
#include "core/book.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"

#include "browserfixture.h"
#include "readertestcase.h"
#include "support/browsertestkit.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <unistd.h>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

QByteArray gbkNovel()
{
    QStringEncoder gbk("GBK");
    // The named type matters: encode() returns a lazy object, and converting it to QByteArray does
    // the encoding.
    QByteArray bytes = gbk.encode(
        QStringLiteral("第一章 山中\r\n　　山中无甲子，寒尽不知年。\r\n"));
    // Bytes a text filter would change: a lone CR, a pair outside GBK, no final break.
    bytes += QByteArray("\xb0\xa1\r\xfe\xfe", 5);
    return bytes;
}

QByteArray binaryBytes()
{
    // Since 7 is odd, i * 7 modulo 256 runs through all 256 byte values before it repeats, so NUL,
    // CR, LF and bytes above 0x7f all occur. 70000 bytes is also more than 64 KiB.
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char((i * 7) & 0xff));
    return bytes;
}

// Answers /big.txt with the headers of a large file and its first bytes, then sends
// nothing more: a download that stays in progress until it is cancelled.
std::optional<LoopbackHttpServer::Response>
bigFileStalls(const LoopbackHttpServer::Request &request)
{
    // An empty result leaves the path to the pages registered with addPage(), which the other
    // links need.
    if (request.pathWithoutQuery() != "/big.txt")
        return std::nullopt;
    LoopbackHttpServer::Response big;
    big.contentType = "text/plain; charset=gbk";
    big.headers = {"Content-Disposition: attachment; filename=\"big.txt\""};
    big.body = QByteArray(64 * 1024, 'a');
    // Only 65536 of the announced 10000000 bytes are ever sent, so the client keeps waiting for
    // the rest.
    big.announcedLength = 10000000;
    return big;
}

} // namespace

// Downloads from a local test server: saved beside the taken pages, never over another
// file; a text file opens as a book.
class TestDownloads : public ReaderTestCase
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() and cleanupTestCase() once for the class, and init() and
    // cleanup() around each test, for a test with data around each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fileNames_data();
    void fileNames();
    void placingNeverReplaces();

    void gbkTextOpensAsBook();
    void otherTypeIsOnlySaved();
    void cancelledLeavesNothing();

private:
    // Clicks a link and waits until its download is saved; returns the path.
    QString downloadByClick(frmIE *window, const QString &selector);
};

void TestDownloads::initTestCase()
{
    setUpReader();
    // A failed check inside setUpReader() returns only from that helper, so the failure has to be
    // asked for here before going on with a half-built fixture.
    if (QTest::currentTestFailed())
        return;

    // The ids are the selectors the tests click. The first link has a query, /get?id=7, while its
    // page is registered under the bare path /get.
    m_server.addPage("/books.htm",
                     htmlPage("书", QStringLiteral("<a id=\"gbk\" href=\"/get?id=7\">TXT下载</a> "
                                                   "<a id=\"bin\" href=\"/tool\">工具</a> "
                                                   "<a id=\"big\" href=\"/big.txt\">大书</a>")));
    // The Chinese name comes as RFC 5987 UTF-8 in the header; the type says nothing.
    m_server.addPage("/get", gbkNovel(), "application/octet-stream",
                     {"Content-Disposition: attachment; filename=\"book.txt\"; "
                      "filename*=UTF-8''%E5%B0%8F%E8%AF%B4.txt"});
    // Neither the type nor the suffix marks this as text, so it takes the path where a file is
    // saved and not opened.
    m_server.addPage("/tool", binaryBytes(), "application/x-sh",
                     {"Content-Disposition: attachment; filename=\"setup.sh\""});
    m_server.setHandler(bigFileStalls);
    QVERIFY(m_server.start());
}

void TestDownloads::init()
{
    startTest();
}

void TestDownloads::cleanup()
{
    endTest();
}

void TestDownloads::cleanupTestCase()
{
    tearDownReader();
}

QString TestDownloads::downloadByClick(frmIE *window, const QString &selector)
{
    // The spy has to exist before the click, or a quick download could emit saved() unseen.
    QSignalSpy saved(browser().downloads(), &BrowserDownloads::saved);
    // QVERIFY cannot be used in a function that returns a value. The bracketed texts take its
    // place: the caller's comparison with the expected path fails and prints which step went
    // wrong.
    if (!clickElement(window, selector))
        return QStringLiteral("<no link>");
    // wait() reports only a signal that arrives while it runs. One that came during the click
    // makes it time out, and the isEmpty() check then still accepts the download.
    if (!saved.wait(15000) && saved.isEmpty())
        return QStringLiteral("<not saved>");
    return saved.first().first().toString();
}

void TestDownloads::fileNames_data()
{
    // "text" is the expected answer of isTextDownload(), "name" that of downloadFileName(), and
    // "third" is the name tried when the number 3 is reached.
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("third");
    QTest::newRow("txt by name") << "小说.txt"
                                 << "application/octet-stream" << true << "小说.txt"
                                 << "小说-3.txt";
    QTest::newRow("upper-case suffix") << "BOOK.TXT"
                                       << "" << true << "BOOK.TXT"
                                       << "BOOK-3.TXT";
    // Here the type alone decides, even with a charset parameter after it, and the missing .txt
    // suffix is added.
    QTest::newRow("txt by type") << "chapter"
                                 << "text/plain; charset=gbk" << true << "chapter.txt"
                                 << "chapter-3.txt";
    // The number goes before the last suffix only, so setup.tar.gz becomes setup.tar-3.gz.
    QTest::newRow("other") << "setup.tar.gz"
                           << "application/gzip" << false << "setup.tar.gz"
                           << "setup.tar-3.gz";
    QTest::newRow("no suffix") << "README"
                               << "application/octet-stream" << false << "README"
                               << "README-3";
    // Folder parts sent by a server must not steer where the file lands; only the last component
    // stays.
    QTest::newRow("folders dropped") << "../../.config/autostart/x.desktop"
                                     << "" << false << "x.desktop"
                                     << "x-3.desktop";
    QTest::newRow("backslashes too") << "..\\..\\evil.txt"
                                     << "" << true << "evil.txt"
                                     << "evil-3.txt";
    QTest::newRow("hidden made visible") << ".bashrc"
                                         << "" << false << "bashrc"
                                         << "bashrc-3";
    // A name that is empty once dots and folders are removed falls back to a fixed one.
    QTest::newRow("nothing left") << ".."
                                  << "" << false << "download"
                                  << "download-3";
}

void TestDownloads::fileNames()
{
    QFETCH(QString, suggested);
    QFETCH(QString, mimeType);
    QFETCH(bool, text);
    QFETCH(QString, name);
    QFETCH(QString, third);
    QCOMPARE(isTextDownload(mimeType, suggested), text);
    QCOMPARE(downloadFileName(suggested, text), name);
    QCOMPARE(numberedFileName(name, 3), third);
}

// Whatever holds a name (a file, a folder, a link to elsewhere, a dangling link) is
// neither replaced nor written through.
void TestDownloads::placingNeverReplaces()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir dir(folder.path());
    // The source lies in the target folder itself, under a name that does not compete with
    // book.txt.
    QFile source(dir.filePath(".work"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("new book");
    // Closing flushes the buffered bytes, so the placing function finds the full content on disk.
    source.close();

    QFile existing(dir.filePath("book.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old book");
    existing.close();
    QVERIFY(dir.mkdir("book-2.txt"));
    // The link points to a path "victim" that does not exist. The QFile called victim below is
    // another file, "other", which the link book-4.txt leads to.
    QVERIFY(QFile::link(dir.filePath("victim"), dir.filePath("book-3.txt"))); // dangling
    QFile victim(dir.filePath("other"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    QVERIFY(QFile::link(dir.filePath("other"), dir.filePath("book-4.txt")));

    QString error;
    const QString placed = placeFileExclusively(source.fileName(), dir.path(), "book.txt", &error);
    // book.txt is a file, -2 a folder, -3 a dangling link and -4 a link to a file, so -5 is the
    // first free name. Numbering starts at 2.
    QCOMPARE(placed, dir.filePath("book-5.txt"));
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(placed), QByteArray("new book"));
    QCOMPARE(readAll(dir.filePath("book.txt")), QByteArray("old book"));
    QCOMPARE(readAll(dir.filePath("other")), QByteArray("keep"));
    // Writing through the dangling link would have created this file.
    QVERIFY(!QFileInfo::exists(dir.filePath("victim")));

    // A folder that cannot be written: a reason, no file.
    if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(placeFileExclusively(source.fileName(), dir.path(), "x.txt", &error).isEmpty());
        // The same string was checked to be empty above, so this text comes from the refused call.
        QVERIFY(!error.isEmpty());
        // The temporary folder can only be emptied and removed once it is writable again.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);
    }
}

void TestDownloads::gbkTextOpensAsBook()
{
    // A book of the same name is there already: it stays.
    QFile older(m_cwd.filePath("小说.txt"));
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();

    frmIE *window = openWindow("/books.htm");
    QSignalSpy requested(browser().profile(), &QWebEngineProfile::downloadRequested);
    const QString path = downloadByClick(window, "#gbk");
    QCOMPARE(path, m_cwd.filePath("小说-2.txt"));
    QCOMPARE(readAll(path), gbkNovel());
    QCOMPARE(readAll(m_cwd.filePath("小说.txt")), QByteArray("older"));
    // Nothing else is left in the folder: no private folder, no partial file.
    QCOMPARE(m_cwd.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("小说-2.txt"), QStringLiteral("小说.txt")}));

    // Opened as a taken page is: the book, the sound, the reader shown.
    QCOMPARE(m_host.calls,
             (QStringList{QStringLiteral("open:小说-2.txt"), QStringLiteral("show")}));
    QCOMPARE(m_sound.played(), QStringList{m_sound.pageSoundPath()});
    QVERIFY(m_book->isVisible());
    QVERIFY2(m_book->book().state().BookPages.value(0).contains(QStringLiteral("小说-2.txt")),
             qPrintable(m_book->book().state().BookPages.value(0)));
    // These characters appear only if the file was decoded as GBK.
    QVERIFY(m_book->rightPageText().contains(QStringLiteral("山中无甲子")));
    QVERIFY(m_boxes.isEmpty());

    // The window says where the file went; the page stays.
    QVERIFY(window->browserStatus()->notice().contains(path));
    QVERIFY(window->browserStatus()->isVisible());
    QCOMPARE(window->webMain()->url(), m_server.url("/books.htm"));
    QCOMPARE(requested.size(), 1);
}

void TestDownloads::otherTypeIsOnlySaved()
{
    frmIE *window = openWindow("/books.htm");
    const QString path = downloadByClick(window, "#bin");
    // There is no number in the name, so the folder must start without a setup.sh from an earlier
    // test.
    QCOMPARE(path, m_cwd.filePath("setup.sh"));
    QCOMPARE(readAll(path), binaryBytes());
    // Nothing opened, nothing run, nothing made runnable.
    QVERIFY(m_host.calls.isEmpty());
    QVERIFY(m_sound.played().isEmpty());
    QVERIFY(!QFileInfo(path).isExecutable());
    QCOMPARE(window->browserStatus()->notice(), QStringLiteral("已下载到 ") + path);
    QCOMPARE(m_cwd.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("setup.sh")});
}

void TestDownloads::cancelledLeavesNothing()
{
    frmIE *window = openWindow("/books.htm");
    QSignalSpy requested(browser().profile(), &QWebEngineProfile::downloadRequested);
    QSignalSpy ended(browser().downloads(), &BrowserDownloads::ended);
    QVERIFY(clickElement(window, "#big"));
    QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 1, 15000);
    // The request is read again after the cancel, so it has to stay alive until the state check
    // below.
    auto *download = requested.first().first().value<QWebEngineDownloadRequest *>();

    // In progress: its line at the foot of the window shows how far it got.
    BrowserStatusBar *status = window->browserStatus();
    QTRY_COMPARE_WITH_TIMEOUT(status->downloadLines().size(), 1, 15000);
    auto *line = qobject_cast<DownloadLine *>(status->downloadLines().first());
    QVERIFY(line);
    QTRY_VERIFY_WITH_TIMEOUT(download->receivedBytes() >= 64 * 1024, 15000);
    // 65536 of 10000000 bytes is about 0.66 percent; a bar counting whole percents, rounded down,
    // would stay at 0 and fail here.
    QTRY_VERIFY_WITH_TIMEOUT(line->progressBar()->value() > 0, 15000);
    QVERIFY(status->isVisible());
    QVERIFY(!download->isFinished());

    line->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(download->isFinished(), 15000);
    QCOMPARE(download->state(), QWebEngineDownloadRequest::DownloadCancelled);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(status->downloadLines().isEmpty(), 15000);
    // Nothing under the final name, nothing partial anywhere in the folder.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_cwd.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList(),
        15000);
    QVERIFY(m_host.calls.isEmpty());
    QCOMPARE(status->notice(), QStringLiteral("已取消下载“big.txt”"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
