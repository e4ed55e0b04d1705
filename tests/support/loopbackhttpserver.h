#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

// The HTTP server of the tests: HTTP/1.0 on 127.0.0.1 only, at a port the system picks.
// It serves the pages it was given (with their own header lines: Set-Cookie,
// Cache-Control ...), 404 for the rest, or whatever a handler answers: any status,
// headers and body, after a delay, a body cut short (a download that stalls), or no
// answer at all (a client's timeout), and the answers of a hostile server: a chunked body
// that never ends, a body dripped out a byte at a time, a compressed body given as it is
// (a decompression bomb). Every
// request is kept with its headers and the server's own times of its arrival and of its
// answer, so that a test can check what was asked for, and when, and how many at once.

namespace Qel3::Test {

class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;                       // with the query
        QHash<QByteArray, QByteArray> headers; // lower-case names
        qint64 arrivedMs = 0;                  // the request's head complete, on the server's clock
        qint64 answeredMs = -1; // the answer written or the connection ended; -1: still open

        QByteArray pathWithoutQuery() const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        QList<QByteArray> headers{}; // whole lines without CR LF
        int delayMs = 0;             // before the answer is written
        bool noAnswer = false;       // keep the connection open and say nothing
        // More than the body's size: the Content-Length announced; the body is written,
        // then nothing more, and the connection stays open.
        qint64 announcedLength = -1;
        // With announcedLength: the server closes the connection after the body (an
        // answer cut short) instead of keeping it open.
        bool closeAfterBody = false;
        // A chunked HTTP/1.1 answer whose chunks (each the body) never end: written as fast
        // as the client takes them, until it closes the connection.
        bool endlessChunks = false;
        // Above 0: the body is written one byte every dripMs (its whole length announced).
        int dripMs = 0;
    };

    // Asked first for every request; no value: the pages answer as usual.
    using Handler = std::function<std::optional<Response>(const Request &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    bool start();
    quint16 port() const;
    QUrl url(const QString &path) const;

    // Serves body at path ("/page.htm", without the query). Pages without a Cache-Control
    // line are sent with "Cache-Control: no-store".
    void addPage(const QString &path, const QByteArray &body,
                 const QByteArray &contentType = "text/html; charset=utf-8",
                 const QList<QByteArray> &headers = {});
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QList<Request> requests() const { return m_requests; }
    // The requests for a path (compared without the query).
    QList<Request> requestsFor(const QString &path) const;
    // The paths asked for, with their queries, in order of arrival.
    QStringList requestedPaths() const;
    void clearRequests();

    // The most requests that were open (arrived, not yet answered) at one time.
    int mostAtOnce() const;
    // Milliseconds on the server's clock, the clock of Request's times.
    qint64 now() const { return m_clock.elapsed(); }

signals:
    void requested(const QString &path);

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);
    void writeChunks(QTcpSocket *socket, const QByteArray &chunk);
    void drip(QTcpSocket *socket, const QByteArray &rest, int dripMs);
    void markAnswered(QTcpSocket *socket);
    Response pageResponse(const QByteArray &path) const;

    QTcpServer *m_server;
    QElapsedTimer m_clock;
    QHash<QByteArray, Response> m_pages;
    Handler m_handler;
    QList<Request> m_requests;
    int m_generation = 0; // of m_requests, counted up when it is cleared
};

} // namespace Qel3::Test
