#include "bookfetch/bookfetcher.h"
#include "bookfetch/novelsite.h"
#include "bookfetch/pagerequest.h"
#include "support/loopbackhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <random>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Keeps every address the fetcher asks the network for, whether or not a server sees it.
class RecordingNetwork : public QNetworkAccessManager
{
public:
    QList<QUrl> asked;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override
    {
        asked.append(request.url());
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Answers pages as a web engine would after their scripts ran.
class FakeScriptPageLoader : public ScriptPageLoader
{
public:
    QHash<QUrl, QByteArray> pages; // the HTML after scripts, as UTF-8
    QList<QUrl> loaded;

    void load(const QUrl &url, std::function<void(const QString &html)> done) override
    {
        loaded.append(url);
        done(QString::fromUtf8(pages.value(url)));
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The process's peak resident memory in KiB since the last resetPeakMemory() (VmHWM).
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ uchar(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A decompression bomb: a gzip body of a great many zeros.
QByteArray gzipBomb(qsizetype zeros)
{
    const QByteArray plain(zeros, '\0');
    const QByteArray zlib = qCompress(plain, 9).sliced(4); // 2-byte header, deflate, Adler-32
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    gzip += zlib.sliced(2, zlib.size() - 6);
    const quint32 crc = crc32(plain);
    const quint32 size = quint32(plain.size());
    for (const quint32 word : {crc, size}) {
        for (int i = 0; i < 4; ++i)
            gzip += char((word >> (8 * i)) & 0xFF);
    }
    return gzip;
}

FetchSettings quickSettings()
{
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.timeoutMs = 2000;
    settings.retryWaitMs = 20;
    return settings;
}

} // namespace

class TestBookFetcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeBook_data();
    void wholeBook();
    void failuresRetriedThenListed();
    void retryFailedCompletesTheBook();
    void politeness_data();
    void politeness();
    void cancelAndResume_data();
    void cancelAndResume();
    void journalCutByACrash();
    void nothingSentToOtherHosts();
    void scriptOnlyPages();
    void retryAfter_data();
    void retryAfter();
    void redirectPolicy_data();
    void redirectPolicy();
    void timeLeftText_data();
    void timeLeftText();
    void hostileAnswers_data();
    void hostileAnswers();
    void retryAfterBeyondTheCap();
    void uniqueBookPaths_data();
    void uniqueBookPaths();

private:
    BookJob job(const NovelSite &site, int first = 0, int last = -1) const;
    bool run(BookFetcher &fetcher, const BookJob &job, int timeoutMs = 60000);
    QList<int> requestsPerChapter(const NovelSite &site) const;

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<RecordingNetwork> m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBookFetcher::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    m_network = std::make_unique<RecordingNetwork>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBookFetcher::cleanup()
{
    m_network.reset();
    m_server.reset();
    m_dir.reset();
}

BookJob TestBookFetcher::job(const NovelSite &site, int first, int last) const
{
    if (last < 0)
        last = site.chapterCount - 1;
    BookJob job;
    job.tableOfContents = m_server->url(site.tocPath());
    job.title = site.bookTitle();
    for (int i = first; i <= last; ++i)
        job.chapters.append(PageLink{site.chapterTitle(i), m_server->url(site.chapterPath(i))});
    job.outputPath = uniqueBookPath(m_dir->path(), site.bookTitle());
    return job;
}

bool TestBookFetcher::run(BookFetcher &fetcher, const BookJob &job, int timeoutMs)
{
    QSignalSpy finished(&fetcher, &BookFetcher::finished);
    fetcher.start(job);
    return finished.wait(timeoutMs) && finished.size() == 1 && !fetcher.isRunning();
}

QList<int> TestBookFetcher::requestsPerChapter(const NovelSite &site) const
{
    QList<int> counts(site.chapterCount, 0);
    for (const LoopbackHttpServer::Request &request : m_server->requests()) {
        for (int i = 0; i < site.chapterCount; ++i) {
            if (request.pathWithoutQuery() == site.chapterPath(i).toUtf8())
                ++counts[i];
        }
    }
    return counts;
}

// The book written from a generated site of each kind is exactly the generated text:
// headings from the table of contents, paragraphs indented, CR LF, GB18030, without the
// navigation, the ads, the scripts and the line the site puts in every chapter.
void TestBookFetcher::wholeBook_data()
{
    QTest::addColumn<int>("chapters");
    QTest::addColumn<NovelSite::Encoding>("encoding");
    QTest::addColumn<NovelSite::Layout>("layout");
    QTest::addColumn<bool>("charsetInHeader");
    QTest::addColumn<int>("pagesPerChapter");
    QTest::addColumn<QString>("declaredCharset"); // empty: the pages' own

    QTest::newRow("UTF-8, <div> with <br>s, 500 chapters")
        << 500 << NovelSite::Encoding::Utf8 << NovelSite::Layout::DivWithBreaks << true << 1
        << QString();
    QTest::newRow("GBK, <p>s, 500 chapters")
        << 500 << NovelSite::Encoding::Gbk << NovelSite::Layout::Paragraphs << true << 1
        << QString();
    QTest::newRow("GBK named only in <meta>, <div> with <br>s")
        << 40 << NovelSite::Encoding::Gbk << NovelSite::Layout::DivWithBreaks << false << 1
        << QString();
    QTest::newRow("UTF-8 named only in <meta>, <p>s")
        << 40 << NovelSite::Encoding::Utf8 << NovelSite::Layout::Paragraphs << false << 1
        << QString();
    QTest::newRow("each chapter split over two pages")
        << 40 << NovelSite::Encoding::Gbk << NovelSite::Layout::Paragraphs << true << 2
        << QString();
    // Sites whose pages misstate their charset.
    QTest::newRow("UTF-8 pages that say gb2312 in <meta>")
        << 40 << NovelSite::Encoding::Utf8 << NovelSite::Layout::Paragraphs << false << 1
        << QStringLiteral("gb2312");
    QTest::newRow("GBK pages under a UTF-8 header")
        << 40 << NovelSite::Encoding::Gbk << NovelSite::Layout::DivWithBreaks << true << 1
        << QStringLiteral("utf-8");
}

void TestBookFetcher::wholeBook()
{
    QFETCH(int, chapters);
    QFETCH(NovelSite::Encoding, encoding);
    QFETCH(NovelSite::Layout, layout);
    QFETCH(bool, charsetInHeader);
    QFETCH(int, pagesPerChapter);
    QFETCH(QString, declaredCharset);
    NovelSite site;
    site.pagesPerChapter = pagesPerChapter;
    site.declaredCharset = declaredCharset;
    site.chapterCount = chapters;
    site.encoding = encoding;
    site.layout = layout;
    site.charsetInHeader = charsetInHeader;
    site.serve(*m_server);

    BookFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    fetcher.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy progress(&fetcher, &BookFetcher::progressChanged);
    const BookJob book = job(site);
    QVERIFY(run(fetcher, book));

    QVERIFY(fetcher.errorString().isEmpty());
    QVERIFY(fetcher.failedChapters().isEmpty());
    QCOMPARE(fetcher.outputPath(), m_dir->filePath(site.bookTitle() + ".txt"));
    const QByteArray written = readAll(fetcher.outputPath());
    QCOMPARE(written.size(), site.book().size());
    QVERIFY(written == site.book());
    QCOMPARE(fetcher.progress().done, chapters);
    QCOMPARE(fetcher.progress().total, chapters);
    QVERIFY(progress.size() >= chapters);
    // Each chapter once, nothing else, two at a time at most.
    QCOMPARE(requestsPerChapter(site), QList<int>(chapters, 1));
    QCOMPARE(m_server->requests().size(), chapters * pagesPerChapter);
    QVERIFY(m_server->mostAtOnce() <= 2);
    // A complete book leaves no state behind.
    QVERIFY(QDir(m_dir->filePath("state")).entryList(QDir::Files).isEmpty());
}

// 500 twice then 200 and a 429 with Retry-After are retried and end in the book; a page
// that never answers is retried after each timeout, then listed; a 404 is listed at once.
void TestBookFetcher::failuresRetriedThenListed()
{
    NovelSite site;
    site.chapterCount = 12;
    site.serve(*m_server);
    QHash<QByteArray, int> asked;
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        const int count = ++asked[request.pathWithoutQuery()];
        LoopbackHttpServer::Response response;
        if (request.pathWithoutQuery() == site.chapterPath(2).toUtf8() && count <= 2) {
            response.status = 500;
            return response;
        }
        if (request.pathWithoutQuery() == site.chapterPath(4).toUtf8() && count == 1) {
            response.status = 429;
            response.headers = {"Retry-After: 1"};
            return response;
        }
        if (request.pathWithoutQuery() == site.chapterPath(6).toUtf8()) {
            response.noAnswer = true;
            return response;
        }
        if (request.pathWithoutQuery() == site.chapterPath(8).toUtf8()) {
            response.status = 404;
            return response;
        }
        return std::nullopt;
    });

    BookFetcher fetcher(m_network.get());
    // The quick settings' timeout stays: a shorter one times out pages that do answer,
    // under the sanitizers on a loaded machine, and they are retried too.
    FetchSettings settings = quickSettings();
    settings.retries = 2;
    fetcher.setSettings(settings);
    QVERIFY(run(fetcher, job(site)));

    QList<QUrl> failed;
    for (const PageLink &link : fetcher.failedChapters())
        failed.append(link.url);
    QCOMPARE(failed,
             (QList<QUrl>{m_server->url(site.chapterPath(6)), m_server->url(site.chapterPath(8))}));
    QCOMPARE(fetcher.failureReasons().size(), 2);
    QByteArray expected;
    for (int i = 0; i < site.chapterCount; ++i) {
        if (i != 6 && i != 8)
            expected += site.bookChapter(i);
    }
    QVERIFY(readAll(fetcher.outputPath()) == expected);

    QList<int> expectedCounts(site.chapterCount, 1);
    expectedCounts[2] = 3; // two 500s, then the page
    expectedCounts[4] = 2; // the 429, then the page
    expectedCounts[6] = 3; // the first try and two retries, each timed out
    QCOMPARE(requestsPerChapter(site), expectedCounts);

    // Retry-After holds back the whole host, not just the chapter that was told: during
    // the wait only the one other request may arrive that was on its way already when
    // the 429 was sent.
    const auto told = m_server->requestsFor(site.chapterPath(4));
    const qint64 answered = told.first().answeredMs;
    QStringList early;
    for (const LoopbackHttpServer::Request &request : m_server->requests()) {
        if (request.arrivedMs > answered && request.arrivedMs - answered < 990)
            early.append(QStringLiteral("%1 after %2 ms")
                             .arg(QString::fromUtf8(request.path))
                             .arg(request.arrivedMs - answered));
    }
    QVERIFY2(early.size() <= 1, qPrintable(early.join(", ")));
    QVERIFY(told.last().arrivedMs - answered >= 990);
}

// "重试": the chapters listed are fetched again and the book, our own, is written anew.
void TestBookFetcher::retryFailedCompletesTheBook()
{
    NovelSite site;
    site.chapterCount = 8;
    site.serve(*m_server);
    bool down = true;
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (down
            && (request.pathWithoutQuery() == site.chapterPath(3).toUtf8()
                || request.pathWithoutQuery() == site.chapterPath(5).toUtf8())) {
            LoopbackHttpServer::Response response;
            response.status = 503;
            return response;
        }
        return std::nullopt;
    });
    BookFetcher fetcher(m_network.get());
    FetchSettings settings = quickSettings();
    settings.retries = 1;
    fetcher.setSettings(settings);
    fetcher.setStateDirectory(m_dir->filePath("state"));
    QVERIFY(run(fetcher, job(site)));
    QCOMPARE(fetcher.failedChapters().size(), 2);
    const QString path = fetcher.outputPath();
    QVERIFY(readAll(path) == site.book(0, 2) + site.book(4, 4) + site.book(6, 7));

    down = false;
    m_server->clearRequests();
    QSignalSpy finished(&fetcher, &BookFetcher::finished);
    fetcher.retryFailed();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().value(0).toBool(), false);
    QVERIFY(fetcher.failedChapters().isEmpty());
    QCOMPARE(fetcher.outputPath(), path);
    QVERIFY(readAll(path) == site.book());
    QCOMPARE(m_server->requestedPaths(), (QStringList{site.chapterPath(3), site.chapterPath(5)}));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{site.bookTitle() + ".txt"});
}

// Seen from the server: never more requests at once than allowed, and their starts at
// least the pause apart when there is one.
void TestBookFetcher::politeness_data()
{
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("expectedMost");

    QTest::newRow("two at a time, no pause, slow answers") << 2 << 0 << 60 << 2;
    QTest::newRow("one at a time") << 1 << 0 << 30 << 1;
    // Whether a 20 ms answer is in before the next start 100 ms later is up to the machine's
    // load, so only the bound and the pause are checked there.
    QTest::newRow("a pause longer than the answers") << 2 << 100 << 20 << 0;
    QTest::newRow("a pause shorter than the answers") << 2 << 100 << 250 << 2;
}

void TestBookFetcher::politeness()
{
    QFETCH(int, perHost);
    QFETCH(int, pauseMs);
    QFETCH(int, answerDelayMs);
    QFETCH(int, expectedMost);
    NovelSite site;
    site.chapterCount = 16;
    site.serve(*m_server);
    m_server->setHandler(site.slowChapters(answerDelayMs));
    // The table of contents comes first, as it does for the browser and the tool: the
    // network's first request, which also sets up its threads and connections, is not
    // one of those measured.
    std::unique_ptr<QNetworkReply> toc(
        m_network->get(QNetworkRequest(m_server->url(site.tocPath()))));
    QSignalSpy tocFinished(toc.get(), &QNetworkReply::finished);
    QVERIFY(tocFinished.wait(10000));
    m_server->clearRequests();

    BookFetcher fetcher(m_network.get());
    FetchSettings settings = quickSettings();
    settings.perHost = perHost;
    settings.pauseMs = pauseMs;
    fetcher.setSettings(settings);
    QVERIFY(run(fetcher, job(site)));
    QVERIFY(readAll(fetcher.outputPath()) == site.book());

    QVERIFY(m_server->mostAtOnce() <= perHost);
    if (expectedMost > 0)
        QCOMPARE(m_server->mostAtOnce(), expectedMost);
    QList<qint64> starts;
    for (const LoopbackHttpServer::Request &request : m_server->requests())
        starts.append(request.arrivedMs);
    std::sort(starts.begin(), starts.end());
    for (int i = 1; i < starts.size(); ++i) {
        // The way from the client's clock to the server's takes a varying few
        // milliseconds, tens on a loaded machine; no pause at all would show as none.
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= pauseMs - 30,
                 qPrintable(QStringLiteral("requests %1 and %2 were %3 ms apart")
                                .arg(i - 1)
                                .arg(i)
                                .arg(starts.at(i) - starts.at(i - 1))));
    }
}

// Cancel keeps what is done and writes it; a second start on the same table of contents
// asks only for what is missing and completes the same file, unless the user changed
// that file meanwhile: then it is left alone and the book gets a new name.
void TestBookFetcher::cancelAndResume_data()
{
    QTest::addColumn<bool>("userChangesTheBook");
    QTest::newRow("the unfinished book completed in place") << false;
    QTest::newRow("a book the user changed is not replaced") << true;
}

void TestBookFetcher::cancelAndResume()
{
    QFETCH(bool, userChangesTheBook);
    NovelSite site;
    site.chapterCount = 60;
    site.serve(*m_server);
    m_server->setHandler(site.slowChapters(10));
    const QString stateFolder = m_dir->filePath("state");

    QList<bool> doneFirst(site.chapterCount, false);
    QString firstPath;
    {
        BookFetcher fetcher(m_network.get());
        fetcher.setSettings(quickSettings());
        fetcher.setStateDirectory(stateFolder);
        connect(&fetcher, &BookFetcher::progressChanged, &fetcher, [&fetcher] {
            if (fetcher.progress().done == 20 && fetcher.isRunning())
                fetcher.cancel();
        });
        QSignalSpy finished(&fetcher, &BookFetcher::finished);
        fetcher.start(job(site));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().value(0).toBool(), true);
        QVERIFY(!fetcher.isRunning());
        QCOMPARE(fetcher.progress().done, 20);
        QVERIFY(fetcher.failedChapters().isEmpty());
        firstPath = fetcher.outputPath();
        QCOMPARE(firstPath, m_dir->filePath(site.bookTitle() + ".txt"));

        // The book holds exactly the chapters done, in book order.
        const QByteArray written = readAll(firstPath);
        QByteArray rest = written;
        int chapters = 0;
        for (int i = 0; i < site.chapterCount; ++i) {
            const QByteArray chapter = site.bookChapter(i);
            if (rest.startsWith(chapter)) {
                rest = rest.mid(chapter.size());
                doneFirst[i] = true;
                ++chapters;
            }
        }
        QVERIFY(rest.isEmpty());
        QCOMPARE(chapters, 20);
    }
    QTest::qWait(50); // late answers of the first run reach the server's log now
    if (userChangesTheBook) {
        QFile book(firstPath);
        QVERIFY(book.open(QIODevice::Append));
        book.write("my notes\r\n");
    }
    const QByteArray userBytes = readAll(firstPath);

    m_server->clearRequests();
    BookFetcher again(m_network.get());
    again.setSettings(quickSettings());
    again.setStateDirectory(stateFolder);
    // The caller asks for a new name, as it always does; the fetcher knows its own book.
    const BookJob resumed = job(site);
    QCOMPARE(resumed.outputPath, m_dir->filePath(site.bookTitle() + "-2.txt"));
    QVERIFY(run(again, resumed));
    QVERIFY(again.failedChapters().isEmpty());
    for (int i = 0; i < site.chapterCount; ++i)
        QCOMPARE(m_server->requestsFor(site.chapterPath(i)).size(), doneFirst.at(i) ? 0 : 1);

    if (userChangesTheBook) {
        QCOMPARE(again.outputPath(), resumed.outputPath);
        QVERIFY(readAll(firstPath) == userBytes);
    } else {
        QCOMPARE(again.outputPath(), firstPath);
        QVERIFY(!QFile::exists(resumed.outputPath));
    }
    QVERIFY(readAll(again.outputPath()) == site.book());
}

// A chapter whose line in the kept state was cut short (the program died while writing
// it) is fetched again; the chapters before it are not.
void TestBookFetcher::journalCutByACrash()
{
    NovelSite site;
    site.chapterCount = 10;
    site.serve(*m_server);
    const QString stateFolder = m_dir->filePath("state");
    {
        BookFetcher fetcher(m_network.get());
        FetchSettings settings = quickSettings();
        settings.perHost = 1;
        fetcher.setSettings(settings);
        fetcher.setStateDirectory(stateFolder);
        connect(&fetcher, &BookFetcher::progressChanged, &fetcher, [&fetcher] {
            if (fetcher.progress().done == 4 && fetcher.isRunning())
                fetcher.cancel();
        });
        QVERIFY(run(fetcher, job(site)));
    }
    const QStringList journals = QDir(stateFolder).entryList({"*.chapters"}, QDir::Files);
    QCOMPARE(journals.size(), 1);
    QFile journal(QDir(stateFolder).filePath(journals.first()));
    QVERIFY(journal.resize(journal.size() - 30));

    m_server->clearRequests();
    BookFetcher again(m_network.get());
    again.setSettings(quickSettings());
    again.setStateDirectory(stateFolder);
    QVERIFY(run(again, job(site)));
    QCOMPARE(requestsPerChapter(site), (QList<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    QVERIFY(readAll(again.outputPath()) == site.book());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{site.bookTitle() + ".txt"});
}

// Chapter links and redirects to any other host are refused without a request; a
// redirect on the site's own host is followed.
void TestBookFetcher::nothingSentToOtherHosts()
{
    NovelSite site;
    site.chapterCount = 6;
    site.serve(*m_server);
    const QUrl elsewhere(
        QStringLiteral("http://localhost:%1/book/moved.html").arg(m_server->port()));
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        LoopbackHttpServer::Response response;
        response.status = 302;
        if (request.pathWithoutQuery() == site.chapterPath(2).toUtf8())
            response.headers = {"Location: " + elsewhere.toEncoded()};
        else if (request.pathWithoutQuery() == site.chapterPath(3).toUtf8())
            response.headers = {"Location: /book/moved.html"};
        else if (request.pathWithoutQuery() == "/book/moved.html")
            return LoopbackHttpServer::Response{200, site.chapterPage(3)};
        else
            return std::nullopt;
        return response;
    });
    BookJob book = job(site);
    // The same server under another host name: a different host.
    book.chapters[1].url = QUrl(
        QStringLiteral("http://localhost:%1%2").arg(m_server->port()).arg(site.chapterPath(1)));
    book.chapters[4].url = QUrl(QStringLiteral("ftp://127.0.0.1/book/10005.html"));

    BookFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    QVERIFY(run(fetcher, book));

    QList<QUrl> failed;
    for (const PageLink &link : fetcher.failedChapters())
        failed.append(link.url);
    QCOMPARE(failed,
             (QList<QUrl>{book.chapters[1].url, book.chapters[2].url, book.chapters[4].url}));
    QVERIFY(readAll(fetcher.outputPath())
            == site.bookChapter(0) + site.bookChapter(3) + site.bookChapter(5));
    for (const QUrl &url : std::as_const(m_network->asked))
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    for (const LoopbackHttpServer::Request &request : m_server->requests())
        QCOMPARE(request.headers.value("host"),
                 QByteArray("127.0.0.1:") + QByteArray::number(m_server->port()));
    QCOMPARE(m_server->requestsFor("/book/moved.html").size(), 1);
}

// A page whose text comes only from its scripts goes through the web engine's loader,
// and only such a page; without a loader it is listed as failed.
void TestBookFetcher::scriptOnlyPages()
{
    NovelSite site;
    site.chapterCount = 5;
    site.serve(*m_server);
    m_server->addPage(site.chapterPath(2), site.scriptOnlyChapterPage(2), site.contentType());
    const QUrl scripted = m_server->url(site.chapterPath(2));

    {
        BookFetcher fetcher(m_network.get());
        fetcher.setSettings(quickSettings());
        QVERIFY(run(fetcher, job(site)));
        QCOMPARE(fetcher.failedChapters().size(), 1);
        QCOMPARE(fetcher.failedChapters().first().url, scripted);
    }

    FakeScriptPageLoader loader;
    loader.pages.insert(scripted, site.chapterPage(2));
    BookFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    fetcher.setScriptPageLoader(&loader);
    BookJob book = job(site);
    book.outputPath = m_dir->filePath("scripted.txt");
    QVERIFY(run(fetcher, book));
    QVERIFY(fetcher.failedChapters().isEmpty());
    QCOMPARE(loader.loaded, QList<QUrl>{scripted});
    QVERIFY(readAll(fetcher.outputPath()) == site.book());
}

void TestBookFetcher::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("seconds") << QByteArray("3") << 3000;
    QTest::newRow("zero") << QByteArray(" 0 ") << 0;
    QTest::newRow("an hour is cut to two minutes") << QByteArray("3600") << 120000;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("junk") << QByteArray("soon") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("HTTP date") << QByteArray("Wed, 16 Dec 2026 08:00:30 GMT") << 30000;
    QTest::newRow("HTTP date, past") << QByteArray("Wed, 16 Dec 2026 07:59:00 GMT") << 0;
    QTest::newRow("RFC 850 date") << QByteArray("Wednesday, 16-Dec-26 08:00:45 GMT") << 45000;
    QTest::newRow("asctime date") << QByteArray("Wed Dec 16 08:01:00 2026") << 60000;
}

void TestBookFetcher::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expectedMs);
    const QDateTime now(QDate(2026, 12, 16), QTime(8, 0, 0), Qt::UTC);
    QCOMPARE(retryAfterMs(value, now), expectedMs);
}

Q_DECLARE_METATYPE(Qel3::RedirectStep)

// The one redirect policy of the fetcher and qel3-fetchbook's table of contents.
void TestBookFetcher::redirectPolicy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("followed");
    QTest::addColumn<RedirectStep>("expected");
    const QString here = QStringLiteral("http://Novel.Example/book/2.html");
    QTest::newRow("a page") << 200 << QString() << 0 << RedirectStep::None;
    QTest::newRow("3xx without a Location") << 302 << QString() << 0 << RedirectStep::None;
    QTest::newRow("same host") << 301 << here << 0 << RedirectStep::Follow;
    QTest::newRow("same host over https")
        << 302 << QStringLiteral("https://novel.example/book/2.html") << 0 << RedirectStep::Follow;
    QTest::newRow("fifth in a row") << 307 << here << 4 << RedirectStep::Follow;
    QTest::newRow("sixth in a row") << 307 << here << 5 << RedirectStep::TooMany;
    QTest::newRow("another host") << 302 << QStringLiteral("http://ads.example/") << 0
                                  << RedirectStep::OtherSite;
    QTest::newRow("another scheme on the host")
        << 302 << QStringLiteral("ftp://novel.example/2.html") << 0 << RedirectStep::OtherSite;
    QTest::newRow("a local file") << 302 << QStringLiteral("file:///etc/passwd") << 0
                                  << RedirectStep::OtherSite;
    QTest::newRow("another port on the host")
        << 302 << QStringLiteral("http://novel.example:8080/book/2.html") << 0
        << RedirectStep::OtherSite;
    QTest::newRow("the host's own port written out")
        << 302 << QStringLiteral("http://novel.example:80/book/2.html") << 0
        << RedirectStep::Follow;
    QTest::newRow("another host, many followed")
        << 302 << QStringLiteral("http://ads.example/") << 5 << RedirectStep::OtherSite;
}

void TestBookFetcher::redirectPolicy()
{
    QFETCH(int, status);
    QFETCH(QString, location);
    QFETCH(int, followed);
    QFETCH(RedirectStep, expected);
    PageResult result;
    result.status = status;
    result.redirect = QUrl(location);
    QCOMPARE(redirectStep(result, QUrl(QStringLiteral("http://novel.example/book/")), followed),
             expected);
    // The message names where it led: the host, or the scheme of an address without one.
    if (expected == RedirectStep::OtherSite) {
        const QString where = whereTo(result.redirect);
        QVERIFY(!where.isEmpty());
        if (result.redirect.host().isEmpty())
            QCOMPARE(where, result.redirect.scheme() + QLatin1Char(':'));
    }
}

void TestBookFetcher::timeLeftText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << 0 << QStringLiteral("0 秒");
    QTest::newRow("seconds") << 59 << QStringLiteral("59 秒");
    QTest::newRow("a minute") << 60 << QStringLiteral("1 分 0 秒");
    QTest::newRow("minutes") << 3599 << QStringLiteral("59 分 59 秒");
    QTest::newRow("hours drop the seconds") << 3900 + 59 << QStringLiteral("1 小时 5 分");
}

void TestBookFetcher::timeLeftText()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(durationText(seconds), expected);
}

Q_DECLARE_METATYPE(Qel3::Test::LoopbackHttpServer::Response)

// A hostile server's answers for one chapter: each ends as that chapter failed with its
// reason, in bounded time and memory, the other chapters in the book. Before, an endless
// chunked answer grew memory without end, a cut or undecompressable answer became the
// chapter, a drip held the chapter for as long as it dripped, random bytes were "text".
void TestBookFetcher::hostileAnswers_data()
{
    QTest::addColumn<LoopbackHttpServer::Response>("answer");
    QTest::addColumn<QString>("reason");

    NovelSite site;
    LoopbackHttpServer::Response endless;
    endless.endlessChunks = true;
    endless.body = QByteArray(64 * 1024, 'x');
    QTest::newRow("endless chunked chapter") << endless << QStringLiteral("网页太大");

    LoopbackHttpServer::Response cut;
    cut.body = site.chapterPage(1).left(300);
    cut.announcedLength = 7900;
    cut.closeAfterBody = true;
    QTest::newRow("answer cut after 300 bytes") << cut << QStringLiteral("不完整");

    LoopbackHttpServer::Response bomb;
    bomb.body = gzipBomb(64 * 1024 * 1024);
    bomb.headers = {"Content-Encoding: gzip"};
    QTest::newRow("gzip bomb") << bomb << QStringLiteral("解压");

    LoopbackHttpServer::Response drip;
    drip.body = site.chapterPage(1);
    drip.dripMs = 20;
    QTest::newRow("a byte every 20 ms") << drip << QStringLiteral("秒内没有下载完");

    LoopbackHttpServer::Response random;
    std::mt19937 generator(31);
    for (int i = 0; i < 8000; ++i)
        random.body += char(generator() & 0xFF);
    random.contentType = "text/html; charset=gbk";
    QTest::newRow("random bytes") << random << QStringLiteral("不是文字");
}

void TestBookFetcher::hostileAnswers()
{
    QFETCH(LoopbackHttpServer::Response, answer);
    QFETCH(QString, reason);
    NovelSite site;
    site.chapterCount = 8;
    site.serve(*m_server);
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (request.pathWithoutQuery() == site.chapterPath(1).toUtf8())
            return answer;
        return std::nullopt;
    });

    BookFetcher fetcher(m_network.get());
    FetchSettings settings = quickSettings();
    settings.retries = 1;
    // The drip shows the deadline; the others must end by their own fault first, even in
    // a slow (sanitizer) build where reading 16 MB takes seconds.
    settings.deadlineMs = answer.dripMs > 0 ? 1500 : 30000;
    fetcher.setSettings(settings);
    QTest::qWait(50);
    resetPeakMemory();
    const qint64 before = peakMemoryKiB();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run(fetcher, job(site), 120000));
    const qint64 took = clock.elapsed();
    // Every connection of the chapter is closed (the server saw it end), so nothing more
    // comes in after the end.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_server->requests().cbegin(), m_server->requests().cend(),
                                         [](const LoopbackHttpServer::Request &request) {
                                             return request.answeredMs >= 0;
                                         }),
                             5000);
    QTest::qWait(1000);
    const qint64 peak = peakMemoryKiB();
    qInfo("%s: ended after %lld ms (two tries); peak memory %lld MiB, a second after the end "
          "(%lld MiB before)",
          QTest::currentDataTag(), took, peak / 1024, before / 1024);

    QCOMPARE(fetcher.failedChapters().size(), 1);
    QCOMPARE(fetcher.failedChapters().first().url, m_server->url(site.chapterPath(1)));
    QVERIFY2(fetcher.failureReasons().value(0).contains(reason),
             qPrintable(fetcher.failureReasons().value(0)));
    QCOMPARE(requestsPerChapter(site), (QList<int>{1, 2, 1, 1, 1, 1, 1, 1}));
    QVERIFY(readAll(fetcher.outputPath()) == site.book(0, 0) + site.book(2, 7));
    // Bounded: whatever the server sends, the fetcher holds at most a page of it. (The
    // server in this process holds a few chunks besides.)
    if (before > 0 && peak > 0)
        QVERIFY2(peak - before < 200 * 1024,
                 qPrintable(QStringLiteral("grew by %1 MiB").arg((peak - before) / 1024)));
}

// A site asking to wait a day gets the cap's wait, said in the progress, and the chapter
// is fetched after it.
void TestBookFetcher::retryAfterBeyondTheCap()
{
    NovelSite site;
    site.chapterCount = 2;
    site.serve(*m_server);
    int asked = 0;
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (request.pathWithoutQuery() != site.chapterPath(0).toUtf8() || ++asked > 1)
            return std::nullopt;
        LoopbackHttpServer::Response busy;
        busy.status = 429;
        busy.headers = {"Retry-After: 86400"};
        return busy;
    });
    BookFetcher fetcher(m_network.get());
    FetchSettings settings = quickSettings();
    settings.perHost = 1;
    settings.maxRetryAfterMs = 1500;
    fetcher.setSettings(settings);
    QList<int> waits;
    connect(&fetcher, &BookFetcher::progressChanged, this, [&] {
        if (fetcher.progress().hostWaitSeconds > 0)
            waits.append(fetcher.progress().hostWaitSeconds);
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run(fetcher, job(site)));
    qInfo("Retry-After of a day with a cap of 1.5 s: the book took %lld ms", clock.elapsed());
    QVERIFY(fetcher.failedChapters().isEmpty());
    QCOMPARE(waits.value(0), 2);
    const auto requests = m_server->requestsFor(site.chapterPath(0));
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(1).arrivedMs - requests.at(0).answeredMs >= 1450);
    QCOMPARE(fetcher.progress().hostWaitSeconds, 0);
}

void TestBookFetcher::uniqueBookPaths_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringLiteral("山中岁月") << QStringList{}
                          << QStringLiteral("山中岁月.txt");
    QTest::newRow("taken twice") << QStringLiteral("山中岁月")
                                 << QStringList{"山中岁月.txt", "山中岁月-2.txt"}
                                 << QStringLiteral("山中岁月-3.txt");
    QTest::newRow("a folder of that name")
        << QStringLiteral("书") << QStringList{"书.txt/"} << QStringLiteral("书-2.txt");
    QTest::newRow("separators") << QStringLiteral("上/下卷") << QStringList{}
                                << QStringLiteral("上_下卷.txt");
    QTest::newRow("hidden") << QStringLiteral("..书") << QStringList{} << QStringLiteral("书.txt");
    QTest::newRow("hidden behind a blank")
        << QStringLiteral(". .书") << QStringList{} << QStringLiteral("书.txt");
    QTest::newRow("a path") << QStringLiteral("../../etc/passwd") << QStringList{}
                            << QStringLiteral("_.._etc_passwd.txt");
    QTest::newRow("refused characters")
        << QStringLiteral("问:答*?\"<>|\\") << QStringList{} << QStringLiteral("问_答_______.txt");
    QTest::newRow("blanks and control characters")
        << QStringLiteral(" 书\t名\n\u0001 ") << QStringList{} << QStringLiteral("书 名 _.txt");
    QTest::newRow("a broken character")
        << QStringLiteral("书") + QChar(0xd800) + QStringLiteral("名") << QStringList{}
        << QStringLiteral("书_名.txt");
    QTest::newRow("empty") << QString() << QStringList{} << QStringLiteral("未命名.txt");
    QTest::newRow("blanks only") << QStringLiteral(" \t ") << QStringList{}
                                 << QStringLiteral("未命名.txt");
    // Cut to 240 bytes of UTF-8, at a whole character: "-<number>.txt" still fits in the
    // 255 bytes a file name may have.
    QTest::newRow("long, Chinese")
        << QString(120, QChar(u'长')) << QStringList{} << QString(80, QChar(u'长')) + ".txt";
    QTest::newRow("long, Latin") << QString(300, QChar(u'a')) << QStringList{}
                                 << QString(240, QChar(u'a')) + ".txt";
    QTest::newRow("long, cut before a character of four bytes")
        << QString(238, QChar(u'a')) + QStringLiteral("😀b") << QStringList{}
        << QString(238, QChar(u'a')) + ".txt";
    QTest::newRow("long, cut before a blank")
        << QString(239, QChar(u'a')) + QStringLiteral(" 书") << QStringList{}
        << QString(239, QChar(u'a')) + ".txt";
    QTest::newRow("long and taken")
        << QString(120, QChar(u'长')) << QStringList{QString(80, QChar(u'长')) + ".txt"}
        << QString(80, QChar(u'长')) + "-2.txt";
}

void TestBookFetcher::uniqueBookPaths()
{
    QFETCH(QString, title);
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    QDir folder(m_dir->path());
    for (const QString &name : present) {
        if (name.endsWith('/')) {
            QVERIFY(folder.mkdir(name.chopped(1)));
        } else {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const QString path = uniqueBookPath(m_dir->path(), title);
    QCOMPARE(path, folder.filePath(expected));
    // The file system takes the name.
    QFile book(path);
    QVERIFY2(book.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(book.errorString()));
}

QTEST_GUILESS_MAIN(TestBookFetcher)
#include "tst_bookfetcher.moc"
