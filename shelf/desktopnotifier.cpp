/*
 * Sends one Notify call to the desktop's notification service and does not wait for the reply.
 */
#include "shelf/desktopnotifier.h"

#include "core/config.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace Qel3 {

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus) : m_bus(bus) {}

bool DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // No server is started for it: without one the call simply fails.
    call.setAutoStartService(false);
    // The arguments stand in the order Notify defines. Id 0 replaces no earlier notification, and
    // -1 leaves it to the server how long this one stays.
    call << productTitle() << quint32(0) << QStringLiteral("com.qel3.reader") << summary << body
         << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("com.qel3.reader")}}
         << qint32(-1);
    // True means the message was queued for sending, not that anything was shown.
    return m_bus.send(call);
}

} // namespace Qel3
