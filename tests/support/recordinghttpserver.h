#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

// A tiny HTTP/1.0 server for tests, on 127.0.0.1 only, that keeps every request with its
// headers and answers with the headers a page was given (Set-Cookie, Cache-Control ...).

namespace Qel3::Test {

class RecordingHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray path; // with the query
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    explicit RecordingHttpServer(QObject *parent = nullptr);

    bool start();
    QUrl url(const QString &path) const;

    // Serves body at path; extraHeaders are whole lines without CR LF. Pages without a
    // Cache-Control line are sent with "Cache-Control: no-store".
    void addPage(const QByteArray &path, const QByteArray &body,
                 const QList<QByteArray> &extraHeaders = {},
                 const QByteArray &contentType = "text/html; charset=utf-8");

    QList<Request> requests() const { return m_requests; }
    // The requests for a path (without the query).
    QList<Request> requestsFor(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requested(const QByteArray &path);

private:
    void onReadyRead(QTcpSocket *socket);

    struct Page
    {
        QByteArray contentType;
        QByteArray body;
        QList<QByteArray> headers;
    };

    QTcpServer *m_server;
    QHash<QByteArray, Page> m_pages;
    QList<Request> m_requests;
};

} // namespace Qel3::Test
