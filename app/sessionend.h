#pragma once

#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

// The end of a session for the reader: SIGTERM and SIGHUP (a logout, a shutdown, `kill`)
// and the session manager's commitData. Each saves the reader's work at once (save); a
// signal then closes any question or notice that is up and ends the event loop, so that
// the program ends through its ordinary exit (the memory written, the icon taken away)
// without the start-page offer: the session is ending, nobody is there to answer it. The signals
// reach the event loop through a socket pair, the only safe way out of a signal handler. One object
// per process.

namespace Qel3 {

class SessionEnd : public QObject
{
    Q_OBJECT

public:
    explicit SessionEnd(std::function<void()> save, QObject *parent = nullptr);
    ~SessionEnd() override;

    // The signal that ended the session; 0 while none came.
    int signalReceived() const { return m_signal; }

private:
    void onSignal();

    std::function<void()> m_save;
    QSocketNotifier *m_notifier = nullptr;
    int m_signal = 0;
};

} // namespace Qel3
