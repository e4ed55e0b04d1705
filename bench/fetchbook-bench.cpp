// qel3-fetchbook-bench [CHAPTERS] [RUNS]
//
// The whole-book download against a generated site on a loopback server (in its own
// thread of this process): CHAPTERS (500) chapter pages of about 5 KB, the pause 0, two at
// a time. Each run starts two fresh processes of this program, in turn:
//   reference: a bare QNetworkAccessManager loop fetching the same pages, two at a time,
//              reading their bodies and nothing else;
//   fetcher:   BookFetcher, as the browser and qel3-fetchbook use it: decoding, text
//              extraction, kept state, boilerplate removal, the GB18030 book written.
// Each child prints its time from the first request to the end and its peak memory
// (VmHWM); the parent prints the medians of RUNS (3) and the ratios fetcher/reference.

#include "procfs.h"

#include "bookfetch/bookfetcher.h"
#include "bookfetch/novelsite.h"
#include "support/loopbackhttpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// VmHWM is the kernel's high-water mark for the whole life of the process and never falls, so a
// figure belongs to one way of fetching only if that way runs in a process of its own.
qint64 peakKb()
{
    return Qel3::Bench::statusKiB(::getpid(), "VmHWM");
}

// The parent that serves the site and both kinds of child build it here from the chapter count
// alone. Equal counts must give equal sites, because only the base address and the count cross the
// command line.
NovelSite benchSite(int chapters)
{
    NovelSite site;
    site.chapterCount = chapters;
    site.encoding = NovelSite::Encoding::Gbk;
    site.chapterChars = 1300; // pages of about 5 KB in GBK
    return site;
}

// Both ways take their addresses from this list, so they ask for the same pages in the same order.
QList<QUrl> chapterUrls(const NovelSite &site, const QUrl &base)
{
    QList<QUrl> urls;
    for (int i = 0; i < site.chapterCount; ++i)
        urls.append(base.resolved(QUrl(site.chapterPath(i))));
    return urls;
}

int runReference(const QUrl &base, int chapters)
{
    const QList<QUrl> urls = chapterUrls(benchSite(chapters), base);
    QNetworkAccessManager network;
    qint64 bytes = 0;
    int next = 0;
    int open = 0;
    QElapsedTimer clock;
    // A std::function, so that the finished handler can call it again by name. It captures the
    // locals by reference, which holds because exec() below keeps this frame alive until the last
    // reply.
    std::function<void()> pump = [&] {
        while (open < 2 && next < urls.size()) {
            ++open;
            QNetworkReply *reply = network.get(QNetworkRequest(urls.at(next++)));
            // The reply pointer is captured by value, since the variable ends with the loop pass,
            // while the counters are shared by reference.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                bytes += reply->readAll().size();
                reply->deleteLater();
                --open;
                // Both tests are needed. With three pages, two start; the first to finish lets the
                // third start, the next leaves one still open, and only the last finds open at 0
                // and next at 3.
                if (open == 0 && next == urls.size())
                    QCoreApplication::quit();
                else
                    pump();
            });
        }
    };
    clock.start();
    pump();
    QCoreApplication::exec();
    // The parent reads standard output as exactly three fields parted by single spaces, so nothing
    // else may be printed there in a child.
    std::printf("%lld %lld %lld\n", clock.elapsed(), peakKb(), bytes);
    return 0;
}

int runFetcher(const QUrl &base, int chapters)
{
    const NovelSite site = benchSite(chapters);
    // New and empty for each run, so no state kept by an earlier run can shorten this one; it is
    // removed with its contents on return.
    QTemporaryDir dir;
    QNetworkAccessManager network;
    BookFetcher fetcher(&network);
    FetchSettings settings;
    settings.pauseMs = 0;
    fetcher.setSettings(settings);
    fetcher.setStateDirectory(dir.filePath(QStringLiteral("state")));
    BookJob job;
    job.tableOfContents = base.resolved(QUrl(site.tocPath()));
    job.title = site.bookTitle();
    const QList<QUrl> urls = chapterUrls(site, base);
    for (int i = 0; i < chapters; ++i)
        job.chapters.append(PageLink{site.chapterTitle(i), urls.at(i)});
    job.outputPath = dir.filePath(QStringLiteral("book.txt"));
    QObject::connect(&fetcher, &BookFetcher::finished, qApp, &QCoreApplication::quit);
    QElapsedTimer clock;
    clock.start();
    fetcher.start(job);
    QCoreApplication::exec();
    // Taken before the checks and the file lookup, so that neither counts as download time.
    const qint64 elapsed = clock.elapsed();
    if (!fetcher.failedChapters().isEmpty() || !fetcher.errorString().isEmpty()) {
        std::fprintf(stderr, "the fetcher failed: %d chapters, %s\n",
                     int(fetcher.failedChapters().size()), qPrintable(fetcher.errorString()));
        return 1;
    }
    // The third field here is the size of the written book, not the bytes received as in the
    // reference run. It must be read while the temporary directory still exists.
    std::printf("%lld %lld %lld\n", elapsed, peakKb(), QFileInfo(job.outputPath).size());
    return 0;
}

// The fields stand in the order the children print them, as child() fills them by position.
struct Figures
{
    qint64 ms = 0;
    qint64 kb = 0;
    qint64 bytes = 0;
};

Figures child(const QString &mode, const QUrl &base, int chapters)
{
    QProcess process;
    // Error text goes straight to the parent's own stderr, which keeps the captured output purely
    // figures.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {mode, base.toString(), QString::number(chapters)});
    // The server answers on its own thread while this one waits.
    process.waitForFinished(-1);
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    // The field count also catches a child that never started: its exit code may be 0, but its
    // output is empty.
    if (process.exitCode() != 0 || fields.size() != 3) {
        std::fprintf(stderr, "%s run failed\n", qPrintable(mode));
        std::exit(1);
    }
    return {fields.at(0).toLongLong(), fields.at(1).toLongLong(), fields.at(2).toLongLong()};
}

// Takes a copy, so sorting leaves the caller's run order alone. The list must not be empty. 310,
// 290, 305 gives 305; an even count gives the upper of the two middle values.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child modes come first, before the same argument would be read as a chapter count.
    // value() yields an empty string when it is absent, so a plain run passes on.
    if (arguments.value(1) == QLatin1String("--reference"))
        return runReference(QUrl(arguments.value(2)), arguments.value(3).toInt());
    if (arguments.value(1) == QLatin1String("--fetcher"))
        return runFetcher(QUrl(arguments.value(2)), arguments.value(3).toInt());

    const int chapters = arguments.size() > 1 ? arguments.at(1).toInt() : 500;
    const int runs = arguments.size() > 2 ? arguments.at(2).toInt() : 3;
    const NovelSite site = benchSite(chapters);

    QThread serverThread;
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto *server = new LoopbackHttpServer;
    site.serve(*server);
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    bool listening = false;
    // Runs start() on the server's thread and blocks until it is done, so listening is set before
    // it is read. The thread must already be running, or this call would wait forever.
    QMetaObject::invokeMethod(
        server, [&] { listening = server->start(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "no loopback server\n");
        return 1;
    }
    const QUrl base = server->url(QStringLiteral("/"));
    qint64 pageBytes = 0;
    for (int i = 0; i < chapters; ++i)
        pageBytes += site.chapterPage(i).size();
    std::printf("%d chapter pages of %.1f KB on average (GBK), pause 0, two at a time; %d runs\n",
                chapters, pageBytes / 1024.0 / chapters, runs);

    QList<qint64> referenceMs, referenceKb, fetcherMs, fetcherKb;
    qint64 bookBytes = 0;
    // The two ways alternate, so a slow spell of the machine tends to touch both.
    for (int run = 0; run < runs; ++run) {
        const Figures reference = child(QStringLiteral("--reference"), base, chapters);
        const Figures fetcher = child(QStringLiteral("--fetcher"), base, chapters);
        referenceMs.append(reference.ms);
        referenceKb.append(reference.kb);
        fetcherMs.append(fetcher.ms);
        fetcherKb.append(fetcher.kb);
        bookBytes = fetcher.bytes;
        std::printf("run %d: reference %lld ms %lld KB, fetcher %lld ms %lld KB\n", run + 1,
                    reference.ms, reference.kb, fetcher.ms, fetcher.kb);
    }
    serverThread.quit();
    serverThread.wait();

    // Ratio of the medians, not the median of each run's ratio. The casts matter: 900 over 600
    // would be 1 in integers, not 1.50.
    const double timeRatio = double(median(fetcherMs)) / double(median(referenceMs));
    const double memoryRatio = double(median(fetcherKb)) / double(median(referenceKb));
    std::printf(
        "\n| | bare QNetworkAccessManager loop | BookFetcher | ratio |\n|---|---|---|---|\n");
    std::printf("| time, %d chapters | %lld ms | %lld ms | %.2f |\n", chapters, median(referenceMs),
                median(fetcherMs), timeRatio);
    std::printf("| per chapter | %.2f ms | %.2f ms | |\n", double(median(referenceMs)) / chapters,
                double(median(fetcherMs)) / chapters);
    std::printf("| peak memory (VmHWM) | %.1f MB | %.1f MB | %.2f |\n",
                median(referenceKb) / 1024.0, median(fetcherKb) / 1024.0, memoryRatio);
    std::printf("book written: %.1f KB\n", bookBytes / 1024.0);
    return 0;
}
