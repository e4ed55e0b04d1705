#include "platform/singleinstance.h"

#include "core/localpath.h"
#include "platform/logging.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// The longest answer a reader gives.
constexpr qsizetype kMaxAnswerSize = 64;
// How often a waiting start looks at the lock and the socket again.
constexpr int kWaitTickMs = 100;
// Connections to the reader's socket: at most this many at once (a new one closes the
// oldest), each closed when no whole request came within kIdleConnectionMs.
constexpr int kMaxConnections = 16;
constexpr int kIdleConnectionMs = 3000;

bool isPath(const QString &serverName)
{
    return serverName.contains(QLatin1Char('/'));
}

// The socket's file: a bare name lies in the temporary folder.
QByteArray socketFile(const QString &serverName)
{
    return QFile::encodeName(isPath(serverName) ? serverName
                                                : QDir::tempPath() + QLatin1Char('/') + serverName);
}

bool fillAddress(const QByteArray &file, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    if (file.isEmpty() || file.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    return true;
}

// Whether the process at the other end of a connected socket is this user's.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// A non-blocking connection to the socket file, made at once or not at all (a Unix socket
// connects at once or refuses; a full queue of connections says EAGAIN). -1 on failure.
int connectNow(const QByteArray &file, int *error = nullptr)
{
    sockaddr_un address;
    if (!fillAddress(file, address)) {
        if (error)
            *error = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return -1;
    }
    // The name may have been taken by another user's socket (the temporary folder).
    if (!peerIsThisUser(fd)) {
        if (error)
            *error = EACCES;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until fd is ready for events or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// What a non-blocking send or receive came to.
enum class Transfer {
    Done,   // all of it sent; a whole line (or more than the most allowed) received
    Later,  // the socket has no room, or nothing more has come, for now
    Failed, // the peer closed first, or the socket failed
};

// Sends the rest of data, from sent on.
Transfer sendRest(int fd, const QByteArray &data, qsizetype &sent)
{
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Transfer::Later;
        else
            return Transfer::Failed;
    }
    return Transfer::Done;
}

// Reads onto line until it holds a line end or more than maxSize bytes.
Transfer receiveLine(int fd, QByteArray &line, qsizetype maxSize)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            line.append(buffer, n);
            if (QByteArrayView(buffer, n).contains('\n') || line.size() > maxSize)
                return Transfer::Done;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Transfer::Later;
        } else {
            return Transfer::Failed;
        }
    }
}

// Closes a connection's socket and its notifiers. Called from a notifier's own signal
// too: the notifier goes once the signal is done.
void closeConnection(int &fd, std::initializer_list<QSocketNotifier **> notifiers)
{
    for (QSocketNotifier **notifier : notifiers) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// One request to a running reader, sent and answered while the event loop turns (the
// start that waits for a reader still starting).
class PendingAsk final : public QObject
{
public:
    // Calls done(true) on the reader's "ok", done(false) on anything else; at most once,
    // and never from within the constructor.
    PendingAsk(const QString &serverName, const QByteArray &request, std::function<void(bool)> done,
               QObject *parent)
        : QObject(parent)
        , m_request(request)
        , m_done(std::move(done))
    {
        m_fd = connectNow(socketFile(serverName));
        if (m_fd < 0) {
            QTimer::singleShot(0, this, [this] { finish(false); });
            return;
        }
        m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_read->setEnabled(false);
        connect(m_write, &QSocketNotifier::activated, this, &PendingAsk::writable);
        connect(m_read, &QSocketNotifier::activated, this, &PendingAsk::readable);
    }
    ~PendingAsk() override { closeSocket(); }

private:
    void writable()
    {
        switch (sendRest(m_fd, m_request, m_sent)) {
        case Transfer::Done:
            m_write->setEnabled(false);
            m_read->setEnabled(true);
            break;
        case Transfer::Later: // the rest when there is room
            break;
        case Transfer::Failed:
            finish(false);
            break;
        }
    }
    void readable()
    {
        switch (receiveLine(m_fd, m_answer, kMaxAnswerSize)) {
        case Transfer::Done:
            finish(m_answer == kAnswer);
            break;
        case Transfer::Later:
            break;
        case Transfer::Failed: // closed before a whole answer
            finish(false);
            break;
        }
    }
    void finish(bool ok)
    {
        closeSocket();
        if (auto done = std::exchange(m_done, nullptr))
            done(ok);
    }
    void closeSocket() { closeConnection(m_fd, {&m_write, &m_read}); }

    QByteArray m_request;
    std::function<void(bool)> m_done;
    int m_fd = -1;
    QSocketNotifier *m_write = nullptr;
    QSocketNotifier *m_read = nullptr;
    qsizetype m_sent = 0;
    QByteArray m_answer;
};

// One connection to the running reader: reads a request line, answers it and closes.
class RequestConnection final : public QObject
{
public:
    using Handler = std::function<void(const QByteArray &line,
                                       const std::function<void(const QByteArray &)> &reply)>;

    RequestConnection(int fd, Handler handler, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_handler(std::move(handler))
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &RequestConnection::readable);
        QTimer::singleShot(kIdleConnectionMs, this, &RequestConnection::finish);
    }
    ~RequestConnection() override { closeSocket(); }

    // Closes the connection and lets the object go once control is back in the loop.
    void finish()
    {
        closeSocket();
        deleteLater();
    }

private:
    void readable()
    {
        switch (receiveLine(m_fd, m_pending, kMaxRequestSize)) {
        case Transfer::Later: // the rest of the line is still to come
            return;
        case Transfer::Failed: // closed or failed before a whole line
            finish();
            return;
        case Transfer::Done:
            break;
        }
        if (m_pending.size() > kMaxRequestSize) { // not one of ours
            finish();
            return;
        }
        m_notifier->setEnabled(false);
        const int fd = m_fd;
        m_handler(m_pending, [fd](const QByteArray &answer) {
            // A few bytes on a fresh connection: they fit at once.
            (void)::send(fd, answer.constData(), size_t(answer.size()),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        finish();
    }
    void closeSocket() { closeConnection(m_fd, {&m_notifier}); }

    int m_fd;
    Handler m_handler;
    QSocketNotifier *m_notifier;
    QByteArray m_pending;
};

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The socket goes first, while the lock still keeps any later reader from putting its
    // own socket at the same name.
    stopListening();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstanceGuard::privateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST))
        return {};
    // What holds the name now must be a folder (not a link to one) of this user that no
    // one else may enter: a folder somebody else made or opened up may hold their files.
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return path;
}

QString SingleInstanceGuard::defaultServerName()
{
    // The runtime folder is the user's own (mode 0700, Qt checks its owner). Without one,
    // a folder of the user's own in the temporary folder, else in the user's data folder;
    // never a name in a folder other users share.
    QString folder;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = privateFolder(QDir::tempPath() + QStringLiteral("/qel3reader-%1").arg(::getuid()));
    if (folder.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/qel3reader");
        if (QDir().mkpath(data))
            folder = privateFolder(data + QStringLiteral("/run"));
    }
    if (folder.isEmpty()) {
        qCWarning(lcPlatform, "No folder of this user's own for the reader's socket");
        return {};
    }
    return folder + QLatin1String("/qel3reader.socket");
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
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray file = socketFile(serverName);
    int fd = -1;
    for (;;) {
        int error = 0;
        fd = connectNow(file, &error);
        if (fd >= 0)
            break;
        // A full queue of connections: the reader is busy; try again until the deadline.
        if (error != EAGAIN || deadline.hasExpired())
            return false;
        ::usleep(10000);
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    qsizetype sent = 0;
    for (Transfer sending; (sending = sendRest(fd, request, sent)) != Transfer::Done;) {
        if (sending == Transfer::Failed || !waitFor(fd, POLLOUT, deadline))
            return false;
    }
    // The answer tells a live program from a socket that merely accepts.
    QByteArray answer;
    for (Transfer receiving;
         (receiving = receiveLine(fd, answer, kMaxAnswerSize)) != Transfer::Done;) {
        if (receiving == Transfer::Failed || !waitFor(fd, POLLIN, deadline))
            return false;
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
    if (m_listenFd >= 0)
        return true;
    // Whatever lies at the name is not a running reader's (the lock says so): a socket
    // left by a crash, or an empty folder, goes; what cannot go (a folder with files in
    // it) is moved aside, so that the reader always listens.
    const QByteArray file = socketFile(m_serverName);
    struct stat info;
    if (::lstat(file.constData(), &info) == 0) {
        const bool removed = S_ISDIR(info.st_mode) ? ::rmdir(file.constData()) == 0
                                                   : ::unlink(file.constData()) == 0;
        if (!removed) {
            const QString name = QFile::decodeName(file);
            const QString stamp = QDateTime::currentDateTime().toString(
                QStringLiteral("yyyyMMddHHmmss"));
            QString aside = name + QLatin1String(".stale-") + stamp;
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = name + QLatin1String(".stale-") + stamp + QLatin1Char('-')
                        + QString::number(n);
            if (::rename(file.constData(), QFile::encodeName(aside).constData()) == 0)
                qCWarning(lcPlatform,
                          "Something that was not the reader's socket was moved aside: %s",
                          qUtf8Printable(aside));
        }
    }
    sockaddr_un address;
    if (!fillAddress(file, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Closed to other users before it listens: nobody can connect to it until then.
    const bool listening = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address)
                               == 0
                           && ::chmod(file.constData(), S_IRUSR | S_IWUSR) == 0
                           && ::listen(fd, 64) == 0;
    if (!listening) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this,
            &SingleInstanceGuard::acceptConnections);
    return true;
}

void SingleInstanceGuard::stopListening()
{
    if (m_listenFd < 0)
        return;
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    // Only the lock's holder listens, so the name is still this reader's socket.
    ::unlink(socketFile(m_serverName).constData());
}

bool SingleInstanceGuard::listen()
{
    if (m_listenFd >= 0)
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
    // No folder of this user's own to meet in: this reader runs on its own rather than
    // meet others where anyone could listen.
    if (m_serverName.isEmpty())
        return Role::Reader;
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
    QPointer<PendingAsk> pending;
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
        if (pending)
            return; // still waiting for the answer
        // No socket yet (the reader is still starting), a refusal or another answer than
        // the reader's: look again at the next tick.
        pending = new PendingAsk(
            m_serverName, request,
            [&loop, &pending](bool shown) {
                if (shown)
                    loop.exit(int(Role::ShownRunning));
                if (pending)
                    pending->deleteLater();
                pending = nullptr;
            },
            this);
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
    delete pending;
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
    return m_listenFd >= 0;
}

void SingleInstanceGuard::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && m_listenNotifier) {
                // No file left for it: the waiting connection stays readable, so listen
                // again a moment later rather than be woken at once, for ever.
                m_listenNotifier->setEnabled(false);
                QTimer::singleShot(kWaitTickMs, m_listenNotifier,
                                   [notifier = m_listenNotifier] { notifier->setEnabled(true); });
            }
            return; // EAGAIN: no more waiting
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        m_connections.removeAll(nullptr);
        while (m_connections.size() >= kMaxConnections) {
            if (QObject *oldest = m_connections.takeFirst())
                static_cast<RequestConnection *>(oldest)->finish();
        }
        m_connections.append(new RequestConnection(
            fd,
            [this](const QByteArray &line, const std::function<void(const QByteArray &)> &reply) {
                handleRequest(line, reply);
            },
            this));
    }
}

bool SingleInstanceGuard::handleRequest(const QByteArray &line,
                                        const std::function<void(const QByteArray &)> &reply)
{
    if (m_exiting && (line == kShowRequest || line.startsWith(kOpenRequest))) {
        // Taken now, a request would go with this process: the start that asked waits
        // for the lock instead and becomes the reader.
        reply(kExitingAnswer);
        return true;
    }
    if (line == kShowRequest) {
        reply(kAnswer);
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
            reply(kAnswer);
            emit openRequested(path);
            return true;
        }
    }
    return false;
}

} // namespace Qel3
