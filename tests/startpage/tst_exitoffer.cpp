// The whole exit road of the real program on an X display: main menu, Exit, the
// confirmation, the start-page offer answered with Yes, and the process ending with the
// page written to the current user's registry store.

#include "core/config.h"
#include "platform/registry.h"
#include "platform/registryreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

namespace {

constexpr int kStepTimeout = 20000;

// Runs xdotool and returns its output lines; a run that hangs is killed.
QStringList xdotool(const QStringList &args, int timeoutMs = 5000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The visible windows of one process, optionally only those whose title matches.
QStringList windowsOf(qint64 pid, const QString &titlePattern = QString())
{
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid)};
    args << QStringLiteral("--name")
         << (titlePattern.isEmpty() ? QStringLiteral(".*") : titlePattern);
    return xdotool(args);
}

QSize windowSize(const QString &window)
{
    const QStringList lines = xdotool(
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    QSize size;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// The top-level window under the mouse pointer.
QString windowUnderPointer()
{
    const QStringList lines = xdotool(
        {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("WINDOW=")))
            return line.mid(7);
    }
    return QString();
}

// Gives a window the keyboard and types one key into it.
void typeInto(const QString &window, const QString &key)
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), key});
}

// The program under test; killed if the test leaves it running.
class ProgramGuard
{
public:
    explicit ProgramGuard(QProcess *process) : m_process(process) {}
    ~ProgramGuard()
    {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        if (!QTest::currentTestFailed())
            return;
        const QByteArray err = m_process->readAllStandardError();
        if (!err.isEmpty())
            qWarning("program's error output:\n%s", err.constData());
    }

private:
    QProcess *m_process;
};

const QString kTitlePattern = QStringLiteral("^提示$");

} // namespace

class TestExitOffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitAcceptingTheOffer();
};

void TestExitOffer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (run through scripts/headless.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    const QString program = qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
}

void TestExitOffer::exitAcceptingTheOffer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString configHome = dir.filePath(QStringLiteral("config"));
    const QString configDirs = dir.filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(configHome));
    QVERIFY(QDir().mkpath(configDirs));
    const QString userStore = configHome + QLatin1String("/qel3reader/HKEY_CURRENT_USER.reg");
    const QString machineStore = configDirs + QLatin1String("/qel3reader/HKEY_LOCAL_MACHINE.reg");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    // A runtime folder of its own: a reader already running elsewhere (its single-instance
    // socket lies there) must not take this start over. Sound still finds the audio server.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1String("/pulse/native");
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && QFileInfo::exists(pulse))
        env.insert(QStringLiteral("PULSE_SERVER"), QLatin1String("unix:") + pulse);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProgram(qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader"));
    ProgramGuard guard(&program);
    program.start();
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    const qint64 pid = program.processId();

    // The reader window.
    QStringList readers;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(readers = windowsOf(pid, QStringLiteral("^栎舟电子书下载阅读器$"))).isEmpty(),
        kStepTimeout);
    const QString reader = readers.first();

    // Right-click on the book opens the main menu at the pointer: the window under the
    // pointer is then one of the program's own other than the book.
    // (No --sync: it waits for a move that never comes when the pointer is there already.)
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), reader, QStringLiteral("300"),
             QStringLiteral("250"), QStringLiteral("click"), QStringLiteral("3")});
    const auto menuUnderPointer = [&] {
        const QString window = windowUnderPointer();
        return !window.isEmpty() && window != reader && windowsOf(pid).contains(window);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(menuUnderPointer(), "the main menu did not open", kStepTimeout);

    // Exit by its access key; the menu holds the keyboard.
    xdotool({QStringLiteral("key"), QStringLiteral("x")});

    // The confirmation "提示": Yes.
    QStringList boxes;
    QTRY_VERIFY2_WITH_TIMEOUT(!(boxes = windowsOf(pid, kTitlePattern)).isEmpty(),
                              "no exit confirmation", kStepTimeout);
    const QString confirmation = boxes.first();
    typeInto(confirmation, QStringLiteral("y"));
    QElapsedTimer answered;
    answered.start();
    bool returnSent = false;
    const auto confirmationGone = [&] {
        if (!windowsOf(pid, kTitlePattern).contains(confirmation))
            return true;
        // A box without an access letter on its Yes button takes Return instead.
        if (!returnSent && answered.elapsed() > 3000) {
            typeInto(confirmation, QStringLiteral("Return"));
            returnSent = true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(confirmationGone(), "the confirmation stayed", kStepTimeout);

    // The offer, also "提示", with its own size: Yes by its access letter.
    QString offer;
    const auto offerShown = [&] {
        const QStringList now = windowsOf(pid, kTitlePattern);
        for (const QString &window : now) {
            if (window != confirmation)
                offer = window;
        }
        return !offer.isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(offerShown(), "the start-page offer did not come up", kStepTimeout);
    QCOMPARE(windowSize(offer), QSize(318, 154));
    if (const QString shot = qEnvironmentVariable("QEL3_OFFER_SCREENSHOT"); !shot.isEmpty())
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), offer, shot});
    typeInto(offer, QStringLiteral("y"));

    // The exit goes on to its end.
    QVERIFY2(program.waitForFinished(kStepTimeout), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // Read back through the registry layer.
    Registry reg;
    reg.setStorePath(HKEY_CURRENT_USER, userStore);
    reg.setStorePath(HKEY_LOCAL_MACHINE, machineStore);
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
    QCOMPARE(GetKeyValue(reg, HKEY_CURRENT_USER, key, QStringLiteral("Start Page")),
             PublisherSitePage());
    // The machine's store lies in the test's own folder, so it may be written too.
    QCOMPARE(GetKeyValue(reg, HKEY_LOCAL_MACHINE, key, QStringLiteral("Start Page")),
             PublisherSitePage());
}

QTEST_GUILESS_MAIN(TestExitOffer)
#include "tst_exitoffer.moc"
