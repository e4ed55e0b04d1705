#pragma once

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QWebEngineCookieStore;
class QWebEngineProfile;
QT_END_NAMESPACE

// Requests made outside the web engine as if the browser made them: with the browser
// profile's cookies, its user agent and its Accept-Language. The whole-book download
// fetches chapter pages through it.

namespace Qel3 {

// A cookie jar that mirrors a web profile's cookie store: every cookie the engine holds
// or receives is here too, and cookies a site sets in answer to our requests go back to
// the engine, so the browser and the download stay one session. The engine reports the
// cookies it loaded from disk only once, when its store starts: the jar is made with the
// profile, before any page loads (makeBrowserProfile() does), and shared.
class ProfileCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit ProfileCookieJar(QWebEngineCookieStore *store, QObject *parent = nullptr);
    ~ProfileCookieJar() override;

    // The jar of a profile: made as the profile's child on the first call.
    static ProfileCookieJar *of(QWebEngineProfile *profile);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;

private:
    void onCookieAdded(const QNetworkCookie &cookie);
    void onCookieRemoved(const QNetworkCookie &cookie);

    QPointer<QWebEngineCookieStore> m_store;
};

// A network access manager that speaks with the profile's voice: its cookie jar (shared,
// it stays the profile's), user agent and Accept-Language. Requests that set their own
// User-Agent or Accept-Language keep them.
class ProfileNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit ProfileNetworkAccess(QWebEngineProfile *profile, QObject *parent = nullptr);

    QByteArray userAgent() const { return m_userAgent; }
    QByteArray acceptLanguage() const { return m_acceptLanguage; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    QByteArray m_userAgent;
    QByteArray m_acceptLanguage;
};

} // namespace Qel3
