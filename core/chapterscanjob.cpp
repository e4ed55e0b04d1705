/*
 * Runs a chapter search over a whole book on a worker thread and hands the result back to the
 * thread the job lives in. The search itself is a plain function that lays the book out again with
 * its own page shape and keeps only the headings. Starting a search first calls off the one before
 * it, through a stop flag for the worker and a generation number for results already queued.
 * Worker threads stay listed until they have ended, so several may be winding down at once.
 */
#include "core/chapterscanjob.h"

#include "core/chapterrule.h"

#include <QThread>

#include <optional>

namespace Qel3 {

ChapterScan scanChaptersOf(const BookBytes &book, const QString &pattern,
                           const std::atomic_bool *stop)
{
    ChapterScan scan;
    std::optional<ChapterRule> rule;
    // An empty pattern leaves the rule unset, and a null pointer goes to the index builder below.
    if (!pattern.isEmpty()) {
        rule.emplace(pattern);
        if (!rule->isValid()) {
            scan.error = rule->errorText();
            return scan;
        }
        rule->setStopFlag(stop);
    }
    const PageIndex &shape = book.index;
    PageIndex index;
    // The page starts are not wanted: each piece's go.
    const IndexPieceHook drop = [stop](PageIndex &partial, qint64, const ChapterCollector *) {
        partial.starts.clear();
        return !(stop && stop->load(std::memory_order_relaxed));
    };
    try {
        const IndexResult result = buildPageIndex(
            *book.source, shape.encoding, shape.textStart, shape.linesPerPage, shape.charsPerLine,
            LoadOptions{}.chunkBytes, index, true, rule ? &*rule : nullptr, drop);
        // Neither chapters nor an error: a search called off has nothing to report.
        if (result == IndexResult::Stopped)
            return scan;
        if (result != IndexResult::Done) {
            scan.error = QStringLiteral("读取这本书时出错，无法查找章节。");
            return scan;
        }
    } catch (const std::bad_alloc &) {
        scan.error = QStringLiteral("内存不足，无法查找章节。");
        return scan;
    }
    scan.chapters = std::move(index.chapters);
    scan.ranOutOfTime = rule && rule->ranOutOfTime();
    return scan;
}

ChapterScanJob::ChapterScanJob(QObject *parent) : QObject(parent) {}

ChapterScanJob::~ChapterScanJob()
{
    stop();
    for (const Worker &worker : std::as_const(m_workers)) {
        // The worker's lambda posts to this object, so the object has to outlive it.
        worker.thread->wait();
        delete worker.thread;
    }
}

void ChapterScanJob::start(std::shared_ptr<const BookBytes> book, const QString &pattern)
{
    // Comes before the null check, so a null book still ends the running search, without a
    // finished signal.
    stop();
    if (!book)
        return;
    const quint64 generation = m_generation;
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    m_running = true;
    QThread *thread = QThread::create([this, book, pattern, stopFlag, generation] {
        ChapterScan scan = scanChaptersOf(*book, pattern, stopFlag.get());
        if (*stopFlag)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, pattern, found = std::move(scan)] {
                // Started at generation 4, a result arriving after stop() has made it 5 is
                // dropped, and m_running stays with the newer search.
                if (generation != m_generation)
                    return;
                m_running = false;
                emit finished(found, pattern);
            },
            Qt::QueuedConnection);
    });
    // A worker called off ends on its own; its thread object goes once it has.
    connect(
        thread, &QThread::finished, this, [this, thread] { reap(thread); }, Qt::QueuedConnection);
    m_workers.append(Worker{thread, stopFlag});
    thread->start();
}

void ChapterScanJob::stop()
{
    for (const Worker &worker : std::as_const(m_workers))
        *worker.stop = true;
    // Whatever a worker posted before it was called off is dropped.
    ++m_generation;
    m_running = false;
}

void ChapterScanJob::reap(QThread *thread)
{
    for (qsizetype i = 0; i < m_workers.size(); ++i) {
        if (m_workers.at(i).thread == thread) {
            thread->wait(); // it has sent finished: it ends at once
            delete thread;
            m_workers.removeAt(i);
            return;
        }
    }
}

} // namespace Qel3
