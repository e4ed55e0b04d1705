#pragma once

#include <QList>
#include <QMutex>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Keeps a web profile on the loopback interface during tests: every request to another
// host is blocked, and every request is recorded (so a test can check what the browser
// asked for without any real network).

namespace Qel3::Test {

class LoopbackGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(url);
        }
        const QString host = url.host();
        const bool local = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
        if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && !local)
            info.block(true);
    }

    QList<QUrl> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    bool wasRequested(const QUrl &url) const { return requests().contains(url); }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<QUrl> m_requests;
};

} // namespace Qel3::Test
