#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qel3;

namespace {
// Run with this variable set, the test program plays a second start of the reader: it
// asks the socket named there to show the running reader and exits 0 when one did.
const char kAskVariable[] = "QEL3_TEST_ASK_TO_SHOW";
// With this one set too, it hands over the book named there instead.
const char kOpenVariable[] = "QEL3_TEST_ASK_TO_OPEN";

// Sends raw bytes to the socket; returns what came back before it closed.
QByteArray sendRaw(const QString &name, const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(request);
    socket.waitForBytesWritten(2000);
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// What a crash leaves behind: a socket file that nobody listens on.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
} // namespace

// One reader per user: a second start shows the running one; a socket left by a crash
// does not keep the program from starting.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartShowsTheFirst();
    void nobodyRunning();
    void staleSocketIsReplaced();
    void runningProgramKeepsItsSocket();
    void silentListenerIsNotTakenForTheReader();
    void secondStartHandsABookOver_data();
    void secondStartHandsABookOver();
    void strangeOpenRequestsAreRefused_data();
    void strangeOpenRequestsAreRefused();

private:
    // Starts a second "program" asking the socket; returns its exit code (0: shown).
    int secondStart(const QString &book = QString());

    QTemporaryDir *m_dir = nullptr;
    QString m_name;
};

void TestSingleInstance::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_name = m_dir->filePath(QStringLiteral("reader.socket"));
}

void TestSingleInstance::cleanup()
{
    delete m_dir;
}

int TestSingleInstance::secondStart(const QString &book)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kAskVariable), m_name);
    if (!book.isEmpty())
        environment.insert(QLatin1String(kOpenVariable), book);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForStarted())
        return -1;
    // The running side answers from its event loop: keep it turning while we wait.
    QSignalSpy finished(&process, &QProcess::finished);
    if (!finished.wait(10000))
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

void TestSingleInstance::secondStartShowsTheFirst()
{
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 1);
    // Only this user may connect.
    QCOMPARE(QFileInfo(m_name).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 2);
}

void TestSingleInstance::nobodyRunning()
{
    QVERIFY(!SingleInstanceGuard::askRunningToShow(m_name, 500));
    QCOMPARE(secondStart(), 1);
}

void TestSingleInstance::staleSocketIsReplaced()
{
    QVERIFY(makeStaleSocket(m_name));
    QVERIFY(QFileInfo::exists(m_name));
    QVERIFY(!SingleInstanceGuard::askRunningToShow(m_name, 500));

    SingleInstanceGuard guard(m_name);
    QVERIFY(guard.listen());
    QSignalSpy shown(&guard, &SingleInstanceGuard::showRequested);
    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 1);
}

void TestSingleInstance::runningProgramKeepsItsSocket()
{
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    SingleInstanceGuard second(m_name);
    QVERIFY(!second.listen());
    QVERIFY(first.isListening());
    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 1);
}

void TestSingleInstance::silentListenerIsNotTakenForTheReader()
{
    // Something listens at the name but never answers: the second start does not end
    // on its account.
    QLocalServer stranger;
    QVERIFY(stranger.listen(m_name));
    QVERIFY(!SingleInstanceGuard::askRunningToShow(m_name, 300));
}

void TestSingleInstance::secondStartHandsABookOver_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("plain") << QStringLiteral("/home/user/books/a.txt");
    QTest::newRow("Chinese, spaces") << QStringLiteral("/home/用户/我的 书/三体 第一部.txt");
    QTest::newRow("line end in the name") << QStringLiteral("/tmp/a\nshow\n.txt");
    QTest::newRow("long") << QStringLiteral("/") + QString(3000, QLatin1Char('x')) + QStringLiteral(".txt");
}

void TestSingleInstance::secondStartHandsABookOver()
{
    QFETCH(QString, book);
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);
    QSignalSpy opened(&first, &SingleInstanceGuard::openRequested);

    QCOMPARE(secondStart(book), 0);
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), book);
    QCOMPARE(shown.count(), 0);
}

void TestSingleInstance::strangeOpenRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("relative path") << "open " + QByteArray("a.txt").toBase64() + "\n";
    QTest::newRow("not base64") << QByteArray("open /etc/passwd\n");
    QTest::newRow("NUL in the name") << "open " + QByteArray("/a\0.txt", 7).toBase64() + "\n";
    QTest::newRow("empty") << QByteArray("open \n");
    QTest::newRow("too long") << "open " + QByteArray(20000, 'A') + "\n";
}

void TestSingleInstance::strangeOpenRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy opened(&first, &SingleInstanceGuard::openRequested);
    QCOMPARE(sendRaw(m_name, request), QByteArray());
    QTest::qWait(50);
    QCOMPARE(opened.count(), 0);
    // The reader still answers its own.
    QCOMPARE(secondStart(QStringLiteral("/b.txt")), 0);
    QTRY_COMPARE(opened.count(), 1);
}

int main(int argc, char *argv[])
{
    const QString name = qEnvironmentVariable(kAskVariable);
    if (!name.isEmpty()) {
        QCoreApplication app(argc, argv);
        const QString book = qEnvironmentVariable(kOpenVariable);
        if (!book.isEmpty())
            return SingleInstanceGuard::askRunningToOpen(name, book) ? 0 : 1;
        return SingleInstanceGuard::askRunningToShow(name) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
