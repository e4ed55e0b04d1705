#include "app/sessionend.h"
#include "app/logging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Qel3 {

namespace {

int g_signalSockets[2] = {-1, -1};

void onSignalArrived(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalSockets[1], &byte, 1);
}

} // namespace

SessionEnd::SessionEnd(std::function<void()> save, QObject *parent)
    : QObject(parent)
    , m_save(std::move(save))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) == 0) {
        m_notifier = new QSocketNotifier(g_signalSockets[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::onSignal);
        struct sigaction action = {};
        action.sa_handler = onSignalArrived;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    } else {
        qCWarning(lcApp,
                  "No socket pair for the end of the session; SIGTERM ends the reader unsaved");
    }
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The session manager asks first: the work is saved, the reader goes on until it
        // is told to end (another program may still call the logout off).
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
            if (m_save)
                m_save();
        });
    }
}

SessionEnd::~SessionEnd()
{
    if (m_notifier) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        delete m_notifier;
        ::close(g_signalSockets[0]);
        ::close(g_signalSockets[1]);
        g_signalSockets[0] = g_signalSockets[1] = -1;
    }
}

void SessionEnd::onSignal()
{
    char byte = 0;
    if (::read(g_signalSockets[0], &byte, 1) != 1)
        return;
    m_signal = byte;
    if (m_save)
        m_save();
    // A question or notice that is up (the exit question, the start-page offer, a notice
    // during the start) is closed: its loop returns and the program goes on to its end,
    // where the event loop is ended. exit(), not quit(): quit() asks every window to
    // close first, and the reader's window refuses (it hides to the notification area,
    // or minimises without one), which calls the quit off. Before the program's loop runs
    // (the signal came during the start) exit() does nothing: it is asked again until it
    // takes.
    auto end = [] {
        for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        QCoreApplication::exit(0);
    };
    end();
    auto *again = new QTimer(this);
    connect(again, &QTimer::timeout, this, end);
    again->start(100);
}

} // namespace Qel3
