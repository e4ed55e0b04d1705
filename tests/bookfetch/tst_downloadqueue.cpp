/*
 * Drives a DownloadQueue against a loopback server that plays a generated site of 16 chapters,
 * checking states right after downloads are added and again once their finished signals have come.
 * Each test starts from a fresh server, network manager, folder and site, and builds its jobs
 * straight from the site's chapter addresses, so the table of contents is named but not requested.
 * What the queue reports is then held against the server's own record of which chapters were asked
 * for and when.
 */
#include "bookfetch/downloadqueue.h"
#include "bookfetch/novelsite.h"
#include "support/loopbackhttpserver.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

// Several downloads queued: one at a time per site, the site's pause kept from one to
// the next, side by side across sites; their states and the unfinished ones.
class TestDownloadQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoFromOneSiteOneAfterTheOther();
    void otherSitesRunAtOnceAndCancelling();

private:
    BookJob job(int first, int last, const QString &title) const;

    std::unique_ptr<LoopbackHttpServer> m_server;
    // Queues get this as a raw pointer, so it has to outlive them: each test's queue is a local,
    // gone before cleanup() runs.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
    NovelSite m_site;
};

void TestDownloadQueue::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The test object is kept from one test to the next, so the site is set back to its defaults
    // before it is changed.
    m_site = NovelSite();
    m_site.chapterCount = 16;
    m_site.serve(*m_server);
    m_server->setHandler(m_site.slowChapters(15));
}

void TestDownloadQueue::cleanup()
{
    m_network.reset();
    m_server.reset();
    m_dir.reset();
}

// Both ends count and numbering starts at 0: job(8, 15, ...) holds 8 chapters, the site's ninth to
// sixteenth. The title also names the output file, so jobs within one test need different titles.
BookJob TestDownloadQueue::job(int first, int last, const QString &title) const
{
    BookJob job;
    job.tableOfContents = m_server->url(m_site.tocPath());
    job.title = title;
    for (int i = first; i <= last; ++i)
        job.chapters.append({m_site.chapterTitle(i), m_server->url(m_site.chapterPath(i))});
    job.outputPath = m_dir->filePath(title + ".txt");
    return job;
}

void TestDownloadQueue::twoFromOneSiteOneAfterTheOther()
{
    DownloadQueue queue(m_network.get());
    queue.setStateDirectory(m_dir->filePath("state"));
    FetchSettings settings;
    settings.pauseMs = 150;
    settings.perHost = 1; // so that two at once could only come from two downloads
    settings.timeoutMs = 10000;
    QSignalSpy finished(&queue, &DownloadQueue::finished);
    const int first = queue.addDownload(job(0, 7, "上卷"), settings);
    const int second = queue.addDownload(job(8, 15, "下卷"), settings);
    // The event loop has not turned since the downloads were added, so these states must be set
    // within addDownload() itself.
    QCOMPARE(queue.entry(first).state, DownloadQueue::State::Running);
    QCOMPARE(queue.entry(second).state, DownloadQueue::State::Waiting);
    QCOMPARE(queue.unfinished().size(), 2);
    // Both downloads carry this same address; the running one is the one to be found.
    QCOMPARE(queue.findActive(m_server->url(m_site.tocPath())), first);

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    QCOMPARE(finished.at(0).at(0).toInt(), first);
    QCOMPARE(queue.entry(first).state, DownloadQueue::State::Done);
    QCOMPARE(queue.entry(second).state, DownloadQueue::State::Done);
    QVERIFY(!queue.hasUnfinished());
    QFile upper(queue.entry(first).bookPath);
    QVERIFY(upper.open(QIODevice::ReadOnly));
    QVERIFY(upper.readAll() == m_site.book(0, 7));

    // Never two at once: the second book's first request came after the first book's
    // last answer, and its site's pause after it.
    const QList<LoopbackHttpServer::Request> requests = m_server->requests();
    // 8 + 8 chapters: one request each, with no table of contents and no retry among them.
    QCOMPARE(requests.size(), 16);
    QCOMPARE(m_server->mostAtOnce(), 1);
    qint64 firstDone = 0;
    qint64 secondStart = std::numeric_limits<qint64>::max();
    for (const LoopbackHttpServer::Request &request : requests) {
        const int chapter = m_site.chapterIndex(request.pathWithoutQuery());
        // Chapters 0 to 7 belong to the first book, 8 to 15 to the second.
        if (chapter < 8)
            firstDone = std::max(firstDone, request.answeredMs);
        else
            secondStart = std::min(secondStart, request.arrivedMs);
    }
    // The pause is 150 ms, with 10 ms allowed for timing: if the first book's last answer left at
    // 400, the second book's first request may arrive at 540 or later.
    QVERIFY2(secondStart >= firstDone + 140,
             qPrintable(QStringLiteral("%1 %2").arg(firstDone).arg(secondStart)));
}

void TestDownloadQueue::otherSitesRunAtOnceAndCancelling()
{
    DownloadQueue queue(m_network.get());
    queue.setStateDirectory(m_dir->filePath("state"));
    FetchSettings settings;
    settings.pauseMs = 2000;
    const int here = queue.addDownload(job(0, 7, "本站"), settings);
    const int waiting = queue.addDownload(job(8, 15, "本站续"), settings);
    BookJob elsewhere = job(0, 3, "别站");
    // The same server under another host name: the queue tells sites apart by host, so this
    // download need not wait for the two above.
    elsewhere.tableOfContents.setHost("localhost");
    for (PageLink &link : elsewhere.chapters)
        link.url.setHost("localhost");
    const int there = queue.addDownload(elsewhere, settings);
    QCOMPARE(queue.entry(here).state, DownloadQueue::State::Running);
    QCOMPARE(queue.entry(waiting).state, DownloadQueue::State::Waiting);
    QCOMPARE(queue.entry(there).state, DownloadQueue::State::Running);

    // A waiting one is taken off and never starts.
    queue.cancel(waiting);
    QCOMPARE(queue.entry(waiting).state, DownloadQueue::State::Cancelled);
    QStringList titles;
    for (const DownloadQueue::Entry &entry : queue.unfinished())
        titles.append(entry.title);
    QCOMPARE(titles, (QStringList{"本站", "别站"}));

    // Created after the waiting download was cancelled, so the two signals expected are those of
    // the running downloads.
    QSignalSpy finished(&queue, &DownloadQueue::finished);
    queue.cancelAll();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(queue.entry(here).state, DownloadQueue::State::Cancelled);
    QCOMPARE(queue.entry(there).state, DownloadQueue::State::Cancelled);
    QVERIFY(!queue.hasUnfinished());
    QTest::qWait(100);
    // Only the cancelled download held chapters 8 to 15; the other two asked within 0 to 7 and 0
    // to 3.
    for (const LoopbackHttpServer::Request &request : m_server->requests())
        QVERIFY(m_site.chapterIndex(request.pathWithoutQuery()) < 8);
}

QTEST_GUILESS_MAIN(TestDownloadQueue)
#include "tst_downloadqueue.moc"
