#pragma once

#include "bookfetch/bookfetcher.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QWebEnginePage;
class QWebEngineProfile;
QT_END_NAMESPACE

// Loads pages whose text only appears once their scripts ran: in a hidden web page of
// the browser profile (its cookies, its user agent), one page at a time, and hands back
// the HTML as the scripts left it. Images are not loaded, sound is muted, and the page
// may open no windows.

namespace Qel3 {

class WebScriptPageLoader : public QObject, public ScriptPageLoader
{
    Q_OBJECT

public:
    explicit WebScriptPageLoader(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebScriptPageLoader() override;

    // A page that has not finished loading after this long is handed back as it is
    // (empty when nothing came). Default 30 s.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // How long after the load finished the scripts are given before the HTML is read.
    void setSettleTime(int ms) { m_settleMs = ms; }

    void load(const QUrl &url, std::function<void(const QString &html)> done) override;
    // Requests not yet answered are dropped; their done never runs.
    void cancelAll();
    int pending() const { return int(m_queue.size()) + (m_busy ? 1 : 0); }

private:
    struct Request
    {
        QUrl url;
        std::function<void(const QString &)> done;
    };

    void startNext();
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void readHtml();
    void answer(const QString &html);

    QPointer<QWebEngineProfile> m_profile;
    QWebEnginePage *m_page = nullptr;
    QQueue<Request> m_queue;
    Request m_current;
    bool m_busy = false;
    bool m_reading = false;
    // The load asked for has started: a late end of the load before it is not taken.
    bool m_started = false;
    // Tells an answer of the engine from the request it belongs to.
    quint64 m_generation = 0;
    int m_timeoutMs = 30000;
    int m_settleMs = 300;
    QTimer m_timeout;
    QTimer m_settle;
};

} // namespace Qel3
