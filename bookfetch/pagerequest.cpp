/*
 * Fetches one page and reports its outcome through a single callback, with helpers by which a
 * caller decides what to do next. The constructor starts the GET and two clocks, one for silence
 * and one for the whole request; onReadyRead() gathers the body. The request ends in onFinished()
 * or early in fail(), and both go through finish(), which hands over the result. A failure carries
 * status 0, which RetryPolicy counts as worth another try.
 */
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
    // Drops the day name. simplified() has already made one space of the two in "Nov  6", so the
    // last format's single space matches.
    text = text.section(QLatin1Char(' '), 1);
    for (const QString &format :
         {QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"), QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"),
          QStringLiteral("MMM d HH:mm:ss yyyy")}) {
        QDateTime date = QLocale::c().toDateTime(text, format);
        if (date.isValid()) {
            // Qt reads a two-digit year as 19yy: "94" stays 1994, while "30" gives 1930 and
            // becomes 2030.
            if (date.date().year() < 1970)
                date = date.addYears(100);
            // The digits were parsed as local time; this relabels them as UTC without shifting
            // them.
            date.setTimeSpec(Qt::UTC);
            return date;
        }
    }
    return {};
}

} // namespace

qint64 RetryPolicy::backoff(int retry) const
{
    qint64 wait = std::max(0, firstWaitMs);
    // With firstWaitMs 2000 the waits are 2000, 4000, 8000 and so on; the sixth, 64000, is cut to
    // 60000. Stopping at MaxWaitMs also keeps a large retry count from overflowing the doubling.
    for (int i = 1; i < retry && wait < MaxWaitMs; ++i)
        wait *= 2;
    return std::min(wait, MaxWaitMs);
}

qint64 RetryPolicy::askedWait(const PageResult &result) const
{
    if (!isBusy(result.status) || result.retryAfterMs < 0)
        return -1;
    // 0 is a real answer here, "try at once", unlike the -1 above.
    return std::min<qint64>(result.retryAfterMs, std::max(0, maxRetryAfterMs));
}

bool onSameSite(const QUrl &url, const QUrl &site)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || url.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Another port of the host is another server. Only the move between http and https on
    // their own ports (a site going over to https) keeps to the site.
    const auto defaultPort = [](const QUrl &u) {
        return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    const int port = url.port(defaultPort(url));
    const int sitePort = site.port(defaultPort(site));
    // Equal ports are enough, whatever the two schemes. Otherwise both must be on their scheme's
    // own port: http on 80 matches https on 443, but https on 8443 does not match http on 80.
    return port == sitePort || (port == defaultPort(url) && sitePort == defaultPort(site));
}

QString whereTo(const QUrl &url)
{
    if (!url.host().isEmpty())
        return url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port())
                               : url.host();
    // A relative address has neither host nor scheme and is given whole.
    return url.scheme().isEmpty() ? url.toString() : url.scheme() + QLatin1Char(':');
}

RedirectStep redirectStep(const PageResult &result, const QUrl &site, int followed)
{
    if (result.status < 300 || result.status >= 400 || !result.redirect.isValid())
        return RedirectStep::None;
    // Tested before the count, so a redirect off the site is reported as OtherSite even when the
    // limit is reached too.
    if (!onSameSite(result.redirect, site))
        return RedirectStep::OtherSite;
    // followed counts the steps already taken: 0 to 4 go on, 5 is refused.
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
    // A date already past gives 0, no wait, rather than -1, which would mean that no usable value
    // was sent.
    return int(std::clamp<qint64>(now.msecsTo(date), 0, MaxRetryAfterMs));
}

PageRequest::PageRequest(QNetworkAccessManager *network, const QUrl &url, const QUrl &referer,
                         int timeoutMs, Done done, QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_deadline(new QTimer(this))
    , m_done(std::move(done))
{
    QNetworkRequest request(url);
    // Without this Qt could follow a redirect itself, and the caller would never see the 3xx
    // answer to judge it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (referer.isValid())
        request.setRawHeader("Referer", referer.toEncoded());
    m_reply = network->get(request);
    // As a child, the reply is deleted with this request, which is why the destructor has nothing
    // to do.
    m_reply->setParent(this);
    // Qt holds no more than this for us: the rest waits in the connection until it is read.
    m_reply->setReadBufferSize(ReadBufferBytes);

    // "No answer for timeoutMs": the clock starts again whenever bytes arrive.
    m_timer->setSingleShot(true);
    m_timer->setInterval(std::max(1, timeoutMs));
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("等待回应超时"), true); });
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        // Rounded up, so 1500 ms reads as 2 seconds and a very short deadline never as 0.
        fail(QStringLiteral("%1 秒内没有下载完").arg((m_deadlineMs + 999) / 1000), true);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &PageRequest::onReadyRead);
    // Headers count as a sign of life too, even before any of the body comes.
    connect(m_reply, &QNetworkReply::metaDataChanged, m_timer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::finished, this, &PageRequest::onFinished);
    m_timer->start();
    m_started.start();
    m_deadline->start(m_deadlineMs);
}

PageRequest::~PageRequest() = default;

void PageRequest::setDeadline(int ms)
{
    m_deadlineMs = std::max(1, ms);
    // The new limit still counts from the start of the request: 90000 set after 20000 ms leaves
    // 70000. If that time is already used up, the failure comes from the timer a moment later, not
    // inside this call. A request that has ended is not started again.
    if (m_deadline->isActive())
        m_deadline->start(std::max<qint64>(1, m_deadlineMs - m_started.elapsed()));
}

void PageRequest::abort()
{
    m_done = nullptr;
    m_timer->stop();
    m_deadline->stop();
    dropReply();
}

void PageRequest::dropReply()
{
    // m_reply is emptied first, so a handler that runs after this returns at its null check, and a
    // second call does nothing.
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // abort() emits finished() before it returns; still connected, that would run onFinished()
        // for a reply being thrown away.
        reply->disconnect(this);
        reply->abort();
        // Deleted at once: a reply that lives on after abort() may go on taking in a
        // chunked body that never ends.
        reply->setParent(nullptr);
        // Waits for the event loop because this may be running inside a signal of the reply
        // itself, as when onReadyRead() finds the page too large. Without a parent, the reply is
        // no longer deleted along with this request.
        QTimer::singleShot(0, reply, [reply] { delete reply; });
    }
}

void PageRequest::onReadyRead()
{
    if (!m_reply)
        return;
    m_timer->start();
    // Read as it comes, and never more than a page may hold.
    const qint64 room = MaxPageBytes + 1 - m_body.size();
    // room allows one byte over the limit, which tells a page of exactly MaxPageBytes, which is
    // accepted, from a longer one.
    m_body += m_reply->read(std::max<qint64>(1, room));
    if (m_body.size() > MaxPageBytes)
        fail(QStringLiteral("网页太大，不像是一章"), false);
}

void PageRequest::fail(const QString &why, bool timedOut)
{
    m_timer->stop();
    m_deadline->stop();
    m_body.clear();
    m_body.squeeze();
    dropReply();
    PageResult result;
    result.timedOut = timedOut;
    result.error = why;
    finish(result);
}

namespace {

QString networkErrorText(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("网站拒绝连接");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("网站中途断开了连接，回应不完整");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到网站（%1）").arg(reply->url().host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("安全连接（SSL）失败");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("网络暂时不通");
    // Taken as failed decompression only when the answer said it was compressed; otherwise the
    // error's number is shown.
    case QNetworkReply::UnknownContentError:
        if (reply->hasRawHeader("Content-Encoding"))
            return QStringLiteral("网页解压失败（压缩的内容损坏或大得异常）");
        break;
    default:
        break;
    }
    return QStringLiteral("网络出错（%1）").arg(int(reply->error()));
}

} // namespace

void PageRequest::onFinished()
{
    if (!m_reply)
        return;
    m_timer->stop();
    m_deadline->stop();
    if (m_reply->bytesAvailable() > 0)
        onReadyRead();
    if (!m_reply)
        return; // too large
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    PageResult result;
    if (!status.isValid()) {
        result.error = networkErrorText(m_reply);
        finish(result);
        return;
    }
    // Qt reports an error for a status of 400 and up as well, so an error alone does not spoil the
    // answer: a 404 goes to the caller with its status and body.
    result.status = status.toInt();
    // An error under a success status: the answer was cut short or could not be
    // decompressed. Its body is not the page.
    const bool failed = m_reply->error() != QNetworkReply::NoError && result.status < 400;
    bool ok = false;
    // The announced length counts bytes as sent, so it is compared only when no Content-Encoding
    // is given; m_body may hold decompressed text. With 5000 announced and 3000 received, the
    // answer is incomplete. A missing header leaves ok false and skips the test.
    const qint64 announced = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    const bool shortBody = !failed && ok && !m_reply->hasRawHeader("Content-Encoding")
                           && result.status < 300 && m_body.size() < announced;
    if (failed || shortBody) {
        // Hides the success status, so the caller treats this like no answer and does not take the
        // part received for a page.
        result.status = 0;
        result.error =
            shortBody
                ? QStringLiteral("回应不完整（%1 / %2 字节）").arg(m_body.size()).arg(announced)
                : networkErrorText(m_reply);
        finish(result);
        return;
    }
    result.body = std::exchange(m_body, {});
    result.contentType = m_reply->rawHeader("Content-Type");
    if (m_reply->hasRawHeader("Retry-After"))
        result.retryAfterMs = retryAfterMs(m_reply->rawHeader("Retry-After"));
    // Location may be relative: "345_2.html" from "/12/345.html" becomes "/12/345_2.html".
    if (result.status >= 300 && result.status < 400 && m_reply->hasRawHeader("Location"))
        result.redirect = m_reply->url().resolved(
            QUrl::fromEncoded(m_reply->rawHeader("Location")));
    finish(result);
}

void PageRequest::finish(PageResult result)
{
    // The callback is moved out before it runs, so a second ending finds none to call, and abort()
    // from inside it does not destroy the function being run.
    if (Done done = std::exchange(m_done, nullptr))
        done(result);
}

} // namespace Qel3
