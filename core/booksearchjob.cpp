/*
 * Runs searchBook() on a worker thread and emits its results on this object's own thread, through
 * queued calls. A shared flag tells the worker to end. Each queued call carries the generation of
 * its search, so one left over from an earlier search is ignored.
 */
#include "core/booksearchjob.h"

#include <QThread>

namespace Qel3 {

BookSearchJob::BookSearchJob(QObject *parent) : QObject(parent) {}

BookSearchJob::~BookSearchJob()
{
    stop();
}

void BookSearchJob::start(std::shared_ptr<const BookBytes> book, const QString &word,
                          const SearchOptions &options)
{
    stop();
    // A null book still ends the search before, but starts none and emits nothing.
    if (!book)
        return;
    const quint64 generation = m_generation;
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    m_stop = stopFlag;
    m_running = true;
    m_thread = QThread::create([this, book, word, options, stopFlag, generation] {
        const auto deliver = [this, stopFlag, generation](QList<SearchHit> &&hits) {
            // Even an empty delivery lets the worker see the flag; false makes searchBook() return
            // Stopped, so finished() is not queued.
            if (*stopFlag)
                return false;
            if (!hits.isEmpty()) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, found = std::move(hits)] {
                        if (generation == m_generation)
                            emit hitsFound(found);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        };
        const SearchResult result = searchBook(*book->source, book->index, word, deliver, options);
        if (result == SearchResult::Stopped)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                if (generation != m_generation)
                    return;
                // Cleared before the signal, so a slot sees isRunning() false and can start the
                // next search.
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

void BookSearchJob::stop()
{
    if (m_thread) {
        *m_stop = true;
        // The worker uses this object, and a QThread must not be deleted while running.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Whatever the worker posted before it ended is dropped.
    ++m_generation;
    m_running = false;
}

} // namespace Qel3
