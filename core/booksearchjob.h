#pragma once

#include "core/book.h"
#include "core/booksearch.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// A search in a book on a worker thread: the hits reach the thread that made the job as
// they are found, and a new search or stop() ends the one before (none of its hits arrive
// after that).

namespace Qel3 {

class BookSearchJob : public QObject
{
    Q_OBJECT

public:
    explicit BookSearchJob(QObject *parent = nullptr);
    ~BookSearchJob() override;

    // Searches word in book (see searchBook); stops the search before.
    void start(std::shared_ptr<const BookBytes> book, const QString &word,
               const SearchOptions &options = {});
    // Stops the search and waits for the worker thread to end.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // The next hits, in book order.
    void hitsFound(const QList<Qel3::SearchHit> &hits);
    // The search ran to its end (or could not read the book); not after stop().
    void finished(Qel3::SearchResult result);

private:
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_stop;
    quint64 m_generation = 0;
    bool m_running = false;
};

} // namespace Qel3
