/*
 * Downloads small books from loopback sites, changes or removes some of those sites, and then
 * checks the books for new chapters, both through UpdateCheck and through the command-line tool's
 * --check. The downloads are real ones, made by ChapterListFetcher and then BookFetcher, and they
 * share one state folder with the check that follows. Results are looked up by book path, so the
 * tests do not depend on the order in which books are finished. The servers answer on the test's
 * own thread, so every wait has to keep the event loop turning.
 */
#include "bookfetch/bookfetcher.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/novelsite.h"
#include "bookfetch/updatecheck.h"
#include "support/loopbackhttpserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// No pause, one retry and a 20 ms wait before it keep the downloads short and let a site that is
// gone fail soon.
FetchSettings quickSettings()
{
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.timeoutMs = 5000;
    settings.retries = 1;
    settings.retryWaitMs = 20;
    return settings;
}

} // namespace

// Checking many downloaded books for new chapters at once, against generated sites on
// loopback servers: some grew, some did not, one is gone, one book has no known source.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksEveryBookWhateverFails();
    void oneRequestAtATimeWithThePause();
    void toolSaysEachBookOnALine();

private:
    QString download(LoopbackHttpServer &server, const NovelSite &site, const QString &name);
    // Three sites: the first grows by 3 chapters after the download, the second stays,
    // the third goes away. Returns the books in that order, and one never downloaded.
    QStringList threeSites();

    // An entry may be null: threeSites() destroys the third server but keeps its place, so the
    // indexes still match those of the books.
    std::vector<std::unique_ptr<LoopbackHttpServer>> m_servers;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUpdateCheck::init()
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUpdateCheck::cleanup()
{
    m_network.reset();
    m_servers.clear();
    m_dir.reset();
}

// Fetches the chapter list first and then the chapters it names, as a BookJob needs them already
// listed. Returns the path the fetcher wrote to, or an empty string if the list failed, a wait ran
// out or any chapter is missing; callers must check for that.
QString TestUpdateCheck::download(LoopbackHttpServer &server, const NovelSite &site,
                                  const QString &name)
{
    ChapterListFetcher list(m_network.get());
    list.setSettings(quickSettings());
    QSignalSpy listed(&list, &ChapterListFetcher::finished);
    list.start(server.url(site.tocPath()));
    if (!listed.wait(30000) || !listed.at(0).at(0).toBool())
        return {};
    BookJob job;
    job.tableOfContents = server.url(site.tocPath());
    job.title = site.bookTitle();
    job.chapters = list.list().chapters;
    job.outputPath = m_dir->filePath(name);
    BookFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    // Has to be the folder that the tests later give to UpdateCheck and, as --state-dir, to the
    // tool.
    fetcher.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy finished(&fetcher, &BookFetcher::finished);
    fetcher.start(job);
    if (!finished.wait(60000) || !fetcher.failedChapters().isEmpty())
        return {};
    return fetcher.outputPath();
}

// An early return gives an empty list, which the callers catch by expecting 4 books.
QStringList TestUpdateCheck::threeSites()
{
    QStringList books;
    for (int i = 0; i < 3; ++i) {
        m_servers.push_back(std::make_unique<LoopbackHttpServer>());
        if (!m_servers.back()->start())
            return {};
        NovelSite site;
        // 20, 21 and 22 chapters, so the three books differ in length.
        site.chapterCount = 20 + i;
        site.serve(*m_servers.back());
        books.append(download(*m_servers.back(), site, QStringLiteral("书%1.txt").arg(i)));
        if (books.last().isEmpty())
            return {};
        // Served again only after the download: the book on disk has 20 chapters while the site
        // now lists 23, which the check must report as 3 new ones.
        if (i == 0) {
            site.chapterCount += 3;
            site.serve(*m_servers.back());
        }
    }
    m_servers.back().reset(); // the third site is gone
    // A book that did not come through download(), so there is no address to check it against. Its
    // text reaches the disk when the file object closes on return.
    QFile never(m_dir->filePath("自己写的.txt"));
    never.open(QIODevice::WriteOnly);
    never.write("第一章\n");
    books.append(never.fileName());
    return books;
}

void TestUpdateCheck::checksEveryBookWhateverFails()
{
    const QStringList books = threeSites();
    QCOMPARE(books.size(), 4);
    UpdateCheck check(m_network.get());
    check.setSettings(quickSettings());
    check.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy checked(&check, &UpdateCheck::bookChecked);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start(books);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    // One signal and one result for each book, the two that cannot be checked included.
    QCOMPARE(checked.size(), 4);
    QCOMPARE(check.results().size(), 4);
    QHash<QString, UpdateCheck::Result> byBook;
    for (const UpdateCheck::Result &result : check.results())
        byBook.insert(result.bookPath, result);
    QCOMPARE(byBook.value(books[0]).newChapters, 3);
    QVERIFY(byBook.value(books[0]).error.isEmpty());
    // Chapters added at the end count as new ones, not as a changed list.
    QVERIFY(!byBook.value(books[0]).listChanged);
    QCOMPARE(byBook.value(books[0]).title, QStringLiteral("山中岁月"));
    // The host alone, without the server's port.
    QCOMPARE(byBook.value(books[0]).site, QStringLiteral("127.0.0.1"));
    QCOMPARE(byBook.value(books[1]).newChapters, 0);
    QVERIFY(byBook.value(books[1]).error.isEmpty());
    QVERIFY(!byBook.value(books[2]).error.isEmpty());
    QVERIFY(!byBook.value(books[3]).error.isEmpty());
    // Nothing but the tables of contents was asked for.
    for (int i = 0; i < 2; ++i) {
        for (const QString &path : m_servers[i]->requestedPaths())
            QVERIFY2(!path.contains("chapter"), qPrintable(path));
    }
}

// All four books have the same table of contents address, and it is still asked for once per book.
void TestUpdateCheck::oneRequestAtATimeWithThePause()
{
    // Four books of one site: each table of contents after the one before, the pause apart.
    m_servers.push_back(std::make_unique<LoopbackHttpServer>());
    QVERIFY(m_servers.back()->start());
    NovelSite site;
    site.chapterCount = 10;
    site.serve(*m_servers.back());
    QStringList books;
    for (int i = 0; i < 4; ++i)
        books.append(download(*m_servers.back(), site, QStringLiteral("同站%1.txt").arg(i)));
    // download() gives an empty path on failure, so this stops the test if any of the four did not
    // arrive.
    QVERIFY(!books.contains(QString()));
    // Forgets the requests made by the downloads, leaving only those of the check to be counted.
    m_servers.back()->clearRequests();
    FetchSettings settings = quickSettings();
    settings.pauseMs = 150;
    UpdateCheck check(m_network.get());
    check.setSettings(settings);
    check.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start(books);
    QVERIFY(finished.wait(60000));
    const QList<LoopbackHttpServer::Request> asked = m_servers.back()->requests();
    QCOMPARE(asked.size(), 4);
    // Measured from one answer to the next request, with 10 ms allowed below the 150 ms pause: an
    // answer at 30 and a request at 180 give 150, which passes; a request at 160 would give 130
    // and fail.
    for (int i = 1; i < asked.size(); ++i)
        QVERIFY(asked[i].arrivedMs - asked[i - 1].answeredMs >= 140);
}

void TestUpdateCheck::toolSaysEachBookOnALine()
{
    const QStringList books = threeSites();
    QCOMPARE(books.size(), 4);
    QProcess tool;
    tool.start(qEnvironmentVariable("QEL3_BIN_DIR") + "/qel3-fetchbook",
               QStringList{"--check", "--pause-ms", "0", "--retries", "1", "--retry-wait-ms", "20",
                           "--state-dir", m_dir->filePath("state")}
                   + books);
    // The loopback servers answer on this thread: wait with the event loop running.
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 60000);
    QCOMPARE(tool.exitCode(), 1); // not every book could be checked
    // Trimmed first, as the newline after the last line would otherwise split off a fifth, empty
    // entry.
    const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QHash<QString, QJsonObject> byBook;
    for (const QByteArray &line : lines) {
        // A line that is not a JSON object becomes an empty one, filed under an empty path, and
        // the lookups below then miss its book.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        byBook.insert(entry.value("book").toString(), entry);
    }
    QCOMPARE(byBook.value(books[0]).value("newChapters").toInt(), 3);
    // The default of -1 tells a missing value from a real 0; with toInt() alone, a book left out
    // of the output would pass as having no new chapters.
    QCOMPARE(byBook.value(books[1]).value("newChapters").toInt(-1), 0);
    QVERIFY(byBook.value(books[2]).contains("error"));
    QVERIFY(byBook.value(books[3]).contains("error"));
}

// Runs the tests under a QCoreApplication, which gives the event loop that sockets and processes
// need without a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file, not in a header.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
