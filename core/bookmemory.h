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
    bool named = false; // the user gave it its label (the ribbon leaves it alone)

    bool operator==(const Bookmark &) const = default;
};

// Where listening (听书) was in a book: the spread, and where the sentence being spoken
// begins in its two pages joined (left, then right).
struct ListeningPlace
{
    qint32 spread = 0;
    qint32 offset = 0;
    bool operator==(const ListeningPlace &) const = default;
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
    // Where listening (听书) was: the sentence being spoken.
    std::optional<ListeningPlace> listening{};
    QString encoding{}; // the reader's choice (encodingName()); empty: detected
    // 净化 and 段落重排 as the reader chose them for the book (kept while the path is);
    // nullopt: the default (净化 on for a downloaded book, 段落重排 as guessed).
    std::optional<bool> clean{};
    std::optional<bool> reflow{};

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
    // A write that failed (a full disk) is tried again this long after.
    static constexpr int kRetryDelayMs = 5000;
    // Anything larger is not a store this program wrote.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    // The most bookmarks kept per book (the oldest go first), and the longest label.
    static constexpr int kMaxBookmarks = 100;
    static constexpr int kMaxLabelLength = 100;

    // Reads the store at filePath. A store that cannot be read whole is kept beside it as
    // filePath + ".damaged" (earlier copies stay: ".damaged-2", ...) and written afresh
    // with what could be read: a field that makes no sense costs that field only.
    explicit BookMemory(const QString &filePath = defaultFilePath(), QObject *parent = nullptr);
    ~BookMemory() override; // writes what is still unwritten

    // books.json in the user's data folder.
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }
    // Whether the store was damaged when read.
    bool wasDamaged() const { return m_damaged; }
    // Where the damaged store was kept; empty when it was not damaged (or not moved).
    QString damagedCopyPath() const { return m_damagedCopy; }
    static constexpr int kMaxDamagedCopies = 20;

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

    // Where listening was in the book; none when it is unknown or its size changed.
    std::optional<ListeningPlace> listeningPlaceOf(const QString &path, qint64 size) const;
    // Keeps where listening is in a book that is remembered (remember() it first).
    void setListeningPlace(const QString &path, qint64 size, const ListeningPlace &place);
    // The book's own heading rule (a regular expression); empty when it has none or its
    // size changed.
    QString chapterRuleOf(const QString &path, qint64 size) const;
    // Gives the book a heading rule of its own, or takes it away (empty). A book not
    // remembered yet is remembered at its first spread, not listed among the recent books
    // until it is shown.
    void setChapterRule(const QString &path, qint64 size, const QString &rule);

    // 净化 and 段落重排 as chosen for the book at path (nullopt: not chosen), and choosing
    // them for a book that is remembered (remember() it first).
    std::optional<bool> cleanOf(const QString &path) const;
    std::optional<bool> reflowOf(const QString &path) const;
    void setCleanOf(const QString &path, std::optional<bool> clean);
    void setReflowOf(const QString &path, std::optional<bool> reflow);
    // The longest rule kept.
    static constexpr int kMaxRuleLength = 1000;

    // The encoding the reader chose for the book (encodingName()); empty when it is read as
    // detected, unknown, or its size changed.
    QString encodingOf(const QString &path, qint64 size) const;
    // Keeps the reader's choice (empty: back to the detection). The index entry noted with
    // the book goes: it was laid out in the encoding before. A book not remembered yet is
    // remembered at its first spread, not listed until it is shown.
    void setEncodingOf(const QString &path, qint64 size, const QString &encoding);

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
    // The bookmarks at spread (clamped as in bookmarksOf).
    QList<Bookmark> bookmarksAt(const QString &path, qint32 pageCount, qint32 spread) const;
    // Gives the bookmark made at created a new label; it counts as named from then on.
    void renameBookmark(const QString &path, qint64 created, const QString &label);
    // Takes away the bookmark made at created.
    void removeBookmarkMade(const QString &path, qint64 created);

    // Writes the store now if anything changed since the last write. False when the
    // write failed: the store on disk stays as it was, and the write is tried again
    // kRetryDelayMs later (and at the next change).
    bool flush();
    bool hasUnwrittenChanges() const { return m_dirty; }

signals:
    void recentBooksChanged();
    void bookmarksChanged(const QString &path);
    // The store could not be written (message: the file and the cause, in Chinese). Sent
    // once until a write succeeds again.
    void writeFailed(const QString &message);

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
    bool m_failureReported = false;
    QString m_damagedCopy;
};

} // namespace Qel3
