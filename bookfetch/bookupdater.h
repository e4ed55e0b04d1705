#pragma once

#include "bookfetch/bookfetcher.h"
#include "bookfetch/webbook.h"

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

// One update of a book runs at a time, in this process or another (the browser's 检查更新
// and qel3-fetchbook): an exclusive lock on "sources/<key>.json.lock" beside the book's
// record; the second ends at once as Busy, saying that the book is being updated.
//
// Updating a book downloaded before (追更): its table of contents is fetched again (every
// page of it), and when the list only grew at its end the new chapters are fetched and
// added to the end of the book, which is replaced whole. When the list changed otherwise
// (chapters gone, renamed, moved, put in between) nothing is added: the change is
// reported, and the book can be rebuilt from its table of contents instead.

namespace Qel3 {

class ChapterListFetcher;
class ScriptPageLoader;

// How a table of contents differs from the chapters a book holds.
struct ChapterListChanges
{
    QList<PageLink> added; // after the last chapter held, in book order
    int removed = 0;       // held, no longer listed
    int renamed = 0;       // listed under another heading
    int moved = 0;         // listed in another order
    int inserted = 0;      // new, between chapters held

    bool onlyAdded() const { return removed == 0 && renamed == 0 && moved == 0 && inserted == 0; }
    int changeCount() const { return removed + renamed + moved + inserted; }
    // "目录有变动：少了 2 章，1 章换了位置" (empty when only chapters were added).
    QString describe() const;
};

// Compares the chapters a book holds with its table of contents now. Chapters listed
// before the first one held are not the book's (a range was chosen) and count for
// nothing.
ChapterListChanges compareChapterLists(const QList<PageLink> &held, const QList<PageLink> &listed);

class BookUpdater : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,
        Updated,         // new chapters appended
        NoNewChapters,   // nothing to do
        Rebuilt,         // the book replaced by its whole table of contents
        ListChanged,     // nothing appended; see changes()
        NoSource,        // the book's source is not known
        NoList,          // the table of contents could not be had
        ChaptersMissing, // some new chapters did not come: the book is as it was
        NotWritten,      // the book could not be written
        Cancelled,       // the book is as it was; chapters that came are kept
        FewerChapters,   // a rebuild would drop chapters the book holds: not done
        EndChanged,      // the book's end is not as the last update left it: nothing added
        Busy,            // another update of the book is running: nothing done
    };

    // network: not owned.
    explicit BookUpdater(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~BookUpdater() override;

    void setSettings(const FetchSettings &settings);
    void setScriptPageLoader(ScriptPageLoader *loader); // not owned; may be null
    // The fetcher's state folder, where books remember their sources.
    void setStateDirectory(const QString &directory);

    // Whether the book at path remembers where it came from (it can be updated).
    static bool canUpdate(const QString &stateDirectory, const QString &bookPath);

    void update(const QString &bookPath);
    // Downloads the whole table of contents again and replaces the book with it. When the
    // table lists fewer of the book's chapters than the book holds, nothing is done
    // (FewerChapters, the message says how many would go) unless dropChapters is true:
    // then the book as it was is kept beside it (oldBookPath()).
    void rebuild(const QString &bookPath, bool dropChapters = false);
    void cancel();
    bool isRunning() const { return m_running; }

    Outcome outcome() const { return m_outcome; }
    // What became of it, in Chinese: "新增 3 章", "没有新章节", "目录有变动：…" ...
    QString message() const { return m_message; }
    QString bookPath() const { return m_bookPath; }
    // Where a rebuild that dropped chapters kept the book as it was.
    QString oldBookPath() const { return m_fetcher->oldBookPath(); }
    QString title() const { return m_title; }
    ChapterListChanges changes() const { return m_changes; }
    int newChapterCount() const { return int(m_changes.added.size()); }
    // Requests made: the list pages, then the chapters.
    int requestCount() const;

    BookFetcher *fetcher() const { return m_fetcher; }
    ChapterListFetcher *listFetcher() const { return m_list; }

signals:
    // The table of contents or the chapters moved on.
    void progressChanged();
    void finished();

private:
    void begin(const QString &bookPath, bool rebuild);
    bool lockBook();
    void unlockBook();
    void onList(bool ok);
    void onChapters(bool cancelled);
    void end(Outcome outcome, const QString &message);

    BookFetcher *m_fetcher;
    ChapterListFetcher *m_list;
    QString m_stateFolder;
    QString m_bookPath;
    QString m_title;
    QUrl m_tableOfContents;
    QList<PageLink> m_held;
    bool m_rebuild = false;
    bool m_dropChapters = false;
    bool m_keepOldBook = false;
    int m_lockFd = -1; // one update per book at a time, across processes
    bool m_running = false;
    Outcome m_outcome = Outcome::Running;
    QString m_message;
    ChapterListChanges m_changes;
};

} // namespace Qel3
