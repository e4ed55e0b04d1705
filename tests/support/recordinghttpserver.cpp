/*
 * Serves stored pages over HTTP/1.0 on the loopback interface and keeps the path and headers of
 * what was asked for. Each connection carries one request: bytes gather in a property of the
 * socket until the blank line after the headers, then the request is recorded, requested() is
 * emitted, and the page or a 404 is written before the connection closes. start() must succeed
 * before url() gives a usable address.
 */
#include "support/recordinghttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace Qel3::Test {

namespace {

QByteArray withoutQuery(const QByteArray &path)
{
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

} // namespace

RecordingHttpServer::RecordingHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool RecordingHttpServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl RecordingHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void RecordingHttpServer::addPage(const QByteArray &path, const QByteArray &body,
                                  const QList<QByteArray> &extraHeaders,
                                  const QByteArray &contentType)
{
    m_pages.insert(path, Page{contentType, body, extraHeaders});
}

QList<RecordingHttpServer::Request> RecordingHttpServer::requestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (withoutQuery(request.path) == path)
            found.append(request);
    }
    return found;
}

void RecordingHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0 || socket->property("answered").toBool())
        return;
    // Later bytes on this connection, such as a body, still raise readyRead; the flag keeps them
    // from being recorded and answered as a second request.
    socket->setProperty("answered", true);

    // Splitting at LF leaves a CR at the line's end, which trimmed() removes. value() gives an
    // empty array where a malformed request line lacks a part.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Only the first colon divides, so "Host: localhost:80" keeps its port. A repeated header
        // name keeps the last value.
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    // Emitted before the page is looked up, so a slot that runs directly can still add the page
    // for this request.
    emit requested(request.path);

    const QByteArray path = withoutQuery(request.path);
    QByteArray response;
    const auto page = m_pages.constFind(path);
    if (page != m_pages.constEnd()) {
        response = "HTTP/1.0 200 OK\r\nContent-Type: " + page->contentType
                   + "\r\nContent-Length: " + QByteArray::number(page->body.size()) + "\r\n";
        bool cacheControl = false;
        for (const QByteArray &header : page->headers) {
            response += header + "\r\n";
            cacheControl = cacheControl || header.toLower().startsWith("cache-control:");
        }
        if (!cacheControl)
            response += "Cache-Control: no-store\r\n";
        response += "Connection: close\r\n\r\n" + page->body;
    } else {
        const QByteArray body = "<html><head><title>404</title></head><body>not here</body></html>";
        response = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(response);
    // Queued bytes are still sent before the connection closes.
    socket->disconnectFromHost();
}

} // namespace Qel3::Test
