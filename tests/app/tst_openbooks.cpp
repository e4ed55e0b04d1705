#include "programdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <cstdio>

#include <unistd.h>

using namespace Qel3Test;

// Books handed to the real program from outside, as a desktop does: on the command
// line, by a second start while it runs, and the spread each book was left at, across a
// real restart and over a damaged store.
class TestOpenBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartHandsTheBookOver();
    void spreadSurvivesARestartOverADamagedStore();
    void sigtermKeepsTheLastTurn();
    void tapOnTheCoverUnderOpenboxIsNoMove();
    void sessionSignalEndsTheReaderAtOnce_data();
    void sessionSignalEndsTheReaderAtOnce();
    void gbkNamedBookFromTheCommandLine();
    void manyBadHandOversGiveOneWindow();
    void startDuringTheExitBecomesTheReader();

private:
    bool start(QProcess &program, const QStringList &arguments);
    QString readerWindow(const QProcess &program);
    // The spread the store holds for the book, or -1.
    int storedSpread(const QString &book) const;
    // The spreads of all books the store holds.
    QList<int> storedSpreads() const;
    QString writeBook(const QString &name, int lines);
    bool pressKeys(const QString &window, const QStringList &keys);

    QString m_program;
    QTemporaryDir *m_root = nullptr;
    QProcessEnvironment m_environment;
    QString m_work;
    QString m_store;
    QProcess m_reader;
};

static const QString kTitle = QStringLiteral("栎舟电子书下载阅读器");

void TestOpenBooks::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display");
    for (const char *tool : {"xdotool", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    }
    m_program = qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

void TestOpenBooks::init()
{
    m_root = new QTemporaryDir;
    QVERIFY(m_root->isValid());
    m_environment = isolatedEnvironment(m_root->path());
    m_work = m_root->filePath(QStringLiteral("work"));
    m_store = m_root->filePath(QStringLiteral("data/qel3reader/books.json"));
}

void TestOpenBooks::cleanup()
{
    stopProcess(m_reader);
    delete m_root;
}

bool TestOpenBooks::start(QProcess &program, const QStringList &arguments)
{
    program.setProcessEnvironment(m_environment);
    program.setWorkingDirectory(m_work);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(m_program, arguments);
    return program.waitForStarted(10000);
}

QString TestOpenBooks::readerWindow(const QProcess &program)
{
    QString window;
    waitUntil(
        [&] {
            window = shownWindowNamed(kTitle, program.processId());
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        30000, 200);
    return window;
}

int TestOpenBooks::storedSpread(const QString &book) const
{
    QFile file(m_store);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonArray books =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("books")).toArray();
    for (const QJsonValue &entry : books) {
        if (entry.toObject().value(QLatin1String("path")).toString() == book)
            return entry.toObject().value(QLatin1String("spread")).toInt(-1);
    }
    return -1;
}

QList<int> TestOpenBooks::storedSpreads() const
{
    QFile file(m_store);
    QList<int> spreads;
    if (!file.open(QIODevice::ReadOnly))
        return spreads;
    const QJsonArray books =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("books")).toArray();
    for (const QJsonValue &entry : books)
        spreads.append(entry.toObject().value(QLatin1String("spread")).toInt(-1));
    return spreads;
}

QString TestOpenBooks::writeBook(const QString &name, int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("　　%1的第%2行。").arg(name).arg(i);
    const QString path = m_work + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

bool TestOpenBooks::pressKeys(const QString &window, const QStringList &keys)
{
    if (!focusWindow(window))
        return false;
    return runTool(
               QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")}
                   + keys)
        .ok();
}

void TestOpenBooks::secondStartHandsTheBookOver()
{
    const QString book = writeBook(QStringLiteral("甲.txt"), 600);
    QVERIFY(start(m_reader, {}));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(pressKeys(window, {QStringLiteral("Escape")}));
    QVERIFY(waitUntil([&] { return !windowIsViewable(window); }, 10000));

    // A second start with a relative name hands the book over and ends at once; the
    // running reader comes back with it.
    QProcess second;
    QVERIFY(start(second, {QStringLiteral("甲.txt")}));
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(waitUntil([&] { return windowIsViewable(window); }, 10000));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QVERIFY(pressKeys(window, {QStringLiteral("Right"), QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 4; }, 10000));

    // A book that is not there: the usual notice, and the reader keeps its book.
    QProcess third;
    QVERIFY(start(third, {m_work + QLatin1String("/没有这本书.txt")}));
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QString notice;
    QVERIFY(waitUntil(
        [&] {
            const QStringList found = windowsNamed(QStringLiteral("提示"), m_reader.processId());
            notice = found.isEmpty() ? QString() : found.first();
            return !notice.isEmpty();
        },
        15000, 200));
    QVERIFY(pressKeys(notice, {QStringLiteral("Return")}));
    QVERIFY(waitUntil(
        [&] { return windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty(); },
        10000));
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 6; }, 10000));
    QCOMPARE(m_reader.state(), QProcess::Running);
}

void TestOpenBooks::spreadSurvivesARestartOverADamagedStore()
{
    const QString book = writeBook(QStringLiteral("乙.txt"), 600);
    QVERIFY(QDir().mkpath(QFileInfo(m_store).absolutePath()));
    {
        QFile damaged(m_store);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"version\":1,\"books\":[{\"path\":\"/x.txt\",\"si");
    }

    // The reader starts over the damaged store, with the book named on the command
    // line, and writes a sound store.
    QVERIFY(start(m_reader, {book}));
    QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty());
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QVERIFY(QFileInfo::exists(m_store + QLatin1String(".damaged")));
    QVERIFY(pressKeys(window,
                      {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 6; }, 10000));

    // Ended without any goodbye (as by a logout or a crash), started again with the same
    // book: it opens at spread 6, so one more turn makes 8.
    m_reader.kill();
    QVERIFY(m_reader.waitForFinished(10000));
    QVERIFY(start(m_reader, {book}));
    window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear again");
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 8; }, 10000));
}

// A logout, a shutdown or `kill` (SIGTERM) right after a page turn, before the memory's
// half-second wait is over: the program ends cleanly and the turn is kept. Before, the
// signal ended it on the spot and the turn was lost.
void TestOpenBooks::sigtermKeepsTheLastTurn()
{
    const QString book = writeBook(QStringLiteral("丙.txt"), 600);
    QVERIFY(start(m_reader, {book}));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QTest::qWait(150);
    m_reader.terminate();
    QVERIFY(m_reader.waitForFinished(10000));
    QCOMPARE(m_reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_reader.exitCode(), 0);
    QCOMPARE(storedSpread(book), 2);
}

// Under openbox, a tap on the book's cover (press and release back to back, as a touchpad
// sends them) is a click: the window stays where it is when the pointer moves on. A real
// drag (the button held while the pointer moves) moves it, and it stays once the button is
// up. Seen from the X server, on a display of its own with openbox, driven by XTest events.
void TestOpenBooks::tapOnTheCoverUnderOpenboxIsNoMove()
{
    for (const char *tool : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("needs Xvfb and openbox");
    }
    QProcess display;
    display.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x800x24")});
    QVERIFY(display.waitForStarted(5000));
    QVERIFY(waitUntil([&] { return display.canReadLine(); }, 10000));
    const QString name = QLatin1Char(':') + QString::fromLatin1(display.readLine().trimmed());
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("DISPLAY"), name);
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.start(QStringLiteral("openbox"), {});
    QVERIFY(manager.waitForStarted(5000));
    const auto stop = qScopeGuard([&] {
        m_reader.kill();
        m_reader.waitForFinished(5000);
        manager.terminate();
        manager.waitForFinished(5000);
        display.terminate();
        display.waitForFinished(5000);
    });
    const auto x = [&environment](const QString &program, const QStringList &arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    QTest::qWait(500);

    const QString book = writeBook(QStringLiteral("戊.txt"), 600);
    m_reader.setProcessEnvironment(environment);
    m_reader.setWorkingDirectory(m_work);
    m_reader.setProcessChannelMode(QProcess::ForwardedChannels);
    m_reader.start(m_program, {book});
    QVERIFY(m_reader.waitForStarted(10000));
    QString window;
    QVERIFY(waitUntil(
        [&] {
            window = x(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), kTitle})
                         .section(QLatin1Char('\n'), 0, 0)
                         .trimmed();
            return !window.isEmpty();
        },
        15000));
    const auto place = [&] {
        const QString info = x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const auto number = [&info](const char *label) {
            return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(info)
                .captured(1)
                .toInt();
        };
        return QPoint(number("Absolute upper-left X"), number("Absolute upper-left Y"));
    };
    QTest::qWait(800);
    const QPoint start = place();
    // The cover's rim above the left page.
    const QPoint cover = start + QPoint(150, 10);
    const auto pointer = [](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()),
                           QString::number(p.y())};
    };
    x(QStringLiteral("xdotool"),
      pointer(cover) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
    x(QStringLiteral("xdotool"), pointer(cover + QPoint(200, 150)));
    QTest::qWait(300);
    x(QStringLiteral("xdotool"), pointer(cover + QPoint(260, 190)));
    QTest::qWait(500);
    QCOMPARE(place(), start);

    // A drag: the button held while the pointer goes 120 right and 80 down.
    x(QStringLiteral("xdotool"),
      pointer(cover) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
    // Two pixels a step at first, as a hand starts a drag; then on in bigger steps.
    for (int step = 1; step <= 5; ++step) {
        x(QStringLiteral("xdotool"), pointer(cover + QPoint(2 * step, step)));
        QTest::qWait(40);
    }
    for (int step = 1; step <= 5; ++step) {
        x(QStringLiteral("xdotool"), pointer(cover + QPoint(10 + 22 * step, 5 + 15 * step)));
        QTest::qWait(60);
    }
    x(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(500);
    const QPoint moved = place();
    // The window manager moves it from where the move began, a few pixels (the drag
    // distance) after the press.
    QVERIFY2((moved - start - QPoint(120, 80)).manhattanLength() <= 16,
             qPrintable(QStringLiteral("from %1,%2 to %3,%4")
                            .arg(start.x())
                            .arg(start.y())
                            .arg(moved.x())
                            .arg(moved.y())));
    x(QStringLiteral("xdotool"), pointer(cover + QPoint(300, 200)));
    QTest::qWait(500);
    QCOMPARE(place(), moved);
}

// SIGTERM or SIGHUP to a reader that shows a book, nothing pressed, nothing asked: the
// process is gone within a second, with its memory written. Before, the window refused
// the close that ending the loop asked of it (it hides to the tray) and the reader ran on.
void TestOpenBooks::sessionSignalEndsTheReaderAtOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("tray");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM, no notification area") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP, no notification area") << int(SIGHUP) << false;
}

void TestOpenBooks::sessionSignalEndsTheReaderAtOnce()
{
    QFETCH(int, signal);
    QFETCH(bool, tray);
    // Without a notification area the window minimises instead of hiding, and stays a
    // window that refuses to close: a display of its own, without trayer.
    QProcess display;
    QProcessEnvironment environment = m_environment;
    if (!tray) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("needs Xvfb");
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1024x768x24")});
        QVERIFY(display.waitForStarted(5000));
        QVERIFY(waitUntil([&] { return display.canReadLine(); }, 10000));
        const QByteArray number = display.readLine().trimmed();
        QVERIFY(!number.isEmpty());
        environment.insert(QStringLiteral("DISPLAY"),
                           QLatin1Char(':') + QString::fromLatin1(number));
    }
    const auto stopDisplay = qScopeGuard([&display] {
        display.terminate();
        display.waitForFinished(5000);
    });
    const QString book = writeBook(QStringLiteral("丁.txt"), 600);
    m_reader.setProcessEnvironment(environment);
    m_reader.setWorkingDirectory(m_work);
    m_reader.setProcessChannelMode(QProcess::ForwardedChannels);
    m_reader.start(m_program, {book});
    QVERIFY(m_reader.waitForStarted(10000));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QTest::qWait(500);
    QVERIFY(::kill(pid_t(m_reader.processId()), signal) == 0);
    QVERIFY2(m_reader.waitForFinished(1000), "the reader still runs a second after the signal");
    QCOMPARE(m_reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_reader.exitCode(), 0);
}

// A book whose file name is GBK bytes (from an archive made on Chinese Windows), named on
// the command line as those bytes: it opens, with no notice. Before: "找不到文件" with a
// mangled name.
void TestOpenBooks::gbkNamedBookFromTheCommandLine()
{
    QVERIFY(QDir().mkpath(m_work));
    const QByteArray name = QFile::encodeName(m_work) + "/\xC8\xFD\xCC\xE5.txt"; // 三体.txt
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const auto removeBook = qScopeGuard([&name] { ::unlink(name.constData()); });
    {
        FILE *out = std::fopen(name.constData(), "wb");
        QVERIFY(out);
        QByteArray text;
        for (int i = 1; i <= 600; ++i)
            text += "\xB5\xDA" + QByteArray::number(i) + "\xD0\xD0\r\n"; // 第n行
        std::fwrite(text.constData(), 1, size_t(text.size()), out);
        std::fclose(out);
    }
    // The name goes through a shell, so that the program gets its very bytes.
    m_reader.setProcessEnvironment(m_environment);
    m_reader.setWorkingDirectory(m_work);
    m_reader.setProcessChannelMode(QProcess::ForwardedChannels);
    m_reader.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" \"$(printf '\\310\\375\\314\\345.txt')\""),
                    m_program});
    QVERIFY(m_reader.waitForStarted(10000));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(waitUntil([&] { return storedSpreads() == QList<int>{0}; }, 10000));
    QVERIFY(windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty());
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpreads() == QList<int>{2}; }, 10000));
}

// Thirty hand-overs of books that cannot be opened (missing, a folder, a name of 7,000
// bytes...) give one notice window that lists them, not thirty boxes stacked up.
void TestOpenBooks::manyBadHandOversGiveOneWindow()
{
    QVERIFY(start(m_reader, {}));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(QDir().mkpath(m_work + QLatin1String("/文件夹")));
    QStringList bad;
    for (int i = 0; i < 27; ++i)
        bad << m_work + QStringLiteral("/没有第%1本.txt").arg(i);
    bad << m_work + QLatin1String("/文件夹")
        << m_work + QLatin1Char('/') + QString(7000, QLatin1Char('x'))
        << QStringLiteral("/dev/null");
    for (const QString &book : std::as_const(bad)) {
        QProcess second;
        QVERIFY(start(second, {book}));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
    }
    QVERIFY(waitUntil(
        [&] { return !windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty(); },
        10000));
    QTest::qWait(1000);
    QCOMPARE(windowsNamed(QStringLiteral("提示"), m_reader.processId()).size(), 1);
    QCOMPARE(m_reader.state(), QProcess::Running);
}

// A start with a book while the exit question is up: it is not swallowed by the reader
// that is ending. It waits, and once the exit is done it is the reader, with its book.
// Before, the exiting reader took the book ("ok") and ended, and no reader was left.
void TestOpenBooks::startDuringTheExitBecomesTheReader()
{
    const QString book = writeBook(QStringLiteral("丁.txt"), 600);
    QVERIFY(start(m_reader, {}));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    const qint64 pid = m_reader.processId();

    // The main menu (a right click on a page), then its exit: the question comes up.
    const QStringList before = visibleWindowsOfProcess(pid);
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                            window, QStringLiteral("200"), QStringLiteral("270"),
                                            QStringLiteral("click"), QStringLiteral("3")})
            .ok());
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString &id : visibleWindowsOfProcess(pid)) {
                         if (!before.contains(id) && windowIsOverrideRedirect(id)
                             && windowGeometry(id).height() > 100)
                             return true;
                     }
                     return false;
                 },
                 10000, 200),
             "no menu after a right click");
    QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x")}).ok());
    QString question;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString &id : visibleWindowsOfProcess(pid)) {
                         if (id != window
                             && windowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                                    .contains(QLatin1String("DIALOG"))) {
                             question = id;
                             return true;
                         }
                     }
                     return false;
                 },
                 10000, 200),
             "Exit asked nothing");

    QProcess next;
    QVERIFY(start(next, {book}));
    QTest::qWait(1500);
    QCOMPARE(next.state(), QProcess::Running);

    // Yes, and No to the start-page offer if it comes: the first reader ends.
    QVERIFY(waitUntil(
        [&] {
            if (!windowIsViewable(question))
                return true;
            focusWindow(question);
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+y")});
            return false;
        },
        15000, 1000));
    bool offerAnswered = false;
    QVERIFY2(waitUntil(
                 [&] {
                     if (m_reader.state() == QProcess::NotRunning)
                         return true;
                     const QString offer = offerAnswered
                                               ? QString()
                                               : shownWindowNamed(QStringLiteral("提示"), pid);
                     if (!offer.isEmpty() && offer != question) {
                         focusWindow(offer);
                         offerAnswered = runTool(QStringLiteral("xdotool"),
                                                 {QStringLiteral("key"), QStringLiteral("n")})
                                             .ok();
                     }
                     return false;
                 },
                 30000, 200),
             "the first reader did not end");

    // The start that waited is the reader now, with its book.
    QVERIFY2(!readerWindow(next).isEmpty(), "the waiting start did not become the reader");
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QCOMPARE(next.state(), QProcess::Running);
    stopProcess(next);
}

QTEST_GUILESS_MAIN(TestOpenBooks)
#include "tst_openbooks.moc"
