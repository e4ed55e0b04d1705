#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
QT_END_NAMESPACE

// One GET of a web page for the book fetcher: no redirect is followed (the caller decides
// where it may go), no answer for timeoutMs is a failure, and so is an answer not done by
// its deadline however steadily its bytes come. The body is read as it arrives; a page
// larger than a book chapter could be is cut off as a failure and its connection dropped,
// so memory stays bounded whatever the server sends. An answer cut short, one that cannot
// be decompressed, or any other network error is a failure too, never a page.

namespace Qel3 {

struct PageResult
{
    int status = 0; // the HTTP status; 0 when no answer came
    QByteArray body;
    QByteArray contentType;
    QUrl redirect;         // a 3xx answer's Location, resolved against the page
    int retryAfterMs = -1; // the Retry-After header; -1 when there is none
    bool timedOut = false; // no answer in time, or not done by the deadline
    QString error;         // why no (whole) answer came, in Chinese; empty when one came
};

// Whether url is on the book's site: http or https, on the host and port of site (the
// table of contents), letter case aside; http and https on their own ports count as one.
// Chapters, their further parts and redirects stay there.
bool onSameSite(const QUrl &url, const QUrl &site);
// Where an address leads, for a message: its host (and port when one is written), else its
// scheme ("file:") when it has no host.
QString whereTo(const QUrl &url);

// What the caller of a PageRequest does with a redirect in its answer: the fetcher and
// qel3-fetchbook follow redirects on the book's site only, at most kMaxRedirects in a row.
inline constexpr int kMaxRedirects = 5;
enum class RedirectStep {
    None,      // the answer is no redirect (not a 3xx with a Location)
    Follow,    // go on at result.redirect
    OtherSite, // refused: it leads off the book's site
    TooMany,   // refused: followed already kMaxRedirects times
};
// followed: the redirects followed so far to come to this answer.
RedirectStep redirectStep(const PageResult &result, const QUrl &site, int followed);

// The wait a Retry-After value asks for: seconds, or an HTTP date (after now). At most
// two minutes, however long the server asks for; -1 when the value is neither.
int retryAfterMs(const QByteArray &value, const QDateTime &now = QDateTime::currentDateTimeUtc());

// How the book fetcher and the table of contents' reader try a page again after a failure
// in passing: at most retries times, the first after firstWaitMs and each further one
// after twice the wait before, never longer than MaxWaitMs; a site that asks everyone to
// wait (Retry-After) is waited for as long as it asks, up to maxRetryAfterMs.
struct RetryPolicy
{
    int retries = 3;
    int firstWaitMs = 2000;
    int maxRetryAfterMs = 120000;
    static constexpr qint64 MaxWaitMs = 60 * 1000;

    // An answer worth another try: none came, or a timeout (408), too many requests
    // (429) or a server error (5xx).
    static bool isPassing(int status)
    {
        return status == 0 || status == 408 || status == 429 || status >= 500;
    }
    // A site busy for everyone (429, 503), not only for this page.
    static bool isBusy(int status) { return status == 429 || status == 503; }
    // Whether a page that failed failures times already is tried again.
    bool retriesAfter(int failures) const { return failures < retries; }
    // The wait before the retry-th try again (1: the first).
    qint64 backoff(int retry) const;
    // The wait a busy site asked for in result (Retry-After), held to maxRetryAfterMs; -1
    // when it asked for none.
    qint64 askedWait(const PageResult &result) const;
};

class PageRequest : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const PageResult &result)>;

    // Starts the request; done is called once, unless the request is aborted first.
    PageRequest(QNetworkAccessManager *network, const QUrl &url, const QUrl &referer, int timeoutMs,
                Done done, QObject *parent = nullptr);
    ~PageRequest() override;

    void abort(); // done is not called
    // The time the whole request may take, from its start; DefaultDeadlineMs unless set.
    void setDeadline(int ms);

    static constexpr qint64 MaxPageBytes = 16 * 1024 * 1024;
    static constexpr int DefaultDeadlineMs = 60 * 1000;
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

private:
    void onReadyRead();
    void onFinished();
    // Ends the request at once as a failure: the connection is dropped with the reply.
    void fail(const QString &why, bool timedOut);
    void dropReply();
    void finish(PageResult result);

    QNetworkReply *m_reply;
    QTimer *m_timer;
    QTimer *m_deadline;
    Done m_done;
    QByteArray m_body;
    QElapsedTimer m_started;
    int m_deadlineMs = DefaultDeadlineMs;
};

} // namespace Qel3
