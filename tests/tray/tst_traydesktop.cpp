#include "app/application.h"
#include "core/book.h"
#include "core/config.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "tray/frmmenu.h"
#include "tray/traymodule.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace Qel3;

// The icon in a real notification area (trayer on Xvfb), clicked with the X server's
// own mouse, and a real second start of the program.
class TestTrayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clicksOnTheRealIcon();
    void restoredWindowStaysMapped_data();
    void restoredWindowStaysMapped();
    void exitFromTheRealIconsMenu();
    void secondStartShowsTheRunningReader();

private:
    static bool xdotool(const QStringList &arguments, QString *output = nullptr);
    // What xprop prints for the arguments; empty when it fails.
    static QString xprop(const QStringList &arguments);
    // The X server's map state of a window: "IsViewable", "IsUnMapped", "IsUnviewable".
    static QString mapState(WId window);
    // Starts the window manager and returns once it maps the windows of its display.
    static void startWindowManager(QProcess &manager, const QString &program);
};

void TestTrayDesktop::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
}

bool TestTrayDesktop::xdotool(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

QString TestTrayDesktop::xprop(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString TestTrayDesktop::mapState(WId window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("(xwininfo failed)");
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(QString::fromUtf8(process.readAllStandardOutput())).captured(1);
}

void TestTrayDesktop::startWindowManager(QProcess &manager, const QString &program)
{
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(program, {QStringLiteral("--sm-disable")});
    QVERIFY(manager.waitForStarted());
    // It has taken the screen once it names itself on the root window.
    QTRY_VERIFY_WITH_TIMEOUT(
        xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QLatin1String("window id")),
        20000);
    // But openbox names itself at the beginning of its start-up, and a window that asks to
    // be mapped before the start-up has ended may stay unmapped until openbox next hears
    // from the X server (openbox 3.6.1 sat idle with such a request unserved: the next
    // property change on the root window made it map the window at once). So a window
    // of the test's own is mapped first, and each look at it changes a property on the
    // root window: once the manager has mapped it and set its WM_STATE, the start-up is
    // over and every later window is served without help.
    QWidget probe;
    probe.setWindowTitle(QStringLiteral("window manager probe"));
    probe.resize(40, 40);
    probe.show();
    const WId probeWindow = probe.winId();
    int nudges = 0;
    const auto managed = [&] {
        xprop({QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_QEL3_TEST_NUDGE"),
               QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_QEL3_TEST_NUDGE"),
               QString::number(++nudges)});
        return mapState(probeWindow) == QLatin1String("IsViewable")
               && xprop({QStringLiteral("-id"), QString::number(probeWindow),
                         QStringLiteral("WM_STATE")})
                      .contains(QLatin1String("window state"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(managed(), 20000);
    xprop({QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_QEL3_TEST_NUDGE")});
}

void TestTrayDesktop::restoredWindowStaysMapped_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::newRow("no window manager") << QString();
    QTest::newRow("openbox") << QStringLiteral("openbox");
}

// Esc and a left click on the icon, twenty times over, as the X server sees them: after
// the click the reader's window is mapped and stays mapped. A window unmapped while Qt
// believes it visible comes back with the next click too.
void TestTrayDesktop::restoredWindowStaysMapped()
{
    QFETCH(QString, windowManager);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no notification area on this display");
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        QSKIP("needs xwininfo");
    QProcess manager;
    if (!windowManager.isEmpty()) {
        if (QStandardPaths::findExecutable(windowManager).isEmpty())
            QSKIP("the window manager is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("needs xprop");
    }
    const auto stopManager = qScopeGuard([&manager] {
        if (manager.state() == QProcess::NotRunning)
            return;
        manager.terminate();
        if (!manager.waitForFinished(5000))
            manager.kill();
        manager.waitForFinished(5000);
    });
    if (!windowManager.isEmpty()) {
        startWindowManager(manager, windowManager);
        if (QTest::currentTestFailed())
            return;
    }
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });

    Application application({.messageBoxes = &noBoxes});
    application.start();
    frmBook *book = application.readerWindow();
    QSystemTrayIcon *icon = application.trayModule()->icon();
    QTRY_VERIFY(!icon->geometry().isEmpty());
    QTest::qWait(300);
    const WId window = book->winId();
    QTRY_COMPARE_WITH_TIMEOUT(mapState(window), QStringLiteral("IsViewable"), 10000);

    constexpr int kRounds = 20;
    for (int round = 1; round <= kRounds; ++round) {
        const QByteArray where = QByteArray("round ") + QByteArray::number(round);
        book->Form_KeyDown(frmBook::KeyEscape, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(mapState(window) != QLatin1String("IsViewable"),
                                  where.constData(), 10000);
        // The icon may have moved (a window manager places the tray itself).
        QTRY_VERIFY(!icon->geometry().isEmpty());
        const QPoint centre = icon->geometry().center();
        QVERIFY2(
            xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                     QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}),
            where.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(mapState(window) == QLatin1String("IsViewable"),
                                  where.constData(), 10000);
        // Still mapped a moment later: nothing takes it away again.
        QTest::qWait(400);
        QVERIFY2(mapState(window) == QLatin1String("IsViewable"), where.constData());
        QVERIFY2(book->isVisible(), where.constData());
    }

    // Unmapped behind Qt's back (Qt still believes the window visible): a click brings it
    // back all the same.
    QVERIFY(xdotool(
        {QStringLiteral("windowunmap"), QStringLiteral("--sync"), QString::number(window)}));
    QTRY_VERIFY(mapState(window) != QLatin1String("IsViewable"));
    QVERIFY(book->isVisible());
    const QPoint centre = icon->geometry().center();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                     QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(mapState(window), QStringLiteral("IsViewable"), 10000);
    QTest::qWait(400);
    QCOMPARE(mapState(window), QStringLiteral("IsViewable"));
    application.trayModule()->RemoveTrayIcon();
}

void TestTrayDesktop::clicksOnTheRealIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no notification area on this display");
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });

    Application application({.messageBoxes = &noBoxes});
    application.start();
    frmBook *book = application.readerWindow();
    QSystemTrayIcon *icon = application.trayModule()->icon();
    QVERIFY(icon && icon->isVisible());
    QCOMPARE(icon->toolTip(), productTitle());
    // The tray needs a moment to embed the icon before it takes clicks.
    QTRY_VERIFY(!icon->geometry().isEmpty());
    QTest::qWait(300);
    const QPoint centre = icon->geometry().center();
    const QStringList moveThere{QStringLiteral("mousemove"), QString::number(centre.x()),
                                QString::number(centre.y())};
    QSignalSpy activations(icon, &QSystemTrayIcon::activated);

    // Hidden with Esc, back with a left click, at the same spread.
    book->book().setCurrentPage(0);
    book->Form_KeyDown(frmBook::KeySpace, 0);
    const int spread = book->book().state().CurrentPage;
    book->Form_KeyDown(frmBook::KeyEscape, 0);
    QVERIFY(!book->isVisible());
    QVERIFY(xdotool(moveThere + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(book->isVisible());
    QCOMPARE(activations.first().first().value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Trigger);
    QCOMPARE(book->book().state().CurrentPage, spread);

    // A right click pops up the main menu at the pointer; its access key Y hides the
    // reader. The menu runs its own loop until closed, so the key is typed by the same
    // xdotool run, in the background.
    QMenu *menu = application.menuWindow()->mnuMain();
    QRect menuPlace;
    connect(menu, &QMenu::aboutToShow, this,
            [&] { QTimer::singleShot(0, menu, [&] { menuPlace = menu->geometry(); }); });
    QProcess typist;
    typist.start(QStringLiteral("xdotool"),
                 moveThere
                     + QStringList{QStringLiteral("click"), QStringLiteral("3"),
                                   QStringLiteral("sleep"), QStringLiteral("0.8"),
                                   QStringLiteral("key"), QStringLiteral("y")});
    QTRY_VERIFY_WITH_TIMEOUT(!book->isVisible(), 10000);
    QVERIFY(!menu->isVisible());
    QVERIFY(menuPlace.adjusted(-2, -2, 2, 2).contains(centre));
    typist.waitForFinished(5000);
    QVERIFY(application.trayModule()->isInstalled());

    QVERIFY(xdotool(moveThere + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(book->isVisible());

    application.trayModule()->RemoveTrayIcon();
}

void TestTrayDesktop::exitFromTheRealIconsMenu()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no notification area on this display");
    // The exit is chosen in the menu that the icon's own click handler popped up, and
    // takes the icon away: the program must come out of that handler unharmed.
    const MessageBoxes yesBoxes([](const MessageBoxRequest &) { return QMessageBox::Yes; });
    Application application({.messageBoxes = &yesBoxes});
    application.start();
    QPointer<QSystemTrayIcon> icon = application.trayModule()->icon();
    QTRY_VERIFY(!icon->geometry().isEmpty());
    QTest::qWait(300);
    const QPoint centre = icon->geometry().center();
    // The start-page offer is modal; close it when it comes.
    QTimer offerCloser;
    connect(&offerCloser, &QTimer::timeout, this, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    offerCloser.start(50);

    QProcess user;
    user.start(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(centre.x()),
                QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("3"),
                QStringLiteral("sleep"), QStringLiteral("0.8"), QStringLiteral("key"),
                QStringLiteral("x")});
    QTRY_VERIFY_WITH_TIMEOUT(!application.trayModule()->isInstalled(), 10000);
    QTRY_VERIFY(!application.readerWindow()->isVisible());
    QTRY_VERIFY(!icon);
    QTest::qWait(200); // a few more turns of the loop after the handler has returned
    user.waitForFinished(5000);
}

void TestTrayDesktop::secondStartShowsTheRunningReader()
{
    const QString program = qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader");
    if (!QFileInfo::exists(program))
        QSKIP("the program is not built");
    // A private runtime folder: the program's socket lies there, away from any other.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    const QString pid = QString::number(first.processId());
    // The reader's window, and whether it is mapped. The icon's own window carries the
    // product title too, so the reader is told apart by its id.
    const QStringList findVisible{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"),  pid,
                                  QStringLiteral("--name"), productTitle()};
    const auto visibleWindows = [&] {
        QString found;
        xdotool(findVisible, &found);
        return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(runtime.filePath(QStringLiteral("qel3reader.socket"))), 20000);
    const auto findReader = [&] {
        for (const QString &id : visibleWindows()) {
            QString geometry;
            if (xdotool({QStringLiteral("getwindowgeometry"), id}, &geometry)
                && geometry.contains(QLatin1String("736x530")))
                return id;
        }
        return QString();
    };
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = findReader()).isEmpty(), 20000);
    const auto readerShown = [&] { return visibleWindows().contains(window); };

    // Esc hides it.
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!readerShown());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(readerShown());
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

QTEST_MAIN(TestTrayDesktop)
#include "tst_traydesktop.moc"
