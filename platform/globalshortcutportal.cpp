/*
 * Asks the Wayland desktop for the global key over D-Bus. The first setKey() starts a session
 * request; its answer comes to sessionCreated(), which stores the session handle and calls bind()
 * with the key wanted by then. Later calls bind at once in that session. Both requests go through
 * callWithRequest(), which listens for the answer before it sends the call. Presses come as a
 * separate signal to portalActivated(), which lets through only those of this session and
 * shortcut.
 */
#include "platform/globalshortcutportal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>

namespace Qel3 {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The id sent when binding and compared in portalActivated(); the two must agree.
const QString kShortcutId = QStringLiteral("boss-key");

struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

// Written as a D-Bus structure of a string and a string-to-variant map, the (sa{sv}) the portal
// expects. The reading operator must keep the same field order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

bool portalHasGlobalShortcuts()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(kService).value())
        return false;
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    // The interface is looked for by name in the portal's own description, as the service can run
    // without offering global shortcuts. The call blocks for up to two seconds; an error or
    // timeout counts as no portal.
    const QDBusReply<QString> xml = bus.call(introspect, QDBus::Block, 2000);
    return xml.isValid() && xml.value().contains(kInterface);
}

} // namespace

} // namespace Qel3

// The macro specialises a Qt template and has to stand at global scope, so the namespace is closed
// before it and opened again after it.
Q_DECLARE_METATYPE(Qel3::PortalShortcut)

namespace Qel3 {

// Only the first stroke of a sequence is used. Ctrl+Shift+F5 becomes "CTRL+SHIFT+F5"; letters are
// lowered because an upper-case symbol name means the shifted letter.
QString portalTrigger(const QKeySequence &key)
{
    if (key.isEmpty())
        return QString();
    const QKeyCombination combination = key[0];
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const int k = combination.key();
    QString name = QKeySequence(k).toString(QKeySequence::PortableText);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        name = name.toLower();
    parts << name;
    return parts.join(QLatin1Char('+'));
}

PortalGlobalShortcut::PortalGlobalShortcut(QObject *parent) : GlobalShortcut(parent)
{
    // Both the structure and its list must be registered before bind() sends them, or Qt D-Bus
    // cannot marshal the arguments.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"),
                                          this, SLOT(portalActivated(QDBusMessage)));
}

// makePortalGlobalShortcut() looks for the portal before it builds this object, so nothing is
// tested here.
bool PortalGlobalShortcut::available(QString *) const
{
    return true;
}

bool PortalGlobalShortcut::setKey(const QKeySequence &key, QString *error)
{
    m_key = key.isEmpty() ? QKeySequence() : QKeySequence(key[0]);
    if (m_key.isEmpty())
        return true;
    // The desktop answers later, and may ask the user first.
    if (m_session.isEmpty()) {
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"),
                       QStringLiteral("qel3reader%1").arg(++m_token));
        // True means only that the portal took the request. The key is bound later, from
        // sessionCreated().
        if (!callWithRequest(QStringLiteral("CreateSession"), {options},
                             SLOT(sessionCreated(uint, QVariantMap)))) {
            if (error)
                *error = globalShortcutUnavailableText();
            return false;
        }
        return true;
    }
    bind();
    return true;
}

bool PortalGlobalShortcut::callWithRequest(const QString &method, const QList<QVariant> &arguments,
                                           const char *slot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QList<QVariant> withOptions = arguments;
    // The request object's path is known ahead from the token, so its answer is not missed.
    QVariantMap options = withOptions.isEmpty() ? QVariantMap() : withOptions.takeLast().toMap();
    // The counter is shared with the session token, so each name is new: the first setKey() uses
    // qel3reader1 for the session and qel3reader2 for this request.
    const QString token = QStringLiteral("qel3reader%1").arg(++m_token);
    options.insert(QStringLiteral("handle_token"), token);
    withOptions << options;
    // The portal builds the path from the caller's bus name without its colon and with dots as
    // underscores: ":1.42" gives ".../request/1_42/qel3reader2".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(kService, request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(withOptions);
    // Blocks for up to five seconds. The reply only acknowledges the call; the user's or desktop's
    // decision arrives at slot.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void PortalGlobalShortcut::sessionCreated(uint response, const QVariantMap &results)
{
    // Any response but 0 means refused or cancelled. m_session then stays empty, so the next
    // setKey() asks for a session again.
    if (response != 0)
        return;
    m_session = results.value(QStringLiteral("session_handle")).toString();
    // The key may have changed or been given up while the answer was on its way; the current m_key
    // counts.
    if (!m_session.isEmpty() && !m_key.isEmpty())
        bind();
}

void PortalGlobalShortcut::bind()
{
    PortalShortcut shortcut;
    shortcut.id = kShortcutId;
    shortcut.properties.insert(QStringLiteral("description"),
                               QStringLiteral("老板键：隐藏或显示阅读器"));
    shortcut.properties.insert(QStringLiteral("preferred_trigger"), portalTrigger(m_key));
    const QList<PortalShortcut> shortcuts{shortcut};
    // The handle was stored as a string but must travel as an object path. The options map comes
    // last because callWithRequest() adds its token to the last argument.
    callWithRequest(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(m_session)),
                     QVariant::fromValue(shortcuts), QString(), QVariantMap()},
                    SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalGlobalShortcut::shortcutsBound(uint, const QVariantMap &) {}

void PortalGlobalShortcut::portalActivated(const QDBusMessage &message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    // The session handle arrives as an object path, so it is unpacked to plain text before it is
    // compared with m_session.
    const QString session = qdbus_cast<QDBusObjectPath>(arguments.at(0)).path();
    const QString id = arguments.at(1).toString();
    if (!m_session.isEmpty() && session == m_session && id == kShortcutId)
        emit activated();
}

std::unique_ptr<GlobalShortcut> makePortalGlobalShortcut(QObject *parent)
{
    // The platform name is tested first, so no D-Bus call is made outside Wayland.
    if (QGuiApplication::platformName() != QLatin1String("wayland") || !portalHasGlobalShortcuts())
        return nullptr;
    return std::make_unique<PortalGlobalShortcut>(parent);
}

} // namespace Qel3
