/*
 * Presents the web profile's data and the address history as a URL cache store, with groups that
 * are emptied whole and entries that are deleted by name. The cookie store reports cookies only
 * through signals, so a copy is kept in m_cookies, and entries() and deleteEntry() work from that
 * copy. The names entries() gives out are the ones deleteEntry() takes back: the prefix picks the
 * kind of data, the rest picks the item.
 */
#include "browser/browserurlcache.h"

#include "browser/browserprofile.h"
#include "browser/iemodule.h"
#include "platform/urlhistory.h"

#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace Qel3 {

namespace {

// The blank after the colon is part of the prefix: deleteEntry() cuts off its 9 characters to get
// the bare address back.
const QString kVisitedPrefix = QStringLiteral("Visited: ");
const QString kCookiePrefix = QStringLiteral("Cookie:");
const QString kCachePrefix = QStringLiteral("Cache:");

} // namespace

BrowserUrlCache::BrowserUrlCache(QWebEngineProfile *profile, UrlHistory *history, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_history(history)
{
    // Without a profile the cookie list stays empty, and the address history can still be listed
    // and deleted.
    if (!m_profile)
        return;
    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &BrowserUrlCache::cookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &BrowserUrlCache::cookieRemoved);
    // Asked for after the connections, since the stored cookies arrive one by one through
    // cookieAdded.
    store->loadAllCookies();
}

BrowserUrlCache::~BrowserUrlCache()
{
    // The global pointer is cleared only when it points here, so another store installed meanwhile
    // stays in place.
    if (urlCacheStore() == this)
        setUrlCacheStore(nullptr);
}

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
    // A cookie set again with a new value replaces the known one, which keeps one entry for each
    // identifier.
    m_cookies.removeIf([&cookie](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
    m_cookies.append(cookie);
}

void BrowserUrlCache::cookieRemoved(const QNetworkCookie &cookie)
{
    m_cookies.removeIf([&cookie](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
}

QList<GROUPID> BrowserUrlCache::groups()
{
    return {HttpCacheGroup, CookieGroup, VisitedLinkGroup, AddressHistoryGroup};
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
    // The disk cache is listed as one entry for the whole folder, not one for each cached file.
    if (m_profile) {
        list.append({httpCacheEntryUrl(), m_profile->cachePath(), QByteArray(), 0,
                     NORMAL_CACHE_ENTRY});
    }
    return list;
}

DWORD BrowserUrlCache::deleteGroup(GROUPID group, DWORD flags)
{
    // Takes HttpCacheGroup as the lowest group and AddressHistoryGroup as the highest; the cast in
    // the switch relies on this check.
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
        m_profile->clearHttpCache();
        break;
    case CookieGroup:
        if (!m_profile)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        m_profile->cookieStore()->deleteAllCookies();
        // Emptied at once, because the engine deletes its cookies asynchronously and entries()
        // should not list them meanwhile.
        m_cookies.clear();
        break;
    case VisitedLinkGroup:
        if (!m_profile)
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        // Clears the engine's own record of visited links; the addresses in m_history are a group
        // of their own and stay.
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
        // An address is held both by the engine and by the history; the result reports only how
        // the history's removal went.
        if (m_profile)
            m_profile->clearVisitedLinks({QUrl(url)});
        return m_history->remove(url) ? URLCACHE_ERROR_SUCCESS : URLCACHE_ERROR_ACCESS_DENIED;
    }
    if (sourceUrl.startsWith(kCookiePrefix)) {
        for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
            if (cookieEntryUrl(cookie) == sourceUrl) {
                if (m_profile)
                    m_profile->cookieStore()->deleteCookie(cookie);
                cookieRemoved(cookie);
                // Must return here: cookieRemoved() has just changed the list this loop walks.
                return URLCACHE_ERROR_SUCCESS;
            }
        }
        return URLCACHE_ERROR_FILE_NOT_FOUND;
    }
    if (m_profile && sourceUrl == httpCacheEntryUrl()) {
        m_profile->clearHttpCache();
        return URLCACHE_ERROR_SUCCESS;
    }
    return URLCACHE_ERROR_FILE_NOT_FOUND;
}

UrlCacheStore *installBrowserUrlCache()
{
    static QPointer<BrowserUrlCache> browserCache;
    // A store that is already installed wins, whoever made it, and no profile is made then.
    if (UrlCacheStore *installed = urlCacheStore())
        return installed;
    // The static pointer is guarded: once the profile has taken the cache with it, the next call
    // makes a new one. If the store was only uninstalled, the same object is put back with the
    // cookies it knows.
    if (!browserCache) {
        QWebEngineProfile *profile = browserProfile();
        browserCache = new BrowserUrlCache(profile, browserUrlHistory(), profile);
    }
    setUrlCacheStore(browserCache);
    return browserCache;
}

} // namespace Qel3
