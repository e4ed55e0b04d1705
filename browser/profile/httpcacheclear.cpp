#include "browser/profile/httpcacheclear.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <memory>

namespace Qel3 {

namespace {

// Runs the event loop, user input held back, until done() holds or the deadline passes.
bool waitUntil(const std::function<bool()> &done, QDeadlineTimer deadline)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    tick.start(10);
    if (!done() && !deadline.hasExpired())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

// A request that the engine keeps open on a local socket until its network context goes.
class NetworkContextProbe
{
public:
    explicit NetworkContextProbe(QWebEngineProfile *profile)
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return;
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The request is never answered: the engine holds the connection.
                    if (socket->property("qel3Seen").toBool())
                        return;
                    socket->setProperty("qel3Seen", true);
                    m_held = socket;
                    ++m_requests;
                });
            }
        });
        m_page = std::make_unique<QWebEnginePage>(profile);
        ask();
    }

    // Sends the probe's request; the engine makes a network context for it if it has none.
    void ask()
    {
        if (!m_page)
            return;
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_server.serverPort());
        url.setPath(QStringLiteral("/qel3-cache-probe"));
        // A POST: nothing of it is ever taken from or kept in the cache.
        m_page->load(QWebEngineHttpRequest(url, QWebEngineHttpRequest::Post));
    }

    int requests() const { return m_requests; }

    ~NetworkContextProbe()
    {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }

    bool held() const { return m_held && m_held->state() == QAbstractSocket::ConnectedState; }
    bool wasHeld() const { return m_wasHeld; }
    void markHeld() { m_wasHeld = held(); }
    bool released() const { return m_wasHeld && !held(); }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_held;
    int m_requests = 0;
    bool m_wasHeld = false;
    std::unique_ptr<QWebEnginePage> m_page;
};

} // namespace

int httpCacheEntryFiles(const QString &cachePath)
{
    if (cachePath.isEmpty())
        return 0;
    // The disk cache keeps each entry in files named by a 16-digit hash: <hash>_0,
    // <hash>_1, <hash>_s; the index and other housekeeping files do not count.
    static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_(0|1|s)$"));
    int count = 0;
    QDirIterator it(cachePath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (entryName.match(it.fileName()).hasMatch())
            ++count;
    }
    return count;
}

bool awaitNetworkRoundTrip(QWebEngineProfile *profile, int timeoutMs)
{
    if (!profile)
        return false;
    NetworkContextProbe probe(profile);
    return waitUntil([&probe] { return probe.requests() > 0; }, QDeadlineTimer(timeoutMs));
}

bool clearHttpCacheAndWait(QWebEngineProfile *profile, int timeoutMs)
{
    if (!profile)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    NetworkContextProbe probe(profile);
    waitUntil([&probe] { return probe.held(); }, QDeadlineTimer(qMin(timeoutMs, 10000)));
    probe.markHeld();

    profile->clearHttpCache();

    const QString cachePath = profile->cachePath();
    if (probe.wasHeld()) {
        if (!waitUntil([&probe] { return probe.released(); }, deadline))
            return false;
        // The engine makes its new network context on the next request only, and work
        // left for it (a cookie deletion) waits until then: a second request brings it up.
        const int before = probe.requests();
        probe.ask();
        if (!waitUntil([&probe, before] { return probe.requests() > before; }, deadline))
            return false;
    }
    // Without a probe only the folder tells: its entries are gone.
    return waitUntil([&cachePath] { return httpCacheEntryFiles(cachePath) == 0; }, deadline);
}

} // namespace Qel3
