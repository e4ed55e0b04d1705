#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// The shelf (书架): every book the user put there, by a folder added to it, by opening it
// or by downloading it, with the folders it watches. It lives in shelf.json beside the
// book memory (books.json), replaced whole a moment after each change; a damaged one is
// kept aside as shelf.json.damaged (earlier copies stay) and written afresh. What the reader
// remembers of each book (its spread, its pages) stays in the book memory.

namespace Qel3 {

struct ShelfBook
{
    QString path;        // absolute; a name that is not UTF-8 as pathFromLocalBytes() gives it
    QString folder{};    // the added folder it was found under; empty: put there alone
    qint64 size = 0;     // bytes, when it was last seen
    qint64 modified = 0; // milliseconds since the epoch, when it was last seen
    qint64 added = 0;    // milliseconds since the epoch
    // New chapters of a followed (downloaded) book found by the last check; 0: none known.
    int newChapters = 0;
    QString encoding{}; // as the shelf found it for this size and time; empty: not yet

    bool operator==(const ShelfBook &) const = default;
};

// removed: books of added folders that the user took off the shelf.
QByteArray encodeShelf(const QList<ShelfBook> &books, const QStringList &folders, qint64 lastCheck,
                       bool checkAtStart = false, const QStringList &removed = {});
// damaged is set when anything had to be left out or could not be read at all.
bool decodeShelf(const QByteArray &text, QList<ShelfBook> *books, QStringList *folders,
                 qint64 *lastCheck, bool *damaged = nullptr, bool *checkAtStart = nullptr,
                 QStringList *removed = nullptr);

class ShelfStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxBooks = 100000;
    static constexpr int kMaxFolders = 1000;
    static constexpr int kWriteDelayMs = 500;
    // Anything larger is not a store this program wrote.
    static constexpr qint64 kMaxFileBytes = 128 * 1024 * 1024;

    explicit ShelfStore(const QString &filePath = defaultFilePath(), QObject *parent = nullptr);
    ~ShelfStore() override; // writes what is still unwritten

    // shelf.json in the user's data folder.
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }
    bool wasDamaged() const { return m_damaged; }
    // Whether there was a store to read (a first run has none).
    bool existed() const { return m_existed; }

    QList<ShelfBook> books() const { return m_books; }
    int count() const { return int(m_books.size()); }
    bool contains(const QString &path) const { return m_index.contains(path); }
    const ShelfBook *book(const QString &path) const;

    // Puts the book on the shelf, or updates what is known of it (the count of new
    // chapters stays). False when the shelf is full.
    bool add(const ShelfBook &book);
    // Takes books off the shelf (the files stay). A book of an added folder stays off
    // when the folder is read again, until it is put on the shelf alone (opened).
    void remove(const QStringList &paths);
    bool wasRemoved(const QString &path) const { return m_removed.contains(path); }
    // What a scan of an added folder found: its books not found any more go, new ones come.
    // Books of the folder beyond the shelf's limit are left out; returns how many were.
    int replaceFolderBooks(const QString &folder, const QList<ShelfBook> &found);

    QStringList folders() const { return m_folders; }
    bool addFolder(const QString &folder);
    // Takes the folder and every book found under it off the shelf.
    void removeFolder(const QString &folder);

    void setNewChapters(const QString &path, int count);
    // The encoding found for the book while it has this size and time.
    void setEncoding(const QString &path, qint64 size, qint64 modified, const QString &encoding);
    // When every followed book was last checked for new chapters (ms since the epoch).
    qint64 lastCheck() const { return m_lastCheck; }
    void setLastCheck(qint64 when);
    // Whether the followed books are checked at start (at most once a day).
    bool checksAtStart() const { return m_checkAtStart; }
    void setChecksAtStart(bool check);

    // Writes now if anything changed; false when the write failed.
    bool flush();
    bool hasUnwrittenChanges() const { return m_dirty; }

signals:
    // The books or the folders changed.
    void changed();

private:
    void load();
    void reindex();
    void touched();

    QString m_filePath;
    QList<ShelfBook> m_books;
    QHash<QString, int> m_index; // path -> position in m_books
    QStringList m_folders;
    QSet<QString> m_removed;
    qint64 m_lastCheck = 0;
    bool m_checkAtStart = false;
    QTimer m_writeTimer;
    bool m_dirty = false;
    bool m_damaged = false;
    bool m_existed = false;
};

} // namespace Qel3
