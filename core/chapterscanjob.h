#pragma once

#include "core/book.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Looks for a book's headings on a worker thread: by a reader's own rule (bounded as
// ChapterRule is), or by the built-in detection for an empty rule. The result reaches the
// thread that made the job; a new search or stop() calls off the one before without
// waiting for it (nothing of it arrives after that), so the window that asked is never
// held up by a slow rule.

namespace Qel3 {

// The same search, on the calling thread. stop (may be null) calls it off: the result is
// then incomplete.
ChapterScan scanChaptersOf(const BookBytes &book, const QString &pattern,
                           const std::atomic_bool *stop = nullptr);

class ChapterScanJob : public QObject
{
    Q_OBJECT

public:
    explicit ChapterScanJob(QObject *parent = nullptr);
    // Calls off a search and waits for the workers to end.
    ~ChapterScanJob() override;

    // Looks for the headings of book by pattern; calls off the search before.
    void start(std::shared_ptr<const BookBytes> book, const QString &pattern);
    // Calls off the search; returns at once.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // The search of pattern ended (not after stop()).
    void finished(const Qel3::ChapterScan &scan, const QString &pattern);

private:
    struct Worker
    {
        QThread *thread;
        std::shared_ptr<std::atomic_bool> stop;
    };
    void reap(QThread *thread);

    QList<Worker> m_workers;
    quint64 m_generation = 0;
    bool m_running = false;
};

} // namespace Qel3
