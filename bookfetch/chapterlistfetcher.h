#pragma once

#include "bookfetch/bookfetcher.h"
#include "bookfetch/webbook.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

// Fetches a book's table of contents: its first page and, when the site splits the
// chapter list over pages, the others (ChapterListPages decides which), one request at a
// time, the fetcher's pause apart, failures retried as the fetcher retries chapters.
// Redirects follow the fetcher's rule (redirectStep()), at most five a page. The list is
// whole or there is none: a list page that cannot be had fails the table of contents.

namespace Qel3 {

class PageRequest;
struct PageResult;

class ChapterListFetcher : public QObject
{
    Q_OBJECT

public:
    // network: not owned.
    explicit ChapterListFetcher(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~ChapterListFetcher() override;

    void setSettings(const FetchSettings &settings);

    // Fetches the table of contents at url.
    void start(const QUrl &url);
    // The first page is at hand (the browser shows it): fetches only the others.
    void start(const QUrl &url, const ChapterList &firstPage);
    void cancel(); // finished(false) follows, with an empty error
    bool isRunning() const { return m_running; }

    // The first page's address, where redirects led.
    QUrl url() const { return m_url; }
    // The whole list; empty until finished(true).
    ChapterList list() const { return m_list; }
    // The requests made so far, retries and redirects included.
    int requestCount() const { return m_requests; }
    // Why there is no list, in Chinese; empty when there is one or after cancel().
    QString errorString() const { return m_error; }

signals:
    // The number of list pages read so far.
    void pageRead(int pages);
    // The site answered "busy" and asked for a wait of this many seconds (within the cap).
    void siteAsksToWait(int seconds);
    void finished(bool ok);

private:
    void fetch(const QUrl &url);
    void onPage(const PageResult &result);
    void next();
    void end(const QString &error);

    QNetworkAccessManager *m_network;
    FetchSettings m_settings;
    std::unique_ptr<ChapterListPages> m_pages;
    PageRequest *m_request = nullptr;
    QTimer m_wait;
    QUrl m_url;
    QUrl m_asked;   // the list page asked for
    QUrl m_address; // where it is asked for now, after redirects
    int m_redirects = 0;
    int m_failures = 0;
    int m_requests = 0;
    bool m_running = false;
    ChapterList m_list;
    QString m_error;
};

} // namespace Qel3
