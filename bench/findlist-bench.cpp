// qel3-findlist-bench [BOOK] [WORD]
//
// What 查找 keeps of a word found very often: every hit with the words around it (as the
// window kept them before) against each hit's place only (offset, length, page: 16 bytes)
// with the words around the first 1,000 (the rows listed), in the same run. Each way runs
// in a child process of its own; printed are the hits, each child's peak resident memory
// (VmHWM) and search time, and the ratios listed/all.
//
// BOOK defaults to a 20 MB novel (/tmp/qel3-bench/novel-20.txt, made with qel3-make-novel
// when missing); WORD to "，".

#include "core/book.h"
#include "core/booksearch.h"
#include "procfs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

using namespace Qel3;

namespace {

struct Place
{
    qint64 offset;
    qint32 bytes;
    qint32 page;
};

// The child: searches and keeps the hits one way; prints "hits ms peak-KiB".
int child(const QString &book, const QString &word, bool all)
{
    BookState state;
    if (!LoadBook(state, book).ok)
        return 2;
    const auto bytes = state.BookPages.bytes();
    if (!bytes)
        return 2;
    QList<SearchHit> whole;
    QList<Place> places;
    SearchOptions options;
    options.contextLimit = all ? -1 : 1000;
    QElapsedTimer clock;
    clock.start();
    searchBook(
        *bytes->source, bytes->index, word,
        [&](QList<SearchHit> &&hits) {
            for (SearchHit &hit : hits) {
                if (all)
                    whole.append(std::move(hit));
                else
                    places.append({hit.offset, hit.bytes, hit.page});
            }
            return true;
        },
        options);
    const qint64 ms = clock.elapsed();
    std::printf("%lld %lld %lld\n", qint64(all ? whole.size() : places.size()), ms,
                Bench::statusKiB(::getpid(), "VmHWM"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.first() == QLatin1String("--child"))
        return child(args.at(1), args.at(2), args.at(3) == QLatin1String("all"));
    const QString book = args.value(0, QStringLiteral("/tmp/qel3-bench/novel-20.txt"));
    const QString word = args.value(1, QStringLiteral("，"));
    if (!QFileInfo::exists(book)) {
        QProcess make;
        make.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qel3-make-novel"),
                   {book, QStringLiteral("20")});
        make.waitForFinished(-1);
    }
    qint64 figures[2][3] = {};
    for (int way = 0; way < 2; ++way) {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), book, word,
                   way == 0 ? QStringLiteral("all") : QStringLiteral("listed")});
        run.waitForFinished(-1);
        const QList<QByteArray> out = run.readAllStandardOutput().trimmed().split(' ');
        if (run.exitCode() != 0 || out.size() != 3) {
            std::fprintf(stderr, "the search did not run (%d)\n", run.exitCode());
            return 1;
        }
        for (int i = 0; i < 3; ++i)
            figures[way][i] = out.at(i).toLongLong();
    }
    std::printf("%s in %s: %lld hits\n", qPrintable(word), qPrintable(book), figures[0][0]);
    std::printf("every hit with its words: peak %lld KiB, %lld ms\n", figures[0][2], figures[0][1]);
    std::printf("places, words for the 1,000 listed: peak %lld KiB, %lld ms\n", figures[1][2],
                figures[1][1]);
    std::printf("ratio listed/all: memory %.3f, time %.3f\n",
                double(figures[1][2]) / double(qMax<qint64>(1, figures[0][2])),
                double(figures[1][1]) / double(qMax<qint64>(1, figures[0][1])));
    return 0;
}
