#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

// Work offline for one browser page: while it is on, every request that would go to the
// network (http, https, ws, wss, ftp) is refused; local pages (file, qrc, data, blob,
// about) still load.

namespace Qel3 {

class OfflineRequestBlocker : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    bool isOffline() const { return m_offline; }
    void setOffline(bool offline) { m_offline = offline; }

    // Whether a request for url goes to the network.
    static bool isNetworkRequest(const QUrl &url);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    std::atomic<bool> m_offline = false;
};

} // namespace Qel3
