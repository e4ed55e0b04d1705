/*
 * Drives real browser windows with key presses, clicks and menu commands, and reads the outcome
 * from widgets, the browser's settings and recorded calls. A typical test opens a window on a page
 * of m_server, installs a hook that lists the addresses about to be loaded, acts, and then polls,
 * because navigation and focus changes arrive later through the event loop. One browser object
 * with its settings and history is shared by the tests, so init and cleanup empty the recorders,
 * drop the hook and close the windows. Loading a window resets the search settings, so tests
 * choose an engine after opening.
 */
#include "browser/browser.h"
#include "browser/browserplugin.h"
#include "browser/iemodule.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"
#include "browser/window/toolbarimage.h"
#include "browserlink/browserhost.h"
#include "core/config.h"
#include "platform/urlhistory.h"
#include "resources/resources.h"

#include "browserfixture.h"
#include "browsertestcase.h"
#include "support/browsertestkit.h"
#include "support/fakeshell.h"
#include "support/loopbackguard.h"
#include "support/tempregistry.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineProfile>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Stands in for the reader program as host and notes each request in the order it comes. The
// message boxes, launcher and registry it lends are members of the base class, set by the tests
// that need them.
class FakeHost : public BoxesHost
{
public:
    void hideReaderWindow() override { calls.append(QStringLiteral("hide")); }
    void showReaderWindow() override { calls.append(QStringLiteral("show")); }
    QStringList calls;
};

} // namespace

// The browser window against pages of a local test server.
class TestBrowserWindow : public BrowserTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void designControls();
    void menuBar_data();
    void menuBar();
    void loadSequence();
    void emptyAddressLoadsBookPage();
    void layoutFollowsTheWindow();

    void addressBoxGoesOnEnter();
    void wordsInTheAddressBoxSearch_data();
    void wordsInTheAddressBoxSearch();
    void stopIsLiveOnlyWhileLoading();
    void addressBoxSelectsAllOnFocus();
    void addressBoxKeepsWhatIsTyped();
    void addressBoxKeepsTypingThroughAPageLoad();
    void backAndForwardFollowHistory();
    void refreshKeyReloads();
    void documentCompleteShowsTopAddress();
    void captionFollowsTitle_data();
    void captionFollowsTitle();
    void hookRewritesNavigation();
    void engineDialogsAreSilent();
    void documentScript();

    void linkToNewWindow_data();
    void linkToNewWindow();
    void newWindowsCascade_data();
    void newWindowsCascade();
    void namedWindowIsFound();
    void doAddNewWindow();
    void newWindowCommand();
    void closing_data();
    void closing();
    void readerToolbarImage();
    void browserListsItsWindows();
    void exitClosesEveryWindowOfTheBrowser();
    void hostGivenLaterIsAsked();
    void shellIsTheHostsOrTheDesktops();
    void registryIsTheHosts();

    void engineMenu();
    void searchAddress_data();
    void searchAddress();
    void emptyKeyword();
    void searchKeys();
    void secondWindowResetsEngine();

private:
    // Handed to the browser by address in initTestCase and put back by the test that swaps it, so
    // it is the host again when the next test starts.
    FakeHost m_host;
};

void TestBrowserWindow::initTestCase()
{
    // A click on the take button writes the page into the current directory.
    setUpBrowser({.host = &m_host, .registryInFolder = true, .currentDirInFolder = true});
    // A failed check inside a helper returns from the helper alone, so the failed state has to be
    // asked for here; going on would work with a half-made browser.
    if (QTest::currentTestFailed())
        return;
    addBrowserPages(m_server);
    QVERIFY(m_server.start());
}

void TestBrowserWindow::init()
{
    // These recorders are shared by the tests, so what the last one left is dropped here; a
    // leftover box or call would satisfy or break a check that counts them.
    m_guard->clear();
    m_boxes.clear();
    m_host.calls.clear();
    browser().setSearchUrlHook({});
}

void TestBrowserWindow::cleanup()
{
    closeBrowserWindows();
    // Hooks installed by the tests capture local lists by reference, so none may stay for a later
    // navigation to call.
    browser().setSearchUrlHook({});
}

void TestBrowserWindow::cleanupTestCase()
{
    tearDownBrowser();
}

void TestBrowserWindow::designControls()
{
    // Made on the stack and checked before show: these are the values the constructor gives, ahead
    // of anything loading changes, such as the caption.
    frmIE window(browser());
    QCOMPARE(window.windowTitle(), QStringLiteral("Qel3IE for 电子书浏览器"));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 224, 192));
    QCOMPARE(window.picMainToolBar()->palette().color(QPalette::Window), QColor(255, 224, 192));
    QCOMPARE(window.txtURL()->palette().color(QPalette::Base), QColor(224, 224, 224));
    QCOMPARE(window.txtURL()->parentWidget(), window.picBar1());
    QCOMPARE(window.imgToolBar(ToolbarButton::Go)->parentWidget(), window.picBar1());
    QCOMPARE(window.imgToolBar(ToolbarButton::Reader)->parentWidget(), window.picBar2());
    QCOMPARE(window.imgOpen()->parentWidget(), window.picBar2());
    QCOMPARE(window.webMain()->parentWidget(), window.picMainWeb());
    QCOMPARE(window.picMainWeb()->toolTip(), QStringLiteral("双击退出该窗口"));
    QCOMPARE(window.imgOpen()->toolTip(), QStringLiteral("使用阅读器阅读本页"));
    QCOMPARE(window.txtSearch()->text(), QStringLiteral("百度搜索：请输入关键字"));
    QCOMPARE(window.txtSearch()->parentWidget(), window.picBar2());

    // The numbers are both the ToolbarButton values and the index in the object name, so Go is 91,
    // Search 92 and SearchEngine 93.
    const QList<std::pair<int, QString>> tips = {
        {0, "新建窗口"},    {1, "返回"},  {2, "前进"},           {3, "停止"},
        {4, "刷新 F5"},     {5, "主页"},  {6, "在线电子书网站"}, {7, "打开阅读器"},
        {91, "转到该网址"}, {92, "搜索"}, {93, "选择搜索引擎"},
    };
    for (const auto &[index, tip] : tips) {
        ToolbarImage *image = window.imgToolBar(ToolbarButton(index));
        QVERIFY2(image, qPrintable(QString::number(index)));
        QCOMPARE(image->objectName(), QStringLiteral("imgToolBar(%1)").arg(index));
        QCOMPARE(image->toolTip(), tip);
        QCOMPARE(image->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(image->cursor().hotSpot(), handCursor().hotSpot());
    }
    QCOMPARE(window.imgOpen()->cursor().shape(), Qt::BitmapCursor);

    // isVisible is true only when the window itself is up, so show comes first. isHidden, in
    // contrast, asks about the control's own flag, which is what the three search controls are
    // hidden by.
    window.show();
    QVERIFY(window.txtSearch()->isHidden());
    QVERIFY(window.imgToolBar(ToolbarButton::Search)->isHidden());
    QVERIFY(window.imgToolBar(ToolbarButton::SearchEngine)->isHidden());
    QVERIFY(window.imgOpen()->isVisible());
    QVERIFY(window.imgToolBar(ToolbarButton::Reader)->isVisible());
}

void TestBrowserWindow::menuBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");

    // The flag is the action's own and does not follow its menu: mnuMainHelp is hidden, yet
    // mnuMainHelpAbout is expected to report visible. An index, as in mnuMainViewPageZoomX(6), is
    // part of the object name and not a call.
    const QList<std::tuple<const char *, const char *, bool>> items = {
        {"mnuMainFile", "文件(&F)", true},
        {"mnuMainFileNewLabel", "新建(&N)", true},
        {"mnuMainFileOpen", "打开(&O)...", false},
        {"mnuMainFileSaveAs", "另存为(&S)...", true},
        {"mnuMainFilePageSet", "页面设置(&U)...", true},
        {"mnuMainFilePrint", "打印(&P)...", true},
        {"mnuMainFilePrintPreView", "打印预览(&V)...", true},
        {"mnuMainFileProperty", "属性(&R)", true},
        {"mnuMainFileOffLine", "脱机工作(&W)", true},
        {"mnuMainFileExit", "关闭(&C)", true},
        {"mnuMainEdit", "编辑(&E)", true},
        {"mnuMainEditCut", "剪切(&T)", true},
        {"mnuMainEditCopy", "复制(&C)", true},
        {"mnuMainEditPaste", "粘贴(&P)", true},
        {"mnuMainEditSelectAll", "全选(&A)", true},
        {"mnuMainEditFind", "查找(&F)", true},
        {"mnuMainView", "查看(&V)", true},
        {"mnuMainViewFontSize", "字体大小(&F)", true},
        {"mnuMainViewFontSizeZoom(0)", "最小(&A)", true},
        {"mnuMainViewFontSizeZoom(4)", "最大(&G)", true},
        {"mnuMainViewPageZoom", "网页缩放(&Z)", true},
        {"mnuMainViewPageZoomX(0)", "放大20% (&I)", true},
        {"mnuMainViewPageZoomX(1)", "缩小20% (&O)", true},
        {"mnuMainViewPageZoomX(6)", "125%", false},
        {"mnuMainViewPageZoomX(9)", "400%", true},
        {"mnuMainViewGo", "转到(&G)", true},
        {"mnuMainViewGoAddress", "地址栏(&A)", true},
        {"mnuMainViewGoHomePage", "主页(&H)", true},
        {"mnuMainViewGoBack", "后退(&B)", true},
        {"mnuMainViewGoForword", "向前(&F)", true},
        {"mnuMainViewStop", "停止(&P)", true},
        {"mnuMainViewRefresh", "刷新(&R)", true},
        {"mnuMainViewSourceCode", "查看源文件(&O)", true},
        {"mnuMainFavorite", "看书网(&A)", false},
        {"mnuMainFavoriteFix3", "网址导航", true},
        {"mnuMainFavoriteFix1", "栎舟影视首页", true},
        {"mnuMainFavoriteFix2", "最新热辣图铃", true},
        {"mnuMainFavoriteUser(0)", "用户链接...", false},
        {"mnuMainTool", "工具(&T)", true},
        {"mnuMainToolHistoryClearExplorer", "清除所有历史记录", true},
        {"mnuMainToolSearch", "选择搜索引擎", true},
        {"mnuMainToolSearchType(0)", "百度搜索引擎", true},
        {"mnuMainToolSearchType(1)", "雅虎搜索引擎", true},
        {"mnuMainToolSearchType(2)", "谷歌搜索引擎", true},
        {"mnuMainToolEXENotepad", "记事本", true},
        {"mnuMainToolApp", "系统实用工具", false},
        {"mnuMainToolEXECalc", "计算器", true},
        {"mnuMainToolEXEExplorer", "资源浏览器", true},
        {"mnuMainToolInternetOption", "Internet 选项", true},
        {"mnuMainHelpSoftPage", "浏览器主页(&H)", true},
        {"mnuMainHelpAbout", "关于Qel3IE (&A)...", true},
        {"mnuMainHelp", "帮助(&H)", false},
        {"mnuMainVideo", "在线小说网(&M)", true},
    };
    for (const auto &[name, caption, visible] : items)
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << visible;
}

void TestBrowserWindow::menuBar()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, visible);

    frmIE window(browser());
    // menuAction finds the item by name and must give a non-null action before its fields are
    // read. The findChild at the end checks that the same name is reachable through the window's
    // object tree, which also means that the action goes when the window does.
    QAction *action = window.menuAction(name);
    QVERIFY(action);
    QCOMPARE(action->objectName(), name);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->isVisible(), visible);
    QVERIFY(window.findChild<QAction *>(name));
}

void TestBrowserWindow::loadSequence()
{
    // Both values differ from what a load leaves, so the checks below fail unless opening the
    // window resets them: the index goes from 2 back to 0 and the suffix from empty to its text.
    browser().settings().SearchEngineIndex = QStringLiteral("2");
    browser().settings().TitleSuffix.clear();
    frmIE *window = openWindow("/page1.htm");
    QVERIFY(window->isLoaded());
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(browser().settings().TitleSuffix, QStringLiteral(" - Qel3IE"));
    QCOMPARE(browser().settings().SearchEngineIndex, QStringLiteral("0"));
    QVERIFY(window->webMain()->isSilent());
    QVERIFY(window->webMain()->registerAsBrowser());
    QVERIFY(window->txtURL()->completer());
    QCOMPARE(window->txtURL()->text(), m_server.url("/page1.htm").toString());
    // The visited page is offered by the address box from now on.
    QTRY_VERIFY(window->txtURL()
                    ->completer()
                    ->model()
                    ->match(window->txtURL()->completer()->model()->index(0, 0), Qt::DisplayRole,
                            m_server.url("/page1.htm").toString())
                    .size()
                == 1);
    QCOMPARE(window->imgToolBar(ToolbarButton::Back)->isEnabled(), false);
}

void TestBrowserWindow::emptyAddressLoadsBookPage()
{
    QStringList hooked;
    // The hook must be in place before show, since showing the window starts the load. It returns
    // the address unchanged, so it observes navigation without altering it; other tests here use
    // the same listing hook.
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    frmIE window(browser());
    QSignalSpy complete(window.webMain(), &WebMainView::DocumentComplete);
    window.show();
    // Set by the time show returns, so it can be compared at once; the navigation comes later and
    // is polled through the hook.
    QCOMPARE(window.urlNewWindow(), PublisherBookPage());
    QTRY_VERIFY(hooked.contains(PublisherBookPage()));
    QCOMPARE(window.txtURL()->text(), PublisherBookPage());
    // The publisher's host is out of reach here: the page fails, and an address that
    // failed to load is not offered by the address box.
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 15000);
    QVERIFY(!window.webMain()->lastLoadSucceeded());
    QVERIFY(!browser().urlHistory()->urls().contains(PublisherBookPage()));
}

void TestBrowserWindow::layoutFollowsTheWindow()
{
    frmIE *window = openWindow("/page1.htm");
    QWidget *client = window->centralWidget();
    const BrowserGeometry g = window->layoutGeometry();
    // The geometry is in twips, 15 to a pixel: a client 1000 pixels wide gives a toolbar of 15000
    // - 5 = 14995.
    QCOMPARE(g.toolBar.width, client->width() * 15.0f - 5);
    // The top of 34 is the toolbar height of 510 twips in pixels. The 5 twips that webView leaves
    // free are only a third of a pixel and could round away, hence the separate check of the
    // page's width.
    QCOMPARE(window->picMainWeb()->geometry(),
             QRect(0, 34, qRound(g.mainWeb.width / 15), qRound(g.mainWeb.height / 15)));
    // The strip beside the page stays at least one pixel wide.
    QCOMPARE(window->webMain()->width(), window->picMainWeb()->width() - 1);

    // Shrinking below the point where the address strip stops: it stays where it was.
    window->showNormal();
    // Measured after showNormal, because leaving the maximized state may itself resize the strip.
    // At 400 pixels the client has 6000 twips, and 6000 - 7160 = -1160 is refused for bar1, so its
    // width must not move. The toolbar still follows: (6000 - 5) / 15 = 399.67, rounded to 400.
    const int before = window->picBar1()->width();
    window->resize(400, 300);
    QTRY_COMPARE(client->width(), 400);
    QCOMPARE(window->picBar1()->width(), before);
    QCOMPARE(window->picMainToolBar()->width(), qRound((400 * 15.0f - 5) / 15));
}

void TestBrowserWindow::addressBoxGoesOnEnter()
{
    frmIE *window = openWindow("/page1.htm");
    // The blanks at both ends check that the box's text is trimmed before it is used as an
    // address.
    window->txtURL()->setText("  " + m_server.url("/page2.htm").toString() + "  ");
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QVERIFY(waitForPage(window, m_server.url("/page2.htm")));

    // Any other key only edits the box.
    window->txtURL()->setText(m_server.url("/page3.htm").toString());
    QTest::keyClick(window->txtURL(), Qt::Key_End);
    QTest::keyClick(window->txtURL(), Qt::Key_Space);
    // A navigation that must not happen cannot be polled for, so a fixed wait gives it time to
    // show before the address is compared.
    QTest::qWait(200);
    QCOMPARE(window->webMain()->url(), m_server.url("/page2.htm"));

    // The go image does the same as Enter.
    window->txtURL()->setText(m_server.url("/page3.htm").toString());
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Go), Qt::LeftButton);
    QVERIFY(waitForPage(window, m_server.url("/page3.htm")));
}

// Words typed in the address box (not an address) are searched for with the engine chosen
// in the engine menu, as the search box would.
void TestBrowserWindow::wordsInTheAddressBoxSearch_data()
{
    // engine is the index shared by the engine menu and SearchURLs; key is the query key under
    // which that engine takes its keyword.
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chinese words, google") << 2 << "  山中 岁月 "
                                           << "q"
                                           << "山中 岁月";
    QTest::newRow("one word, baidu") << 0 << "novel"
                                     << "wd"
                                     << "novel";
    // A dot alone could pass for a host name; together with the blank the text is still taken as
    // words. In the first row the outer blanks go and the inner one stays.
    QTest::newRow("words with a dot, yahoo") << 1 << "chapter 3.5"
                                             << "p"
                                             << "chapter 3.5";
}

void TestBrowserWindow::wordsInTheAddressBoxSearch()
{
    QFETCH(int, engine);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The window is opened first for two reasons: its load sets the engine back to 0, which would
    // undo the menu choice, and its own page would otherwise be the first address in hooked.
    frmIE *window = openWindow("/page1.htm");
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    window->menuAction(QStringLiteral("mnuMainToolSearchType(%1)").arg(engine))->trigger();
    window->txtURL()->setText(typed);
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QTRY_VERIFY(!hooked.isEmpty());
    const QUrl url(hooked.first());
    QCOMPARE(url.host(), QUrl(browser().settings().SearchURLs.at(engine)).host());
    QCOMPARE(QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded), expected);
    QVERIFY(m_boxes.isEmpty());
}

// 停止 is live only while a page loads: once the page is in, it is out of use and no
// longer red.
void TestBrowserWindow::stopIsLiveOnlyWhileLoading()
{
    frmIE *window = openWindow("/page1.htm");
    ToolbarImage *stop = window->imgToolBar(ToolbarButton::Stop);
    QTRY_VERIFY(!stop->isEnabled());
    // Counts the pixels whose red is more than 60 above both green and blue. The toolbar colour
    // (255, 224, 192) does not count, as 255 - 224 is only 31, and neither does a grey, so zero
    // means no red is left in the image.
    const auto reddish = [stop] {
        const QImage shot = stop->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            }
        }
        return red;
    };
    QCOMPARE(reddish(), 0);
    bool liveWhileLoading = false;
    // The state is sampled as the load starts, because by the time waitForPage returns the page is
    // in and the image may be out of use again. The flag carries the answer out of the signal.
    connect(window->webMain(), &QWebEngineView::loadStarted, stop,
            [&] { liveWhileLoading = stop->isEnabled() && reddish() > 0; });
    window->txtURL()->setText(m_server.url("/page2.htm").toString());
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QVERIFY(waitForPage(window, m_server.url("/page2.htm")));
    QVERIFY(liveWhileLoading);
    QTRY_VERIFY(!stop->isEnabled());
    QCOMPARE(reddish(), 0);
}

void TestBrowserWindow::addressBoxSelectsAllOnFocus()
{
    frmIE *window = openWindow("/page1.htm");
    QLineEdit *box = window->txtURL();
    // A widget has keyboard focus only in the active window, so without this wait the hasFocus
    // checks could fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(window));

    window->webMain()->setFocus();
    box->deselect();
    // QLineEdit selects its text by itself when Tab brings the focus; a click normally just sets
    // the cursor, so the second half is the one that needs handling beyond the standard box. Focus
    // goes to the page in between, as only a real change of focus counts, and deselect clears what
    // the first round left.
    box->setFocus(Qt::TabFocusReason);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());

    window->webMain()->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    box->deselect();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());
}

// Typed one key at a time, each key going where the window system sends it (to the list
// of completions while it is open): the history offers the visited page while the text
// matches it, the list closes when it no longer does, and every key stays in the box.
void TestBrowserWindow::addressBoxKeepsWhatIsTyped()
{
    frmIE *window = openWindow("/page1.htm");
    QLineEdit *box = window->txtURL();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The list can offer only what the history holds, so typing starts once the visited page is
    // recorded.
    QTRY_VERIFY(browser().urlHistory()->urls().contains(m_server.url("/page1.htm").toString()));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    QVERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);

    // This address shares everything up to the slash after the host with /page1.htm and differs at
    // the next letter, b against p. So the list has to be seen open at some point and closed by
    // the end.
    const QString typed = m_server.url("/book/1234/5.html").toString();
    bool offered = false;
    for (const QChar c : typed) {
        // An open popup takes the keys before the focused widget does. Sending them straight to
        // the box would bypass the list and miss a key that the list swallows or acts on.
        QWidget *target = QApplication::activePopupWidget();
        if (!target)
            target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
        QCoreApplication::processEvents();
        offered = offered || box->completer()->popup()->isVisible();
    }
    QVERIFY(offered);
    QVERIFY(!box->completer()->popup()->isVisible());
    QCOMPARE(box->text(), typed);
    QVERIFY(box->hasFocus());
    // A selection left here would mean that the next key wipes the text.
    QCOMPARE(box->selectedText(), QString());
}

// A page that finishes loading while the user types an address (a slow site, a reload)
// neither replaces the typed text nor takes the focus from the box.
void TestBrowserWindow::addressBoxKeepsTypingThroughAPageLoad()
{
    frmIE *window = openWindow("/page1.htm");
    QLineEdit *box = window->txtURL();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(waitForPage(window, m_server.url("/page1.htm")));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("qel3"));

    // Created after the first page is in, so an entry comes from the Refresh.
    QSignalSpy complete(window->webMain(), &WebMainView::DocumentComplete);
    window->webMain()->Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 10000);
    // Lets work queued behind DocumentComplete run, so that a late change of text or focus would
    // be seen by the checks.
    QCoreApplication::processEvents();
    QCOMPARE(box->text(), QStringLiteral("qel3"));
    QVERIFY(box->hasFocus());
    // Typing on shows that nothing was selected in the meantime: with the text selected, .cn would
    // replace qel3 instead of following it.
    QTest::keyClicks(box, QStringLiteral(".cn"));
    QCOMPARE(box->text(), QStringLiteral("qel3.cn"));
}

void TestBrowserWindow::backAndForwardFollowHistory()
{
    frmIE *window = openWindow("/page1.htm");
    ToolbarImage *back = window->imgToolBar(ToolbarButton::Back);
    ToolbarImage *forward = window->imgToolBar(ToolbarButton::Forward);
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());

    // A disabled image takes no clicks.
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(window->webMain()->url(), m_server.url("/page1.htm"));

    window->txtURL()->setText(m_server.url("/page2.htm").toString());
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QVERIFY(waitForPage(window, m_server.url("/page2.htm")));
    // The images follow the page's command state, which may arrive after the address has changed,
    // so a switch of state is polled and not compared at once.
    QTRY_VERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());

    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(waitForPage(window, m_server.url("/page1.htm")));
    QTRY_VERIFY(forward->isEnabled());
    QTRY_VERIFY(!back->isEnabled());

    window->menuAction("mnuMainViewGoForword")->trigger();
    QVERIFY(waitForPage(window, m_server.url("/page2.htm")));
    QTRY_VERIFY(!forward->isEnabled());
    QVERIFY(back->isEnabled());

    // An unknown command changes neither image.
    emit window->webMain()->CommandStateChange(-1, false);
    // The signal is emitted by hand and its effect is checked at once, without polling. The last
    // one says forward is possible when the history has nothing ahead: the image follows the
    // signal and not the history.
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());
    emit window->webMain()->CommandStateChange(WebMainView::NavigateForward, true);
    QVERIFY(forward->isEnabled());
}

void TestBrowserWindow::refreshKeyReloads()
{
    frmIE *window = openWindow("/page1.htm");
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Created once the page is in, so the first entry belongs to the reload; argument 0 of the
    // signal is the path asked for.
    QSignalSpy requests(&m_server, &LoopbackHttpServer::requested);
    QTest::keyClick(window, Qt::Key_F5);
    QTRY_VERIFY(requests.count() >= 1);
    QCOMPARE(requests.first().value(0).toString(), QStringLiteral("/page1.htm"));
}

void TestBrowserWindow::documentCompleteShowsTopAddress()
{
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    frmIE *window = openWindow("/frames.htm");
    // Each frame's navigation went through the hook too.
    QTRY_VERIFY(hooked.contains(m_server.url("/frame1.htm").toString()));
    QTRY_VERIFY(hooked.contains(m_server.url("/frame2.htm").toString()));
    QTRY_COMPARE(window->txtURL()->text(), m_server.url("/frames.htm").toString());
    // The web view can pass its focus to an inner widget, so the proxy has to be asked as well.
    QTRY_VERIFY(window->webMain()->hasFocus() || window->webMain()->focusProxy()->hasFocus());

    // A frame that navigates once the page is there: its address shows while it loads,
    // and its completed document brings back the page's own.
    const QString frameTarget = m_server.url("/page2.htm").toString();
    window->webMain()->page()->runJavaScript(
        QStringLiteral("window.frames[0].location.href = '%1';").arg(frameTarget));
    QTRY_VERIFY(hooked.contains(frameTarget));
    // Both halves are needed: readyState alone is also complete for the old document, and the
    // address alone can change before the new one is finished.
    QTRY_COMPARE(window->webMain()
                     ->evaluateScript(QStringLiteral("window.frames[0].document.readyState + ' ' "
                                                     "+ window.frames[0].location.href"),
                                      2000)
                     .toString(),
                 QStringLiteral("complete ") + frameTarget);
    QTRY_COMPARE(window->txtURL()->text(), m_server.url("/frames.htm").toString());
    QCOMPARE(window->webMain()->url(), m_server.url("/frames.htm"));

    // The take button is enabled again by each completed document.
    window->imgOpen()->setEnabled(false);
    window->menuAction("mnuMainViewRefresh")->trigger();
    QTRY_VERIFY(window->imgOpen()->isEnabled());
    QSignalSpy taken(window, &frmIE::imgOpenClicked);
    QTest::mouseClick(window->imgOpen(), Qt::LeftButton, {}, QPoint(20, 5));
    QCOMPARE(taken.count(), 1);

    // A completed document without an address leaves the box alone.
    window->txtURL()->setText("typed");
    // The two effects of a completed document come apart here: with an empty address the button is
    // still enabled, but the text in the box stays.
    window->imgOpen()->setEnabled(false);
    emit window->webMain()->DocumentComplete(QString());
    QVERIFY(window->imgOpen()->isEnabled());
    QCOMPARE(window->txtURL()->text(), QStringLiteral("typed"));
}

void TestBrowserWindow::captionFollowsTitle_data()
{
    QTest::addColumn<QString>("path");
    // Empty means that the page's title must not appear in the caption.
    QTest::addColumn<QString>("caption");
    QTest::newRow("utf-8 title") << "/page1.htm"
                                 << "第一页 - Qel3IE";
    QTest::newRow("gbk page") << "/gbk.htm"
                              << "中文标题 - Qel3IE";
    // The engine names a page by its address until its title arrives; the title
    // "找不到服务器" then leaves the caption as it was.
    QTest::newRow("cannot find server") << "/notfound.htm"
                                        << "";
}

void TestBrowserWindow::captionFollowsTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    frmIE *window = openWindow("/page1.htm");
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("第一页 - Qel3IE"));
    window->txtURL()->setText(m_server.url(path).toString());
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QVERIFY(waitForPage(window, m_server.url(path)));
    if (caption.isEmpty()) {
        QTRY_COMPARE(window->webMain()->title(), QStringLiteral("找不到服务器"));
        // The caption may still be the former one or one built from the address, so the check
        // names what it must not contain and the suffix it must end with.
        QVERIFY(!window->windowTitle().contains(QStringLiteral("找不到服务器")));
        QVERIFY(window->windowTitle().endsWith(QStringLiteral(" - Qel3IE")));
    } else {
        QTRY_COMPARE(window->windowTitle(), caption);
    }

    // Emitted by hand: an empty title leaves the suffix alone. The next signal must change
    // nothing, so its expected caption is the one from this step, and the two cannot be swapped.
    emit window->webMain()->TitleChange(QString());
    QCOMPARE(window->windowTitle(), QStringLiteral(" - Qel3IE"));
    emit window->webMain()->TitleChange(QStringLiteral("找不到服务器"));
    QCOMPARE(window->windowTitle(), QStringLiteral(" - Qel3IE"));
}

void TestBrowserWindow::hookRewritesNavigation()
{
    const QString from = m_server.url("/a.htm").toString();
    const QString to = m_server.url("/b.htm").toString();
    // The two addresses are captured by value, since the browser keeps the hook and calls it
    // later. The comparison is exact, so it matches only if the window trims the blanks before it
    // asks the hook.
    browser().setSearchUrlHook(
        [from, to](const QString &address) { return address == from ? to : address; });

    frmIE *window = openWindow("/page1.htm");
    QStringList shown;
    connect(window->txtURL(), &QLineEdit::textChanged, this,
            [&shown](const QString &text) { shown.append(text); });
    QSignalSpy requests(&m_server, &LoopbackHttpServer::requested);
    window->txtURL()->setText("  " + from + " ");
    // setText has already reported the untrimmed text; once cleared, the list holds only what the
    // window itself writes.
    shown.clear();
    QTest::keyClick(window->txtURL(), Qt::Key_Return);
    QVERIFY(waitForPage(window, QUrl(to)));
    // The box shows the trimmed address first and the rewritten one after it. value(0) gives an
    // empty string for an empty list, so a missing change fails the comparison instead of stopping
    // the program.
    QCOMPARE(shown.value(0), from);
    QVERIFY(shown.indexOf(to) > 0);
    // Seeing /b.htm load is not enough: the original address must not have been asked for either.
    for (const QList<QVariant> &request : requests)
        QVERIFY(request.value(0).toString() != QLatin1String("/a.htm"));

    // A hook that fails leaves the address as it was, and says why in the log.
    browser().setSearchUrlHook(
        [](const QString &) -> QString { throw std::runtime_error("broken"); });
    // Must be announced before the call. Qt Test also fails the test if the message does not come,
    // so this line checks the log entry as well as keeping it out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GetMySearchURL.*broken"));
    QCOMPARE(window->GetMySearchURL(from), from);
}

void TestBrowserWindow::engineDialogsAreSilent()
{
    frmIE *window = openWindow("/dialogs.htm");
    // The page reports in its title what its dialogs answered, so the test polls the title.
    // Nothing may have reached the message boxes the test records.
    QTRY_COMPARE(window->webMain()->title(), QStringLiteral("refused/null"));
    QVERIFY(m_boxes.isEmpty());
}

void TestBrowserWindow::documentScript()
{
    frmIE *window = openWindow("/gbk.htm");
    // The page comes in GBK, so the right characters show that the engine decoded it;
    // evaluateScript waits for the result, which can be compared directly.
    QCOMPARE(window->webMain()->evaluateScript("document.body.innerText").toString(),
             QStringLiteral("简体中文正文"));
    QCOMPARE(window->webMain()->evaluateScript("6 * 7").toInt(), 42);
    QVERIFY(window->webMain()->lastLoadSucceeded());
}

void TestBrowserWindow::linkToNewWindow_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("requested");
    QTest::newRow("window.open") << "/open.htm"
                                 << "#open"
                                 << "/target.htm";
    QTest::newRow("target=_blank") << "/blank.htm"
                                   << "#link"
                                   << "/target2.htm";
}

void TestBrowserWindow::linkToNewWindow()
{
    QFETCH(QString, page);
    QFETCH(QString, clicked);
    QFETCH(QString, requested);

    frmIE *window = openWindow(page);
    const QString caption = window->windowTitle();
    // A page opens windows only in answer to the user's click.
    QVERIFY(clickElement(window, clicked));
    // The new window is made when the engine answers the click, so the list is polled. Its order
    // is not relied on: whichever entry is not the opener is taken.
    QTRY_COMPARE(browser().windows().size(), 2);
    frmIE *opened = browser().windows().value(0) == window ? browser().windows().value(1)
                                                           : browser().windows().value(0);
    QTRY_COMPARE_WITH_TIMEOUT(opened->webMain()->url(), m_server.url(requested), 15000);
    QTRY_COMPARE(opened->txtURL()->text(), m_server.url(requested).toString());
    QVERIFY(opened->isLoaded());
    QVERIFY(opened->isVisible());
    // Beside its opener, not over it, and on the screen.
    QVERIFY(!(opened->windowState() & Qt::WindowMaximized));
    QVERIFY2(opened->geometry().topLeft() != window->geometry().topLeft(),
             qPrintable(QStringLiteral("%1,%2 %3x%4 / %5,%6 %7x%8")
                            .arg(opened->x())
                            .arg(opened->y())
                            .arg(opened->width())
                            .arg(opened->height())
                            .arg(window->x())
                            .arg(window->y())
                            .arg(window->width())
                            .arg(window->height())));
    QVERIFY(opened->geometry() != window->geometry());
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(available.contains(opened->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(opened->x())
                                                                    .arg(opened->y())
                                                                    .arg(opened->width())
                                                                    .arg(opened->height())));
    QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
    // The requested page stays: the new window's own first page does not replace it.
    QTest::qWait(300);
    QCOMPARE(opened->webMain()->url(), m_server.url(requested));
    // The guard records the addresses that were asked for, so this catches even a load that was
    // started and then replaced.
    QVERIFY(!m_guard->wasRequested(QUrl(PublisherBookPage())));
    // The old window is as it was.
    QCOMPARE(window->webMain()->url(), m_server.url(page));
    QCOMPARE(window->windowTitle(), caption);

    // Closing the opener leaves the new window open.
    QPointer<frmIE> guard(opened);
    window->close();
    // window may already be deleted here; contains compares the pointer and does not look behind
    // it.
    QTRY_VERIFY(!browser().windows().contains(window));
    QVERIFY(guard);
}

void TestBrowserWindow::newWindowsCascade_data()
{
    QTest::addColumn<QRect>("opener");
    QTest::addColumn<QRect>("expected");
    // Must match the screen in newWindowsCascade. The offset is 32 both ways and the size is held
    // to 1280 - 32 = 1248 by 800 - 32 = 768. An axis that would leave the screen goes to 0: from
    // 480 the right edge would be 512 + 800 = 1312, so left becomes 0, while the top still moves
    // from 50 to 82.
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("maximized opener") << screen << QRect(32, 32, 1248, 768);
    QTest::newRow("room to the lower right")
        << QRect(100, 50, 800, 600) << QRect(132, 82, 800, 600);
    QTest::newRow("at the right edge") << QRect(480, 50, 800, 600) << QRect(0, 82, 800, 600);
    QTest::newRow("at the bottom edge") << QRect(100, 200, 800, 600) << QRect(132, 0, 800, 600);
    QTest::newRow("in the lower right corner")
        << QRect(480, 200, 800, 600) << QRect(0, 0, 800, 600);
    // -300 + 32 = -268 and -100 + 32 = -68 are still off the screen, so both axes go to 0.
    QTest::newRow("partly off the screen") << QRect(-300, -100, 800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("larger than the screen") << QRect(0, 0, 2000, 1500) << QRect(32, 32, 1248, 768);
}

// Each new window moves down and to the right of its opener and stays on the screen.
void TestBrowserWindow::newWindowsCascade()
{
    QFETCH(QRect, opener);
    QFETCH(QRect, expected);
    const QRect screen(0, 0, 1280, 800);
    const QRect placed = frmIE::cascadedGeometry(opener, screen);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
    QVERIFY(placed.topLeft() != opener.topLeft());
}

void TestBrowserWindow::namedWindowIsFound()
{
    frmIE *window = openWindow("/named.htm");
    QVERIFY(clickElement(window, "#first"));
    QTRY_COMPARE(browser().windows().size(), 2);
    frmIE *named = browser().windows().value(0) == window ? browser().windows().value(1)
                                                          : browser().windows().value(0);
    QVERIFY(waitForPage(named, m_server.url("/target.htm")));

    // A second link aimed at the same name loads into that window.
    QVERIFY(clickElement(window, "#second"));
    QVERIFY(waitForPage(named, m_server.url("/page3.htm")));
    // Two, not three: the page arriving in named does not by itself rule out that the click also
    // opened another window.
    QCOMPARE(browser().windows().size(), 2);
    QCOMPARE(window->webMain()->url(), m_server.url("/named.htm"));
}

void TestBrowserWindow::doAddNewWindow()
{
    frmIE *window = openWindow("/page1.htm");
    frmIE *opened = window->DoAddNewWindow(m_server.url("/page2.htm").toString());
    QCOMPARE(browser().windows().size(), 2);
    QCOMPARE(opened->urlNewWindow(), m_server.url("/page2.htm").toString());
    QVERIFY(waitForPage(opened, m_server.url("/page2.htm")));
    QCOMPARE(window->webMain()->url(), m_server.url("/page1.htm"));

    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    frmIE *empty = window->DoAddNewWindow(QString());
    // hasFocus needs the active window. An empty address has two effects: the address box gets the
    // focus, and the book page is loaded in its place.
    QVERIFY(QTest::qWaitForWindowActive(empty));
    QVERIFY(empty->txtURL()->hasFocus());
    QCOMPARE(empty->urlNewWindow(), PublisherBookPage());
    QTRY_VERIFY(hooked.contains(PublisherBookPage()));
}

void TestBrowserWindow::newWindowCommand()
{
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    frmIE *window = openWindow("/page1.htm");
    window->menuAction("mnuMainFileNewLabel")->trigger();
    QCOMPARE(browser().windows().size(), 2);
    QTest::mouseClick(window->imgToolBar(ToolbarButton::NewWindow), Qt::LeftButton);
    QCOMPARE(browser().windows().size(), 3);
    // The first window's page is in the list too, but under its own address, so the count covers
    // the two commands. Unlike DoAddNewWindow with an empty address, they load the directory page.
    QTRY_COMPARE(hooked.count(PublisherDirectoryPage()), 2);
    QCOMPARE(window->webMain()->url(), m_server.url("/page1.htm"));
}

void TestBrowserWindow::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("File > Close") << "menu";
    QTest::newRow("double click beside the page") << "dblclick";
}

void TestBrowserWindow::closing()
{
    QFETCH(QString, how);
    frmIE *window = openWindow("/page1.htm");
    frmIE *other = window->DoAddNewWindow(m_server.url("/page2.htm").toString());
    // Turns null when the window is deleted, which is how the test tells a closed window from a
    // hidden one.
    QPointer<frmIE> closing(window);
    if (how == QLatin1String("menu")) {
        window->menuAction("mnuMainFileExit")->trigger();
    } else {
        // The strip along the right edge that the page does not cover.
        QWidget *strip = window->picMainWeb();
        QVERIFY(strip->width() > window->webMain()->width());
        // The page is one pixel narrower than the widget around it: in one 800 wide it covers
        // columns 0 to 798, so column width - 1 = 799 is the one left for the double click.
        QTest::mouseDClick(strip, Qt::LeftButton, {},
                           QPoint(strip->width() - 1, strip->height() / 2));
    }
    QTRY_VERIFY(!closing);
    QCOMPARE(browser().windows(), QList<frmIE *>{other});
    QVERIFY(other->isVisible());
}

void TestBrowserWindow::readerToolbarImage()
{
    frmIE *window = openWindow("/page1.htm");
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Reader), Qt::LeftButton);
    // The order is part of the check: the other way round the reader would end up hidden.
    QCOMPARE(m_host.calls, QStringList({"hide", "show"}));

    // Image 93 has no action, even when shown.
    window->imgToolBar(ToolbarButton::SearchEngine)->show();
    m_host.calls.clear();
    QTest::mouseClick(window->imgToolBar(ToolbarButton::SearchEngine), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(m_host.calls.isEmpty());
    QCOMPARE(browser().windows().size(), 1);
    QCOMPARE(window->webMain()->url(), m_server.url("/page1.htm"));
}

// The browser lists the windows made through it, oldest first, as long as they are open.
void TestBrowserWindow::browserListsItsWindows()
{
    QVERIFY(browser().windows().isEmpty());
    QPointer<frmIE> first = browser().newWindow();
    // A window built directly enters the list as well, so the constructor is enough and newWindow
    // is not required.
    auto *second = new frmIE(browser());
    QCOMPARE(browser().windows(), QList<frmIE *>({first, second}));
    QCOMPARE(&first->browser(), &browser());
    frmIE *third = first->DoAddNewWindow(m_server.url("/page1.htm").toString());
    QCOMPARE(browser().windows(), QList<frmIE *>({first, second, third}));
    // Leaving the list happens on destruction, right away for delete. A closed window is deleted a
    // little later by the event loop, so its case is polled.
    delete second;
    QCOMPARE(browser().windows(), QList<frmIE *>({first, third}));
    first->show();
    QVERIFY(first->close());
    QTRY_VERIFY(!first);
    QCOMPARE(browser().windows(), QList<frmIE *>{third});
}

// The exit goes through the browser: its default window and every other window it made
// go, whatever the user closed before; the whole-book downloads go with them.
void TestBrowserWindow::exitClosesEveryWindowOfTheBrowser()
{
    BrowserPlugin plugin(&browser());
    // The plugin has no window of its own until showBrowser is called.
    QCOMPARE(plugin.browserWindow(), nullptr);
    plugin.showBrowser(m_server.url("/page1.htm").toString());
    QPointer<QWidget> main = plugin.browserWindow();
    QVERIFY(main);
    QCOMPARE(browser().windows(), QList<frmIE *>{qobject_cast<frmIE *>(main.data())});
    QPointer<frmIE> opened =
        qobject_cast<frmIE *>(main.data())->DoAddNewWindow(m_server.url("/page2.htm").toString());
    QPointer<frmIE> closedBefore = browser().newWindow();
    closedBefore->show();
    QVERIFY(closedBefore->close());
    QTRY_VERIFY(!closedBefore);
    QPointer<frmIE> hidden = browser().newWindow();
    // Called for its side effect: it makes the downloads object, which existingBookDownloads
    // merely looks up.
    browser().bookDownloads();
    QVERIFY(browser().existingBookDownloads());
    QCOMPARE(plugin.exitNote(), QString());

    plugin.unloadBrowser();
    // Checked without polling: the windows must be gone when unloadBrowser returns, as nothing
    // promises another turn of the event loop at exit.
    QVERIFY(!main);
    QVERIFY(!opened);
    QVERIFY(!hidden);
    QVERIFY(browser().windows().isEmpty());
    QVERIFY(!browser().existingBookDownloads());
    QCOMPARE(plugin.browserWindow(), nullptr);
    // The profile stays for the next window, as long as the browser does.
    QVERIFY(browser().profile());
}

// The host the loader gives after the library loaded is the one the windows ask; taken
// back, the windows' requests do nothing.
void TestBrowserWindow::hostGivenLaterIsAsked()
{
    BrowserPlugin plugin(&browser());
    FakeHost later;
    later.boxes = &m_messageBoxes;
    plugin.setHost(&later);
    frmIE *window = openWindow("/page1.htm");
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Reader), Qt::LeftButton);
    QCOMPARE(later.calls, QStringList({"hide", "show"}));
    plugin.setHost(nullptr);
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Reader), Qt::LeftButton);
    QCOMPARE(later.calls, QStringList({"hide", "show"}));
    QVERIFY(m_host.calls.isEmpty());
    // later is local and the browser is shared, so m_host has to be back before the test ends.
    plugin.setHost(&m_host);
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Reader), Qt::LeftButton);
    QCOMPARE(m_host.calls, QStringList({"hide", "show"}));
}

// The browser starts programs with the launcher its host lends, the desktop's otherwise.
void TestBrowserWindow::shellIsTheHostsOrTheDesktops()
{
    QVERIFY(dynamic_cast<DesktopShellLauncher *>(&browser().shell()));
    {
        // The browser follows a change of launcher without another setHost. The pointer is cleared
        // inside the block, before fake goes out of scope.
        FakeShellLauncher fake;
        m_host.launcher = &fake;
        QCOMPARE(&browser().shell(), &fake);
        m_host.launcher = nullptr;
    }
    QVERIFY(dynamic_cast<DesktopShellLauncher *>(&browser().shell()));
}

// The windows read their home page from the registry the host lends; without one, from
// the browser's own.
void TestBrowserWindow::registryIsTheHosts()
{
    // Taken while no host lends a registry, to compare addresses at the end.
    Registry &own = browser().registry();
    TempRegistry lent;
    QVERIFY(lent.setContent(HKEY_CURRENT_USER,
                            "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n"
                            "\"Start Page\"=\"http://127.0.0.1:9/lent.htm\"\n"));
    // setHost is called again after each change of lentRegistry, here and below, and the browser
    // then answers with the new choice. The launcher test needs no such step.
    m_host.lentRegistry = &lent.registry();
    browser().setHost(&m_host);
    QCOMPARE(&browser().registry(), &lent.registry());
    frmIE window(browser());
    // Runs the load without showing the window; that is when the home page is read from the
    // registry.
    window.ensureLoaded();
    QCOMPARE(browser().settings().HomePageURL, QStringLiteral("http://127.0.0.1:9/lent.htm"));

    // lent dies with this function, so the browser must be back on its own registry first.
    m_host.lentRegistry = nullptr;
    browser().setHost(&m_host);
    QCOMPARE(&browser().registry(), &own);
}

void TestBrowserWindow::engineMenu()
{
    frmIE window(browser());
    // A new window marks no engine; a mark stands for a choice made in this window's menu.
    for (int i = 0; i < 3; ++i)
        QVERIFY(
            !window.menuAction(QStringLiteral("mnuMainToolSearchType(%1)").arg(i))->isChecked());

    window.menuAction("mnuMainToolSearchType(2)")->trigger();
    // The index lives in the settings shared by the windows, while the mark and the prompt belong
    // to this window.
    QCOMPARE(browser().settings().SearchEngineIndex, QStringLiteral("2"));
    QCOMPARE(window.txtSearch()->text(), QStringLiteral("谷歌搜索引擎：请输入关键字"));
    QVERIFY(!window.menuAction("mnuMainToolSearchType(0)")->isChecked());
    QVERIFY(!window.menuAction("mnuMainToolSearchType(1)")->isChecked());
    QVERIFY(window.menuAction("mnuMainToolSearchType(2)")->isChecked());

    // Choosing the checked item again keeps its mark.
    window.menuAction("mnuMainToolSearchType(2)")->trigger();
    QVERIFY(window.menuAction("mnuMainToolSearchType(2)")->isChecked());

    window.menuAction("mnuMainToolSearchType(1)")->trigger();
    QCOMPARE(browser().settings().SearchEngineIndex, QStringLiteral("1"));
    QCOMPARE(window.txtSearch()->text(), QStringLiteral("雅虎搜索引擎：请输入关键字"));
    QVERIFY(window.menuAction("mnuMainToolSearchType(1)")->isChecked());
    QVERIFY(!window.menuAction("mnuMainToolSearchType(2)")->isChecked());
}

void TestBrowserWindow::searchAddress_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("key");      // the query key holding the keyword
    QTest::addColumn<QString>("expected"); // the keyword as the engine receives it

    QTest::newRow("baidu abc") << 0 << "abc"
                               << "wd"
                               << "abc";
    // Unencoded, the & would end the value after A and the # would cut off the rest as a fragment,
    // so getting the text back whole shows that both were encoded.
    QTest::newRow("baidu A&B C#中") << 0 << "A&B C#中"
                                    << "wd"
                                    << "A&B C#中";
    QTest::newRow("yahoo spaces trimmed") << 1 << "  a+b=c  "
                                          << "p"
                                          << "a+b=c";
    // A bare % would start an escape sequence, so it must travel as %25.
    QTest::newRow("google percent") << 2 << "100% 中文"
                                    << "q"
                                    << "100% 中文";
}

void TestBrowserWindow::searchAddress()
{
    QFETCH(int, engine);
    QFETCH(QString, keyword);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    frmIE *window = openWindow("/page1.htm");
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    window->menuAction(QStringLiteral("mnuMainToolSearchType(%1)").arg(engine))->trigger();
    window->txtSearch()->setText(keyword);
    window->DoSearch();
    QTRY_VERIFY(!hooked.isEmpty());

    const QUrl url(hooked.first());
    // Taken from the same index as the menu choice, so host and path must match whatever addresses
    // the configuration holds.
    const QUrl templ(browser().settings().SearchURLs.at(engine));
    QCOMPARE(url.host(), templ.host());
    QCOMPARE(url.path(), templ.path());
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(key, QUrl::FullyDecoded), expected);
    // Of the three web templates only Baidu's carries the partner code, under tn; filling in the
    // keyword must leave it untouched.
    if (engine == 0)
        QCOMPARE(query.queryItemValue("tn"), config(ConfigKey::SearchPartnerCode));
    QVERIFY(m_boxes.isEmpty());
    // The engine was never reached: only the loopback server is.
    QTRY_VERIFY(m_guard->requests().contains(url));
}

void TestBrowserWindow::emptyKeyword()
{
    frmIE *window = openWindow("/page1.htm");
    QVERIFY(QTest::qWaitForWindowActive(window));
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    // Hidden by design, and a hidden widget cannot take the focus that is checked below. The focus
    // is first moved to the page so that its return is DoSearch's doing.
    window->txtSearch()->show();
    window->txtSearch()->setText(QStringLiteral("   "));
    window->webMain()->setFocus();
    window->DoSearch();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("请输入搜索关键字!"));
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes.first().icon, QMessageBox::Information);
    QVERIFY(window->txtSearch()->hasFocus());
    QTest::qWait(200);
    QVERIFY(hooked.isEmpty());

    // The untouched prompt is a keyword like any other.
    m_boxes.clear();
    window->txtSearch()->setText(QStringLiteral("百度搜索：请输入关键字"));
    window->DoSearch();
    QVERIFY(m_boxes.isEmpty());
    // Exactly one address: neither the refused search nor a repeat may have come through the hook.
    QTRY_COMPARE(hooked.size(), 1);
    QCOMPARE(QUrlQuery(QUrl(hooked.first())).queryItemValue("wd", QUrl::FullyDecoded),
             QStringLiteral("百度搜索：请输入关键字"));
}

void TestBrowserWindow::searchKeys()
{
    frmIE *window = openWindow("/page1.htm");
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    // The engine's address on the loopback server: each search's page comes, so the next
    // search does not race the engine's name lookup of an outside site.
    IESettings &settings = browser().settings();
    // Replaces the template of the engine in use. The settings are shared, but the next window
    // load rebuilds them, so the change does not need undoing.
    settings.SearchURLs[settings.SearchEngineIndex.toInt()] = m_server.url("/page2.htm").toString()
                                                              + QStringLiteral("?wd=")
                                                              + kSearchPlaceholder;
    window->txtSearch()->show();
    window->txtSearch()->setText(QStringLiteral("enter"));
    QTest::keyClick(window->txtSearch(), Qt::Key_Return);
    QTRY_COMPARE(hooked.size(), 1);
    QCOMPARE(QUrlQuery(QUrl(hooked.first())).queryItemValue("wd"), QStringLiteral("enter"));
    QVERIFY(waitForPage(window, QUrl(hooked.first())));

    window->txtSearch()->setText(QStringLiteral("button"));
    window->imgToolBar(ToolbarButton::Search)->show();
    QTest::mouseClick(window->imgToolBar(ToolbarButton::Search), Qt::LeftButton);
    QTRY_COMPARE(hooked.size(), 2);
    QCOMPARE(QUrlQuery(QUrl(hooked.last())).queryItemValue("wd"), QStringLiteral("button"));
}

void TestBrowserWindow::secondWindowResetsEngine()
{
    frmIE *first = openWindow("/page1.htm");
    first->menuAction("mnuMainToolSearchType(2)")->trigger();
    frmIE *second = first->DoAddNewWindow(m_server.url("/page2.htm").toString());
    QVERIFY(waitForPage(second, m_server.url("/page2.htm")));
    // The engine is Baidu again for every window; the first keeps its mark.
    QCOMPARE(browser().settings().SearchEngineIndex, QStringLiteral("0"));
    QVERIFY(first->menuAction("mnuMainToolSearchType(2)")->isChecked());
    QStringList hooked;
    browser().setSearchUrlHook([&hooked](const QString &address) {
        hooked.append(address);
        return address;
    });
    first->txtSearch()->setText(QStringLiteral("x"));
    first->DoSearch();
    QTRY_COMPARE(hooked.size(), 1);
    // The search follows the shared index 0 and not the mark on item 2 in the first window, so the
    // host is Baidu's.
    QCOMPARE(QUrl(hooked.first()).host(), config(ConfigKey::SearchBaiduWeb));
}

// Makes a QApplication, which widgets need, so a platform plugin that can create windows must be
// present, if only an offscreen one.
QTEST_MAIN(TestBrowserWindow)
#include "tst_browserwindow.moc"
