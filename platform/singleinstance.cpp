#include "platform/singleinstance.h"

#include "core/localpath.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// "open ", the path's bytes in base64 (a file name may hold any byte but "/" and NUL,
// a line end included), then a line end.
const QByteArray kOpenRequest = QByteArrayLiteral("open ");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
const QByteArray kExitingAnswer = QByteArrayLiteral("exiting\n");
// The longest request: an open request for the longest argument a program can be given
// (128 KiB), so that whatever was named is answered, a name too long for a file included.
constexpr qsizetype kMaxRequestSize = 256 * 1024;
// How often a waiting start looks at the lock and the socket again.
constexpr int kWaitTickMs = 100;

bool isPath(const QString &serverName)
{
    return serverName.contains(QLatin1Char('/'));
}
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

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The socket goes first, while the lock still keeps any later reader from putting its
    // own socket at the same name.
    m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstanceGuard::defaultServerName()
{
    // The runtime folder is the user's own (mode 0700); elsewhere the name goes to the
    // shared temporary folder and carries the user id.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QLatin1String("/qel3reader.socket");
    return QStringLiteral("qel3reader-%1").arg(::getuid());
}

QString SingleInstanceGuard::lockFileName(const QString &serverName)
{
    if (isPath(serverName))
        return serverName + QLatin1String(".lock");
    return QDir::tempPath() + QLatin1Char('/') + serverName + QLatin1String(".lock");
}

QByteArray SingleInstanceGuard::showRequest()
{
    return kShowRequest;
}

QByteArray SingleInstanceGuard::openRequest(const QString &path)
{
    const QByteArray request = kOpenRequest + localFileName(path).toBase64() + '\n';
    return request.size() > kMaxRequestSize ? QByteArray() : request;
}

bool SingleInstanceGuard::askRunningToShow(const QString &serverName, int timeoutMs)
{
    return ask(serverName, kShowRequest, timeoutMs);
}

bool SingleInstanceGuard::askRunningToOpen(const QString &serverName, const QString &path,
                                           int timeoutMs)
{
    const QByteArray request = openRequest(path);
    if (request.isEmpty())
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

bool SingleInstanceGuard::tryLock()
{
    if (m_lockFd >= 0)
        return true;
    if (m_lockUnavailable)
        return false;
    const QByteArray name = QFile::encodeName(lockFileName(m_serverName));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        // Not a lock this user can hold (no folder, or something planted there).
        if (fd >= 0)
            ::close(fd);
        m_lockUnavailable = true;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstanceGuard::startListening()
{
    if (m_server->isListening())
        return true;
    // Whatever lies at the name is not a running reader's (the lock says so): a socket
    // left by a crash, or an empty folder, goes; what cannot go (a folder with files in
    // it) is moved aside, so that the reader always listens.
    if (isPath(m_serverName)) {
        const QByteArray name = QFile::encodeName(m_serverName);
        struct stat info;
        if (::lstat(name.constData(), &info) == 0) {
            const bool removed = S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) == 0
                                                       : ::unlink(name.constData()) == 0;
            if (!removed) {
                const QString stamp = QDateTime::currentDateTime().toString(
                    QStringLiteral("yyyyMMddHHmmss"));
                QString aside = m_serverName + QLatin1String(".stale-") + stamp;
                for (int n = 2; QFileInfo::exists(aside); ++n)
                    aside = m_serverName + QLatin1String(".stale-") + stamp + QLatin1Char('-')
                            + QString::number(n);
                if (::rename(name.constData(), QFile::encodeName(aside).constData()) == 0)
                    qWarning("Something that was not the reader's socket was moved aside: %s",
                             qUtf8Printable(aside));
            }
        }
    } else {
        QLocalServer::removeServer(m_serverName);
    }
    return m_server->listen(m_serverName);
}

bool SingleInstanceGuard::listen()
{
    if (m_server->isListening())
        return true;
    if (!tryLock()) {
        if (!lockUnavailable())
            return false;
        // Without a lock to hold, a program that answers keeps the name.
        if (askRunningToShow(m_serverName, 500))
            return false;
    }
    return startListening();
}

SingleInstanceGuard::Role SingleInstanceGuard::claim(const QByteArray &request,
                                                     const std::function<void()> &slowReader,
                                                     int slowAfterMs)
{
    if (tryLock()) {
        startListening();
        return Role::Reader;
    }
    if (lockUnavailable()) {
        if (ask(m_serverName, request, 2000))
            return Role::ShownRunning;
        startListening();
        return Role::Reader;
    }

    // The lock is held: ask its holder, and keep asking while it holds it.
    QEventLoop loop;
    m_waitLoop = &loop;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    QPointer<QLocalSocket> socket;
    auto answer = std::make_shared<QByteArray>();
    auto drop = [&socket] {
        if (QLocalSocket *current = socket) {
            socket = nullptr;
            current->disconnect();
            current->abort();
            current->deleteLater();
        }
    };
    auto look = [&] {
        if (tryLock()) {
            loop.exit(int(Role::Reader));
            return;
        }
        if (!told && waited.elapsed() >= slowAfterMs) {
            told = true;
            if (slowReader)
                slowReader();
        }
        if (socket)
            return; // still waiting for the answer
        answer->clear();
        socket = new QLocalSocket(this);
        QLocalSocket *current = socket;
        connect(current, &QLocalSocket::connected, current,
                [current, request] { current->write(request); });
        connect(current, &QLocalSocket::readyRead, current, [&, current] {
            *answer += current->readAll();
            if (!answer->contains('\n'))
                return;
            if (*answer == kAnswer)
                loop.exit(int(Role::ShownRunning));
            else
                drop(); // not the reader's answer: try again on the next look
        });
        // No socket yet (the reader is still starting), or it went away: look again.
        connect(current, &QLocalSocket::errorOccurred, current, [&drop] { drop(); });
        current->connectToServer(m_serverName);
    };
    QTimer ticks;
    ticks.setInterval(kWaitTickMs);
    connect(&ticks, &QTimer::timeout, &loop, look);
    ticks.start();
    QTimer::singleShot(0, &loop, look);
    const int result = loop.exec();
    const Role role = result == int(Role::Reader) || result == int(Role::ShownRunning)
                          ? Role(result)
                          : Role::GaveUp;
    ticks.stop();
    drop();
    m_waitLoop = nullptr;
    if (role == Role::Reader)
        startListening();
    return role;
}

void SingleInstanceGuard::cancelWaiting()
{
    if (m_waitLoop)
        m_waitLoop->exit(int(Role::GaveUp));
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
            if (pending->size() > kMaxRequestSize) { // not one of ours
                socket->abort();
                return;
            }
            if (!pending->contains('\n'))
                return;
            handleRequest(*pending, socket);
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstanceGuard::handleRequest(const QByteArray &line, QLocalSocket *socket)
{
    if (m_exiting && (line == kShowRequest || line.startsWith(kOpenRequest))) {
        // Taken now, a request would go with this process: the start that asked waits
        // for the lock instead and becomes the reader.
        socket->write(kExitingAnswer);
        socket->flush();
        return true;
    }
    if (line == kShowRequest) {
        socket->write(kAnswer);
        socket->flush();
        emit showRequested();
        return true;
    }
    if (line.startsWith(kOpenRequest) && line.endsWith('\n')) {
        const auto decoded = QByteArray::fromBase64Encoding(
            line.sliced(kOpenRequest.size(), line.size() - kOpenRequest.size() - 1),
            QByteArray::AbortOnBase64DecodingErrors);
        const QString path = pathFromLocalBytes(decoded.decoded);
        // Only whole absolute paths: the asking side resolved its own folder.
        if (decoded && !decoded.decoded.contains('\0') && path.startsWith(QLatin1Char('/'))) {
            socket->write(kAnswer);
            socket->flush();
            emit openRequested(path);
            return true;
        }
    }
    return false;
}

} // namespace Qel3
