#pragma once

#include "core/pageindex.h"
#include "core/scriptview.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// The reader's memory of the books it has shown: for each book (its absolute path and
// its size, so a replaced file starts afresh) the spread last shown, its 简繁 view and the
// reader's own heading rule if it has one, most recent first.
// It lives in a small file of its own in the user's data folder, written atomically a
// moment after every change and when the memory goes.

namespace Qel3 {

// A place the reader marked in a book: the spread (its left-hand page), a label the user
// may change, and when it was made.
struct Bookmark
{
    qint32 spread = 0;
    QString label;
    qint64 created = 0; // milliseconds since the epoch, UTC

    bool operator==(const Bookmark &) const = default;
};

struct RememberedBook
{
    QString path;      // absolute
    qint64 size = 0;   // bytes, when the book was laid out
    qint32 spread = 0; // CurrentPage: even, at least 0
    qint32 pageCount = 0;
    bool listed = true;    // shown among the recent books (clearing the list keeps the spread)
    QString chapterRule{}; // the reader's own heading rule for the book; empty: the built-in one
    QList<Bookmark> bookmarks{}; // in the order they were made
    ScriptView view = ScriptView::Original;
    // The page index entry that starts the spread (its left page; page 1 for the first),
    // so a big book reopens there before its index is built again.
    std::optional<KnownPageStart> start{};

    bool operator==(const RememberedBook &) const = default;
};

// The store's text and back. Entries that make no sense are left out; damaged is set
// when anything had to be left out or could not be read at all.
QByteArray encodeRememberedBooks(const QList<RememberedBook> &books);
QList<RememberedBook> decodeRememberedBooks(const QByteArray &text, bool *damaged = nullptr);

class BookMemory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxBooks = 200;
    static constexpr int kRecentCount = 10;
    // A change reaches the file this long after it was made, at the latest.
    static constexpr int kWriteDelayMs = 500;
    // Anything larger is not a store this program wrote.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // The most bookmarks kept per book (the oldest go first), and the longest label.
    static constexpr int kMaxBookmarks = 100;
    static constexpr int kMaxLabelLength = 100;

    // Reads the store at filePath. A store that cannot be read is kept beside it as
    // filePath + ".damaged" and written afresh.
    explicit BookMemory(const QString &filePath = defaultFilePath(), QObject *parent = nullptr);
    ~BookMemory() override; // writes what is still unwritten

    // books.json in the user's data folder.
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }
    // Whether the store was damaged when read.
    bool wasDamaged() const { return m_damaged; }

    // The spread last shown of this book; none when it is unknown or its size changed.
    std::optional<qint32> spreadOf(const QString &path, qint64 size) const;
    // The book is shown at spread: it becomes the most recent one and joins the list. Its
    // view stays as it was. start, when given, is the index entry of the spread; without
    // one the entry noted before stays while the size does.
    void remember(const QString &path, qint64 size, qint32 spread, qint32 pageCount,
                  const std::optional<KnownPageStart> &start = std::nullopt);
    // The index entry noted with the book; none when it is unknown or its size changed.
    std::optional<KnownPageStart> knownStartOf(const QString &path, qint64 size) const;
    // The 简繁 view chosen for this book; Original when it is unknown or its size changed.
    ScriptView viewOf(const QString &path, qint64 size) const;
    // Keeps the view chosen for a book that is remembered (remember() it first).
    void setViewOf(const QString &path, qint64 size, ScriptView view);

    // The book's own heading rule (a regular expression); empty when it has none or its
    // size changed.
    QString chapterRuleOf(const QString &path, qint64 size) const;
    // Gives the book a heading rule of its own, or takes it away (empty). A book not
    // remembered yet is remembered at its first spread, not listed among the recent books
    // until it is shown.
    void setChapterRule(const QString &path, qint64 size, const QString &rule);
    // The longest rule kept.
    static constexpr int kMaxRuleLength = 1000;

    // Every book remembered, most recent first.
    QList<RememberedBook> books() const { return m_books; }
    // The most recent listed books.
    QList<RememberedBook> recentBooks(int count = kRecentCount) const;
    // Empties the list of recent books; their spreads stay remembered.
    void clearRecentBooks();

    // The bookmarks of the book at path, newest first. They outlive changes of the file:
    // each spread is clamped to the last spread of a book of pageCount pages.
    QList<Bookmark> bookmarksOf(const QString &path, qint32 pageCount) const;
    // Marks spread (made even) of the book; a spread already marked keeps its bookmark.
    // The book is remembered at that spread when it was not remembered yet.
    void addBookmark(const QString &path, qint64 size, qint32 pageCount, qint32 spread,
                     const QString &label);
    // Whether the book has a bookmark at spread (clamped as in bookmarksOf).
    bool isMarked(const QString &path, qint32 pageCount, qint32 spread) const;
    // Takes away the bookmarks at spread (clamped as in bookmarksOf); true when any was.
    bool removeBookmark(const QString &path, qint32 pageCount, qint32 spread);
    // Gives the bookmark made at created a new label.
    void renameBookmark(const QString &path, qint64 created, const QString &label);
    // Takes away the bookmark made at created.
    void removeBookmarkMade(const QString &path, qint64 created);

    // Writes the store now if anything changed since the last write. False when the
    // write failed (it is tried again at the next change).
    bool flush();
    bool hasUnwrittenChanges() const { return m_dirty; }

signals:
    void recentBooksChanged();
    void bookmarksChanged(const QString &path);

private:
    void load();
    void changed();
    RememberedBook *find(const QString &path);
    const RememberedBook *find(const QString &path) const;

    QString m_filePath;
    QList<RememberedBook> m_books;
    QTimer m_writeTimer;
    bool m_dirty = false;
    bool m_damaged = false;
};

} // namespace Qel3
