#pragma once

#include "core/shelfstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Finding the books below a folder added to the shelf: every book file in it and in its
// folders, at any depth (a folder reached twice through symbolic links is read once), by
// the bytes of their names, so that names in GBK bytes are found and open. Files that
// cannot be read, and files that go while the folder is read, are left out. Books of the
// same size are read whole and those with the same bytes are one book in several places.

namespace Qel3 {

// The endings of the files taken as books ("txt"; more as the reader opens more).
QStringList shelfBookSuffixes();
bool isShelfBookName(const QString &name);

struct FolderScan
{
    QString folder;
    QList<ShelfBook> books{};
    // Books found more than once, each the places of one content (in the order found).
    QList<QStringList> duplicates{};
    // Folders (below the added one) that the scan read, for watching them.
    QStringList folders{};
    int unreadable = 0;   // files and folders that could not be read
    bool missing = false; // the folder itself is not there (or not a folder)
};

// Walks folder on the calling thread. deliver receives books as they are found (in
// batches); it returns false to stop the walk. stop, when set, ends the walk too.
FolderScan scanFolder(const QString &folder,
                      const std::function<bool(QList<ShelfBook> &&)> &deliver,
                      const std::atomic_bool *stop = nullptr);

// Scans on a worker thread, one folder after another; the results reach the thread that
// made the job by queued calls.
class FolderScanJob : public QObject
{
    Q_OBJECT

public:
    explicit FolderScanJob(QObject *parent = nullptr);
    ~FolderScanJob() override; // stops and waits for the worker

    // Queues a scan of folder (a folder queued and not begun yet is not queued twice).
    void scan(const QString &folder);
    bool isRunning() const { return m_thread != nullptr; }
    void stop();

signals:
    void booksFound(const QString &folder, const QList<Qel3::ShelfBook> &books);
    void finished(const Qel3::FolderScan &scan);

private:
    void startNext();

    QStringList m_queue;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_stop;
};

} // namespace Qel3

Q_DECLARE_METATYPE(Qel3::FolderScan)
