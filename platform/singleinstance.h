#pragma once

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QLocalServer;
QT_END_NAMESPACE

// One running program per user: the first start listens on a local socket; a later start
// finds it there, asks it to show its window (or to open a book) and ends.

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
    // where there is one, otherwise a name carrying the user id.
    static QString defaultServerName();

    // Asks a running program on serverName to show its window. True when one was there
    // and took the request; false when nobody listens (a socket left by a crash
    // included) or nothing answers within timeoutMs.
    static bool askRunningToShow(const QString &serverName, int timeoutMs = 2000);
    // Asks a running program on serverName to open the book at path (absolute) and
    // show its window. The same answers as askRunningToShow.
    static bool askRunningToOpen(const QString &serverName, const QString &path,
                                 int timeoutMs = 2000);

    // Becomes the running program: listens on the socket. A socket that nobody answers
    // on (left behind by a crash) is removed first. False when listening failed.
    bool listen();

    QString serverName() const { return m_serverName; }
    bool isListening() const;

signals:
    // A later start asked this program to show its window.
    void showRequested();
    // A later start handed over a book to open (an absolute path).
    void openRequested(const QString &path);

private:
    void acceptConnections();
    static bool ask(const QString &serverName, const QByteArray &request, int timeoutMs);

    QString m_serverName;
    QLocalServer *m_server;
};

} // namespace Qel3
