/*
 * Checks which speech engine gets picked and whether an audio server is found to be reachable. The
 * choice is tested as a plain function of the installed engines and a flag, while the probe runs
 * against local and TCP sockets that the test opens and closes itself. The last test creates a
 * system engine with no server to be found. Both the probe and the engine are steered through
 * environment variables, which are shared by the whole process, so ScopedEnv puts each one back
 * when its scope ends.
 */
#include "platform/qtspeechengine.h"
#include "platform/speech.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>

using namespace Qel3;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // The old value is read before the new one is written. Scopes can nest: an inner one restores
    // what the outer one had set.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv() gives an empty array for an unset variable as well as for an empty one, so
        // m_had decides between restoring and unsetting.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void chooseEngine_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("audioServer");
        QTest::addColumn<QString>("chosen");
        const QStringList both{QStringLiteral("flite"), QStringLiteral("speechd")};
        const QStringList bothOtherOrder{QStringLiteral("speechd"), QStringLiteral("flite")};
        QTest::newRow("speechd with audio server") << both << true << QStringLiteral("speechd");
        QTest::newRow("order of the engines does not matter")
            << bothOtherOrder << true << QStringLiteral("speechd");
        // speechd comes first in this list and is still passed over, so the missing server decides
        // and not the order.
        QTest::newRow("no audio server: never speechd")
            << bothOtherOrder << false << QStringLiteral("flite");
        QTest::newRow("speechd missing")
            << QStringList{QStringLiteral("flite")} << true << QStringLiteral("flite");
        // An empty name means that no engine is chosen; speechd is not taken as a last resort.
        QTest::newRow("only speechd, no audio server")
            << QStringList{QStringLiteral("speechd")} << false << QString();
        QTest::newRow("other engines only")
            << QStringList{QStringLiteral("mock")} << true << QString();
        QTest::newRow("nothing installed") << QStringList() << true << QString();
    }
    void chooseEngine()
    {
        QFETCH(QStringList, installed);
        QFETCH(bool, audioServer);
        QFETCH(QString, chosen);
        QCOMPARE(chooseSpeechEngineName(installed, audioServer), chosen);
    }

    void audioServerProbe()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime + QStringLiteral("/pulse")));
        const QString nativeSocket = runtime + QStringLiteral("/pulse/native");
        // This saves the caller's PULSE_SERVER for the end of the test; the next line then removes
        // the variable altogether, so that the probe turns to the runtime folder.
        ScopedEnv noServerVariable("PULSE_SERVER", QByteArray());
        qunsetenv("PULSE_SERVER");
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

        // No socket, and then a socket file nobody listens on: not reachable.
        QVERIFY(!audioServerReachable(300));
        {
            // The server stops listening at the end of this block, so the same path is reachable
            // inside it and not after it.
            QLocalServer server;
            QVERIFY(server.listen(nativeSocket));
            QVERIFY(audioServerReachable(300));
        }
        QVERIFY(!audioServerReachable(300));

        // $PULSE_SERVER wins over the runtime folder.
        QLocalServer runtimeServer;
        // With this socket answering again, a failed probe below can only come from PULSE_SERVER.
        QVERIFY(runtimeServer.listen(nativeSocket));
        {
            ScopedEnv missing(
                "PULSE_SERVER",
                QFile::encodeName(QStringLiteral("unix:") + dir.filePath(QStringLiteral("none"))));
            QVERIFY(!audioServerReachable(300));
        }
        QTcpServer tcp;
        // No port is given, so the system picks a free one, which serverPort() then reports.
        QVERIFY(tcp.listen(QHostAddress::LocalHost));
        {
            ScopedEnv viaTcp("PULSE_SERVER",
                             QByteArray("tcp:127.0.0.1:") + QByteArray::number(tcp.serverPort()));
            QVERIFY(audioServerReachable(300));
        }
        // Read before close(), after which serverPort() returns 0.
        const quint16 port = tcp.serverPort();
        tcp.close();
        {
            // The same port with nobody behind it, written without the tcp: prefix. The runtime
            // socket still listens, so falling back to it would wrongly give true.
            ScopedEnv closedPort("PULSE_SERVER",
                                 QByteArray("127.0.0.1:") + QByteArray::number(port));
            QVERIFY(!audioServerReachable(300));
        }
    }

    // Without an audio server speech-dispatcher would hang: the system engine must not
    // even try it, and creating the engine returns promptly.
    void systemEngineWithoutAudioServerIsNotSpeechd()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        // Neither the empty runtime folder nor this missing socket leads to a server.
        ScopedEnv noServer(
            "PULSE_SERVER",
            QFile::encodeName(QStringLiteral("unix:") + dir.filePath(QStringLiteral("none"))));

        QElapsedTimer timer;
        timer.start();
        QString error;
        const std::unique_ptr<SpeechEngine> engine = QtSpeechEngine::create(&error);
        // flite is the one engine left to choose without a server. Where it is not installed,
        // create() must return null and give a reason in error.
        if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite"))) {
            QVERIFY(!engine);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(engine, qPrintable(error));
        QCOMPARE(engine->engineName(), QStringLiteral("flite"));
        QVERIFY(!engine->availableVoices().isEmpty());
        // Valid indexes run from 0 to size - 1; -1 and size are the nearest ones outside and must
        // be refused.
        QVERIFY(!engine->setVoice(-1));
        QVERIFY(!engine->setVoice(int(engine->availableVoices().size())));
        qInfo("flite engine created in %lld ms", timer.elapsed());
    }
};

QTEST_MAIN(TestSpeechEngine)
#include "tst_speechengine.moc"
