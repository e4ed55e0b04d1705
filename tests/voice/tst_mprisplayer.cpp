// 听书 as a media player on a private session bus: put up when listening starts, the
// book and chapter as its title, play, pause and the next and previous sentence from the
// desktop's side of the bus.

#include "fakelisteninghost.h"
#include "fakereaderhost.h"
#include "support/fakespeech.h"
#include "voice/booklistener.h"
#include "voice/mprisplayer.h"
#include "voice/voicepanelholder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

const QList<SpeechVoice> Voices{{QStringLiteral("Chinese (Mandarin)"), true}};

} // namespace

// The player and the test share one process and thread, while the desktop's calls come over a
// second bus connection, so each call crosses the real bus. propertiesChanged() is a public slot
// because Qt Test runs private slots as test functions.
class TestMprisPlayer : public QObject
{
    Q_OBJECT

public slots:
    // What the desktop hears of the player.
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &)
    {
        // One PropertiesChanged signal can carry properties of another interface or leave the
        // status out; those are passed over, so m_heard holds only status values, in order of
        // arrival.
        if (interface == player() && changed.contains(QStringLiteral("PlaybackStatus")))
            m_heard << changed.value(QStringLiteral("PlaybackStatus")).toString();
    }

private:
    // Started in initTestCase() and ended in cleanupTestCase(); the bus lives as long as this
    // process.
    QProcess m_bus;
    // Empty until the daemon has printed its address; call() needs it.
    QString m_address;
    QStringList m_heard;

    // The desktop's side: a connection of its own to the same bus.
    QDBusMessage call(const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        // connectToBus() hands back the open connection when the name is already in use, so
        // repeated calls and the signal subscription in playerOnTheBus() share one connection.
        QDBusConnection desktop = QDBusConnection::connectToBus(m_address,
                                                                QStringLiteral("desktop"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            MprisPlayer::serviceName(), MprisPlayer::objectPath(), interface, method);
        message.setArguments(arguments);
        // The player answers from this same thread, so the wait has to keep the event loop
        // running. A plain blocking call would hold up its own answer until the 5000 ms ran out.
        return desktop.call(message, QDBus::BlockWithGui, 5000);
    }
    QVariant property(const QString &interface, const QString &name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        // An error reply or a timeout becomes an invalid QVariant, which status() turns into an
        // empty string, so the comparison in the test fails.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        // Get wraps the value in a D-Bus variant, which has to be opened to reach the plain one.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QString status() { return property(player(), QStringLiteral("PlaybackStatus")).toString(); }
    static QString player() { return QStringLiteral("org.mpris.MediaPlayer2.Player"); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        // Without forking the daemon stays the child that m_bus can terminate, and its address
        // comes out as one line on standard output.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 5000);
        m_address = QString::fromLatin1(m_bus.readLine()).trimmed();
        // Before anything asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
        // sessionBus() connects on its first use and keeps that connection, so the address has to
        // be in the environment by now.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void playerOnTheBus()
    {
        // The fake reader and the fake engine get the same log, so spoken sentences and calls to
        // the reader can be checked in one place.
        auto log = std::make_shared<FakeSpeechLog>();
        FakeReaderHost readAloud{log};
        FakeListeningHost host;
        // Three short sentences on one page give Next and Previous distinct texts to land on.
        host.pages = {QStringLiteral("信息页"),
                      QString(),
                      QStringLiteral("甲。乙。丙。"),
                      QString(),
                      QString(),
                      QString()};
        host.headings = {{QStringLiteral("第一章 山中"), 2, 1}};
        VoiceServices services;
        services.createEngine = fakeSpeechFactory(log, Voices);
        services.engineOnWorkerThread = false;
        VoicePanelHolder holder(readAloud, services, &host);
        // A redraw leads to reading only while listening is on.
        host.redrawn = [&] {
            if (holder.listening())
                holder.readIfVisible();
        };
        // Nothing on the bus until listening starts.
        QVERIFY(!holder.mediaPlayer());
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            MprisPlayer::serviceName()));

        // The checks below do not wait, so the player and its bus name must be in place when this
        // returns.
        holder.toggleListening(false);
        QVERIFY(holder.mediaPlayer());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            MprisPlayer::serviceName()));
        QCOMPARE(status(), QStringLiteral("Playing"));
        // A map inside a variant arrives still marshalled as a QDBusArgument, so it takes
        // qdbus_cast to read it.
        const QVariantMap metadata = qdbus_cast<QVariantMap>(
            property(player(), QStringLiteral("Metadata")));
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("听书 · 第一章 山中"));
        QCOMPARE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")),
                 QVariant(QStringLiteral("栎舟电子书下载阅读器")));
        QVERIFY(log->take().contains(QStringLiteral("say(甲。)")));

        call(player(), QStringLiteral("Next"));
        QVERIFY(log->take().contains(QStringLiteral("say(乙。)")));
        // Goes back from 乙 to 甲, which makes 甲 the sentence that is paused and resumed below.
        call(player(), QStringLiteral("Previous"));
        QVERIFY(log->take().contains(QStringLiteral("say(甲。)")));

        QDBusConnection desktop = QDBusConnection::connectToBus(m_address,
                                                                QStringLiteral("desktop"));
        // Subscribed only now, so the earlier change to Playing is not in m_heard. The slot's
        // parameter types have to match the signal's arguments.
        QVERIFY(desktop.connect(MprisPlayer::serviceName(), MprisPlayer::objectPath(),
                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), this,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        call(player(), QStringLiteral("Pause"));
        QVERIFY(!holder.listening());
        QCOMPARE(status(), QStringLiteral("Paused"));
        // The signal travels apart from the reply to Pause and may come later, hence the retries.
        // The list must hold exactly one entry, so a status announced twice fails.
        QTRY_COMPARE(m_heard, QStringList{QStringLiteral("Paused")});
        // Resumed at the sentence it paused on.
        call(player(), QStringLiteral("PlayPause"));
        QVERIFY(holder.listening());
        QVERIFY(log->take().endsWith(QStringLiteral("say(甲。)")));
        call(player(), QStringLiteral("Stop"));
        // The status is still read over the bus here, so the player has to stay up after Stop.
        QCOMPARE(status(), QStringLiteral("Stopped"));

        call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
        QVERIFY(log->take().contains(QStringLiteral("showReader")));
    }

    void cleanupTestCase()
    {
        // The daemon was never started if initTestCase() skipped for want of it. Waiting after
        // terminate() keeps QProcess from being destroyed with its child still running.
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(3000);
        }
    }
};

QTEST_MAIN(TestMprisPlayer)
#include "tst_mprisplayer.moc"
