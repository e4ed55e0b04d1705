#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/page/webmain.h"
#include "browser/profile/browserurlcache.h"
#include "browser/window/frmie.h"
#include "platform/messagebox.h"
#include "platform/urlcache.h"
#include "platform/urlhistory.h"

#include "browsertestcase.h"
#include "support/browsertestkit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <algorithm>
#include <memory>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// The browser's own cache store, with a library that has no group calls: everything must
// go through the entry walk.
class EntriesOnlyCache : public BrowserUrlCache
{
public:
    using BrowserUrlCache::BrowserUrlCache;
    bool provides(Call call) const override
    {
        return call != FindFirstGroup && call != FindNextGroup && call != DeleteGroup;
    }
};

QStringList completions(frmIE *window)
{
    QStringList list;
    QCompleter *completer = window->txtURL()->completer();
    if (!completer)
        return list;
    QAbstractItemModel *model = completer->model();
    for (int row = 0; row < model->rowCount(); ++row)
        list.append(model->index(row, 0).data().toString());
    return list;
}

} // namespace

// Clearing the history against the real browser profile and address history, with pages of a
// local server that sets a cookie and a cacheable script.
class TestHistoryProfile : public BrowserTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clearRemovesEverything_data();
    void clearRemovesEverything();
    void firstPageAfterClearAlwaysLoads();

private:
    // Waits for a load that finished well, not only for the address.
    frmIE *openWindow(const QString &path);
    bool load(frmIE *window, const QString &path);
    bool waitForLoad(frmIE *window, QSignalSpy &finished, const QUrl &url);

    // A question with a Yes button is answered Yes, any other box OK; all are recorded.
    const MessageBoxes m_yesBoxes{[this](const MessageBoxRequest &request) {
        m_boxes.append(request);
        return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }};
    BoxesHost m_host;
};

void TestHistoryProfile::initTestCase()
{
    m_host.boxes = &m_yesBoxes;
    setUpBrowser({.host = &m_host, .registryInFolder = true});
    if (QTest::currentTestFailed())
        return;

    m_server.addPage(
        "/setcookie.htm", "<html><head><title>set</title></head><body>set</body></html>",
        "text/html; charset=utf-8", {"Set-Cookie: session=abc123; Max-Age=3600; Path=/"});
    m_server.addPage("/check.htm",
                     "<html><head><title>check</title></head><body>check</body></html>");
    m_server.addPage("/cached.htm",
                     "<html><head><title>cached</title><script src=\"/cached.js\"></script></head>"
                     "<body>cached</body></html>");
    m_server.addPage("/cached.js", "document.documentElement.dataset.ran = '1';",
                     "application/javascript", {"Cache-Control: max-age=3600"});
    QVERIFY(m_server.start());
}

void TestHistoryProfile::cleanupTestCase()
{
    tearDownBrowser();
}

void TestHistoryProfile::cleanup()
{
    browser().urlCache().setStore(nullptr);
}

bool TestHistoryProfile::load(frmIE *window, const QString &path)
{
    const QUrl url = m_server.url(path);
    QSignalSpy finished(window->webMain(), &QWebEngineView::loadFinished);
    window->webMain()->load(url);
    return waitForLoad(window, finished, url);
}

// Waits for the load of url to finish (the spy was set up before it started) and for the
// window to show its address.
bool TestHistoryProfile::waitForLoad(frmIE *window, QSignalSpy &finished, const QUrl &url)
{
    const auto finishedWell = [&finished](frmIE *shown, const QUrl &address) {
        const bool done = std::any_of(
            finished.cbegin(), finished.cend(),
            [](const QList<QVariant> &args) { return args.value(0).toBool(); });
        return done && addressShown(shown, address);
    };
    return Test::waitForPage(window, url, finishedWell);
}

frmIE *TestHistoryProfile::openWindow(const QString &path)
{
    auto *window = browser().newWindow();
    QSignalSpy finished(window->webMain(), &QWebEngineView::loadFinished);
    window->setUrlNewWindow(m_server.url(path).toString());
    window->show();
    if (!waitForLoad(window, finished, m_server.url(path)))
        qWarning() << "page did not load:" << path;
    return window;
}

void TestHistoryProfile::clearRemovesEverything_data()
{
    QTest::addColumn<bool>("groupCalls");
    QTest::newRow("groups, then entries") << true;
    QTest::newRow("entries only") << false;
}

void TestHistoryProfile::clearRemovesEverything()
{
    QFETCH(bool, groupCalls);
    std::unique_ptr<EntriesOnlyCache> entriesOnly;
    if (!groupCalls) {
        entriesOnly = std::make_unique<EntriesOnlyCache>(browser().profile(),
                                                         browser().urlHistory());
        browser().urlCache().setStore(entriesOnly.get());
    }
    m_server.clearRequests();
    m_boxes.clear();
    // A row starts without cookies; the script may be in the cache from the row before.

    // Before: the cookie goes back to the server, the script comes from the cache, and the
    // address box completes the pages seen.
    QPointer<frmIE> first = openWindow("/setcookie.htm");
    QVERIFY(load(first, "/check.htm"));
    QCOMPARE(m_server.requestsFor("/check.htm").size(), 1);
    QVERIFY(m_server.requestsFor("/check.htm")
                .last()
                .headers.value("cookie")
                .contains("session=abc123"));
    QVERIFY(load(first, "/cached.htm"));
    const qsizetype scriptFetches = m_server.requestsFor("/cached.js").size();
    QVERIFY(scriptFetches <= 1);
    QVERIFY(load(first, "/check.htm"));
    QVERIFY(load(first, "/cached.htm"));
    QCOMPARE(m_server.requestsFor("/cached.js").size(), scriptFetches);
    QVERIFY(browser().urlHistory()->urls().contains(m_server.url("/setcookie.htm").toString()));
    QTRY_VERIFY(completions(first).contains(m_server.url("/setcookie.htm").toString()));
    auto *store = dynamic_cast<BrowserUrlCache *>(browser().urlCache().store());
    QVERIFY(store);
    QTRY_COMPARE(store->cookies().size(), 1);

    first->menuAction(QStringLiteral("mnuMainToolHistoryClearExplorer"))->trigger();

    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(m_boxes.at(1).text, QStringLiteral("已经清除成功!"));
    QVERIFY(browser().urlHistory()->urls().isEmpty());
    QVERIFY(!QFileInfo::exists(browser().urlHistory()->filePath()));
    QVERIFY(store->cookies().isEmpty());
    QVERIFY(completions(first).isEmpty());
    delete first;

    // After, in a window opened afresh on the same profile: no cookie, no completions from
    // before, and the script is fetched again.
    auto *second = browser().newWindow();
    QSignalSpy finished(second->webMain(), &QWebEngineView::loadFinished);
    second->setUrlNewWindow(m_server.url("/check.htm").toString());
    second->show();
    QVERIFY(waitForLoad(second, finished, m_server.url("/check.htm")));
    QCOMPARE(m_server.requestsFor("/check.htm").size(), 3);
    QVERIFY(!m_server.requestsFor("/check.htm").last().headers.contains("cookie"));
    const QStringList offered = completions(second);
    QVERIFY(!offered.contains(m_server.url("/setcookie.htm").toString()));
    QVERIFY(!offered.contains(m_server.url("/cached.htm").toString()));
    QVERIFY(load(second, "/cached.htm"));
    QCOMPARE(m_server.requestsFor("/cached.js").size(), scriptFetches + 1);

    // A new walk of the cache finds nothing from before the run.
    QStringList left;
    for (const UrlCacheEntry &entry : browser().urlCache().store()->entries())
        left.append(entry.sourceUrl);
    QVERIFY(!left.join(' ').contains("setcookie"));
    QVERIFY(!left.join(' ').contains("session@"));
    delete second;
}

// The page asked for right after the clear arrives every time, without a cookie, and the
// script it uses comes from the server again: twenty rounds in a row in one window.
void TestHistoryProfile::firstPageAfterClearAlwaysLoads()
{
    QPointer<frmIE> window = openWindow("/setcookie.htm");
    QVERIFY(window);
    auto *store = dynamic_cast<BrowserUrlCache *>(installBrowserUrlCache(browser()));
    QVERIFY(store);
    int loaded = 0;
    for (int round = 0; round < 20; ++round) {
        QVERIFY(load(window, "/setcookie.htm"));
        QVERIFY(load(window, "/cached.htm"));
        QTRY_COMPARE(store->cookies().size(), 1);
        m_server.clearRequests();
        m_boxes.clear();

        window->menuAction(QStringLiteral("mnuMainToolHistoryClearExplorer"))->trigger();
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_boxes.at(1).text, QStringLiteral("已经清除成功!"));
        QVERIFY(store->cookies().isEmpty());
        QVERIFY(browser().urlHistory()->urls().isEmpty());

        // At once, no second try: the page must come.
        if (!load(window, "/cached.htm")) {
            qWarning() << "round" << round << ": the page after the clear did not load";
            continue;
        }
        ++loaded;
        QCOMPARE(m_server.requestsFor("/cached.htm").size(), 1);
        QVERIFY(!m_server.requestsFor("/cached.htm").first().headers.contains("cookie"));
        QCOMPARE(m_server.requestsFor("/cached.js").size(), 1);
    }
    QCOMPARE(loaded, 20);
    delete window;
}

QTEST_MAIN(TestHistoryProfile)
#include "tst_historyprofile.moc"
