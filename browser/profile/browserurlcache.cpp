#include "browser/profile/browserurlcache.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/profile/httpcacheclear.h"
#include "platform/urlhistory.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace Qel3 {

namespace {

const QString kVisitedPrefix = QStringLiteral("Visited: ");
const QString kCookiePrefix = QStringLiteral("Cookie:");
const QString kCachePrefix = QStringLiteral("Cache:");

// How long the engine may take to report a deleted cookie.
constexpr int kCookieTimeoutMs = 10000;

} // namespace

BrowserUrlCache::BrowserUrlCache(QWebEngineProfile *profile, UrlHistory *history, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_history(history)
{
    if (!m_profile)
        return;
    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &BrowserUrlCache::cookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &BrowserUrlCache::cookieRemoved);
    store->loadAllCookies();
}

BrowserUrlCache::~BrowserUrlCache() = default;

QString BrowserUrlCache::cookieEntryUrl(const QNetworkCookie &cookie)
{
    return kCookiePrefix + QString::fromLatin1(cookie.name()) + QLatin1Char('@') + cookie.domain()
           + (cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
}

QString BrowserUrlCache::httpCacheEntryUrl() const
{
    return kCachePrefix + (m_profile ? m_profile->cachePath() : QString());
}

void BrowserUrlCache::cookieAdded(const QNetworkCookie &cookie)
{
    m_cookies.removeIf(
        [&cookie](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
    m_cookies.append(cookie);
}

void BrowserUrlCache::cookieRemoved(const QNetworkCookie &cookie)
{
    m_cookies.removeIf(
        [&cookie](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
}

// The engine deletes cookies in the background and reports each one as removed; the
// deletion counts only once every one of them is reported gone.
bool BrowserUrlCache::waitForCookiesRemoved(const QList<QNetworkCookie> &cookies)
{
    auto remaining = [this, &cookies] {
        for (const QNetworkCookie &cookie : cookies) {
            for (const QNetworkCookie &known : std::as_const(m_cookies)) {
                if (known.hasSameIdentifier(cookie))
                    return true;
            }
        }
        return false;
    };
    const QDeadlineTimer deadline(kCookieTimeoutMs);
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!remaining() || deadline.hasExpired())
            loop.quit();
    });
    tick.start(10);
    if (remaining())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !remaining();
}

// The HTTP cache goes last: its clear ends with the engine dropping its network context,
// and cookies deleted in the old one are then already gone.
QList<GROUPID> BrowserUrlCache::groups()
{
    return {CookieGroup, VisitedLinkGroup, AddressHistoryGroup, HttpCacheGroup};
}

// Empties the HTTP cache and waits for the engine's new network context. That context reads
// the cookies from disk, where a deletion made just before may not have been written yet:
// what it still holds is deleted again.
DWORD BrowserUrlCache::clearHttpCache()
{
    if (!m_profile)
        return URLCACHE_ERROR_FILE_NOT_FOUND;
    if (!clearHttpCacheAndWait(m_profile))
        return URLCACHE_ERROR_SHARING_VIOLATION;
    QWebEngineCookieStore *store = m_profile->cookieStore();
    store->loadAllCookies();
    if (!awaitNetworkRoundTrip(m_profile))
        return URLCACHE_ERROR_SHARING_VIOLATION;
    if (m_cookies.isEmpty())
        return URLCACHE_ERROR_SUCCESS;
    const QList<QNetworkCookie> back = m_cookies;
    store->deleteAllCookies();
    return waitForCookiesRemoved(back) ? URLCACHE_ERROR_SUCCESS : URLCACHE_ERROR_SHARING_VIOLATION;
}

QList<UrlCacheEntry> BrowserUrlCache::entries()
{
    QList<UrlCacheEntry> list;
    if (m_history) {
        for (const QString &url : m_history->urls())
            list.append({kVisitedPrefix + url, QString(), QByteArray(), 0, URLHISTORY_CACHE_ENTRY});
    }
    for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
        list.append({cookieEntryUrl(cookie), QString(), cookie.toRawForm(QNetworkCookie::Full), 0,
                     COOKIE_CACHE_ENTRY});
    }
    // The HTTP cache is an entry while it holds anything.
    if (m_profile && httpCacheEntryFiles(m_profile->cachePath()) > 0) {
        list.append(
            {httpCacheEntryUrl(), m_profile->cachePath(), QByteArray(), 0, NORMAL_CACHE_ENTRY});
    }
    return list;
}

DWORD BrowserUrlCache::deleteGroup(GROUPID group, DWORD flags)
{
    if (group < HttpCacheGroup || group > AddressHistoryGroup)
        return URLCACHE_ERROR_FILE_NOT_FOUND;
    // Without the flush flag a group goes and its URLs stay: these groups are the kinds of
    // data themselves, so nothing changes.
    if (!(flags & CACHEGROUP_FLAG_FLUSHURL_ONDELETE))
        return URLCACHE_ERROR_SUCCESS;
    switch (Group(group)) {
    case HttpCacheGroup:
        if (!m_profile)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        if (const DWORD error = clearHttpCache())
            return error;
        break;
    case CookieGroup: {
        if (!m_profile)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        const QList<QNetworkCookie> known = m_cookies;
        m_profile->cookieStore()->deleteAllCookies();
        if (!waitForCookiesRemoved(known))
            return URLCACHE_ERROR_SHARING_VIOLATION;
        break;
    }
    case VisitedLinkGroup:
        if (!m_profile)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        m_profile->clearAllVisitedLinks();
        break;
    case AddressHistoryGroup:
        if (!m_history)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        if (!m_history->clear())
            return URLCACHE_ERROR_ACCESS_DENIED;
        break;
    }
    return URLCACHE_ERROR_SUCCESS;
}

DWORD BrowserUrlCache::deleteEntry(const QString &sourceUrl)
{
    if (sourceUrl.startsWith(kVisitedPrefix)) {
        const QString url = sourceUrl.mid(kVisitedPrefix.size());
        if (!m_history || !m_history->urls().contains(url))
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        if (m_profile)
            m_profile->clearVisitedLinks({QUrl(url)});
        return m_history->remove(url) ? URLCACHE_ERROR_SUCCESS : URLCACHE_ERROR_ACCESS_DENIED;
    }
    if (sourceUrl.startsWith(kCookiePrefix)) {
        for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
            if (cookieEntryUrl(cookie) == sourceUrl) {
                const QNetworkCookie gone = cookie;
                if (!m_profile) {
                    cookieRemoved(gone);
                    return URLCACHE_ERROR_SUCCESS;
                }
                m_profile->cookieStore()->deleteCookie(gone);
                return waitForCookiesRemoved({gone}) ? URLCACHE_ERROR_SUCCESS
                                                     : URLCACHE_ERROR_SHARING_VIOLATION;
            }
        }
        return URLCACHE_ERROR_FILE_NOT_FOUND;
    }
    if (m_profile && sourceUrl == httpCacheEntryUrl())
        return clearHttpCache();
    return URLCACHE_ERROR_FILE_NOT_FOUND;
}

UrlCacheStore *installBrowserUrlCache(Browser &browser)
{
    UrlCache &calls = browser.urlCache();
    if (UrlCacheStore *installed = calls.store())
        return installed;
    BrowserUrlCache *store = browser.urlCacheStore();
    calls.setStore(store);
    return store;
}

} // namespace Qel3
