#pragma once

#include "platform/urlcache.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QWebEngineProfile;
QT_END_NAMESPACE

// What the browser keeps for the user, seen as a URL cache. Each kind of data is a group;
// deleting a group with CACHEGROUP_FLAG_FLUSHURL_ONDELETE empties that kind:
//
//   HttpCacheGroup       the profile's HTTP cache
//   CookieGroup          the profile's cookies
//   VisitedLinkGroup     the profile's visited links
//   AddressHistoryGroup  the address history the address box completes from
//
// The entries are what can be named one by one: "Visited: <address>" for every address of
// the address history (deleting one also forgets it as a visited link),
// "Cookie:<name>@<domain><path>" for every cookie of the profile, and one
// "Cache:<cache folder>" entry for the HTTP cache while it holds anything (the engine does
// not enumerate it).
//
// The engine deletes in the background: a delete returns once the engine has reported the
// data gone (cookies removed; the cache cleared and its network started afresh), or fails
// with URLCACHE_ERROR_SHARING_VIOLATION when it does not within a few seconds.

namespace Qel3 {

class UrlHistory;

class BrowserUrlCache : public QObject, public UrlCacheStore
{
    Q_OBJECT

public:
    enum Group : GROUPID {
        HttpCacheGroup = 1,
        CookieGroup,
        VisitedLinkGroup,
        AddressHistoryGroup,
    };

    BrowserUrlCache(QWebEngineProfile *profile, UrlHistory *history, QObject *parent = nullptr);
    ~BrowserUrlCache() override;

    QList<GROUPID> groups() override;
    QList<UrlCacheEntry> entries() override;
    DWORD deleteGroup(GROUPID group, DWORD flags) override;
    DWORD deleteEntry(const QString &sourceUrl) override;

    // The cookies the profile holds, as far as the engine has reported them.
    QList<QNetworkCookie> cookies() const { return m_cookies; }

    static QString cookieEntryUrl(const QNetworkCookie &cookie);

private:
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);
    QString httpCacheEntryUrl() const;
    bool waitForCookiesRemoved(const QList<QNetworkCookie> &cookies);
    DWORD clearHttpCache();

    QPointer<QWebEngineProfile> m_profile;
    QPointer<UrlHistory> m_history;
    QList<QNetworkCookie> m_cookies;
};

class Browser;

// Gives the browser's URL cache calls the browser's own store (over its profile and
// address history), unless they have another store already, and returns their store.
UrlCacheStore *installBrowserUrlCache(Browser &browser);

} // namespace Qel3
