#include "bookfetch/pagerequest.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace Qel3 {

namespace {

constexpr int MaxRetryAfterMs = 120 * 1000;

QDateTime httpDate(const QByteArray &value)
{
    // The preferred form "Sun, 06 Nov 1994 08:49:37 GMT" and the two obsolete ones, each
    // without its day name (a server's wrong day name does not make the date wrong).
    QString text = QString::fromLatin1(value).simplified();
    text = text.section(QLatin1Char(' '), 1);
    for (const QString &format :
         {QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"), QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"),
          QStringLiteral("MMM d HH:mm:ss yyyy")}) {
        QDateTime date = QLocale::c().toDateTime(text, format);
        if (date.isValid()) {
            if (date.date().year() < 1970)
                date = date.addYears(100);
            date.setTimeSpec(Qt::UTC);
            return date;
        }
    }
    return {};
}

} // namespace

bool onSameSite(const QUrl &url, const QUrl &site)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty() && url.host().compare(site.host(), Qt::CaseInsensitive) == 0;
}

RedirectStep redirectStep(const PageResult &result, const QUrl &site, int followed)
{
    if (result.status < 300 || result.status >= 400 || !result.redirect.isValid())
        return RedirectStep::None;
    if (!onSameSite(result.redirect, site))
        return RedirectStep::OtherSite;
    if (followed >= kMaxRedirects)
        return RedirectStep::TooMany;
    return RedirectStep::Follow;
}

int retryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return -1;
    bool number = false;
    const qint64 seconds = trimmed.toLongLong(&number);
    if (number)
        return seconds < 0 ? -1 : int(std::min<qint64>(seconds * 1000, MaxRetryAfterMs));
    const QDateTime date = httpDate(trimmed);
    if (!date.isValid())
        return -1;
    return int(std::clamp<qint64>(now.msecsTo(date), 0, MaxRetryAfterMs));
}

PageRequest::PageRequest(QNetworkAccessManager *network, const QUrl &url, const QUrl &referer,
                         int timeoutMs, Done done, QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_done(std::move(done))
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (referer.isValid())
        request.setRawHeader("Referer", referer.toEncoded());
    m_reply = network->get(request);
    m_reply->setParent(this);

    // "No answer for timeoutMs": the clock starts again whenever bytes arrive.
    m_timer->setSingleShot(true);
    m_timer->setInterval(std::max(1, timeoutMs));
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MaxPageBytes) {
            m_tooLarge = true;
            m_reply->abort();
            return;
        }
        m_timer->start();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::finished, this, &PageRequest::onFinished);
    m_timer->start();
}

PageRequest::~PageRequest() = default;

void PageRequest::abort()
{
    m_done = nullptr;
    m_timer->stop();
    m_reply->disconnect(this);
    m_reply->abort();
}

void PageRequest::onFinished()
{
    m_timer->stop();
    PageResult result;
    result.timedOut = m_timedOut;
    if (m_timedOut) {
        result.error = QStringLiteral("等待回应超时");
        finish(result);
        return;
    }
    if (m_tooLarge) {
        result.error = QStringLiteral("网页太大，不像是一章");
        finish(result);
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.error = m_reply->errorString();
        finish(result);
        return;
    }
    result.status = status.toInt();
    result.body = m_reply->readAll();
    result.contentType = m_reply->rawHeader("Content-Type");
    if (m_reply->hasRawHeader("Retry-After"))
        result.retryAfterMs = retryAfterMs(m_reply->rawHeader("Retry-After"));
    if (result.status >= 300 && result.status < 400 && m_reply->hasRawHeader("Location"))
        result.redirect = m_reply->url().resolved(
            QUrl::fromEncoded(m_reply->rawHeader("Location")));
    finish(result);
}

void PageRequest::finish(PageResult result)
{
    if (Done done = std::exchange(m_done, nullptr))
        done(result);
}

} // namespace Qel3
