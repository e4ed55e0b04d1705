/*
 * Answers HTTP requests on the loopback interface and keeps a timed record of them. Bytes gather
 * per connection until the head is complete; then the request is recorded and its response comes
 * from the handler, else from the stored pages, else as a 404. What belongs to one connection sits
 * in properties of its socket (buffer, index, generation), through which a later answer or
 * disconnect finds its record again. start() must succeed before port() and url() give a usable
 * address.
 */
#include "support/loopbackhttpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace Qel3::Test {

namespace {

QByteArray withoutQuery(const QByteArray &path)
{
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray LoopbackHttpServer::Request::pathWithoutQuery() const
{
    return withoutQuery(path);
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                markAnswered(socket);
                socket->deleteLater();
            });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    // The path goes in last, so a "%20" in it is not taken for a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::addPage(const QString &path, const QByteArray &body,
                                 const QByteArray &contentType, const QList<QByteArray> &headers)
{
    Response page;
    page.body = body;
    page.contentType = contentType;
    page.headers = headers;
    // The lookup drops the query, so a path stored with a "?" would not be found. A second page at
    // the same path replaces the first.
    m_pages.insert(path.toUtf8(), page);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor(const QString &path) const
{
    const QByteArray wanted = path.toUtf8();
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.pathWithoutQuery() == wanted)
            found.append(request);
    }
    return found;
}

QStringList LoopbackHttpServer::requestedPaths() const
{
    QStringList paths;
    for (const Request &request : m_requests)
        paths.append(QString::fromUtf8(request.path));
    return paths;
}

void LoopbackHttpServer::clearRequests()
{
    m_requests.clear();
    // Sockets still open hold an index into the old list; the new count makes markAnswered() pass
    // over them instead of changing a later request.
    ++m_generation;
}

int LoopbackHttpServer::mostAtOnce() const
{
    // Sweep over arrivals (+1) and answers (-1); an answer at the same moment as an
    // arrival counts first, as it was written before the next request could be sent.
    QList<std::pair<qint64, int>> events;
    for (const Request &request : m_requests) {
        events.append({request.arrivedMs, +1});
        if (request.answeredMs >= 0)
            events.append({request.answeredMs, -1});
    }
    // Pairs sort by time, then by step, so -1 comes before +1. Requests open from 0 to 10 and from
    // 10 to 20 ms give +1, -1, +1, -1, and the most is 1. A request not yet answered has no -1 and
    // stays open to the end.
    std::sort(events.begin(), events.end());
    int open = 0;
    int most = 0;
    for (const auto &event : events) {
        open += event.second;
        most = std::max(most, open);
    }
    return most;
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // A valid index means this connection's request is recorded already: a body or a second
    // request that follows is not looked at.
    if (headerEnd < 0 || socket->property("index").isValid())
        return;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    request.arrivedMs = now();
    m_requests.append(request);
    // Set before the signal and the handler run: if either clears the requests, the generation
    // stored here no longer matches.
    socket->setProperty("index", m_requests.size() - 1);
    socket->setProperty("generation", m_generation);
    emit requested(QString::fromUtf8(request.path));

    std::optional<Response> response;
    if (m_handler)
        response = m_handler(request);
    if (!response)
        response = pageResponse(request.pathWithoutQuery());
    if (response->noAnswer)
        return;
    if (response->delayMs <= 0) {
        answer(socket, *response);
        return;
    }
    // The client may leave during the delay, and its socket is then deleted; the guard turns null
    // and nothing is written.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(response->delayMs, this, [this, guarded, answerLater = *response] {
        if (guarded)
            answer(guarded, answerLater);
    });
}

LoopbackHttpServer::Response LoopbackHttpServer::pageResponse(const QByteArray &path) const
{
    const auto page = m_pages.constFind(path);
    if (page != m_pages.constEnd())
        return *page;
    Response missing;
    missing.status = 404;
    missing.body = "<html><head><title>404</title></head><body>not here</body></html>";
    missing.contentType = "text/html";
    return missing;
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const Response &response)
{
    if (response.endlessChunks) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                          + reason(response.status) + "\r\nContent-Type: " + response.contentType
                          + "\r\nTransfer-Encoding: chunked\r\n";
        for (const QByteArray &header : response.headers)
            head += header + "\r\n";
        socket->write(head + "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
        // The size is in hexadecimal: a body of 26 bytes is announced as "1a". The body must not
        // be empty, as a chunk of size 0 ends a chunked answer.
        const QByteArray chunk = QByteArray::number(response.body.size(), 16) + "\r\n"
                                 + response.body + "\r\n";
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, socket, chunk] { writeChunks(socket, chunk); });
        writeChunks(socket, chunk);
        return;
    }
    // With a body of 100 bytes, an announced 1000 is sent as Content-Length and 900 bytes stay
    // owing; an announced 50, or the default -1, is ignored and 100 is sent.
    const bool cutShort = response.announcedLength > response.body.size();
    const qint64 length = cutShort ? response.announcedLength : response.body.size();
    QByteArray head = "HTTP/1.0 " + QByteArray::number(response.status) + ' '
                      + reason(response.status) + "\r\nContent-Type: " + response.contentType
                      + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    bool cacheControl = false;
    for (const QByteArray &header : response.headers) {
        head += header + "\r\n";
        cacheControl = cacheControl || header.toLower().startsWith("cache-control:");
    }
    if (!cacheControl)
        head += "Cache-Control: no-store\r\n";
    head += "Connection: close\r\n\r\n";
    if (cutShort) {
        // The rest never comes; the request stays open until the client gives up, or
        // the server closes it.
        socket->write(head + response.body);
        if (response.closeAfterBody) {
            markAnswered(socket);
            socket->disconnectFromHost();
        }
        return;
    }
    if (response.dripMs > 0) {
        socket->write(head);
        drip(socket, response.body, response.dripMs);
        return;
    }
    // Marked before writing, so the answer's time cannot fall after the arrival of a request the
    // client sends on reading it. disconnectFromHost() still sends what is queued before it
    // closes.
    markAnswered(socket);
    socket->write(head + response.body);
    socket->disconnectFromHost();
}

// Runs again at each bytesWritten, so the client's reading sets the pace: with chunks of 1000
// bytes the queue is filled up to 4000 and then waits. Without the check of the state, writes to a
// closed socket would add nothing to the queue and the loop would not end.
void LoopbackHttpServer::writeChunks(QTcpSocket *socket, const QByteArray &chunk)
{
    // A few chunks ahead of the client: the server's own memory stays small.
    while (socket->state() == QAbstractSocket::ConnectedState
           && socket->bytesToWrite() < 4 * chunk.size())
        socket->write(chunk);
}

// Sends one byte and leaves the remainder to a timer that calls this again. Three bytes at 100 ms
// go out at about 0, 100 and 200 ms; at about 300 the rest is empty, and only then is the request
// marked and the connection closed.
void LoopbackHttpServer::drip(QTcpSocket *socket, const QByteArray &rest, int dripMs)
{
    if (rest.isEmpty()) {
        markAnswered(socket);
        socket->disconnectFromHost();
        return;
    }
    socket->write(rest.first(1));
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(dripMs, this, [this, guarded, rest, dripMs] {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
            drip(guarded, rest.sliced(1), dripMs);
    });
}

void LoopbackHttpServer::markAnswered(QTcpSocket *socket)
{
    const QVariant index = socket->property("index");
    // Without an index the connection ended before its head was complete. With another generation
    // the list was cleared since, and the index would point at a different request or past the
    // end.
    if (!index.isValid() || socket->property("generation").toInt() != m_generation)
        return;
    Request &request = m_requests[index.toLongLong()];
    // The first time stands, as the disconnect that follows a written answer comes here again.
    if (request.answeredMs < 0)
        request.answeredMs = now();
}

} // namespace Qel3::Test
