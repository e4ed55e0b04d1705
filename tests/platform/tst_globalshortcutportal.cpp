#include "platform/globalshortcutportal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

using namespace Qel3;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's global-shortcuts portal as xdg-desktop-portal answers: a session on
// CreateSession, the shortcuts taken on BindShortcuts, each answered through its request
// object's Response signal.
class FakePortal : public QDBusVirtualObject
{
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"%1\"/>").arg(kInterface);
    }

    // Returning false leaves the message unhandled, so Qt answers the caller with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kInterface)
            return false;
        const QList<QVariant> arguments = message.arguments();
        // Both calls carry their options map last, whatever comes before it.
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
        // A unique name such as ":1.42" becomes "1_42", since an object path element may hold
        // neither colon nor dot. With the caller's token this gives ".../request/1_42/token", a
        // path the caller can work out before the reply arrives.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender,
                                         options.value(QStringLiteral("handle_token")).toString());
        // Recorded before the member is checked, so an unexpected method also shows up in the
        // test's comparison.
        calls << message.member();
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender,
                               options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            boundSession = qdbus_cast<QDBusObjectPath>(arguments.at(0)).path();
            // Must be const: on a non-const QDBusArgument, beginStructure() picks the overload
            // that writes. Each array element is a structure of an id and its properties.
            const QDBusArgument list = arguments.at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                // Binding an id again replaces its properties, so the hash holds the latest
                // trigger.
                bound.insert(id, properties);
            }
            list.endArray();
        } else {
            return false;
        }
        // The reply with the request path goes out before the Response signal on that path.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Response code 0 means success; results stays empty for BindShortcuts.
        response << uint(0) << results;
        m_bus.send(response);
        return true;
    }

    // The user pressed the shortcut id of session.
    void press(const QString &inSession, const QString &id)
    {
        // A signal without a destination is broadcast, so the receiver has to compare session and
        // id itself.
        QDBusMessage activated = QDBusMessage::createSignal(kPath, kInterface,
                                                            QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(inSession)) << id << qulonglong(1)
                  << QVariantMap();
        m_bus.send(activated);
    }

    QStringList calls;
    QString session;
    QString boundSession;
    QHash<QString, QVariantMap> bound;

private:
    QDBusConnection m_bus;
};

} // namespace

class TestGlobalShortcutPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void triggers_data();
    void triggers();
    void bindsAndActivates();

private:
    QProcess m_daemon;
};

void TestGlobalShortcutPortal::initTestCase()
{
    // A skip here leaves out the whole class, triggers() included, though it uses no bus.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("needs dbus-daemon");
    // A session bus of the test's own, before anything asks for the session bus.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    QVERIFY(m_daemon.waitForStarted());
    // The daemon prints its address as one line on standard output; waiting for a full line avoids
    // reading half of it.
    QTRY_VERIFY(m_daemon.canReadLine());
    const QByteArray address = m_daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void TestGlobalShortcutPortal::cleanupTestCase()
{
    m_daemon.kill();
    m_daemon.waitForFinished();
}

void TestGlobalShortcutPortal::triggers_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("trigger");
    // Letters come out in lower case, function keys keep their capital, Meta becomes LOGO, and an
    // empty sequence gives an empty string.
    QTest::newRow("Ctrl+Alt+Z") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z) << "CTRL+ALT+z";
    QTest::newRow("Shift+Meta+F12")
        << QKeySequence(Qt::SHIFT | Qt::META | Qt::Key_F12) << "SHIFT+LOGO+F12";
    QTest::newRow("Ctrl+1") << QKeySequence(Qt::CTRL | Qt::Key_1) << "CTRL+1";
    QTest::newRow("none") << QKeySequence() << "";
}

void TestGlobalShortcutPortal::triggers()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, trigger);
    QCOMPARE(portalTrigger(key), trigger);
}

void TestGlobalShortcutPortal::bindsAndActivates()
{
    // A named connection of its own gives the portal a different unique name from the shared
    // session bus connection.
    QDBusConnection portalBus = QDBusConnection::connectToBus(
        QString::fromLatin1(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("portal"));
    QVERIFY(portalBus.isConnected());
    // The portal answers on a thread of its own, as another process would: the program's
    // calls wait for their answers.
    QThread portalThread;
    portalThread.start();
    FakePortal portal(portalBus);
    portal.moveToThread(&portalThread);
    // Declared after the thread and the portal, so it runs before either is destroyed, even when a
    // check returns early. Destroying a running QThread would abort the program.
    const auto stopThread = qScopeGuard([&] {
        portalBus.unregisterObject(kPath);
        portalThread.quit();
        portalThread.wait();
    });
    // The object is registered before the service name, so whoever finds the name finds the object
    // too.
    QVERIFY(portalBus.registerVirtualObject(kPath, &portal));
    QVERIFY(portalBus.registerService(kService));

    PortalGlobalShortcut shortcut;
    QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
    QString error;
    QVERIFY2(shortcut.setKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), &error),
             qPrintable(error));
    // The session first, then the key bound in it, as the key the program would like.
    QTRY_COMPARE(portal.calls, (QStringList{"CreateSession", "BindShortcuts"}));
    QCOMPARE(portal.boundSession, portal.session);
    QVERIFY(portal.bound.contains(QStringLiteral("boss-key")));
    QCOMPARE(
        portal.bound.value(QStringLiteral("boss-key")).value(QStringLiteral("preferred_trigger")),
        QVariant(QStringLiteral("CTRL+ALT+z")));

    portal.press(portal.session, QStringLiteral("boss-key"));
    QTRY_COMPARE(activated.size(), 1);
    // Another program's session, or another shortcut: not ours.
    portal.press(QStringLiteral("/org/freedesktop/portal/desktop/session/x/y"),
                 QStringLiteral("boss-key"));
    portal.press(portal.session, QStringLiteral("other"));
    // A signal that must not come cannot be waited for, so the count is checked again after a
    // fixed pause.
    QTest::qWait(200);
    QCOMPARE(activated.size(), 1);

    // Another key: bound again in the same session.
    QVERIFY(shortcut.setKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), &error));
    // Three calls ending in BindShortcuts mean that no second CreateSession was made.
    QTRY_COMPARE(portal.calls.size(), 3);
    QCOMPARE(portal.calls.constLast(), QStringLiteral("BindShortcuts"));
    QCOMPARE(
        portal.bound.value(QStringLiteral("boss-key")).value(QStringLiteral("preferred_trigger")),
        QVariant(QStringLiteral("CTRL+SHIFT+b")));
}

QTEST_GUILESS_MAIN(TestGlobalShortcutPortal)
#include "tst_globalshortcutportal.moc"
