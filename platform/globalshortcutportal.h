#pragma once

#include "platform/globalshortcut.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <memory>

// The global key through the desktop's global-shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts, Wayland desktops): a session is made, the key is
// bound in it as the key the program would like (the desktop may ask the user, and may
// give another), and the portal says when it is pressed.

namespace Qel3 {

// Null when the session bus has no such portal.
std::unique_ptr<GlobalShortcut> makePortalGlobalShortcut(QObject *parent = nullptr);

// How the portal writes a key: "CTRL+ALT+z" (modifiers, then the key's symbol name).
QString portalTrigger(const QKeySequence &key);

class PortalGlobalShortcut : public GlobalShortcut
{
    Q_OBJECT

public:
    explicit PortalGlobalShortcut(QObject *parent = nullptr);

    bool setKey(const QKeySequence &key, QString *error) override;
    QKeySequence key() const override { return m_key; }
    bool available(QString *why) const override;

private slots:
    void sessionCreated(uint response, const QVariantMap &results);
    void shortcutsBound(uint response, const QVariantMap &results);
    void portalActivated(const QDBusMessage &message);

private:
    void bind();
    // Calls a portal method that answers through a request object; the answer goes to slot.
    bool callWithRequest(const QString &method, const QList<QVariant> &arguments, const char *slot);

    QKeySequence m_key;
    QString m_session;
    int m_token = 0;
};

} // namespace Qel3
