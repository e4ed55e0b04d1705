/*
 * Drives the browser profile's network bridge and its page loader against a loopback server, and
 * judges them by the request headers the server recorded and the HTML handed back. Cookies are
 * followed both ways: one set in answer to the engine must turn up in a request of the network
 * object, and one set in answer to the network object must turn up in an engine load. Browser,
 * profile and server are shared by the tests, so each cookie test clears the cookie store before
 * it begins. Cookie changes cross over with a delay, so those checks repeat the request until the
 * header fits.
 */
#include "browser/bookdownload/webpageloader.h"
#include "browser/browser.h"
#include "browser/profile/profilenetwork.h"

#include "browsertestcase.h"
#include "support/loopbackhttpserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using namespace Qel3;
using namespace Qel3::Test;

// Requests outside the web engine that carry the browser's cookies and voice, and pages
// loaded through the engine for the text their scripts write.
class TestProfileNetwork : public BrowserTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();

    void engineCookiesAndVoiceReachRequests_data();
    void engineCookiesAndVoiceReachRequests();
    void siteCookiesGoBackToTheEngine();

    void scriptTextIsHandedBack();
    void pagesAreLoadedInTurn();
    void silentServerTimesOutAndTheNextPageLoads();

private:
    bool loadInEngine(const QString &path);
    LoopbackHttpServer::Request fetch(QNetworkAccessManager &network, const QString &path);
};

void TestProfileNetwork::initTestCase()
{
    setUpBrowser({});
    // A failed check inside setUpBrowser() returns only from that call, so the failure has to be
    // asked for here before the server is set up.
    if (QTest::currentTestFailed())
        return;

    m_server.addPage("/login.htm", "<html><body>welcome</body></html>", "text/html; charset=utf-8",
                     {"Set-Cookie: session=abc123; Max-Age=3600; Path=/"});
    m_server.addPage("/visit.htm", "<html><body>visited</body></html>", "text/html; charset=utf-8",
                     {"Set-Cookie: visit=2; Max-Age=3600; Path=/"});
    m_server.addPage("/check.htm", "<html><body>check</body></html>");
    // The script spells the Chinese characters as escapes, so the characters themselves are
    // nowhere in the page as sent. Finding them in the returned HTML proves that the script ran.
    m_server.addPage("/script.htm",
                     "<html><head><title>s</title></head><body><div id=\"text\"></div>"
                     "<script>document.getElementById('text').textContent ="
                     " '\\u7b2c\\u4e00\\u7ae0 written by the script';</script></body></html>");
    // The timer starts in the load event and writes 50 ms later, so a page read at the very moment
    // of loading would still have an empty div.
    m_server.addPage("/late.htm",
                     "<html><body><div id=\"text\"></div><script>window.onload = function () {"
                     " setTimeout(function () { document.getElementById('text').textContent ="
                     " 'after the load'; }, 50); };</script></body></html>");
    m_server.addPage("/one.htm", "<html><body><p>page one</p></body></html>");
    m_server.addPage("/two.htm", "<html><body><p>page two</p></body></html>");
    QVERIFY(m_server.start());
}

// Loads in a page that lives only for this call. Cookies it receives stay, because they belong to
// the profile. False means a failed load or none finished within 15 seconds.
bool TestProfileNetwork::loadInEngine(const QString &path)
{
    QWebEnginePage page(browser().profile());
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(m_server.url(path));
    return finished.wait(15000) && finished.first().first().toBool();
}

// Empties the server's log first, so entry 0 is the request made here. A timeout, a network error
// or an empty log gives a default Request without headers; callers must therefore keep nothing in
// the log that they still need.
LoopbackHttpServer::Request TestProfileNetwork::fetch(QNetworkAccessManager &network,
                                                      const QString &path)
{
    m_server.clearRequests();
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(m_server.url(path))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError)
        return {};
    return m_server.requests().value(0);
}

void TestProfileNetwork::engineCookiesAndVoiceReachRequests_data()
{
    // The two rows cover two routes for a cookie: reported while the network object already
    // exists, or already in the profile when the object is made.
    QTest::addColumn<bool>("madeBefore");
    QTest::newRow("network made before the cookie was set") << true;
    QTest::newRow("network made after the cookie was set") << false;
}

// The site sees one visitor: the cookie the browser got, its user agent and language.
void TestProfileNetwork::engineCookiesAndVoiceReachRequests()
{
    QFETCH(bool, madeBefore);
    browser().profile()->cookieStore()->deleteAllCookies();
    std::unique_ptr<ProfileNetworkAccess> network;
    if (madeBefore)
        network = std::make_unique<ProfileNetworkAccess>(browser().profile());
    m_server.clearRequests();
    QVERIFY(loadInEngine("/login.htm"));
    // A copy, taken before the first fetch() clears the log; the comparisons below still need the
    // engine's headers.
    const LoopbackHttpServer::Request engine = m_server.requestsFor("/login.htm").value(0);
    QVERIFY(!engine.headers.value("user-agent").isEmpty());
    if (!madeBefore)
        network = std::make_unique<ProfileNetworkAccess>(browser().profile());

    // The engine reports its cookies asynchronously.
    LoopbackHttpServer::Request ours;
    // The comma expression sends a new request on each poll and leaves the latest one in ours,
    // which the checks after the wait then read.
    QTRY_VERIFY_WITH_TIMEOUT((ours = fetch(*network, "/check.htm"),
                              ours.headers.value("cookie").contains("session=abc123")),
                             10000);
    QCOMPARE(ours.headers.value("user-agent"), engine.headers.value("user-agent"));
    QCOMPARE(ours.headers.value("accept-language"), engine.headers.value("accept-language"));
    QVERIFY(ours.headers.value("accept-language").startsWith("zh-CN"));

    // A cookie the browser forgets is not sent any more.
    browser().profile()->cookieStore()->deleteAllCookies();
    QTRY_VERIFY_WITH_TIMEOUT(
        (ours = fetch(*network, "/check.htm"), !ours.headers.value("cookie").contains("session")),
        10000);
}

// A cookie a site sets in answer to the download is the browser's too.
void TestProfileNetwork::siteCookiesGoBackToTheEngine()
{
    browser().profile()->cookieStore()->deleteAllCookies();
    ProfileNetworkAccess network(browser().profile());
    // The returned request is of no interest here; the call is made for the Set-Cookie header in
    // the answer.
    fetch(network, "/visit.htm");
    // Each round must clear the log. Otherwise entry 0 would remain the first load of /check.htm,
    // perhaps sent before the cookie arrived, and the wait could not succeed.
    QTRY_VERIFY_WITH_TIMEOUT(
        (m_server.clearRequests(), loadInEngine("/check.htm"),
         m_server.requestsFor("/check.htm").value(0).headers.value("cookie").contains("visit=2")),
        10000);
}

void TestProfileNetwork::scriptTextIsHandedBack()
{
    WebScriptPageLoader loader(browser().profile());
    QString html;
    bool answered = false;
    loader.load(m_server.url("/script.htm"), [&](const QString &page) {
        html = page;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QVERIFY2(html.contains(QStringLiteral("第一章 written by the script")), qPrintable(html));

    // Text written a moment after the load is there too.
    answered = false;
    loader.load(m_server.url("/late.htm"), [&](const QString &page) {
        html = page;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QVERIFY2(html.contains(QStringLiteral("after the load")), qPrintable(html));
    QCOMPARE(loader.pending(), 0);
}

// Requests queue: each answer belongs to its own address, in the order asked.
void TestProfileNetwork::pagesAreLoadedInTurn()
{
    WebScriptPageLoader loader(browser().profile());
    QStringList answers;
    loader.load(m_server.url("/one.htm"), [&](const QString &page) { answers.append(page); });
    loader.load(m_server.url("/two.htm"), [&](const QString &page) { answers.append(page); });
    // No event loop has run since the two calls, so neither can have been answered yet and both
    // still count.
    QCOMPARE(loader.pending(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 20000);
    QVERIFY(answers.at(0).contains("page one"));
    QVERIFY(answers.at(1).contains("page two"));
}

// A server that accepts and never answers costs the timeout, not the download.
void TestProfileNetwork::silentServerTimesOutAndTheNextPageLoads()
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which the address below reads back.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        // Accepted sockets are neither read nor answered. They are children of the server object,
        // so they stay open until it goes at the end of the test.
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    WebScriptPageLoader loader(browser().profile());
    loader.setTimeout(1500);
    QElapsedTimer clock;
    clock.start();
    bool silentAnswered = false;
    QString next;
    loader.load(QUrl(QStringLiteral("http://127.0.0.1:%1/never.htm").arg(silent.serverPort())),
                [&](const QString &page) {
                    silentAnswered = true;
                    // A failed check here leaves only the lambda. The flag is set before it, so
                    // the wait below ends either way and the failure is still recorded.
                    QVERIFY(!page.contains("page one"));
                });
    // Asked for while the silent page is still ahead in the queue, so it can load only once that
    // page has been given up.
    loader.load(m_server.url("/one.htm"), [&](const QString &page) { next = page; });
    QTRY_VERIFY_WITH_TIMEOUT(silentAnswered, 10000);
    // The bound lies 100 ms under the 1500 ms timeout to allow for timer tolerance, yet an answer
    // given at once, as for a refused connection, would fail.
    QVERIFY(clock.elapsed() >= 1400);
    QTRY_VERIFY_WITH_TIMEOUT(next.contains("page one"), 15000);
}

QTEST_MAIN(TestProfileNetwork)

#include "tst_profilenetwork.moc"
