/*
 * Drives the browser window's menu actions and checks what the page, the window and the outside
 * world see of them. The zoom arithmetic is tested on its own, without a window; the other tests
 * trigger actions by name, mostly in windows that show pages of a local server filled in
 * initTestCase. Shell launches go to a fake launcher that a test lends to m_host through
 * ShellInUse, and message boxes are recorded in m_boxes. Most effects arrive later through the
 * event loop, so spies are set up before the trigger and results are awaited. After each test the
 * windows are closed and the save chooser is removed.
 */
#include "browser/browser.h"
#include "browser/page/pagecommands.h"
#include "browser/page/pagezoom.h"
#include "browser/page/webmain.h"
#include "browser/window/findbar.h"
#include "browser/window/frmie.h"
#include "browser/window/sitemenu.h"
#include "browser/window/toolbarimage.h"
#include "core/config.h"
#include "core/paths.h"
#include "core/textcodec.h"

#include "browsertestcase.h"
#include "support/browsertestkit.h"
#include "support/fakeshell.h"
#include "support/loopbackguard.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Joins the parts without escaping. The attributes follow "<body" directly, so they must begin
// with a space. The bytes are UTF-8, matching the declared character set, and properties() calls
// this again to work out the expected size.
QByteArray page(const QString &title, const QString &body, const QString &bodyAttributes = {})
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title
            + QStringLiteral("</title></head><body") + bodyAttributes + QStringLiteral(">") + body
            + QStringLiteral("</body></html>"))
        .toUtf8();
}

// The reader behind the browser: it lends the browser the shell launcher a test hands
// it, for as long as the test holds it.
using ShellHost = BoxesHost;

// Ties the loan to a scope. The launcher is not owned, so declare this after it: locals are
// destroyed in reverse order, and the host then lets go before the launcher is gone. The
// destructor sets null and does not restore an earlier launcher, so two of these must not be
// nested.
class ShellInUse
{
public:
    ShellInUse(ShellHost &host, ShellLauncher *launcher) : m_host(host)
    {
        m_host.launcher = launcher;
    }
    ~ShellInUse() { m_host.launcher = nullptr; }

private:
    ShellHost &m_host;
};

} // namespace

// The site menu, the fixed links and the page commands of the browser window, against
// pages of a local test server.
class TestPageCommands : public BrowserTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test calls the slot with the _data ending first and then runs the slot of the same name
    // once per row.
    void zoomSequence_data();
    void zoomSequence();
    void zoomFactor_data();
    void zoomFactor();

    void siteMenu_data();
    void siteMenu();
    void siteMenuOpensNewWindow();
    void siteMenuFromToolbar();
    void fixedLinks_data();
    void fixedLinks();

    void pageZoomScalesBody();
    void textSizeMarks();
    void offlineToggle();
    void viewSource();
    void viewSourceUnwritable();
    void viewSourceEncoding_data();
    void viewSourceEncoding();
    void programs_data();
    void programs();
    void aboutBox();
    void findBar();
    void editCommands();
    void properties();
    void saveAs();

private:
    // The browser is given this object's address, and ShellInUse changes its launcher while the
    // browser is running.
    ShellHost m_host;
    // Loads a server page in a window that is already open, the way a user would, and reports
    // whether it was shown.
    bool navigate(frmIE *window, const QString &path);
    QVariant evaluate(frmIE *window, const QString &script);
    PageCommands *commands(frmIE *window) { return PageCommands::of(window); }
};

void TestPageCommands::initTestCase()
{
    // A page counts as shown when the take button is enabled again.
    m_pageShown = takeButtonEnabled;
    setUpBrowser({.host = &m_host});
    // A failed check inside a helper returns from that helper alone, so the failure has to be
    // looked for here before going on.
    if (QTest::currentTestFailed())
        return;

    // The wide box gives a scroll width that can be measured, and the red colour shows later
    // whether the page's own inline style survived the zoom.
    m_server.addPage("/styled.htm",
                     page("styled",
                          "<div id=\"box\" style=\"width: 2000px; height: 20px\">box</div>",
                          " style=\"margin: 0; color: red\""));
    m_server.addPage("/plain.htm",
                     page("plain", "<div style=\"width: 2000px; height: 20px\">plain</div>",
                          " style=\"margin: 0\""));
    m_server.addPage("/text.htm", page("text", "<p id=\"p\">some text</p>"));
    // Has a line break between the paragraphs and a character outside the basic plane, which takes
    // four bytes in UTF-8; viewSource needs both.
    m_server.addPage("/source.htm", page("源文件", "<p>源文件 𠀀</p>\n<p>second</p>"));
    m_server.addPage("/source2.htm", page("second source", "<p>the second page</p>"));
    // Two matches for "apple" when case is ignored, one when it counts. findBar relies on these
    // numbers.
    m_server.addPage("/fruit.htm", page("fruit", "<p>Apple apple banana</p>"));
    m_server.addPage("/form.htm",
                     page("form", "<p id=\"p\">copy me</p><input id=\"box\" value=\"cut me\">"));
    QVERIFY(m_server.start());
}

void TestPageCommands::init()
{
    // Tests count boxes and look for requested addresses, so records from an earlier test must not
    // be left over.
    m_guard->clear();
    m_boxes.clear();
}

void TestPageCommands::cleanup()
{
    // Several tests compare the number of open windows, so each has to start with none. This runs
    // after a failed test as well.
    closeBrowserWindows();
    // The chooser set in saveAs refers to that test's local variables, which are gone by now, so
    // it must not stay installed.
    browser().setSaveFileChooser({});
}

void TestPageCommands::cleanupTestCase()
{
    tearDownBrowser();
}

bool TestPageCommands::navigate(frmIE *window, const QString &path)
{
    // The enabled button is the sign that a page is shown. Left enabled from the page before, it
    // would let the wait end too soon.
    window->imgOpen()->setEnabled(false);
    window->txtURL()->setText(m_server.url(path).toString());
    window->menuAction("mnuMainViewGoAddress")->trigger();
    return waitForPage(window, m_server.url(path));
}

QVariant TestPageCommands::evaluate(frmIE *window, const QString &script)
{
    return window->webMain()->evaluateScript(script);
}

void TestPageCommands::zoomSequence_data()
{
    // Columns: the menu items chosen one after another, the percent text each one gives, and the
    // rounded number remembered after it. Item 0 enlarges by 1.2, item 1 reduces to 0.8, items 3
    // to 9 are fixed sizes.
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("percents");

    // 100 gives 120, then 144, then 172.8, which is remembered as 173.
    QTest::newRow("enlarge from a new window")
        << QList<int>{0, 0, 0} << QStringList{"120", "144", "172.8"} << QList<int>{120, 144, 173};
    // The fourth step shows the rounding: 173 times 1.2 is 207.6, while the exact product of 172.8
    // would be 207.36.
    QTest::newRow("enlarge on") << QList<int>(
        9, 0) << QStringList{"120", "144", "172.8", "207.6", "249.6", "300", "360", "432", "518.4"}
                                << QList<int>{120, 144, 173, 208, 250, 300, 360, 432, 518};
    // Reducing comes to rest at 2: 2 times 0.8 is 1.6, which rounds to 2 again, so the percent
    // cannot reach 0.
    QTest::newRow("reduce to the floor")
        << QList<int>(18, 1)
        << QStringList{"80",   "64",  "51.2", "40.8", "32.8", "26.4", "20.8", "16.8", "13.6",
                       "11.2", "8.8", "7.2",  "5.6",  "4.8",  "4",    "3.2",  "2.4",  "1.6"}
        << QList<int>{80, 64, 51, 41, 33, 26, 21, 17, 14, 11, 9, 7, 6, 5, 4, 3, 2, 2};
    QTest::newRow("50 then enlarge")
        << QList<int>{3, 0} << QStringList{"50", "60"} << QList<int>{50, 60};
    // A fixed size does not depend on what was remembered before it.
    QTest::newRow("fixed items") << QList<int>{3, 4, 5, 6, 7, 8, 9}
                                 << QStringList{"50", "75", "100", "125", "150", "200", "400"}
                                 << QList<int>{50, 75, 100, 125, 150, 200, 400};
    QTest::newRow("reduce after 400")
        << QList<int>{9, 1} << QStringList{"400", "320"} << QList<int>{400, 320};
}

// The window remembers the rounded percent and multiplies that, not the exact product.
void TestPageCommands::zoomSequence()
{
    QFETCH(QList<int>, items);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, percents);
    // 0 stands for a window that has not been zoomed. effectiveZoomPercent turns it into the
    // starting size, which must be 100 for the first enlargement to give 120.
    int remembered = 0;
    QStringList gotTexts;
    QList<int> gotPercents;
    for (int item : items) {
        remembered = effectiveZoomPercent(remembered);
        const QString text = pageZoomText(item, remembered);
        // The number is taken back from the text, so the next round starts from the rounded value.
        remembered = zoomPercentOf(text);
        gotTexts.append(text);
        gotPercents.append(remembered);
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotPercents, percents);
    // Item 2 is neither a step nor a size, so it gives no text.
    QVERIFY(pageZoomText(2, 100).isEmpty());
}

void TestPageCommands::zoomFactor_data()
{
    // The factor is the percent divided by 100 with exactly two decimals: 172.8 gives 1.728 and so
    // 1.73, 518.4 gives 5.18, and 50 keeps its last zero as 0.50.
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("factor");
    QTest::newRow("120") << "120"
                         << "1.20";
    QTest::newRow("172.8") << "172.8"
                           << "1.73";
    QTest::newRow("50") << "50"
                        << "0.50";
    QTest::newRow("2") << "2"
                       << "0.02";
    QTest::newRow("400") << "400"
                         << "4.00";
    QTest::newRow("518.4") << "518.4"
                           << "5.18";
}

void TestPageCommands::zoomFactor()
{
    QFETCH(QString, percent);
    QFETCH(QString, factor);
    QCOMPARE(zoomFactorText(percent), factor);
    // For 120 the whole text is "(zoom:1.20;)".
    QCOMPARE(zoomStyleText(percent), QStringLiteral("(zoom:") + factor + QStringLiteral(";)"));
}

void TestPageCommands::siteMenu_data()
{
    // The index is both the position in the menu and the number in the action's name. A caption of
    // "-" means a separator, which has no address.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("address");
    const QString none;
    QTest::newRow("0") << 0 << "栎舟电子书首页" << PublisherBookPage();
    QTest::newRow("1") << 1 << "-" << none;
    QTest::newRow("2") << 2 << "爱尚文学网" << siteHomePage(ConfigKey::SiteAishang);
    QTest::newRow("3") << 3 << "三九中文网" << siteHomePage(ConfigKey::SiteSanjiu);
    QTest::newRow("4") << 4 << "凤鸣轩" << siteHomePage(ConfigKey::SiteFengmingxuan);
    QTest::newRow("5") << 5 << "龙博文学网" << siteHomePage(ConfigKey::SiteLongbo);
    QTest::newRow("6") << 6 << "亲书520" << siteHomePage(ConfigKey::SiteQinshu520);
    QTest::newRow("7") << 7 << "-" << none;
    QTest::newRow("8") << 8 << "有声小说网(听小说)" << siteHomePage(ConfigKey::SiteAudioNovel);
    QTest::newRow("9") << 9 << "-" << none;
    QTest::newRow("10") << 10 << "快眼看书" << siteHomePage(ConfigKey::SiteKuaiyan);
    QTest::newRow("11") << 11 << "狗狗书籍" << siteHomePage(ConfigKey::SiteGougou);
}

void TestPageCommands::siteMenu()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, address);
    frmIE window(browser());
    // The window is never shown in this test, so loading is asked for before its menu is read.
    window.ensureLoaded();
    const QList<QAction *> items = window.mnuMainVideo()->actions();
    QCOMPARE(items.size(), 12);
    QAction *item = items.at(index);
    // The action found by name has to be the very object at that position, so the numbering and
    // the order cannot drift apart.
    QCOMPARE(item, window.menuAction(QStringLiteral("mnuMainVideoSite(%1)").arg(index)));
    QCOMPARE(item->isSeparator(), caption == QLatin1String("-"));
    if (!item->isSeparator())
        QCOMPARE(item->text(), caption);
    // Checked for separators too, whose tag must be empty.
    QCOMPARE(siteMenuTag(item), address);
    // The expected address comes from the same settings as the tag, so its form is checked
    // separately here.
    if (!address.isEmpty())
        QVERIFY(QUrl(address).isValid() && QUrl(address).scheme() == QLatin1String("http"));
    for (QAction *each : items)
        QVERIFY(each->text() != QStringLiteral("在线小说首页"));
}

// Choosing a site opens it in a new window; the window whose menu was used stays.
void TestPageCommands::siteMenuOpensNewWindow()
{
    frmIE *window = openWindow("/text.htm");
    window->menuAction("mnuMainVideoSite(10)")->trigger();
    QCOMPARE(browser().windows().size(), 2);
    // Takes whichever window is not the first one, so nothing depends on the order of the list.
    frmIE *opened = browser().windows().at(browser().windows().at(0) == window ? 1 : 0);
    QCOMPARE(opened->urlNewWindow(), siteHomePage(ConfigKey::SiteKuaiyan));
    QVERIFY(opened->isVisible());
    // The request goes out only once the event loop runs. It is looked up in the guard's record,
    // so the site itself does not have to answer.
    QTRY_VERIFY(m_guard->wasRequested(QUrl(siteHomePage(ConfigKey::SiteKuaiyan))));
    // The window whose menu was used must still show its own page.
    QCOMPARE(window->webMain()->url(), m_server.url("/text.htm"));

    window->menuAction("mnuMainVideoSite(0)")->trigger();
    QCOMPARE(browser().windows().size(), 3);
    QTRY_VERIFY(m_guard->wasRequested(QUrl(PublisherBookPage())));
}

void TestPageCommands::siteMenuFromToolbar()
{
    frmIE *window = openWindow("/text.htm");
    // Clicks near the top left corner of the button. The menu may open after the click has
    // returned, hence the wait.
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Sites), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(window->mnuMainVideo()->isVisible());
    QCOMPARE(window->mnuMainVideo()->actions().size(), 12);
    // An open popup menu takes the mouse and keyboard, so it is closed before the next test.
    window->mnuMainVideo()->hide();
}

void TestPageCommands::fixedLinks_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("address");
    QTest::newRow("browser home page") << "mnuMainHelpSoftPage" << PublisherSoftwarePage();
    QTest::newRow("site directory") << "mnuMainFavoriteFix3" << PublisherDirectoryPage();
    QTest::newRow("book page") << "mnuMainFavoriteFix1" << PublisherBookPage();
    QTest::newRow("pictures") << "mnuMainFavoriteFix2" << PublisherPicturesPage();
    // An empty address marks the row in which nothing may open.
    QTest::newRow("user link") << "mnuMainFavoriteUser(0)"
                               << "";
}

void TestPageCommands::fixedLinks()
{
    QFETCH(QString, item);
    QFETCH(QString, address);
    frmIE *window = openWindow("/text.htm");
    window->menuAction(item)->trigger();
    if (address.isEmpty()) {
        // The user link's tag is empty: nothing opens and the page stays.
        QCOMPARE(browser().windows().size(), 1);
        QCOMPARE(window->webMain()->url(), m_server.url("/text.htm"));
        return;
    }
    // The address expected and the one opened come from the same function, so comparing them would
    // miss a wrong address. The ending is therefore checked against a fixed text.
    QVERIFY(address.endsWith(item == "mnuMainHelpSoftPage" ? "/soft" : ".htm"));
    QCOMPARE(browser().windows().size(), 2);
    frmIE *opened = browser().windows().at(browser().windows().at(0) == window ? 1 : 0);
    QCOMPARE(opened->urlNewWindow(), address);
}

void TestPageCommands::pageZoomScalesBody()
{
    frmIE *window = openWindow("/styled.htm");
    PageCommands *page = commands(window);
    QVERIFY(page);
    // 0 means not zoomed yet, not a size of nothing.
    QCOMPARE(page->PageZoomPercent(), 0);
    const double width = evaluate(window, "document.documentElement.scrollWidth").toDouble();
    QVERIFY(width >= 2000);

    // Set up before the first trigger. The percent changes at once, but the script in the page
    // finishes later, and the page may be measured only after this signal.
    QSignalSpy done(page, &PageCommands::pageScriptDone);
    window->menuAction("mnuMainViewPageZoomX(0)")->trigger();
    QCOMPARE(page->PageZoomPercent(), 120);
    QTRY_COMPARE(done.size(), 1);
    // The page's own inline style is replaced; the body really is 1.2 times as wide.
    QCOMPARE(evaluate(window, "document.body.style.cssText").toString(),
             QStringLiteral("zoom: 1.2;"));
    QCOMPARE(evaluate(window, "getComputedStyle(document.body).color").toString(),
             QStringLiteral("rgb(0, 0, 0)"));
    const double zoomed = evaluate(window, "document.documentElement.scrollWidth").toDouble();
    // The inline margin of 0 is lost with the old style, so the body's default margin can add a
    // few pixels. The tolerance allows for that: with a width of 2000, anything between 2380 and
    // 2420 passes.
    QVERIFY2(qAbs(zoomed / width - 1.2) < 0.01, qPrintable(QString::number(zoomed)));

    window->menuAction("mnuMainViewPageZoomX(0)")->trigger();
    QCOMPARE(page->PageZoomPercent(), 144);
    QTRY_COMPARE(done.size(), 2);
    QCOMPARE(evaluate(window, "document.body.style.zoom").toString(), QStringLiteral("1.44"));

    // Another page shows at its own size; the window still starts from 144.
    QVERIFY(navigate(window, "/plain.htm"));
    // The zoom is a style on the old page's body, so it goes away with that page, while the window
    // keeps its number.
    QCOMPARE(evaluate(window, "document.body.style.zoom").toString(), QString());
    window->menuAction("mnuMainViewPageZoomX(0)")->trigger();
    // 144 times 1.2 is 172.8, remembered as 173 and applied as 1.73.
    QCOMPARE(page->PageZoomPercent(), 173);
    QTRY_COMPARE(done.size(), 3);
    QCOMPARE(evaluate(window, "document.body.style.zoom").toString(), QStringLiteral("1.73"));

    // 50% then enlarge gives 60%.
    window->menuAction("mnuMainViewPageZoomX(3)")->trigger();
    // Triggered without waiting for the first script. The number is already 50, so this gives 60,
    // and both scripts have to report, which takes the count from 3 to 5.
    window->menuAction("mnuMainViewPageZoomX(0)")->trigger();
    QCOMPARE(page->PageZoomPercent(), 60);
    QTRY_COMPARE(done.size(), 5);
    QCOMPARE(evaluate(window, "document.body.style.zoom").toString(), QStringLiteral("0.6"));

    // The hidden 125% item has its action too.
    window->menuAction("mnuMainViewPageZoomX(6)")->trigger();
    QCOMPARE(page->PageZoomPercent(), 125);
}

void TestPageCommands::textSizeMarks()
{
    frmIE *window = openWindow("/text.htm");
    // Reads the checked state of all five items at once, so each comparison also shows that no
    // second item is marked.
    auto marks = [window] {
        QList<bool> checked;
        for (int i = 0; i < 5; ++i)
            checked.append(window->menuAction(QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(i))
                               ->isChecked());
        return checked;
    };
    // A new window marks no size, although the engine has its own default.
    QCOMPARE(marks(), QList<bool>(5, false));

    window->menuAction("mnuMainViewFontSizeZoom(3)")->trigger();
    QCOMPARE(marks(), (QList<bool>{false, false, false, true, false}));
    QCOMPARE(window->webMain()->page()->settings()->fontSize(QWebEngineSettings::DefaultFontSize),
             PageCommands::fontSizeOfLevel(3));
    // The setting reaches the laid out page a little later, so the computed size of the paragraph
    // is awaited.
    QTRY_COMPARE(
        evaluate(window, "getComputedStyle(document.getElementById('p')).fontSize").toString(),
        QStringLiteral("%1px").arg(PageCommands::fontSizeOfLevel(3)));

    // Choosing the marked item again keeps its mark.
    window->menuAction("mnuMainViewFontSizeZoom(3)")->trigger();
    // A checkable action flips its own state when triggered, so a second choice would remove the
    // mark if it were not set again.
    QCOMPARE(marks(), (QList<bool>{false, false, false, true, false}));
    window->menuAction("mnuMainViewFontSizeZoom(0)")->trigger();
    QCOMPARE(marks(), (QList<bool>{true, false, false, false, false}));

    // The five sizes grow from smallest to largest, the middle one the engine's usual 16.
    for (int level = 1; level < 5; ++level)
        QVERIFY(PageCommands::fontSizeOfLevel(level) > PageCommands::fontSizeOfLevel(level - 1));
    QCOMPARE(PageCommands::fontSizeOfLevel(2), 16);
}

void TestPageCommands::offlineToggle()
{
    frmIE *window = openWindow("/text.htm");
    PageCommands *page = commands(window);
    QAction *offline = window->menuAction("mnuMainFileOffLine");
    QVERIFY(!offline->isChecked());
    QVERIFY(!page->isOffline());
    // A new window is silent already, so only the second use of the item can show a change here.
    QVERIFY(window->webMain()->isSilent());

    // First use: marked, offline, silent. Nothing reaches the server.
    offline->trigger();
    QVERIFY(offline->isChecked());
    QVERIFY(page->isOffline());
    QVERIFY(window->webMain()->isSilent());
    // Created after the first page has loaded, so it counts only what follows. It stays in use to
    // the end, where the count has to rise.
    QSignalSpy requests(&m_server, &LoopbackHttpServer::requested);
    QSignalSpy finished(window->webMain()->page(), &QWebEnginePage::loadFinished);
    // navigate() is not used here, because it waits for the page to be shown and this load has to
    // fail.
    window->txtURL()->setText(m_server.url("/plain.htm").toString());
    window->menuAction("mnuMainViewGoAddress")->trigger();
    QTRY_VERIFY(!finished.isEmpty());
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(requests.isEmpty());

    // Second use: no mark, online, and the engine's dialogs are no longer suppressed.
    offline->trigger();
    QVERIFY(!offline->isChecked());
    QVERIFY(!page->isOffline());
    QVERIFY(!window->webMain()->isSilent());
    // The same address that failed offline now loads, in the same window.
    QVERIFY(navigate(window, "/plain.htm"));
    QVERIFY(requests.size() >= 1);
}

// The markup inside the root element, CR LF line breaks, in the character set the page
// declares (UTF-8 here), into the writable data folder; then the text editor opens it. A
// second use from another window rewrites it.
void TestPageCommands::viewSource()
{
    FakeShellLauncher shell;
    // Declared after the launcher, so the host gives it back before it is destroyed.
    const ShellInUse shellInUse(m_host, &shell);
    const QString path = PageCommands::pageSourcePath();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("HTML_Source.txt"));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(writableDataFolder()).absolutePath());
    // Creating a link fails when the name is taken, so a file left by an earlier run goes first.
    QFile::remove(path);
    // A symbolic link at the name is replaced by the file, never written through.
    QTemporaryDir elsewhere;
    // The target does not exist. Writing through the link would create it, which the last check on
    // linkTarget would notice.
    const QString linkTarget = elsewhere.filePath(QStringLiteral("autostart.desktop"));
    QVERIFY(QFile::link(linkTarget, path));

    frmIE *window = openWindow("/source.htm");
    const QString markup = evaluate(window, "document.documentElement.innerHTML").toString();
    QVERIFY(markup.startsWith(QStringLiteral("<head>")));
    // Without a line break in the markup the CR LF comparison below would prove nothing.
    QVERIFY(markup.contains(u'\n'));
    window->menuAction("mnuMainViewSourceCode")->trigger();
    QTRY_COMPARE(shell.calls().size(), 1);
    QCOMPARE(shell.calls().first().kind, FakeShellLauncher::TextEditor);
    QCOMPARE(shell.calls().first().target, path);
    QString expected = markup;
    expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Compares the bytes, not the text, so a byte order mark or a bare LF would be found. One more
    // line break is expected after the markup.
    QCOMPARE(readAll(path), (expected + QStringLiteral("\r\n")).toUtf8());
    QVERIFY(QString::fromUtf8(readAll(path)).contains(QStringLiteral("源文件 𠀀")));
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(!QFileInfo::exists(linkTarget));

    frmIE *second = openWindow("/source2.htm");
    second->menuAction("mnuMainViewSourceCode")->trigger();
    QTRY_COMPARE(shell.calls().size(), 2);
    const QString text = QString::fromUtf8(readAll(path));
    QVERIFY(text.contains(QStringLiteral("the second page")));
    // Nothing of the first page may remain, so the file is replaced and not added to.
    QVERIFY(!text.contains(QStringLiteral("源文件")));
}

// A page-source file that cannot be written still opens in the editor; the log says why.
void TestPageCommands::viewSourceUnwritable()
{
    FakeShellLauncher shell;
    const ShellInUse shellInUse(m_host, &shell);
    const QString path = PageCommands::pageSourcePath();
    QFile::remove(path);
    // A folder with the file's name makes opening it for writing fail, whatever rights the user
    // running the test has.
    QVERIFY(QDir().mkpath(path));

    frmIE *window = openWindow("/source.htm");
    // Has to come before the trigger. The test also fails if the warning does not arrive, so this
    // checks the log entry as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("mnuMainViewSourceCode_Click.*HTML_Source"));
    window->menuAction("mnuMainViewSourceCode")->trigger();
    QTRY_COMPARE(shell.calls().size(), 1);
    QCOMPARE(shell.calls().first().target, path);
    QVERIFY(QFileInfo(path).isDir());
    // rmdir removes only an empty folder, so this also shows that nothing was put inside. It frees
    // the name for the tests that follow.
    QVERIFY(QDir().rmdir(path));
}

void TestPageCommands::viewSourceEncoding_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encoding"); // of the file written

    const QString text = QStringLiteral("<p>中文</p>");
    // Puts the declaration ahead of the title and the text, so the rows differ only in what they
    // declare and how they are encoded.
    auto pageIn = [&text](const QString &head) {
        return QStringLiteral("<html><head>") + head
               + QStringLiteral("<title>t</title></head><body>") + text
               + QStringLiteral("</body></html>");
    };
    QTest::newRow("meta charset utf-8")
        << QStringLiteral("/enc-utf8.htm") << pageIn("<meta charset=\"utf-8\">").toUtf8()
        << QByteArray("text/html; charset=utf-8") << QByteArray("UTF-8");
    // The server names no character set here, so the page's own declaration is what counts. The
    // file is expected in GB18030, which contains all of GBK.
    QTest::newRow("meta charset gbk")
        << QStringLiteral("/enc-gbk.htm") << toGb18030(pageIn("<meta charset=\"gbk\">"))
        << QByteArray("text/html") << QByteArray("GB18030");
    // The older form of the declaration, with the name in capitals and inside a content value.
    QTest::newRow("http-equiv gb2312")
        << QStringLiteral("/enc-gb2312.htm")
        << toGb18030(
               pageIn("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">"))
        << QByteArray("text/html") << QByteArray("GB18030");
    // Single quotes round the name must be understood too.
    QTest::newRow("meta charset big5")
        << QStringLiteral("/enc-big5.htm")
        << QByteArray(QStringEncoder("Big5").encode(pageIn("<meta charset='big5'>")))
        << QByteArray("text/html") << QByteArray("Big5");
    // Nothing declared in the source (the server named the set): UTF-8.
    QTest::newRow("no declaration")
        << QStringLiteral("/enc-none.htm") << toGb18030(pageIn(QString()))
        << QByteArray("text/html; charset=gb18030") << QByteArray("UTF-8");
}

// The file is written in the set its source declares, so that it is read back as written.
void TestPageCommands::viewSourceEncoding()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encoding);
    // Each row has its own address, so no row can be answered with the page of another.
    m_server.addPage(path, body, contentType);
    FakeShellLauncher shell;
    const ShellInUse shellInUse(m_host, &shell);
    const QString file = PageCommands::pageSourcePath();
    QFile::remove(file);

    frmIE *window = openWindow(path);
    const QString markup = evaluate(window, "document.documentElement.innerHTML").toString();
    // First makes sure the engine decoded the page correctly. Otherwise garbled text could match
    // itself in the comparison below.
    QVERIFY2(markup.contains(QStringLiteral("<p>中文</p>")), qPrintable(markup));
    window->menuAction("mnuMainViewSourceCode")->trigger();
    QTRY_COMPARE(shell.calls().size(), 1);

    // The line break at the end is added before the replacement, so it becomes CR LF as well.
    QString expected = markup + QStringLiteral("\n");
    expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QStringEncoder encoder(encoding.constData());
    // Qt may lack a character set, depending on how it was built. Then the encoder is invalid and
    // the comparison would mean nothing.
    QVERIFY(encoder.isValid());
    QCOMPARE(readAll(file), QByteArray(encoder.encode(expected)));
    QStringDecoder decoder(encoding.constData());
    QVERIFY(QString(decoder.decode(readAll(file))).contains(QStringLiteral("<p>中文</p>")));
}

void TestPageCommands::programs_data()
{
    // Columns: the menu item, the programs to be found on the search path, the kind of launch
    // expected, and its target. A kind of -1 means that nothing may start.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    // kate is expected although mousepad is there and listed before it: the browser's own order of
    // preference decides.
    QTest::newRow("text editor") << "mnuMainToolEXENotepad"
                                 << QStringList{"xcalc", "mousepad", "kate"}
                                 << int(FakeShellLauncher::Program) << "kate";
    QTest::newRow("no text editor") << "mnuMainToolEXENotepad" << QStringList{"xcalc"} << -1 << "";
    // In the same way galculator is preferred to xcalc, and an editor on the path is not mistaken
    // for a calculator.
    QTest::newRow("calculator") << "mnuMainToolEXECalc"
                                << QStringList{"xcalc", "galculator", "kate"}
                                << int(FakeShellLauncher::Program) << "galculator";
    QTest::newRow("no calculator") << "mnuMainToolEXECalc" << QStringList{} << -1 << "";
    // Needs no program on the path, since the folder is opened as a file address.
    QTest::newRow("file manager") << "mnuMainToolEXEExplorer" << QStringList{}
                                  << int(FakeShellLauncher::Url)
                                  << QUrl::fromLocalFile(programFolder()).toString();
}

// Programs are found on the search path and started from an argument list in the
// program's folder; none found, nothing starts and the user is told.
void TestPageCommands::programs()
{
    QFETCH(QString, item);
    QFETCH(QStringList, installed);
    QFETCH(int, kind);
    QFETCH(QString, target);
    // This folder becomes the entire search path, so programs installed on the machine cannot
    // change the result.
    QTemporaryDir bin;
    for (const QString &name : installed) {
        QFile program(bin.filePath(name));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // A file without the execute right would not count as a program when the path is searched.
        QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    FakeShellLauncher shell;
    const ShellInUse shellInUse(m_host, &shell);
    frmIE window(browser());
    m_boxes.clear();
    window.menuAction(item)->trigger();
    // Put back straight after the trigger and before the checks, since a failed check leaves the
    // function and would leave the wrong path for later tests.
    qputenv("PATH", oldPath);

    // Nothing to start: a message names what is missing, and the browser goes on.
    if (kind < 0) {
        QVERIFY(shell.calls().isEmpty());
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().text.startsWith(QStringLiteral("找不到")),
                 qPrintable(m_boxes.first().text));
        QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
        return;
    }
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(shell.calls().size(), 1);
    const FakeShellLauncher::Call call = shell.calls().first();
    QCOMPARE(int(call.kind), kind);
    if (call.kind == FakeShellLauncher::Program) {
        // The launcher must receive the full path of the program found, not its bare name.
        QCOMPARE(call.target, bin.filePath(target));
        QVERIFY(call.arguments.isEmpty());
        QCOMPARE(call.workingDirectory, programFolder());
    } else {
        QCOMPARE(call.target, target);
    }
}

void TestPageCommands::aboutBox()
{
    frmIE window(browser());
    window.menuAction("mnuMainHelpAbout")->trigger();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().icon, QMessageBox::Information);
    QCOMPARE(m_boxes.first().title, QStringLiteral("关于"));
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Ok);
    // Comparing the list of lines fixes their number and order too. The space at the end of the
    // first line is part of the expected text.
    QCOMPARE(m_boxes.first().text.split(u'\n'),
             (QStringList{"Qel3IE 影视浏览器 - Qel3 IE ", "版本：V2.2",
                          "主页：" + PublisherHomePage()}));
    QVERIFY(PublisherHomePage().startsWith(QStringLiteral("http://")));
}

void TestPageCommands::findBar()
{
    frmIE *window = openWindow("/fruit.htm");
    FindBar *bar = commands(window)->findBar();
    QVERIFY(!bar->isVisible());
    // Compared with the platform's standard key for finding, so no particular key is written down
    // here.
    QCOMPARE(window->menuAction("mnuMainEditFind")->shortcut(), QKeySequence(QKeySequence::Find));

    window->menuAction("mnuMainEditFind")->trigger();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->textBox()->hasFocus());
    // The signal carries the number of the current match first, counted from 1, and then the
    // total.
    QSignalSpy found(bar, &FindBar::found);
    QTest::keyClicks(bar->textBox(), "apple");
    // Each typed letter can start a search of its own, so the wait is for the last result to show
    // two matches, not for the first signal.
    QTRY_VERIFY(!found.isEmpty() && found.last().at(1).toInt() == 2);
    QCOMPARE(found.last().at(0).toInt(), 1);

    // Enter goes to the next match, Shift+Enter back; matching case finds one.
    found.clear();
    // The spy is emptied before each key, so the next signal seen must come from that key.
    QTest::keyClick(bar->textBox(), Qt::Key_Return);
    QTRY_VERIFY(!found.isEmpty());
    QCOMPARE(found.last().at(0).toInt(), 2);
    QCOMPARE(bar->resultText(), QStringLiteral("2/2"));
    found.clear();
    QTest::keyClick(bar->textBox(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_VERIFY(!found.isEmpty());
    QCOMPARE(found.last().at(0).toInt(), 1);
    found.clear();
    // Ticking the box is enough to search again without a key press. Only the lower case "apple"
    // is left, so the total drops to 1.
    bar->matchCase()->setChecked(true);
    QTRY_VERIFY(!found.isEmpty());
    QCOMPARE(found.last().at(1).toInt(), 1);
    QCOMPARE(bar->resultText(), QStringLiteral("1/1"));

    // Esc closes the bar and clears the marks.
    QTest::keyClick(bar->textBox(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->resultText(), QString());
}

void TestPageCommands::editCommands()
{
    frmIE *window = openWindow("/form.htm");
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is shared with other programs and tests. Old text in it could satisfy the
    // checks below.
    clipboard->clear();

    window->menuAction("mnuMainEditSelectAll")->trigger();
    QTRY_VERIFY(
        evaluate(window, "window.getSelection().toString()").toString().contains("copy me"));
    window->menuAction("mnuMainEditCopy")->trigger();
    QTRY_VERIFY(clipboard->text().contains(QStringLiteral("copy me")));

    // Cut from the text box, then paste it back twice.
    evaluate(window, "var b = document.getElementById('box'); b.focus(); b.select();");
    // Works on the selection the script has just made inside the text box, not on the earlier
    // selection of the whole page.
    window->menuAction("mnuMainEditCut")->trigger();
    // The page and the clipboard change at different moments, so each one is awaited.
    QTRY_COMPARE(evaluate(window, "document.getElementById('box').value").toString(), QString());
    QTRY_COMPARE(clipboard->text(), QStringLiteral("cut me"));
    window->menuAction("mnuMainEditPaste")->trigger();
    // After the first paste the cursor stands behind the new text, so the second adds to it and
    // gives "cut mecut me".
    window->menuAction("mnuMainEditPaste")->trigger();
    QTRY_COMPARE(evaluate(window, "document.getElementById('box').value").toString(),
                 QStringLiteral("cut mecut me"));
}

void TestPageCommands::properties()
{
    frmIE *window = openWindow("/text.htm");
    PageCommands *cmds = commands(window);
    window->menuAction("mnuMainFileProperty")->trigger();
    // The dialog does not have to exist when the trigger returns, so both its creation and its
    // showing are awaited.
    QTRY_VERIFY(cmds->propertiesDialog());
    QDialog *dialog = cmds->propertiesDialog();
    QTRY_VERIFY(dialog->isVisible());
    auto field = [dialog](const char *name) {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(dialog->windowTitle(), QStringLiteral("属性"));
    QCOMPARE(field("propertyTitle"), QStringLiteral("text"));
    QCOMPARE(field("propertyAddress"), m_server.url("/text.htm").toString());
    QCOMPARE(field("propertyType"), QStringLiteral("text/html"));
    // Must be the same call as the one for /text.htm in initTestCase, because the dialog is
    // expected to show the size of the body in bytes.
    const QByteArray body = page("text", "<p id=\"p\">some text</p>");
    QCOMPARE(field("propertySize"), QStringLiteral("%1 字节").arg(body.size()));
    dialog->close();
}

void TestPageCommands::saveAs()
{
    frmIE *window = openWindow("/text.htm");
    QString suggested;
    const QString target = m_dir.filePath("saved.htm");
    // Stands in for the file dialog: it receives the suggested name, sets the format through the
    // pointer and returns the path to save to. The locals are captured by reference, so it may be
    // used only while this test runs.
    browser().setSaveFileChooser(
        [&](QWidget *, const QString &name, QWebEngineDownloadRequest::SavePageFormat *format) {
            suggested = name;
            *format = QWebEngineDownloadRequest::SingleHtmlSaveFormat;
            return target;
        });
    window->menuAction("mnuMainFileSaveAs")->trigger();
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("text.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, 15000);
    // The file can have a size before all of it is written, so the content is awaited separately.
    QTRY_VERIFY(readAll(target).contains("some text"));

    // Cancelled: nothing is saved.
    browser().setSaveFileChooser(
        [](QWidget *, const QString &, QWebEngineDownloadRequest::SavePageFormat *) {
            return QString();
        });
    window->menuAction("mnuMainFileSaveAs")->trigger();
    // That nothing happens cannot be awaited, so a short pause gives a wrongly started save the
    // time to leave a file.
    QTest::qWait(100);
    // The folder may hold just the file of the first save.
    QCOMPARE(QDir(m_dir.path()).entryList({"*.htm"}), QStringList{"saved.htm"});
}

// The moc output has to be included after the class, because a class with Q_OBJECT is defined in
// this .cpp file.
QTEST_MAIN(TestPageCommands)
#include "tst_pagecommands.moc"
