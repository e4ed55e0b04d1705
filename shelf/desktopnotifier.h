#pragma once

#include <QDBusConnection>
#include <QString>

// Desktop notifications (org.freedesktop.Notifications over the session bus): a few words
// when work the user started and left goes on finishes. Without a session bus or a
// notification server nothing is shown and nothing waits.

namespace Qel3 {

class DesktopNotifier
{
public:
    // bus: the session bus unless another is given (tests).
    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus());
    virtual ~DesktopNotifier() = default;

    // Sends the notification without waiting for an answer; false when there is no bus.
    virtual bool notify(const QString &summary, const QString &body);

private:
    QDBusConnection m_bus;
};

} // namespace Qel3
