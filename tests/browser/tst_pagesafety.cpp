#include "browser/browser.h"
#include "browser/page/pagedialogs.h"
#include "browser/page/popupguard.h"
#include "browser/page/webmain.h"
#include "browser/profile/downloads.h"
#include "browser/window/browserstatus.h"
#include "browser/window/frmie.h"
#include "platform/messagebox.h"

#include "browserfixture.h"
#include "browsertestcase.h"
#include "support/browsertestkit.h"
#include "support/loopbackguard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// A page that asks for 30 windows as it loads, without any click, and offers a link
// aimed at a new window that the user may click.
QByteArray floodPage()
{
    return htmlPage("flood",
                    "<p>advertising</p>"
                    "<a id=\"link\" href=\"/target2.htm\" target=\"_blank\">chapter list</a>"
                    "<a id=\"file\" href=\"/notes.bin\">file</a>"
                    "<button id=\"many\" onclick=\"openMany()\">many</button>",
                    "<script>for (var i = 0; i < 30; ++i) window.open('/target.htm?ad=' + i);"
                    " function openMany() { for (var i = 0; i < 30; ++i)"
                    " window.open('/page3.htm?n=' + i); }</script>");
}

// A page that runs 50 alerts, then a confirm and a prompt, when told to, and shows in
// its title what the last two returned.
QByteArray dialogLoopPage()
{
    return htmlPage("loop", "<p>traps the user</p>",
                    "<script>function trap() { var n = 0;"
                    " for (var i = 0; i < 50; ++i) { alert('第' + i + '次'); ++n; }"
                    " var c = confirm('sure?'); var p = prompt('name', 'x');"
                    " document.title = n + '/' + c + '/' + p; }</script>");
}

// Asks for one feature and puts the page's answer into its title.
QByteArray permissionPage()
{
    return htmlPage(
        "permissions", "<p>asks</p><button id=\"ask\" onclick=\"ask(window.kind)\">ask</button>",
        "<script>function told(kind, what) { document.title = kind + ':' + what; }"
        "function ask(kind) {"
        " var refused = function (e) { told(kind, 'refused ' + (e && e.name ? e.name : e)); };"
        " var granted = function () { told(kind, 'granted'); };"
        " if (kind === 'camera') navigator.mediaDevices.getUserMedia({video: true}).then(granted, "
        "refused);"
        " if (kind === 'microphone') navigator.mediaDevices.getUserMedia({audio: "
        "true}).then(granted, refused);"
        " if (kind === 'screen') navigator.mediaDevices.getUserMedia({video: {mandatory:"
        "   {chromeMediaSource: 'desktop'}}}).then(granted, refused);"
        " if (kind === 'screen picker') navigator.mediaDevices.getDisplayMedia({video: true})"
        "   .then(granted, refused);"
        " if (kind === 'location') navigator.geolocation.getCurrentPosition(granted, function (e) {"
        "   told(kind, 'refused ' + e.code); });"
        " if (kind === 'notifications') Notification.requestPermission().then(function (p) {"
        "   told(kind, p === 'granted' ? 'granted' : 'refused ' + p); });"
        " if (kind === 'clipboard') navigator.clipboard.readText().then(granted, refused);"
        "}</script>");
}

} // namespace

// What a browser window lets a page do on its own: open windows, show dialogs, use the
// machine's devices. Against pages of a local test server.
class TestPageSafety : public BrowserTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void popupsWithoutGestureAreBlocked();
    void oneClickOpensAFewWindows();
    void dialogLoopOffer_data();
    void dialogLoopOffer();
    void dialogLoopIsStopped();
    void realDialogOffersToStop();
    void permissionsAreRefused_data();
    void permissionsAreRefused();
};

void TestPageSafety::initTestCase()
{
    setUpBrowser({.registryInFolder = true, .currentDirInFolder = true});
    if (QTest::currentTestFailed())
        return;
    addBrowserPages(m_server);
    m_server.addPage("/flood.htm", floodPage());
    m_server.addPage("/notes.bin", "notes", "application/octet-stream");
    m_server.addPage("/loop.htm", dialogLoopPage());
    m_server.addPage("/permissions.htm", permissionPage());
    QVERIFY(m_server.start());
}

void TestPageSafety::cleanup()
{
    closeBrowserWindows();
    browser().setPageDialogHandler({});
}

void TestPageSafety::cleanupTestCase()
{
    tearDownBrowser();
}

void TestPageSafety::popupsWithoutGestureAreBlocked()
{
    frmIE *window = openWindow("/flood.htm");
    PopupGuard *guard = window->webMain()->popupGuard();
    QTRY_COMPARE(guard->blockedCount(), 30);
    QCOMPARE(browser().windows().size(), 1);
    QCOMPARE(guard->lastBlocked(), m_server.url("/target.htm?ad=29"));
    // Not one of them reached the server.
    for (const QUrl &url : m_guard->requests())
        QVERIFY2(url.path() != QLatin1String("/target.htm"), qPrintable(url.toString()));

    // The foot of the window says so.
    QToolButton *notice = window->browserStatus()->blockedPopupsButton();
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("已阻止 30 个弹出窗口"));

    // A link that turns out to be a download leaves the page, and the notice, as they are.
    QSignalSpy saved(browser().downloads(), &BrowserDownloads::saved);
    QVERIFY(clickElement(window, "#file"));
    QVERIFY(saved.wait(15000));
    QCOMPARE(guard->blockedCount(), 30);
    QVERIFY(notice->isVisible());

    // A link aimed at a new window that the user clicks opens it, once.
    QVERIFY(clickElement(window, "#link"));
    QTRY_COMPARE(browser().windows().size(), 2);
    frmIE *opened = browser().windows().value(0) == window ? browser().windows().value(1)
                                                           : browser().windows().value(0);
    QVERIFY(waitForPage(opened, m_server.url("/target2.htm")));
    QCOMPARE(guard->blockedCount(), 30);

    // The notice opens the last window blocked.
    notice->click();
    QTRY_COMPARE(browser().windows().size(), 3);
    QList<frmIE *> windows = browser().windows();
    windows.removeAll(window);
    windows.removeAll(opened);
    QVERIFY(waitForPage(windows.value(0), m_server.url("/target.htm?ad=29")));

    // A new document starts the count afresh; the notice goes.
    window->webMain()->Navigate(m_server.url("/page1.htm").toString());
    QVERIFY(waitForPage(window, m_server.url("/page1.htm")));
    QCOMPARE(guard->blockedCount(), 0);
    QVERIFY(notice->isHidden());
}

void TestPageSafety::oneClickOpensAFewWindows()
{
    frmIE *window = openWindow("/flood.htm");
    PopupGuard *guard = window->webMain()->popupGuard();
    QTRY_COMPARE(guard->blockedCount(), 30);

    // One click on a button that asks for 30 windows: at most a few open.
    QVERIFY(clickElement(window, "#many"));
    QTRY_COMPARE(guard->blockedCount() + browser().windows().size() - 1, 60);
    QTest::qWait(300);
    const int opened = int(browser().windows().size()) - 1;
    QVERIFY2(opened >= 1 && opened <= PopupGuard::kWindowsPerGesture,
             qPrintable(QString::number(opened)));
    QCOMPARE(guard->blockedCount(), 60 - opened);
}

void TestPageSafety::dialogLoopOffer_data()
{
    QTest::addColumn<QList<qint64>>("closes"); // when earlier dialogs closed
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("offered");
    const qint64 loop = DialogLoopGuard::kLoopWindowMs;
    QTest::newRow("first dialog") << QList<qint64>{} << qint64(1000) << false;
    QTest::newRow("second at once") << QList<qint64>{1000} << qint64(1000) << true;
    QTest::newRow("second at the edge") << QList<qint64>{1000} << 1000 + loop << true;
    QTest::newRow("second later") << QList<qint64>{1000} << 1001 + loop << false;
    QTest::newRow("third soon after a late second")
        << QList<qint64>{1000, 2000 + loop} << 2500 + loop << true;
}

void TestPageSafety::dialogLoopOffer()
{
    QFETCH(QList<qint64>, closes);
    QFETCH(qint64, now);
    QFETCH(bool, offered);
    DialogLoopGuard guard;
    for (qint64 closed : closes)
        guard.dialogClosed(closed, false);
    QCOMPARE(guard.offersStop(now), offered);
    QVERIFY(!guard.isStopped());

    // The offer taken stops the page's dialogs until a new document.
    guard.dialogClosed(now, true);
    QVERIFY(guard.isStopped());
    guard.reset();
    QVERIFY(!guard.isStopped());
    QVERIFY(!guard.offersStop(now));
}

void TestPageSafety::dialogLoopIsStopped()
{
    QList<PageDialogRequest> asked;
    // The user answers OK and takes the offer to stop as soon as it comes.
    browser().setPageDialogHandler([&asked](const PageDialogRequest &request) {
        asked.append(request);
        PageDialogAnswer answer;
        answer.accepted = true;
        answer.value = QStringLiteral("answered");
        answer.stopFurther = request.offerStop;
        return answer;
    });
    frmIE *window = openWindow("/loop.htm");
    // With nothing to say, the window has no foot.
    QVERIFY(!window->browserStatus()->isVisible());
    window->webMain()->setSilent(false);
    window->webMain()->page()->runJavaScript("trap()");
    QTRY_COMPARE(window->webMain()->title(), QStringLiteral("50/false/null"));
    QCOMPARE(asked.size(), 2);
    QVERIFY(!asked.at(0).offerStop);
    QVERIFY(asked.at(1).offerStop);
    QCOMPARE(asked.at(1).kind, PageDialogKind::Alert);
    QCOMPARE(asked.at(1).text, QStringLiteral("第1次"));
    QCOMPARE(asked.at(1).host, QStringLiteral("127.0.0.1"));
    QVERIFY(window->webMain()->webPage()->dialogsStopped());

    // A new document may ask again; declining the offer keeps its dialogs coming.
    asked.clear();
    browser().setPageDialogHandler([&asked](const PageDialogRequest &request) {
        asked.append(request);
        PageDialogAnswer answer;
        answer.accepted = true;
        answer.value = QStringLiteral("answered");
        return answer;
    });
    window->webMain()->Navigate(m_server.url("/loop.htm?again").toString());
    QVERIFY(waitForPage(window, m_server.url("/loop.htm?again")));
    window->webMain()->page()->runJavaScript("trap()");
    QTRY_COMPARE(window->webMain()->title(), QStringLiteral("50/true/answered"));
    QCOMPARE(asked.size(), 52);
    QCOMPARE(asked.at(51).kind, PageDialogKind::Prompt);
    QCOMPARE(asked.at(51).defaultValue, QStringLiteral("x"));
}

// The real dialog: the second one carries the offer; ticking it ends the loop.
void TestPageSafety::realDialogOffersToStop()
{
    frmIE *window = openWindow("/loop.htm");
    window->webMain()->setSilent(false);
    QList<bool> offers;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&offers] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("pageDialog"))
            return;
        auto *stop = dialog->findChild<QCheckBox *>(QStringLiteral("stopDialogs"));
        offers.append(stop != nullptr);
        if (stop)
            stop->setChecked(true);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        buttons->buttons().first()->click();
    });
    answerer.start(20);
    window->webMain()->page()->runJavaScript("trap()");
    QTRY_COMPARE(window->webMain()->title(), QStringLiteral("50/false/null"));
    QCOMPARE(offers, (QList<bool>{false, true}));
    QCOMPARE(m_boxes.size(), 0);
}

void TestPageSafety::permissionsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told"); // what the page hears once the browser refuses
    QTest::addColumn<int>("feature");  // the request that reaches the browser; -1 none
    // A machine without a camera, microphone or screen-capture source (as the test
    // machine is) fails these before they reach the browser: the page hears that there
    // is no device. Where there is one, the browser refuses it.
    QTest::newRow("camera") << "camera"
                            << "NotAllowedError" << int(QWebEnginePage::MediaVideoCapture);
    QTest::newRow("microphone") << "microphone"
                                << "NotAllowedError" << int(QWebEnginePage::MediaAudioCapture);
    QTest::newRow("screen") << "screen"
                            << "NotAllowedError" << int(QWebEnginePage::DesktopVideoCapture);
    // This engine has no picker for getDisplayMedia: it refuses before asking.
    QTest::newRow("screen picker") << "screen picker"
                                   << "NotAllowedError" << -1;
    QTest::newRow("location") << "location"
                              << "1" /* PERMISSION_DENIED */
                              << int(QWebEnginePage::Geolocation);
    QTest::newRow("notifications") << "notifications"
                                   << "denied" << int(QWebEnginePage::Notifications);
    // Reading the clipboard is switched off in the page's settings.
    QTest::newRow("clipboard") << "clipboard"
                               << "NotAllowedError" << -1;
}

// Each request is refused at once, without a question: the page hears so.
void TestPageSafety::permissionsAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QFETCH(int, feature);
    QGuiApplication::clipboard()->setText(QStringLiteral("secret")); // not for the page
    frmIE *window = openWindow("/permissions.htm");
    int dialogs = 0;
    browser().setPageDialogHandler([&dialogs](const PageDialogRequest &) {
        ++dialogs;
        return PageDialogAnswer();
    });
    QSignalSpy requests(window->webMain()->page(), &QWebEnginePage::featurePermissionRequested);
    // A click, as the user's gesture that some of the requests need.
    window->webMain()->evaluateScript(QStringLiteral("window.kind = '%1'").arg(kind));
    QVERIFY(clickElement(window, "#ask"));
    QTRY_VERIFY(window->webMain()->title().startsWith(kind + QLatin1Char(':')));
    const QString heard = window->webMain()->title();
    if (!requests.isEmpty() || feature < 0
        || (feature != QWebEnginePage::MediaVideoCapture
            && feature != QWebEnginePage::MediaAudioCapture
            && feature != QWebEnginePage::DesktopVideoCapture)) {
        QCOMPARE(heard, kind + QStringLiteral(":refused ") + told);
        QCOMPARE(requests.size(), feature < 0 ? 0 : 1);
        if (feature >= 0)
            QCOMPARE(requests.first().at(1).value<QWebEnginePage::Feature>(),
                     QWebEnginePage::Feature(feature));
    } else {
        // No such device here: refused by the engine before the browser was asked.
        QVERIFY2(heard == kind + QStringLiteral(":refused NotFoundError")
                     || heard == kind + QStringLiteral(":refused NotAllowedError"),
                 qPrintable(heard));
    }
    QCOMPARE(dialogs, 0);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(TestPageSafety)
#include "tst_pagesafety.moc"
