/*
 * Walks the pages of a chapter list as a chain of timer steps: start(), next(), redirects and
 * retries leave the address in m_address and start m_wait, whose timeout calls fetch(), and the
 * reply arrives in onPage(). A null m_pages marks the first page as still unread, and onPage()
 * branches on that. Success, failure and cancel() all leave through end(), which emits finished().
 */
#include "bookfetch/chapterlistfetcher.h"

#include "bookfetch/pagerequest.h"

#include <algorithm>

namespace Qel3 {

ChapterListFetcher::ChapterListFetcher(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { fetch(m_address); });
}

ChapterListFetcher::~ChapterListFetcher()
{
    if (m_request)
        m_request->abort();
}

void ChapterListFetcher::setSettings(const FetchSettings &settings)
{
    m_settings = settings;
}

void ChapterListFetcher::start(const QUrl &url)
{
    if (m_running)
        return;
    m_url = url.adjusted(QUrl::RemoveFragment);
    m_pages.reset();
    m_list = {};
    m_error.clear();
    m_requests = 0;
    m_running = true;
    m_asked = m_url;
    m_address = m_url;
    m_redirects = 0;
    m_failures = 0;
    // Even a wait of 0 goes through the event loop, so the caller gets control back before the
    // request is made.
    m_wait.start(0);
}

void ChapterListFetcher::start(const QUrl &url, const ChapterList &firstPage)
{
    if (m_running)
        return;
    m_url = url.adjusted(QUrl::RemoveFragment);
    m_list = {};
    m_error.clear();
    m_requests = 0;
    m_running = true;
    m_pages = std::make_unique<ChapterListPages>(m_url);
    m_pages->add(m_url, firstPage);
    emit pageRead(1);
    // Answered later, never inside start().
    QTimer::singleShot(0, this, [this] {
        // cancel() may have ended the run before this shot fires.
        if (m_running)
            next();
    });
}

void ChapterListFetcher::cancel()
{
    if (m_running)
        end(QString());
}

void ChapterListFetcher::fetch(const QUrl &url)
{
    ++m_requests;
    m_request = new PageRequest(
        m_network, url, m_pages ? m_url : QUrl(), m_settings.timeoutMs,
        [this](const PageResult &result) { onPage(result); }, this);
    m_request->setDeadline(m_settings.deadlineMs);
}

void ChapterListFetcher::onPage(const PageResult &result)
{
    // This runs inside the request's own callback, so the deletion has to wait for the event loop.
    m_request->deleteLater();
    m_request = nullptr;
    const bool firstPage = !m_pages;
    const QString which = firstPage
                              ? QStringLiteral("目录页")
                              : QStringLiteral("目录的第 %1 页").arg(m_pages->pageCount() + 1);
    const int status = result.status;
    switch (redirectStep(result, m_url, m_redirects)) {
    case RedirectStep::Follow:
        ++m_redirects;
        m_address = result.redirect;
        m_wait.start(std::max(0, m_settings.pauseMs));
        return;
    case RedirectStep::OtherSite:
        end(QStringLiteral("%1转到了别的网站（%2），没有跟过去")
                .arg(which, whereTo(result.redirect)));
        return;
    case RedirectStep::TooMany:
        end(QStringLiteral("%1转来转去，超过了 %2 次").arg(which).arg(kMaxRedirects));
        return;
    case RedirectStep::None:
        break;
    }
    const RetryPolicy retry = m_settings.retryPolicy();
    if (RetryPolicy::isPassing(status) && retry.retriesAfter(m_failures)) {
        // At least the growing wait, even when the site asks for less.
        qint64 wait = retry.backoff(m_failures + 1);
        const qint64 asked = retry.askedWait(result);
        if (asked >= 0) {
            wait = std::max(wait, asked);
            emit siteAsksToWait(int((asked + 999) / 1000));
        }
        ++m_failures;
        m_wait.start(int(std::max<qint64>(wait, m_settings.pauseMs)));
        return;
    }
    if (status == 0) {
        end(QStringLiteral("%1打不开：%2").arg(which, result.error));
        return;
    }
    if (status != 200) {
        end(QStringLiteral("%1打不开（%2）").arg(which).arg(status));
        return;
    }
    const ChapterList list = findChapterList(decodeHtml(result.body, result.contentType),
                                             m_address);
    if (firstPage) {
        m_url = m_address;
        if (list.chapters.isEmpty()) {
            end(QStringLiteral("在 %1 上没有找到章节目录。").arg(m_url.toString()));
            return;
        }
        m_pages = std::make_unique<ChapterListPages>(m_url);
        m_pages->add(m_url, list);
    } else {
        // Filed under the address takeNext() gave out, not the one redirects led to.
        m_pages->add(m_asked, list);
    }
    emit pageRead(m_pages->pageCount());
    next();
}

void ChapterListFetcher::next()
{
    if (!m_pages->hasNext()) {
        // Must be set before end(), which judges success by m_list; on other paths it is still
        // empty.
        m_list = m_pages->joined();
        end(QString());
        return;
    }
    m_asked = m_pages->takeNext();
    m_address = m_asked;
    // Both counts are per list page: a retry keeps the redirects used, and a redirect keeps the
    // failures.
    m_redirects = 0;
    m_failures = 0;
    m_wait.start(std::max(0, m_settings.pauseMs));
}

// An empty error alone is not success: cancel() passes one too, and the empty m_list then makes ok
// false. The state is settled before finished() is emitted, so a slot may call start() again.
void ChapterListFetcher::end(const QString &error)
{
    m_running = false;
    m_wait.stop();
    if (m_request) {
        m_request->abort();
        m_request->deleteLater();
        m_request = nullptr;
    }
    m_error = error;
    const bool ok = error.isEmpty() && !m_list.chapters.isEmpty();
    if (!ok)
        m_list = {};
    emit finished(ok);
}

} // namespace Qel3
