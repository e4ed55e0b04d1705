// The audio server probe of speech.h. It needs Qt Network, which only the sound and speech
// library links: the program itself starts without it.

#include "platform/speech.h"

#include <QDir>
#include <QLocalSocket>
#include <QStringList>
#include <QTcpSocket>

#include <unistd.h>

namespace Qel3 {

// An accepted connection counts as an answer; nothing is sent over it. The call blocks its thread
// for up to timeoutMs.
static bool unixSocketAnswers(const QString &path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}

static bool tcpServerAnswers(QString address, int timeoutMs)
{
    // At most one prefix comes off: "tcp6:[::1]:4713" goes on as "[::1]:4713".
    for (const char *prefix : {"tcp4:", "tcp6:", "tcp:"}) {
        if (address.startsWith(QLatin1String(prefix))) {
            address = address.mid(int(qstrlen(prefix)));
            break;
        }
    }
    quint16 port = 4713; // PulseAudio's native protocol port
    QString host = address;
    if (host.startsWith(u'[')) { // [v6-address]:port
        const int close = host.indexOf(u']');
        if (close < 0)
            return false;
        // The rest is cut out before host is overwritten. For "[::1]:4713" close is 4, which gives
        // the rest ":4713" and the host "::1".
        const QString rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (rest.startsWith(u':'))
            port = rest.mid(1).toUShort();
    } else if (host.count(u':') == 1) {
        // A single colon parts host and port. A bare IPv6 address such as "::1" has more, so it
        // stays whole and keeps the default port.
        port = host.section(u':', 1).toUShort();
        host = host.section(u':', 0, 0);
    }
    // toUShort() gives 0 for text that is not a number or is above 65535, so a port of 70000 ends
    // here without a connection attempt.
    if (host.isEmpty() || port == 0)
        return false;
    QTcpSocket socket;
    socket.connectToHost(host, port);
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}

// A PULSE_SERVER that is set decides alone: when none of its addresses answers, the usual local
// sockets are not tried. The timeout counts for each address, so a list of three can block for
// about three times timeoutMs.
bool audioServerReachable(int timeoutMs)
{
    const QString server = qEnvironmentVariable("PULSE_SERVER").trimmed();
    if (!server.isEmpty()) {
        // The variable may list several servers, tried in order.
        const QStringList addresses = server.split(u' ', Qt::SkipEmptyParts);
        for (const QString &address : addresses) {
            if (address.startsWith(QLatin1String("unix:"))) {
                if (unixSocketAnswers(address.mid(5), timeoutMs))
                    return true;
            } else if (address.startsWith(u'/')) {
                if (unixSocketAnswers(address, timeoutMs))
                    return true;
            } else if (tcpServerAnswers(address, timeoutMs)) {
                return true;
            }
        }
        return false;
    }

    QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        runtimeDir = QStringLiteral("/run/user/%1").arg(::getuid());
    return unixSocketAnswers(QDir(runtimeDir).filePath(QStringLiteral("pulse/native")), timeoutMs)
           || unixSocketAnswers(QStringLiteral("/var/run/pulse/native"), timeoutMs);
}

} // namespace Qel3
