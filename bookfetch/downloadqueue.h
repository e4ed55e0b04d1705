#pragma once

#include "bookfetch/bookfetcher.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

// Several whole-book downloads and updates, one after another per site: a download waits
// while another one from its site runs (never two at once from one site, each keeping its
// site's pause between requests, also from one download to the next), and downloads from
// different sites run side by side. Each has its state (waiting, running, done, failed,
// cancelled) and, at the end, what became of it.

namespace Qel3 {

class BookUpdater;
class ScriptPageLoader;

class DownloadQueue : public QObject
{
    Q_OBJECT

public:
    enum class State { Waiting, Running, Done, Failed, Cancelled };

    struct Entry
    {
        int id = 0;
        QString title;
        QString host; // of the table of contents
        QUrl tableOfContents;
        State state = State::Waiting;
        bool isUpdate = false;
        QString bookPath; // the book written or updated (a new one's: the file it goes to)
        QString message;  // at the end: what became of it, in Chinese
        BookFetcher::Progress progress;
    };

    // network: not owned.
    explicit DownloadQueue(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~DownloadQueue() override;

    void setStateDirectory(const QString &directory);
    void setScriptPageLoader(ScriptPageLoader *loader); // not owned; may be null

    // Queues a download; it starts at once when no other from its site runs.
    int addDownload(const BookJob &job, const FetchSettings &settings);
    // Queues an update of the book at bookPath (BookUpdater); 0 when the book's source is
    // not known.
    // rebuild: BookUpdater::rebuild(bookPath, dropChapters) instead of an update.
    int addUpdate(const QString &bookPath, const FetchSettings &settings, bool rebuild = false,
                  bool dropChapters = false);

    // A waiting one is taken off (cancelled); a running one stops, keeping what came.
    void cancel(int id);
    void cancelAll();
    // Fetches the failed chapters of a finished download again (in the queue's order).
    void retry(int id);

    QList<int> ids() const { return m_order; }
    Entry entry(int id) const;
    // The entry of a table of contents that waits or runs; 0 when there is none.
    int findActive(const QUrl &tableOfContents) const;
    bool hasUnfinished() const;
    // Entries waiting or running, in the queue's order.
    QList<Entry> unfinished() const;

    // The machinery of a running (or finished) entry, for its progress and failures;
    // null for entries that have none (yet).
    BookFetcher *fetcher(int id) const;
    BookUpdater *updater(int id) const;

signals:
    void added(int id);
    void changed(int id); // state or progress
    void finished(int id);

private:
    struct Item;

    void startWhatMay();
    void start(Item &item);
    void onFinished(int id, bool cancelled);
    void onUpdateFinished(int id);
    void end(Item &item, State state, const QString &message);

    QNetworkAccessManager *m_network;
    QString m_stateFolder;
    ScriptPageLoader *m_loader = nullptr;
    QHash<int, Item *> m_items;
    QList<int> m_order;
    QHash<QString, qint64> m_siteFreeAt; // by host, on m_clock: the pause after the last one
    QElapsedTimer m_clock;
    QTimer m_wake;
    int m_nextId = 1;
};

} // namespace Qel3
