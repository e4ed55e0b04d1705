#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

// A tiny HTTP/1.0 server for tests, on 127.0.0.1 only, at a port the system picks. It
// answers GET requests for the pages it was given, 404 for the rest, and records the
// paths it was asked for.

namespace Qel3::Test {

class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool start();
    quint16 port() const;
    QUrl url(const QString &path) const;

    // Serves body at path ("/page.htm") with the given Content-Type.
    void addPage(const QString &path, const QByteArray &body,
                 const QByteArray &contentType = "text/html; charset=utf-8");

    QStringList requestedPaths() const { return m_requested; }

signals:
    void requested(const QString &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    struct Page
    {
        QByteArray contentType;
        QByteArray body;
    };

    QTcpServer *m_server;
    QHash<QString, Page> m_pages;
    QStringList m_requested;
};

} // namespace Qel3::Test
