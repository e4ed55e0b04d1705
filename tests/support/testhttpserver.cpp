/*
 * Each connection gets one canned reply, a stored page or a 404, and is then closed. A new
 * connection has its socket wired to onReadyRead, which gathers bytes until the blank line that
 * ends the headers, records the path and looks it up in m_pages. What belongs to one request lives
 * on its socket as properties, while m_pages and m_requested span all requests. Call start()
 * before url() or port(), as the port is known only once the server listens.
 */
#include "support/testhttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace Qel3::Test {

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpServer::addPage(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    m_pages.insert(path, Page{contentType, body});
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // A request may come in pieces, so nothing is answered before the headers are whole; bytes
    // that come after the reply must not set off a second one.
    if (headerEnd < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_requested.append(path);
    emit requested(path);
    // The query is cut only after recording: "/a.htm?x=1" is recorded whole but served as
    // "/a.htm".
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);

    QByteArray response;
    const auto page = m_pages.constFind(path);
    if (page != m_pages.constEnd()) {
        response = "HTTP/1.0 200 OK\r\nContent-Type: " + page->contentType
                   + "\r\nContent-Length: " + QByteArray::number(page->body.size())
                   + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page->body;
    } else {
        const QByteArray body = "<html><head><title>404</title></head><body>not here</body></html>";
        response = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(response);
    // Closes only once the bytes waiting in the socket have gone out, so the reply is not cut
    // short.
    socket->disconnectFromHost();
}

} // namespace Qel3::Test
