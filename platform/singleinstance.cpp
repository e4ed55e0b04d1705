#include "platform/singleinstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

#include <unistd.h>

namespace Qel3 {

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// "open ", the path's bytes in base64 (a file name may hold any byte but "/" and NUL,
// a line end included), then a line end.
const QByteArray kOpenRequest = QByteArrayLiteral("open ");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
// The longest request: an open request for a path of the system's longest length.
constexpr qsizetype kMaxRequest = 8192;
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
    , m_server(new QLocalServer(this))
{
    // Only this user may connect, wherever the socket lies.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::defaultServerName()
{
    // The runtime folder is the user's own (mode 0700); elsewhere the name goes to the
    // shared temporary folder and carries the user id.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QLatin1String("/qel3reader.socket");
    return QStringLiteral("qel3reader-%1").arg(::getuid());
}

bool SingleInstanceGuard::askRunningToShow(const QString &serverName, int timeoutMs)
{
    return ask(serverName, kShowRequest, timeoutMs);
}

bool SingleInstanceGuard::askRunningToOpen(const QString &serverName, const QString &path,
                                           int timeoutMs)
{
    const QByteArray request = kOpenRequest + QFile::encodeName(path).toBase64() + '\n';
    if (request.size() > kMaxRequest)
        return false;
    return ask(serverName, request, timeoutMs);
}

bool SingleInstanceGuard::ask(const QString &serverName, const QByteArray &request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer tells a live program from a socket that merely accepts.
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

bool SingleInstanceGuard::listen()
{
    if (m_server->isListening())
        return true;
    // Look before listening: with access options QLocalServer puts its socket in place
    // by renaming, over whatever is there, a running program's socket included. A
    // program that accepts keeps the name; a socket nobody accepts on is what a crash
    // leaves behind, and goes.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
}

bool SingleInstanceGuard::isListening() const
{
    return m_server->isListening();
}

void SingleInstanceGuard::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] {
            *pending += socket->readAll();
            if (pending->size() > kMaxRequest) { // not one of ours
                socket->abort();
                return;
            }
            if (!pending->contains('\n'))
                return;
            const QByteArray request = *pending;
            if (request == kShowRequest) {
                socket->write(kAnswer);
                socket->flush();
                emit showRequested();
            } else if (request.startsWith(kOpenRequest) && request.endsWith('\n')) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    request.sliced(kOpenRequest.size(), request.size() - kOpenRequest.size() - 1),
                    QByteArray::AbortOnBase64DecodingErrors);
                const QString path = QFile::decodeName(decoded.decoded);
                // Only whole absolute paths: the asking side resolved its own folder.
                if (decoded && !decoded.decoded.contains('\0') && path.startsWith(QLatin1Char('/'))) {
                    socket->write(kAnswer);
                    socket->flush();
                    emit openRequested(path);
                }
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace Qel3
