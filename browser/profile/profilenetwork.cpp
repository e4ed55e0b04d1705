#include "browser/profile/profilenetwork.h"

#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace Qel3 {

ProfileCookieJar::ProfileCookieJar(QWebEngineCookieStore *store, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_store(store)
{
    if (!store)
        return;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &ProfileCookieJar::onCookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookieJar::onCookieRemoved);
    // The engine answers with cookieAdded for every cookie it already holds.
    store->loadAllCookies();
}

ProfileCookieJar::~ProfileCookieJar() = default;

ProfileCookieJar *ProfileCookieJar::of(QWebEngineProfile *profile)
{
    if (!profile)
        return nullptr;
    if (auto *jar = profile->findChild<ProfileCookieJar *>(QString(), Qt::FindDirectChildrenOnly))
        return jar;
    return new ProfileCookieJar(profile->cookieStore(), profile);
}

bool ProfileCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (m_store) {
        // Only cookies the jar's domain rules accept for this address reach the engine,
        // which checks them once more against the origin.
        for (QNetworkCookie cookie : cookies) {
            cookie.normalize(url);
            if (validateCookie(cookie, url))
                m_store->setCookie(cookie, url);
        }
    }
    return added;
}

void ProfileCookieJar::onCookieAdded(const QNetworkCookie &cookie)
{
    // insertCookie replaces a cookie of the same name, domain and path.
    insertCookie(cookie);
}

void ProfileCookieJar::onCookieRemoved(const QNetworkCookie &cookie)
{
    deleteCookie(cookie);
}

ProfileNetworkAccess::ProfileNetworkAccess(QWebEngineProfile *profile, QObject *parent)
    : QNetworkAccessManager(parent)
{
    if (profile) {
        m_userAgent = profile->httpUserAgent().toUtf8();
        m_acceptLanguage = profile->httpAcceptLanguage().toUtf8();
        ProfileCookieJar *jar = ProfileCookieJar::of(profile);
        setCookieJar(jar);
        jar->setParent(profile); // shared: the manager does not take it
    }
    // Redirects are followed, never from https down to http.
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkReply *ProfileNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    QNetworkRequest voiced(request);
    if (!m_userAgent.isEmpty() && !voiced.hasRawHeader("User-Agent"))
        voiced.setRawHeader("User-Agent", m_userAgent);
    if (!m_acceptLanguage.isEmpty() && !voiced.hasRawHeader("Accept-Language"))
        voiced.setRawHeader("Accept-Language", m_acceptLanguage);
    return QNetworkAccessManager::createRequest(op, voiced, outgoingData);
}

} // namespace Qel3
