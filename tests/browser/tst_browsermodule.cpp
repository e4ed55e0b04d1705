/*
 * Feeds plain values to the layout function, the settings loader and the address history, and
 * compares what comes back or lands on disk. The layout cases pass one geometry from call to call,
 * since a size that cannot be applied keeps the earlier extent. The settings cases write registry
 * stores in temporary folders and start from stale fields, so a field the loader skips shows up.
 * The history cases each use their own file under one shared temporary folder, so they do not
 * depend on each other's order.
 */
#include "browser/iemodule.h"
#include "browser/window/browserlayout.h"
#include "core/config.h"
#include "platform/registry.h"
#include "platform/urlhistory.h"

#include "support/tempregistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using Qel3::Test::TempRegistry;

// Test tables keep their cells as QVariant, so TwipRect needs a metatype for addColumn and QFETCH.
// The macro must stand outside any namespace, which is why the name is written in full.
Q_DECLARE_METATYPE(Qel3::TwipRect)

// The browser module without a window: the resize layout, the shared settings and the
// history of visited addresses.
class TestBrowserModule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test of its own, except initTestCase, which runs once
    // first, and the _data slots, which fill the table for the slot of the same name.
    void initTestCase();

    void layout_data();
    void layout();
    void layoutRefusesNegativeSizes();

    void homePage_data();
    void homePage();
    void settingsResetOnEveryLoad();
    void searchTable();

    void historyOrderAndDuplicates();
    void historyPersistsAndCaps();
    void historySkipsWhatIsNotAnAddress();
    void historyClear();

private:
    // Removed with its contents when the test object goes. The history tests take separate
    // subfolders (order, cap, skip, clear), so no list read by one was written by another.
    QTemporaryDir m_dir;
};

void TestBrowserModule::initTestCase()
{
    // Points the standard locations at test folders, away from the user's own data. It has to come
    // before any call that asks for such a location.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// Client sizes are applied in turn, each to the geometry the previous one left.
void TestBrowserModule::layout_data()
{
    QTest::addColumn<QList<QSizeF>>("clients");
    QTest::addColumn<QString>("control");
    QTest::addColumn<TwipRect>("expected");

    // The numbers hang together: 12000 - 5 = 11995 for the toolbar, 12000 - 7160 = 4840 for bar1,
    // and bar2 starts at 3035 + 4840 = 7875. Inside bar1 the image sits at 4840 - 500 = 4340 and
    // the address box is 4340 - 105 = 4235 wide. The page area takes 8000 - 510 = 7490 in height,
    // and webView is 5 narrower than mainWeb.
    const QList<QSizeF> wide = {QSizeF(12000, 8000)};
    QTest::newRow("12000x8000 toolbar") << wide << "toolBar" << TwipRect{0, 0, 11995, 510};
    QTest::newRow("12000x8000 picBar1") << wide << "bar1" << TwipRect{3035, 65, 4840, 345};
    QTest::newRow("12000x8000 picBar2") << wide << "bar2" << TwipRect{7875, 65, 4200, 345};
    QTest::newRow("12000x8000 image 91") << wide << "goImage" << TwipRect{4340, 45, 300, 300};
    QTest::newRow("12000x8000 txtURL") << wide << "addressBox" << TwipRect{45, 30, 4235, 320};
    QTest::newRow("12000x8000 picMainWeb") << wide << "mainWeb" << TwipRect{0, 510, 11985, 7490};
    QTest::newRow("12000x8000 webMain") << wide << "webView" << TwipRect{0, 0, 11980, 7490};

    // Narrowing: picBar1 would get a negative width, keeps 4840, and the strip stops.
    const QList<QSizeF> narrowed = {QSizeF(12000, 8000), QSizeF(7000, 8000)};
    // 7000 - 7160 = -160 is the refused width. The toolbar and the page area still follow the new
    // size (6995 and 6985), while the four rectangles of the strip keep the values from 12000.
    QTest::newRow("narrowed toolbar") << narrowed << "toolBar" << TwipRect{0, 0, 6995, 510};
    QTest::newRow("narrowed picBar1") << narrowed << "bar1" << TwipRect{3035, 65, 4840, 345};
    QTest::newRow("narrowed picBar2") << narrowed << "bar2" << TwipRect{7875, 65, 4200, 345};
    QTest::newRow("narrowed image 91") << narrowed << "goImage" << TwipRect{4340, 45, 300, 300};
    QTest::newRow("narrowed txtURL") << narrowed << "addressBox" << TwipRect{45, 30, 4235, 320};
    QTest::newRow("narrowed picMainWeb") << narrowed << "mainWeb" << TwipRect{0, 510, 6985, 7490};
    QTest::newRow("narrowed webMain") << narrowed << "webView" << TwipRect{0, 0, 6980, 7490};

    // Just wide enough: 7160 leaves picBar1 at width 0.
    const QList<QSizeF> edge = {QSizeF(7160, 3000)};
    QTest::newRow("7160 picBar1") << edge << "bar1" << TwipRect{3035, 65, 0, 345};
    // Zero still counts as a width, so the strip goes on and the image lands at 0 - 500 = -500: a
    // negative extent is refused, a negative position is not.
    QTest::newRow("7160 image 91") << edge << "goImage" << TwipRect{-500, 45, 300, 300};

    // Minimising (0 x 0) keeps the layout.
    const QList<QSizeF> minimised = {QSizeF(12000, 8000), QSizeF(0, 0)};
    QTest::newRow("minimised toolbar") << minimised << "toolBar" << TwipRect{0, 0, 11995, 510};
    QTest::newRow("minimised picBar1") << minimised << "bar1" << TwipRect{3035, 65, 4840, 345};
    QTest::newRow("minimised txtURL") << minimised << "addressBox" << TwipRect{45, 30, 4235, 320};
    QTest::newRow("minimised picMainWeb")
        << minimised << "mainWeb" << TwipRect{0, 510, 11985, 7490};
    QTest::newRow("minimised webMain") << minimised << "webView" << TwipRect{0, 0, 11980, 7490};

    // Narrow from the start: picBar1 keeps its design width.
    const QList<QSizeF> narrowFirst = {QSizeF(7000, 6000)};
    // With no earlier client size the kept values are those of designGeometry: bar1 is 4965 wide
    // and bar2 stands at 3035 + 4965 = 8000.
    QTest::newRow("narrow first picBar1") << narrowFirst << "bar1" << TwipRect{3035, 65, 4965, 345};
    QTest::newRow("narrow first picBar2") << narrowFirst << "bar2" << TwipRect{8000, 65, 4200, 345};
}

void TestBrowserModule::layout()
{
    QFETCH(QList<QSizeF>, clients);
    QFETCH(QString, control);
    QFETCH(TwipRect, expected);

    // Each result is the input of the next call; starting from designGeometry every time would
    // hide the cases that depend on kept values.
    BrowserGeometry g = designGeometry();
    for (const QSizeF &client : clients)
        g = layoutBrowser(float(client.width()), float(client.height()), g);

    const QHash<QString, TwipRect> controls = {
        {"toolBar", g.toolBar},
        {"bar1", g.bar1},
        {"bar2", g.bar2},
        {"goImage", g.goImage},
        {"addressBox", g.addressBox},
        {"mainWeb", g.mainWeb},
        {"webView", g.webView},
    };
    const TwipRect actual = controls.value(control);
    QCOMPARE(actual.left, expected.left);
    QCOMPARE(actual.top, expected.top);
    QCOMPARE(actual.width, expected.width);
    QCOMPARE(actual.height, expected.height);
}

void TestBrowserModule::layoutRefusesNegativeSizes()
{
    // A tiny client: every negative extent is refused, so a later step that reads it
    // goes on with the kept value.
    const BrowserGeometry wide = layoutBrowser(12000, 8000, designGeometry());
    const BrowserGeometry tiny = layoutBrowser(3, 200, wide);
    // 3 - 5 = -2 leaves the toolbar at 11995, and the page width then reads 11985, which is 10
    // less than that kept value. Likewise 200 - 510 = -310 leaves 7490 for mainWeb and for
    // webView.
    QCOMPARE(tiny.toolBar.width, 11995.0f); // -2 refused
    QCOMPARE(tiny.mainWeb.width, 11985.0f);
    QCOMPARE(tiny.mainWeb.height, 7490.0f); // -310 refused
    QCOMPARE(tiny.webView.height, 7490.0f);
    // And a minimised window is exactly where it was.
    QVERIFY(layoutBrowser(0, 0, wide) == wide);
}

void TestBrowserModule::homePage_data()
{
    QTest::addColumn<QString>("user");    // "<none>": no value
    QTest::addColumn<QString>("machine"); // "<none>": no value
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("<none>");
    QTest::newRow("user value") << "http://user.example/"
                                << "http://machine.example/"
                                << "http://user.example/";
    QTest::newRow("user about:blank -> machine") << "about:blank"
                                                 << "http://machine.example/"
                                                 << "http://machine.example/";
    QTest::newRow("user about:blank, machine missing") << "about:blank" << none << "";
    QTest::newRow("machine about:blank kept") << "about:blank"
                                              << "about:blank"
                                              << "about:blank";
    // The comparison with about:blank is case-sensitive, so this spelling does not fall through to
    // the machine value.
    QTest::newRow("About:Blank is an address") << "About:Blank"
                                               << "http://machine.example/"
                                               << "About:Blank";
    QTest::newRow("user empty -> machine") << ""
                                           << "http://machine.example/"
                                           << "http://machine.example/";
    QTest::newRow("user missing -> machine") << none << "http://machine.example/"
                                             << "http://machine.example/";
    QTest::newRow("both missing") << none << none << "";
}

void TestBrowserModule::homePage()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(QString, expected);

    QTemporaryDir stores;
    QVERIFY(stores.isValid());
    // Both hives go to files in a fresh folder, so rows do not see each other's values and a
    // skipped write really leaves the value absent.
    Registry registry;
    registry.setStorePath(HKEY_CURRENT_USER, stores.filePath("HKEY_CURRENT_USER.reg"));
    registry.setStorePath(HKEY_LOCAL_MACHINE, stores.filePath("HKEY_LOCAL_MACHINE.reg"));
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
    if (user != QLatin1String("<none>"))
        QCOMPARE(registry.WriteRegistryString(HKEY_CURRENT_USER, key, "Start Page", user),
                 ERROR_SUCCESS);
    if (machine != QLatin1String("<none>"))
        QCOMPARE(registry.WriteRegistryString(HKEY_LOCAL_MACHINE, key, "Start Page", machine),
                 ERROR_SUCCESS);

    IESettings settings;
    // A row that expects an empty address passes only if the loader overwrites this text.
    settings.HomePageURL = QStringLiteral("stale");
    LoadIESettings(settings, registry);
    QCOMPARE(settings.HomePageURL, expected);
}

void TestBrowserModule::settingsResetOnEveryLoad()
{
    IESettings settings;
    settings.TitleSuffix = QStringLiteral("stale");
    settings.SearchEngineIndex = QStringLiteral("2");
    settings.SearchURLs.clear();
    TempRegistry registry;
    LoadIESettings(settings, registry.registry());
    QCOMPARE(settings.TitleSuffix, QStringLiteral(" - Qel3IE"));
    QCOMPARE(settings.SearchEngineIndex, QStringLiteral("0"));
    QCOMPARE(settings.SearchURLs.size(), kSearchUrlCount);
}

void TestBrowserModule::searchTable()
{
    // The first three entries are the web searches the engine index picks from. The keyword's
    // place differs between entries: Baidu's web address has it before the partner code, its music
    // and image addresses at the very end.
    const QStringList urls = buildSearchUrls();
    QCOMPARE(urls.size(), 11);
    const QString partner = config(ConfigKey::SearchPartnerCode);
    const auto host = [](ConfigKey key) { return QLatin1String("http://") + config(key); };
    QCOMPARE(urls[0], host(ConfigKey::SearchBaiduWeb) + "/s?wd=<searchstring>&tn=" + partner);
    QCOMPARE(urls[1], host(ConfigKey::SearchYahooWeb) + "/search?p=<searchstring>");
    QCOMPARE(urls[2], host(ConfigKey::SearchGoogleWeb) + "/search?q=<searchstring>");
    QCOMPARE(urls[4], host(ConfigKey::SearchBaiduMp3) + "/m?lm=-1&rn=&tn=baidump3&ct=134217728&cb="
                          + partner + "&word=<searchstring>");
    QCOMPARE(urls[5], host(ConfigKey::SearchYahooMusic) + "/search?p=<searchstring>");
    QCOMPARE(urls[7], host(ConfigKey::SearchBaiduImage)
                          + "/i?ct=201326592&cl=2&lm=-1&tn=baiduimage&cb=" + partner
                          + "&word=<searchstring>");
    QCOMPARE(urls[8], host(ConfigKey::SearchYahooImage) + "/search?p=<searchstring>");
    QCOMPARE(urls[9], host(ConfigKey::SearchGoogleImage) + "/images?q=<searchstring>");
    for (int empty : {3, 6, 10})
        QVERIFY(urls[empty].isEmpty());
}

void TestBrowserModule::historyOrderAndDuplicates()
{
    UrlHistory history(m_dir.filePath("order/urls.txt"));
    QSignalSpy changed(&history, &UrlHistory::changed);
    QVERIFY(history.add("http://a.example/"));
    QVERIFY(history.add("http://b.example/"));
    QVERIFY(history.add("http://a.example/"));
    QCOMPARE(history.urls(), QStringList({"http://a.example/", "http://b.example/"}));
    // Three signals for three changes: two new addresses, then a.example moved from second place
    // to the front instead of being listed twice.
    QCOMPARE(changed.count(), 3);
    // Adding the newest again changes nothing.
    QVERIFY(history.add("http://a.example/"));
    QCOMPARE(changed.count(), 3);
}

void TestBrowserModule::historyPersistsAndCaps()
{
    const QString path = m_dir.filePath("cap/urls.txt");
    {
        UrlHistory history(path, 3);
        for (int i = 1; i <= 5; ++i)
            QVERIFY(history.add(QStringLiteral("http://site%1.example/").arg(i)));
        QCOMPARE(history.urls().size(), 3);
    }
    // Read only after the first object is gone, so the list can come from nowhere but the file.
    // Sites 1 and 2 were pushed out by the limit of 3, oldest first.
    UrlHistory reloaded(path, 3);
    QCOMPARE(reloaded.urls(), QStringList({"http://site5.example/", "http://site4.example/",
                                           "http://site3.example/"}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("http://site5.example/\nhttp://site4.example/\n"
                                        "http://site3.example/\n"));
}

void TestBrowserModule::historySkipsWhatIsNotAnAddress()
{
    UrlHistory history(m_dir.filePath("skip/urls.txt"));
    history.add(QString());
    history.add(QStringLiteral("about:blank"));
    history.add(QStringLiteral("data:text/html,x"));
    history.add(QStringLiteral("javascript:alert(1)"));
    // The file holds one address per line, so a line break inside an entry would read back as two
    // addresses.
    history.add(QStringLiteral("http://a.example/\nhttp://injected.example/"));
    QVERIFY(history.urls().isEmpty());
    history.add(QStringLiteral("https://secure.example/中文"));
    history.add(QStringLiteral("file:///tmp/book.htm"));
    QCOMPARE(history.urls().size(), 2);
}

void TestBrowserModule::historyClear()
{
    const QString path = m_dir.filePath("clear/urls.txt");
    UrlHistory history(path);
    history.add(QStringLiteral("http://a.example/"));
    QVERIFY(QFile::exists(path));
    // Attached after the add, so the count covers the clear alone.
    QSignalSpy changed(&history, &UrlHistory::changed);
    QVERIFY(history.clear());
    QVERIFY(history.urls().isEmpty());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(changed.count(), 1);
    QVERIFY(UrlHistory(path).urls().isEmpty());
}

// Builds a main with QCoreApplication, which is enough here and needs no display; a test that
// creates a widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestBrowserModule)
#include "tst_browsermodule.moc"
