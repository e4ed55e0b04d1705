#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QEventLoop;
class QSocketNotifier;
QT_END_NAMESPACE

// One running program per user. An exclusive lock on a file beside the socket decides who
// is the reader; the kernel lets go of it when its holder ends in any way. Only the holder
// removes and creates the socket, and listens on it. A later start that finds the lock
// held asks the socket to show the running reader's window (or to open a book) and ends; while the
// reader is still starting (the lock held, no answer yet) it waits.
//
// Requests on the socket are single lines ("show\n", or "open " and a path in base64)
// answered with one line: "ok\n", or "exiting\n" once the reader's exit has begun. A start
// told "exiting" does not end: it waits for the lock, and becomes the reader with its book.
// The socket is a plain Unix stream socket, readable and writable by its user only, and
// either side talks only to a peer of the same user.

namespace Qel3 {

class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    // serverName: a socket name or path; the default is per user (defaultServerName()).
    explicit SingleInstanceGuard(const QString &serverName = defaultServerName(),
                                 QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // The socket of this user's running program: in the user's private runtime folder
    // where there is one, otherwise in a folder of the user's own (privateFolder()) in the
    // temporary folder, else in the user's data folder. Empty when there is none.
    static QString defaultServerName();
    // path, made a folder (mode 0700) when nothing holds the name; empty when what holds
    // it is not a folder of this user that only this user may enter.
    static QString privateFolder(const QString &path);
    // The lock file that belongs to a socket name: "<socket path>.lock"; for a bare name,
    // in the temporary folder.
    static QString lockFileName(const QString &serverName);

    // Asks a running program on serverName to show its window. True when one was there
    // and took the request; false when nobody listens (a socket left by a crash
    // included) or nothing answers within timeoutMs.
    static bool askRunningToShow(const QString &serverName, int timeoutMs = 2000);
    // Asks a running program on serverName to open the book at path (absolute) and
    // show its window. The same answers as askRunningToShow.
    static bool askRunningToOpen(const QString &serverName, const QString &path,
                                 int timeoutMs = 2000);
    // The requests claim() can hand to the running reader: show it, or open a book in it
    // (empty when the path is too long to send).
    static QByteArray showRequest();
    static QByteArray openRequest(const QString &path);

    enum class Role {
        Reader = 1,       // this process is the reader (it holds the lock)
        ShownRunning = 2, // the running reader took the request to show its window
        GaveUp = 3,       // cancelWaiting() ended the wait for a reader that did not answer
    };

    // Decides whether this process is the reader. With the lock free it takes it and
    // listens (see listen()). With the lock held it asks the holder to show itself, for as
    // long as the lock stays held: the holder may still be starting, or too busy to
    // answer. The event loop turns meanwhile; slowReader runs once when no answer has
    // come after slowAfterMs. A holder that ends lets this process become the reader.
    Role claim(const QByteArray &request = showRequest(),
               const std::function<void()> &slowReader = {}, int slowAfterMs = 3000);

    // Ends a wait in claim() with Role::GaveUp.
    void cancelWaiting();

    // Becomes the running program when the lock is free: takes it, clears the socket's
    // name (a socket left by a crash goes; what cannot go, a folder with files in it, is
    // moved aside to "<name>.stale-<time>"), and listens. False
    // when another process holds the lock, or listening failed (the lock stays taken all
    // the same: isReader()).
    bool listen();

    // The exit has begun (the exit question, the start-page offer): requests are answered
    // "exiting" and not taken, until setExiting(false) (the exit was called off).
    void setExiting(bool exiting) { m_exiting = exiting; }
    bool isExiting() const { return m_exiting; }

    QString serverName() const { return m_serverName; }
    bool isReader() const { return m_lockFd >= 0; }
    bool isListening() const;

signals:
    // A later start asked this program to show its window.
    void showRequested();
    // A later start handed over a book to open (an absolute path).
    void openRequested(const QString &path);

private:
    // Takes the lock without waiting. Without a lock file to hold (no usable folder) the
    // process counts as the reader only if nobody answers on the socket.
    bool tryLock();
    bool lockUnavailable() const { return m_lockUnavailable; }
    bool startListening();
    void stopListening();
    void acceptConnections();
    static bool ask(const QString &serverName, const QByteArray &request, int timeoutMs);
    // Answers one request line through reply, then emits what it asks for; false when the
    // line is not a request this program knows.
    bool handleRequest(const QByteArray &line,
                       const std::function<void(const QByteArray &)> &reply);

    QString m_serverName;
    int m_listenFd = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    QList<QPointer<QObject>> m_connections; // open, oldest first
    int m_lockFd = -1;
    bool m_lockUnavailable = false;
    bool m_exiting = false;
    QEventLoop *m_waitLoop = nullptr;
};

} // namespace Qel3
