// qel3-search-bench [BOOK] [WORD...]
//
// Searching a book: every hit of WORD found and placed on its page (searchBook over the
// page index, as the 查找 window runs it), against `LC_ALL=C grep -F -c` with WORD's
// GB18030 bytes on the same file, in turn, in the same run. Prints the medians and their
// ratio (target: at most 1.5), the hits, the lines they are on, and how many more lines
// grep counts (byte matches that start inside a character).
//
// BOOK defaults to the 100 MB novel of the layout benchmark (/tmp/qel3-bench/novel-100.txt,
// made with qel3-make-novel when missing); WORD to 阅读 (a two-character word; the novel's
// random GB2312 text has it a few times, and its bytes also out of step with the
// characters) and Qel3 (half a million times, case and width folded). RUNS (default 7)
// sets the number of alternating runs.

#include "core/book.h"
#include "core/booksearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace Qel3;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timed
{
    double wall = 0;
    double cpu = 0;
};

// grep's count of lines, timed.
qint64 runGrep(const QString &patternFile, const QString &book, Timed &timed)
{
    QProcess grep;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    grep.setProcessEnvironment(environment);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-F"), QStringLiteral("-c"),
                                        QStringLiteral("-f"), patternFile, book});
    grep.waitForFinished(-1);
    timed.wall = double(timer.nsecsElapsed()) / 1e9;
    timed.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return grep.readAllStandardOutput().trimmed().toLongLong();
}

QList<SearchHit> runSearch(const BookBytes &book, const QString &word, bool context, Timed &timed)
{
    QList<SearchHit> all;
    SearchOptions options;
    options.context = context;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    searchBook(
        *book.source, book.index, word,
        [&](QList<SearchHit> &&hits) {
            all.append(hits);
            return true;
        },
        options);
    timed.wall = double(timer.nsecsElapsed()) / 1e9;
    timed.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    return all;
}

// The lines that hold hits.
qint64 linesWithHits(const QString &path, const QList<SearchHit> &hits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    qint64 previousEnd = -1;
    for (const SearchHit &hit : hits) {
        bool newLine = previousEnd < 0;
        if (!newLine) {
            file.seek(previousEnd);
            const QByteArray between = file.read(hit.offset - previousEnd);
            newLine = between.contains('\n') || between.contains('\r');
        }
        lines += newLine ? 1 : 0;
        previousEnd = hit.offset + hit.bytes;
    }
    return lines;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString book = args.isEmpty() ? QStringLiteral("/tmp/qel3-bench/novel-100.txt")
                                  : args.takeFirst();
    QStringList words = args.isEmpty() ? QStringList{QStringLiteral("阅读"), QStringLiteral("Qel3")}
                                       : args;
    const int runs = std::max(
        1, qEnvironmentVariableIntValue("RUNS") ? qEnvironmentVariableIntValue("RUNS") : 7);

    if (!QFileInfo::exists(book)) {
        const QString generator = QCoreApplication::applicationDirPath()
                                  + QStringLiteral("/qel3-make-novel");
        QFileInfo(book).dir().mkpath(QStringLiteral("."));
        std::printf("making %s\n", qPrintable(book));
        if (QProcess::execute(generator, {book, QStringLiteral("100")}) != 0) {
            std::fprintf(stderr, "cannot make %s with %s\n", qPrintable(book),
                         qPrintable(generator));
            return 2;
        }
    }

    BookState state;
    QElapsedTimer timer;
    timer.start();
    const LoadResult loaded = LoadBook(state, book);
    if (!loaded.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error));
        return 2;
    }
    std::printf("%s: %.1f MB, %d pages, %s, laid out in %.2f s (not part of the figures below)\n",
                qPrintable(book), double(QFileInfo(book).size()) / 1e6, state.PageCount,
                qPrintable(loaded.encoding), double(timer.nsecsElapsed()) / 1e9);
    const auto bytes = state.BookPages.bytes();
    QTemporaryDir dir;

    for (const QString &word : words) {
        const QString patternFile = dir.filePath(QStringLiteral("pattern"));
        QFile pattern(patternFile);
        if (!pattern.open(QIODevice::WriteOnly) || pattern.write(toGb18030(word) + '\n') < 0)
            return 2;
        pattern.close();

        Timed timed;
        // Warm-up: the file in the page cache.
        const qint64 grepLines = runGrep(patternFile, book, timed);
        QList<SearchHit> hits = runSearch(*bytes, word, true, timed);
        std::vector<double> grepWall, grepCpu, pagesWall, pagesCpu, contextWall, contextCpu;
        for (int i = 0; i < runs; ++i) {
            runGrep(patternFile, book, timed);
            grepWall.push_back(timed.wall);
            grepCpu.push_back(timed.cpu);
            runSearch(*bytes, word, false, timed);
            pagesWall.push_back(timed.wall);
            pagesCpu.push_back(timed.cpu);
            hits = runSearch(*bytes, word, true, timed);
            contextWall.push_back(timed.wall);
            contextCpu.push_back(timed.cpu);
        }
        const qint64 lines = linesWithHits(book, hits);
        const double grep = median(grepWall);
        std::printf("\n%s: %lld hits on %lld lines; grep -F -c counts %lld lines: %lld more "
                    "(byte matches out of step with the characters)\n",
                    qPrintable(word), (long long)hits.size(), (long long)lines,
                    (long long)grepLines, (long long)(grepLines - lines));
        std::printf("  grep -F -c                    %7.3f s wall %7.3f s CPU\n", grep,
                    median(grepCpu));
        std::printf(
            "  search, hits on pages         %7.3f s wall %7.3f s CPU   ratio %.2f (CPU %.2f)\n",
            median(pagesWall), median(pagesCpu), median(pagesWall) / grep,
            median(pagesCpu) / std::max(1e-9, median(grepCpu)));
        std::printf(
            "  search, pages and contexts    %7.3f s wall %7.3f s CPU   ratio %.2f (CPU %.2f)\n",
            median(contextWall), median(contextCpu), median(contextWall) / grep,
            median(contextCpu) / std::max(1e-9, median(grepCpu)));
    }
    std::printf("\n(medians of %d alternating runs; load average at the end: ", runs);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readAll().trimmed().constData());
    std::printf(")\n");
    return 0;
}
