#pragma once

#include "bookfetch/webbook.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

// Fetches a whole book, chapter by chapter, politely, and writes it as one GB18030 text
// file. Used by the browser's "下载全书" and by the qel3-fetchbook tool.

namespace Qel3 {

struct RetryPolicy;

struct FetchSettings
{
    int pauseMs = 300;            // between two requests to one host
    int perHost = 2;              // requests at a time to one host
    int retries = 3;              // after the first failure, with growing waits
    int timeoutMs = 30000;        // no answer for this long is a failure
    int retryWaitMs = 2000;       // the wait before the first retry; doubled for each further one
    int deadlineMs = 60000;       // a request not done by then is a failure, however steady
    int maxRetryAfterMs = 120000; // the longest wait a site's Retry-After gets, per request

    RetryPolicy retryPolicy() const; // of retries, retryWaitMs and maxRetryAfterMs
};

// Loads a page through a web engine and hands back its HTML after scripts ran, for
// chapters whose text is empty in the HTML as sent. Implemented in the browser.
class ScriptPageLoader
{
public:
    virtual ~ScriptPageLoader() = default;
    virtual void load(const QUrl &url, std::function<void(const QString &html)> done) = 0;
};

struct BookJob
{
    // What becomes of the book file.
    enum class Write {
        NewBook, // a new file at outputPath (or "-2"...), with every chapter that came
        Append,  // the chapters added to the end of the book at outputPath (an update)
        Replace, // the book at outputPath replaced by these chapters (a rebuild)
    };

    QUrl tableOfContents;
    QString title;
    QList<PageLink> chapters; // the range chosen, in book order
    QString outputPath;       // a new file; see uniqueBookPath()
    // Append and Replace change the book only when every chapter came, and then replace
    // the file whole: the old book or the new one, never half. The chapters that did
    // come are kept in the state folder for the next try.
    Write write = Write::NewBook;
    // Replace: the book as it was is first kept beside it, as "<name>（旧）.txt" (or
    // "-2"... when that is taken); see BookFetcher::oldBookPath().
    bool keepOldBook = false;
};

// A book title made fit to be a file name: path separators, control characters and the
// characters other systems refuse become "_", blanks become spaces (one between words,
// none at the ends), leading dots go (no hidden file), and it is cut, at a whole
// character, so that with "-<number>.txt" added the name stays within the 255 bytes of
// UTF-8 a Linux file system takes. "未命名" when nothing is left.
QString bookFileTitle(const QString &title);

// "<folder>/<title>.txt", the title made fit by bookFileTitle(), or "-2", "-3"... before
// ".txt" when the name is taken.
QString uniqueBookPath(const QString &folder, const QString &title);

// What an earlier, unfinished run on the same table of contents left for job, as kept in
// stateFolder: the book file that run wrote, when a new run will complete that file (empty
// when there is none, or the user has changed it since), and which of the job's chapters
// are done already (a new run fetches only the others).
struct UnfinishedBook
{
    QString bookPath;
    QList<qsizetype> doneChapters; // indexes into job.chapters
};
UnfinishedBook unfinishedBook(const QString &stateFolder, const BookJob &job);

// The time a download still needs, as its progress shows it: "1 小时 5 分", "2 分 10 秒",
// "45 秒" (a known Progress::secondsLeft, 0 or more).
QString durationText(int seconds);

class BookFetcher : public QObject
{
    Q_OBJECT

public:
    struct Progress
    {
        int done = 0;
        int total = 0;
        QString currentTitle;
        double bytesPerSecond = 0;
        int secondsLeft = -1; // -1: not known yet
        // The site asked to wait (Retry-After) this long before the next request; 0 when
        // it did not, or the next request has started.
        int hostWaitSeconds = 0;
    };

    // network carries the browser profile's cookies and user agent; not owned.
    explicit BookFetcher(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~BookFetcher() override;

    void setSettings(const FetchSettings &settings);
    FetchSettings settings() const;
    void setScriptPageLoader(ScriptPageLoader *loader); // not owned; may be null
    // Where the kept state of unfinished books lives (one entry per table of contents),
    // so that a book started again fetches only what is missing, and where each book
    // written remembers its source (BookSource), for updates.
    void setStateDirectory(const QString &directory);

    void start(const BookJob &job);
    void cancel();      // keeps what is done; finished(true) follows
    void retryFailed(); // fetches the failed chapters again
    bool isRunning() const;

    Progress progress() const;
    QList<PageLink> failedChapters() const;
    // Why each failed chapter failed, in Chinese, in the order of failedChapters().
    QStringList failureReasons() const;
    // The book file written; on a resumed download, the unfinished book of the earlier
    // run, replaced, when it still holds what was written there, else the job's path (or
    // "-2", "-3"... beside it when that is taken). Empty until the book is written.
    QString outputPath() const;
    // Where the book as it was before a rebuild was kept (BookJob::keepOldBook); empty
    // when it was not.
    QString oldBookPath() const;
    // Why the book could not be written, in Chinese; empty when it was (or when an
    // update or a rebuild left it as it was because chapters are missing).
    QString errorString() const;
    // Requests made since start(), retries, redirects and further parts included.
    int requestCount() const;

signals:
    void progressChanged();
    // The book file holds every chapter done so far, in book order.
    void finished(bool cancelled);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Qel3
