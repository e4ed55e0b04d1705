#pragma once

#include "core/shelfstore.h"
#include "shelf/bookdetails.h"
#include "shelf/folderscan.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The shelf behind the 书架 window: its store, the folders it watches (read again when
// they change and at every start), the details found in the background, the followed
// books with their sites and new chapters, and the check of them all for updates.

namespace Qel3 {

class BookMemory;
class DesktopNotifier;

class Shelf : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // The downloads' state folder, where the followed books' sources are.
        QString fetchStateFolder{};
        // The program that checks books for new chapters (qel3-fetchbook); empty: none.
        QString checkProgram{};
        // Queues the update of a downloaded book (only its new chapters); null: none.
        std::function<void(const QString &path)> updateBook{};
        // Says a check or an update finished on the desktop (not owned); may be null.
        DesktopNotifier *notifier = nullptr;
    };

    // store and memory: not owned; memory may be null. The shelf keeps every book the
    // memory knows and every one it is shown.
    Shelf(ShelfStore *store, BookMemory *memory, Services services, QObject *parent = nullptr);
    ~Shelf() override;

    ShelfStore *store() const { return m_store; }
    BookMemory *memory() const { return m_memory; }

    // Adds the folder (and everything below it) and reads it in the background.
    void addFolder(const QString &folder);
    // Reads every watched folder again; new books come, those gone go.
    void rescanFolders();
    bool isScanning() const { return m_scans.isRunning(); }
    // Puts one book on the shelf (opened, downloaded).
    void addBook(const QString &path);
    void remove(const QStringList &paths);

    // Books with the same bytes: for each path, every place of its content (first the
    // one shown).
    QStringList placesOf(const QString &path) const { return m_places.value(path); }
    // Whether the book is a further place of a content shown at another.
    bool isFurtherPlace(const QString &path) const { return m_furtherPlaces.contains(path); }

    // The followed (downloaded) books: title and site, by path.
    const FollowedBook *followed(const QString &path) const;
    QStringList followedPaths() const { return m_followed.keys(); }

    // Checks every followed book for new chapters, in the background.
    void checkAll();
    void cancelCheck();
    bool isChecking() const { return m_check.state() != QProcess::NotRunning; }
    // Queues the update of each followed book with new chapters (or of the paths given);
    // returns how many were queued.
    int updateMarked(const QStringList &paths = {});
    // A downloaded book was updated: its mark goes.
    void bookUpdated(const QString &path, int newChapters);

    // At start: checks every followed book when the last check is a day old or more.
    void checkIfDue(qint64 now);
    static constexpr qint64 kCheckEveryMs = 24 * 3600 * 1000;

signals:
    // The list of books changed (books came or went).
    void booksChanged();
    // Details of these books came in (encoding, title, site, new chapters).
    void detailsChanged(const QStringList &paths);
    void scanProgress(const QString &folder, int booksFound);
    void scanFinished(const QString &folder, int books, int unreadable);
    void checkProgress(int done, int total);
    // withNew: how many followed books have new chapters; failed: could not be checked.
    void checkFinished(int checked, int withNew, int failed);

private:
    void takeMemory();
    void onScanFinished(const FolderScan &scan);
    void findDetails(const QList<ShelfBook> &books, bool followed);
    void onCheckOutput();
    void onCheckFinished();
    void watch(const QStringList &folders);
    void notify(const QString &summary, const QString &body);

    ShelfStore *m_store;
    BookMemory *m_memory;
    Services m_services;
    FolderScanJob m_scans;
    BookDetailsJob m_details;
    QFileSystemWatcher m_watcher;
    QTimer m_rescanSoon;
    QSet<QString> m_changedFolders;
    QHash<QString, QStringList> m_places;
    QSet<QString> m_furtherPlaces;
    QHash<QString, FollowedBook> m_followed;
    QHash<QString, int> m_foundInScan;
    QProcess m_check;
    QByteArray m_checkOutput;
    int m_checkTotal = 0;
    int m_checkDone = 0;
    int m_checkWithNew = 0;
    int m_checkFailed = 0;
    bool m_followedRead = false;
    bool m_checkWhenRead = false;
};

} // namespace Qel3
