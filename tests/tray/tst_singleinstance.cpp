#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Run with this variable set, the test program plays a start of the reader through the
// guard's claim: it prints "slow" when told to wait, then "shown", "gave up" or "reader".
// A reader prints "show request" for every request, and stays until the stop file
// exists; QEL3_TEST_BUSY_MS keeps its event loop blocked that long first, as a reader
// laying out a large book.
const char kClaimVariable[] = "QEL3_TEST_CLAIM";
const char kSlowVariable[] = "QEL3_TEST_SLOW_MS";
const char kBusyVariable[] = "QEL3_TEST_BUSY_MS";
const char kStopVariable[] = "QEL3_TEST_STOP_FILE";

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int runClaim(const QString &name)
{
    SingleInstanceGuard guard(name);
    QObject::connect(&guard, &SingleInstanceGuard::showRequested, [] { say("show request"); });
    const int slowMs = qEnvironmentVariableIsSet(kSlowVariable)
                           ? qEnvironmentVariableIntValue(kSlowVariable)
                           : 3000;
    switch (guard.claim(
        SingleInstanceGuard::showRequest(), [] { say("slow"); }, slowMs)) {
    case SingleInstanceGuard::Role::ShownRunning:
        say("shown");
        return 0;
    case SingleInstanceGuard::Role::GaveUp:
        say("gave up");
        return 3;
    case SingleInstanceGuard::Role::Reader:
        break;
    }
    say(guard.isListening() ? "reader" : "reader without socket");
    QThread::msleep(ulong(qEnvironmentVariableIntValue(kBusyVariable)));
    const QString stop = qEnvironmentVariable(kStopVariable);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop.isEmpty() || QFileInfo::exists(stop))
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    return 0;
}

// A start of the reader in a process of its own, and what it printed.
class Start : public QObject
{
public:
    Start(const QString &name, const QString &stopFile, int slowMs, int busyMs, QObject *parent)
        : QObject(parent)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kClaimVariable), name);
        environment.insert(QLatin1String(kStopVariable), stopFile);
        environment.insert(QLatin1String(kSlowVariable), QString::number(slowMs));
        environment.insert(QLatin1String(kBusyVariable), QString::number(busyMs));
        m_process.setProcessEnvironment(environment);
        connect(&m_process, &QProcess::readyReadStandardOutput, this,
                [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~Start() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QStringList lines() const
    {
        return QString::fromLatin1(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool said(const char *line) const { return lines().contains(QLatin1String(line)); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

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
    void requestInPiecesBesideAnIdleConnection();
    void manySimultaneousStartsGiveOneReader();
    void secondStartWaitsForABusyReader();
    void lockHeldBeforeTheSocketExists_data();
    void lockHeldBeforeTheSocketExists();
    void folderAtTheSocketName_data();
    void folderAtTheSocketName();
    void startDuringTheExitBecomesTheReader();
    void idleConnectionsAreClosed();
    void socketFolderWithoutARuntimeFolder_data();
    void socketFolderWithoutARuntimeFolder();

private:
    Start *start(int slowMs = 3000, int busyMs = 0)
    {
        return new Start(m_name, m_stop, slowMs, busyMs, this);
    }
    void stopReaders() { QFile(m_stop).open(QIODevice::WriteOnly); }

    // Starts a second "program" asking the socket; returns its exit code (0: shown).
    int secondStart(const QString &book = QString());

    QTemporaryDir *m_dir = nullptr;
    QString m_name;
    QString m_stop;
};

void TestSingleInstance::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_name = m_dir->filePath(QStringLiteral("reader.socket"));
    m_stop = m_dir->filePath(QStringLiteral("stop"));
}

void TestSingleInstance::cleanup()
{
    stopReaders();
    qDeleteAll(findChildren<Start *>(Qt::FindDirectChildrenOnly));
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
    QTest::newRow("long") << QStringLiteral("/") + QString(3000, QLatin1Char('x'))
                                 + QStringLiteral(".txt");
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
    QTest::newRow("too long") << "open " + QByteArray(300000, 'A') + "\n";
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

// A request that comes in pieces is answered once whole, and a connection that never says
// anything keeps nobody else waiting.
void TestSingleInstance::requestInPiecesBesideAnIdleConnection()
{
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    QLocalSocket idle;
    idle.connectToServer(m_name);
    QVERIFY(idle.waitForConnected(2000));

    QLocalSocket slow;
    slow.connectToServer(m_name);
    QVERIFY(slow.waitForConnected(2000));
    slow.write("sh");
    QVERIFY(slow.waitForBytesWritten(2000));
    QTest::qWait(100);
    QCOMPARE(shown.count(), 0);
    slow.write("ow\n");
    QVERIFY(slow.waitForBytesWritten(2000));
    QByteArray answer;
    QTRY_VERIFY((answer += slow.readAll()).contains('\n'));
    QCOMPARE(answer, QByteArray("ok\n"));
    QCOMPARE(shown.count(), 1);

    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(idle.state(), QLocalSocket::ConnectedState);
}

// Starts at the same moment: one becomes the reader, every other one shows it and ends,
// and none of them takes the reader's socket away.
void TestSingleInstance::manySimultaneousStartsGiveOneReader()
{
    constexpr int starts = 6;
    for (int round = 0; round < 4; ++round) {
        QFile::remove(m_stop);
        QList<Start *> all;
        for (int i = 0; i < starts; ++i)
            all.append(start());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::count_if(all.cbegin(), all.cend(), [](Start *s) { return !s->isRunning(); })
                == starts - 1,
            60000);
        QList<Start *> readers;
        for (Start *s : std::as_const(all)) {
            if (s->isRunning()) {
                QTRY_VERIFY_WITH_TIMEOUT(!s->lines().isEmpty(), 10000);
                readers.append(s);
            } else {
                QCOMPARE(s->lines().value(0), QStringLiteral("shown"));
            }
        }
        QCOMPARE(readers.size(), 1);
        QVERIFY2(readers.first()->said("reader"), qPrintable(readers.first()->lines().join(u',')));
        QTRY_COMPARE(readers.first()->lines().count(QStringLiteral("show request")), starts - 1);

        // The socket is still the reader's: a later start shows it too.
        QVERIFY(QFileInfo::exists(m_name));
        QCOMPARE(secondStart(), 0);
        stopReaders();
        QVERIFY(readers.first()->process().waitForFinished(10000));
        qDeleteAll(all);
        // The reader took its socket with it.
        QVERIFY(!QFileInfo::exists(m_name));
    }
}

// A reader too busy to answer (laying out a large book) is waited for, with a word after
// a while, instead of a second reader starting.
void TestSingleInstance::secondStartWaitsForABusyReader()
{
    Start *reader = start(3000, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(reader->said("reader"), 20000);
    Start *second = start(1000);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 30000);
    QCOMPARE(second->lines(), (QStringList{QStringLiteral("slow"), QStringLiteral("shown")}));
    QTRY_VERIFY(reader->said("show request"));
}

void TestSingleInstance::lockHeldBeforeTheSocketExists_data()
{
    QTest::addColumn<bool>("holderAnswers");
    QTest::newRow("the holder starts listening") << true;
    QTest::newRow("the holder ends first") << false;
}

// The lock is taken before the socket is there: a start in between waits for as long as
// the lock is held, and becomes the reader only when its holder is gone.
void TestSingleInstance::lockHeldBeforeTheSocketExists()
{
    QFETCH(bool, holderAnswers);
    const int fd = ::open(QFile::encodeName(SingleInstanceGuard::lockFileName(m_name)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    Start *second = start(300);
    QTRY_VERIFY_WITH_TIMEOUT(second->said("slow"), 20000);
    QTest::qWait(500);
    QVERIFY(second->isRunning());
    QVERIFY(!second->said("reader"));

    std::unique_ptr<QLocalServer> holder;
    if (holderAnswers) {
        // The holder's start-up ends: it listens and answers as the reader does.
        holder = std::make_unique<QLocalServer>();
        QVERIFY(holder->listen(m_name));
        connect(holder.get(), &QLocalServer::newConnection, holder.get(), [&holder] {
            QLocalSocket *socket = holder->nextPendingConnection();
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->readAll() == "show\n")
                    socket->write("ok\n");
                socket->disconnectFromServer();
            });
        });
    } else {
        ::close(fd);
    }
    QTRY_VERIFY_WITH_TIMEOUT(second->said(holderAnswers ? "shown" : "reader"), 20000);
    if (holderAnswers)
        ::close(fd);
}

void TestSingleInstance::folderAtTheSocketName_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("empty folder") << true;
    QTest::newRow("folder with a file") << false;
}

// A folder where the socket belongs never keeps the reader from listening: an empty one
// makes way for the socket, one with files in it is moved aside, whole. Before, a folder
// with a file left the reader without a socket, and every later start waited for ever.
void TestSingleInstance::folderAtTheSocketName()
{
    QFETCH(bool, empty);
    QVERIFY(QDir().mkdir(m_name));
    if (!empty)
        QVERIFY(QFile(m_name + QLatin1String("/file")).open(QIODevice::WriteOnly));

    Start *reader = start();
    QTRY_VERIFY_WITH_TIMEOUT(!reader->lines().isEmpty(), 20000);
    QCOMPARE(reader->lines().first(), QLatin1String("reader"));
    Start *second = start(300);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), 20000);
    QCOMPARE(second->lines(), QStringList{QStringLiteral("shown")});
    const QStringList aside =
        QDir(m_dir->path()).entryList({QStringLiteral("reader.socket.stale-*")}, QDir::Dirs);
    if (empty) {
        QVERIFY(aside.isEmpty());
    } else {
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFileInfo::exists(m_dir->filePath(aside.first() + QLatin1String("/file"))));
    }
}

// Once the reader's exit has begun (the exit question, the start-page offer) a start is
// told "exiting": it does not end with its book lost, it waits, and becomes the reader
// when the exiting one is gone. Before, the exiting reader answered "ok" and took the
// book with it.
void TestSingleInstance::startDuringTheExitBecomesTheReader()
{
    auto exiting = std::make_unique<SingleInstanceGuard>(m_name);
    QCOMPARE(exiting->claim(), SingleInstanceGuard::Role::Reader);
    QSignalSpy shown(exiting.get(), &SingleInstanceGuard::showRequested);
    QSignalSpy opened(exiting.get(), &SingleInstanceGuard::openRequested);
    // An exit called off: requests are taken again.
    exiting->setExiting(true);
    exiting->setExiting(false);
    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.size(), 1);

    exiting->setExiting(true);
    QCOMPARE(secondStart(QStringLiteral("/tmp/书.txt")), 1);
    Start *next = start(300);
    QTRY_VERIFY_WITH_TIMEOUT(next->said("slow"), 20000);
    QTest::qWait(300);
    QVERIFY(next->isRunning());
    QVERIFY(!next->said("shown"));
    QCOMPARE(shown.size(), 1);
    QVERIFY(opened.isEmpty());

    // The exit ends: the waiting start is the reader now, and listens.
    exiting.reset();
    QTRY_VERIFY_WITH_TIMEOUT(next->said("reader"), 20000);
    QCOMPARE(secondStart(), 0);
    QTRY_VERIFY(next->said("show request"));
}

// A hundred connections that send nothing: the reader keeps only a few open, closes the
// rest within seconds, and a start meanwhile still reaches it.
void TestSingleInstance::idleConnectionsAreClosed()
{
    SingleInstanceGuard first(m_name);
    QVERIFY(first.listen());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(m_name);
        QVERIFY(idle.back()->waitForConnected(2000));
        QCoreApplication::processEvents();
    }
    const auto open = [&idle] {
        QCoreApplication::processEvents();
        return std::count_if(idle.cbegin(), idle.cend(), [](const auto &socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(open() <= 20, 2000);
    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 6000);
    QCOMPARE(secondStart(), 0);
    QTRY_COMPARE(shown.count(), 2);
}

// Without XDG_RUNTIME_DIR the socket goes into a folder of the user's own in the temporary
// folder, made 0700; what somebody planted at that name (a folder others may enter, a
// link, a file, another user's folder) is refused and the user's data folder is used.
void TestSingleInstance::socketFolderWithoutARuntimeFolder_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("nothing there") << QString();
    QTest::newRow("a folder others may enter") << QStringLiteral("open folder");
    QTest::newRow("a link to a folder") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("another user's folder") << QStringLiteral("other user");
}

void TestSingleInstance::socketFolderWithoutARuntimeFolder()
{
    QFETCH(QString, planted);
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    const QString data = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(tmp));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmpdir);
        qputenv("XDG_DATA_HOME", dataHome);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));

    const QString own = tmp + QStringLiteral("/qel3reader-%1").arg(::getuid());
    const QByteArray ownName = QFile::encodeName(own);
    if (planted == QLatin1String("open folder")) {
        QVERIFY(QDir().mkpath(own));
        QVERIFY(::chmod(ownName.constData(), 0777) == 0);
    } else if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), own));
    } else if (planted == QLatin1String("file")) {
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("other user")) {
        if (::geteuid() != 0)
            QSKIP("needs root to make another user's folder");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(::chmod(ownName.constData(), 0700) == 0);
        QVERIFY(::chown(ownName.constData(), 65534, 65534) == 0);
    }

    const QString name = SingleInstanceGuard::defaultServerName();
    const QString folder = planted.isEmpty() ? own : data + QStringLiteral("/qel3reader/run");
    QCOMPARE(name, folder + QStringLiteral("/qel3reader.socket"));
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(info.st_uid, ::getuid());

    SingleInstanceGuard guard(name);
    QCOMPARE(guard.claim(SingleInstanceGuard::showRequest()), SingleInstanceGuard::Role::Reader);
    QVERIFY(QFileInfo::exists(name));
    // Nothing of the reader's in the shared folder itself.
    QCOMPARE(
        QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QFileInfo(own).fileName()});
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
    const QString claim = qEnvironmentVariable(kClaimVariable);
    if (!claim.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runClaim(claim);
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
