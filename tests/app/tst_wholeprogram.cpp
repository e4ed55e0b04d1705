#include "programdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3Test;

// The real built program, started as its own process on an X display with a
// notification area, and used as a user would: keys, clicks on the tray icon and a
// right click for the menu. Only what the window system and screenshots show is checked.
class TestWholeProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void aSessionFromStartToExit();
    void theBrowserLoadsOnFirstUse();
    void listeningGoesOnWithTheWindowHidden();

private:
    bool startTrayIfMissing();
    QString findTrayIcon(const QString &readerId) const;
    void keepScreenshots();
    QString startReader(const QString &home, const QStringList &arguments = {});

    QTemporaryDir m_root;
    QProcess m_program;
    QProcess m_tray;
    QString m_shots;
};

static const QString kTitle = QStringLiteral("栎舟电子书下载阅读器");
// Page-number labels under the two pages, in window coordinates.
static const QRect kLeftNumber(51, 504, 85, 17);
static const QRect kRightNumber(601, 504, 101, 17);

void TestWholeProgram::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display");
    for (const char *tool : {"xdotool", "xwininfo", "xprop", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    }
    QVERIFY(m_root.isValid());
    m_shots = m_root.filePath(QStringLiteral("screenshots"));
    QVERIFY(QDir().mkpath(m_shots));
    QVERIFY(startTrayIfMissing());
}

void TestWholeProgram::cleanup()
{
    if (QTest::currentTestFailed())
        keepScreenshots();
    stopProcess(m_program);
    stopProcess(m_tray);
}

bool TestWholeProgram::startTrayIfMissing()
{
    if (!trayWindow().isEmpty())
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        return false;
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    m_tray.setStandardErrorFile(QProcess::nullDevice());
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                  QStringLiteral("32")});
    const bool up = m_tray.waitForStarted(5000)
                    && waitUntil([] { return !trayWindow().isEmpty(); }, 10000);
    if (!up)
        qWarning("trayer: state %d, %s", m_tray.state(), qPrintable(m_tray.errorString()));
    return up;
}

QString TestWholeProgram::findTrayIcon(const QString &readerId) const
{
    // The icon is a small window of the program's, shown inside the notification area.
    const QRect tray = windowGeometry(trayWindow());
    for (const QString &id : visibleWindowsOfProcess(m_program.processId())) {
        if (id == readerId)
            continue;
        const QRect r = windowGeometry(id);
        if (r.width() > 0 && r.width() <= 64 && r.height() <= 64 && tray.contains(r.center()))
            return id;
    }
    return {};
}

void TestWholeProgram::keepScreenshots()
{
    m_root.setAutoRemove(false);
    qWarning("screenshots kept in %s", qPrintable(m_shots));
}

// Starts the program with a home of its own; returns its reader window, or an empty
// string when none came up.
QString TestWholeProgram::startReader(const QString &home, const QStringList &arguments)
{
    const QString program = qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader");
    if (!QFileInfo(program).isExecutable()) {
        qWarning("%s is not built", qPrintable(program));
        return {};
    }
    m_program.setProcessEnvironment(isolatedEnvironment(home));
    m_program.setWorkingDirectory(home + QLatin1String("/work"));
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(program, arguments);
    if (!m_program.waitForStarted(10000))
        return {};
    const qint64 pid = m_program.processId();
    QString reader;
    waitUntil(
        [&] {
            reader = shownWindowNamed(kTitle, pid);
            return !reader.isEmpty() || m_program.state() == QProcess::NotRunning;
        },
        30000, 200);
    return reader;
}

// Whether the process has a library mapped.
static bool libraryLoaded(qint64 pid, const char *name)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

static bool webEngineLoaded(qint64 pid)
{
    return libraryLoaded(pid, "libQt6WebEngineCore");
}

void TestWholeProgram::theBrowserLoadsOnFirstUse()
{
    const QString reader = startReader(m_root.filePath(QStringLiteral("browser")));
    QVERIFY2(!reader.isEmpty(), "the reader window did not appear");
    const qint64 pid = m_program.processId();

    // The reader starts without the web engine. The sound and speech library comes
    // after the window is up, found where the program looks for it.
    QVERIFY(!webEngineLoaded(pid));
    QVERIFY2(waitUntil(
                 [&] {
                     return libraryLoaded(pid, "/libqel3media.so")
                            && libraryLoaded(pid, "libQt6Multimedia")
                            && libraryLoaded(pid, "libQt6TextToSpeech");
                 },
                 30000, 300),
             "the sound and speech library was not loaded after the start");
    QVERIFY(!webEngineLoaded(pid));

    // The pointer on the browser image loads the engine's libraries in the background,
    // and nothing opens yet.
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                            reader, QStringLiteral("636"), QStringLiteral("16")})
            .ok());
    QVERIFY2(waitUntil([&] { return webEngineLoaded(pid); }, 60000, 200),
             "the engine did not load with the pointer on the browser image");
    for (const QString &id : visibleWindowsOfProcess(pid))
        QVERIFY(
            !windowProperty(id, QStringLiteral("_NET_WM_NAME")).contains(QLatin1String("Qel3IE")));

    // A click on the browser image opens the browser window.
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}).ok());
    QString browser;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString &id : visibleWindowsOfProcess(pid)) {
                         if (windowProperty(id, QStringLiteral("_NET_WM_NAME"))
                                 .contains(QLatin1String("Qel3IE")))
                             browser = id;
                     }
                     return !browser.isEmpty();
                 },
                 60000, 300),
             "no browser window after a click on the browser image");
    grabWindow(browser, m_shots + QLatin1String("/browser.png"));
    QVERIFY(webEngineLoaded(pid));
    // No message box besides: the only window under the product title is the reader.
    for (const QString &id : windowsNamed(kTitle, pid)) {
        if (windowGeometry(id).width() > 64)
            QCOMPARE(id, reader);
    }
    QVERIFY(windowIsViewable(reader));
}

// 听书 through speech-dispatcher: Ctrl+T, then Esc to the tray; the reader goes on turning
// by itself while hidden, which the book memory shows.
void TestWholeProgram::listeningGoesOnWithTheWindowHidden()
{
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty())
        QSKIP("needs speech-dispatcher");
    const QString home = m_root.filePath(QStringLiteral("listening"));
    QVERIFY(QDir().mkpath(home + QLatin1String("/work")));
    const QString book = home + QLatin1String("/work/短句.txt");
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 60 short lines: the first spread (the information page and 17 lines) is spoken in
    // well under a minute.
    for (int i = 0; i < 60; ++i)
        file.write("\xba\xc3\xa1\xa3\r\n"); // 好。 in GB18030
    file.close();
    const QString reader = startReader(home, {book});
    QVERIFY(!reader.isEmpty());
    QVERIFY(focusWindow(reader));
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+t")}).ok());
    QTest::qWait(1000);
    QVERIFY(focusWindow(reader));
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}).ok());
    QVERIFY2(waitUntil([&] { return !windowIsViewable(reader); }, 10000),
             "Esc did not hide the reader");
    const QString memory = home + QLatin1String("/data/qel3reader/books.json");
    const auto spreadOnDisk = [&] {
        QFile store(memory);
        if (!store.open(QIODevice::ReadOnly))
            return -1;
        const QJsonArray books = QJsonDocument::fromJson(store.readAll())
                                     .object()
                                     .value(QStringLiteral("books"))
                                     .toArray();
        return books.isEmpty() ? -1
                               : books.first().toObject().value(QStringLiteral("spread")).toInt();
    };
    QVERIFY2(waitUntil([&] { return spreadOnDisk() >= 2; }, 120000, 500),
             qPrintable(
                 QStringLiteral("no turn while hidden (spread %1; %2)")
                     .arg(spreadOnDisk())
                     .arg(windowsNamed(QStringLiteral("语音朗读"), m_program.processId()).isEmpty()
                              ? QStringLiteral("no panel")
                              : QStringLiteral("the panel came up"))));
    QVERIFY(!windowIsViewable(reader));
}

void TestWholeProgram::aSessionFromStartToExit()
{
    // 1. The reader window comes up with the product title, 736 x 530 pixels, and
    // nothing else asks for attention (a failed start-up shows a message box).
    const QString reader = startReader(m_root.filePath(QStringLiteral("session")));
    QVERIFY(!reader.isEmpty());
    const qint64 pid = m_program.processId();
    QCOMPARE(windowGeometry(reader).size(), QSize(736, 530));
    QVERIFY(windowsNamed(QStringLiteral("提示"), pid).isEmpty());

    // 2. Right turns to the next spread: both page numbers change, the book stays.
    QVERIFY(focusWindow(reader));
    QImage before;
    QVERIFY(waitUntil(
        [&] {
            before = grabWindow(reader, m_shots + QLatin1String("/1-start.png"));
            return hasInk(before, kLeftNumber) && hasInk(before, kRightNumber);
        },
        10000, 300));
    QCOMPARE(before.size(), QSize(736, 530));
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Right")}).ok());
    QImage after;
    const bool turned = waitUntil(
        [&] {
            after = grabWindow(reader, m_shots + QLatin1String("/2-after-right.png"));
            return !after.isNull() && after.copy(kLeftNumber) != before.copy(kLeftNumber)
                   && after.copy(kRightNumber) != before.copy(kRightNumber);
        },
        10000, 300);
    QVERIFY2(turned, "the page numbers did not change after Right");
    // The book picture around the pages is the same.
    QCOMPARE(after.copy(0, 0, 40, 40), before.copy(0, 0, 40, 40));

    // 3. Esc hides the window; a click on the tray icon brings it back.
    const QString icon = findTrayIcon(reader);
    QVERIFY2(!icon.isEmpty(), "no tray icon of the program in the notification area");
    QVERIFY(focusWindow(reader));
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}).ok());
    QVERIFY2(waitUntil([&] { return !windowIsViewable(reader); }, 10000),
             "Esc did not hide the reader");
    QVERIFY(shownWindowNamed(kTitle, pid).isEmpty());
    const QRect iconRect = windowGeometry(icon);
    QVERIFY(runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(iconRect.center().x()),
                     QString::number(iconRect.center().y()), QStringLiteral("click"),
                     QStringLiteral("1")})
                .ok());
    QVERIFY2(waitUntil([&] { return windowIsViewable(reader); }, 10000),
             "a click on the tray icon did not bring the reader back");
    QCOMPARE(shownWindowNamed(kTitle, pid), reader);
    grabWindow(reader, m_shots + QLatin1String("/3-back-from-tray.png"));

    // 4. A right click on a page opens the main menu: a new popup window (neither a
    // tooltip nor the tray icon).
    const QStringList windowsBefore = visibleWindowsOfProcess(pid);
    QVERIFY(
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                            reader, QStringLiteral("200"), QStringLiteral("270"),
                                            QStringLiteral("click"), QStringLiteral("3")})
            .ok());
    QString menu;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString &id : visibleWindowsOfProcess(pid)) {
                         if (!windowsBefore.contains(id) && windowIsOverrideRedirect(id)
                             && !windowProperty(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                                     .contains(QLatin1String("TOOLTIP"))
                             && windowGeometry(id).height() > 100) {
                             menu = id;
                             return true;
                         }
                     }
                     return false;
                 },
                 10000, 200),
             "no menu after a right click");
    QVERIFY(!grabWindow(menu, m_shots + QLatin1String("/4-menu.png")).isNull());

    // 5. Exit (its access key), Yes, and the start-page offer if it comes: the program ends.
    QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x")}).ok());
    QString question;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const QString &id : visibleWindowsOfProcess(pid)) {
                         if (id != reader && id != menu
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
    grabWindow(question, m_shots + QLatin1String("/5-exit-question.png"));
    // Yes, pressed again only if the question is still there a second later.
    QVERIFY2(waitUntil(
                 [&] {
                     if (!windowIsViewable(question))
                         return true;
                     focusWindow(question);
                     runTool(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("alt+y")});
                     return false;
                 },
                 15000, 1000),
             "Yes did not close the exit question");

    bool offerAnswered = false;
    const bool ended = waitUntil(
        [&] {
            if (m_program.state() == QProcess::NotRunning)
                return true;
            const QString offer = offerAnswered ? QString()
                                                : shownWindowNamed(QStringLiteral("提示"), pid);
            if (!offer.isEmpty() && offer != question) {
                grabWindow(offer, m_shots + QLatin1String("/6-offer.png"));
                focusWindow(offer);
                offerAnswered = runTool(QStringLiteral("xdotool"),
                                        {QStringLiteral("key"), QStringLiteral("n")})
                                    .ok();
            }
            return false;
        },
        30000, 200);
    qInfo("start-page offer: %s", offerAnswered ? "shown and answered No" : "not shown");
    QVERIFY2(ended || m_program.waitForFinished(1000), "the program did not end after Exit, Yes");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestWholeProgram)

#include "tst_wholeprogram.moc"
