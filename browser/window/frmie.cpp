#include "browser/window/frmie.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/page/popupguard.h"
#include "browser/page/webmain.h"
#include "browser/window/browserstatus.h"
#include "browser/window/toolbarimage.h"
#include "core/config.h"
#include "core/twips.h"
#include "resources/resources.h"

#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

static void initBrowserResources()
{
    Q_INIT_RESOURCE(browser);
}

namespace Qel3 {

namespace {

const QColor kBackColour(255, 224, 192);
const QColor kBoxColour(224, 224, 224);

void placeTwips(QWidget *widget, const TwipRect &r)
{
    widget->setGeometry(twipsRect(r.left, r.top, r.width, r.height));
}

void placeTwips(QWidget *widget, float left, float top, float width, float height)
{
    placeTwips(widget, TwipRect{left, top, width, height});
}

void paintBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Where a toolbar image sits: on the toolbar itself, or in the address strip picBar1 or
// the strip picBar2 at its right.
enum class ToolStrip { ToolBar, Bar1, Bar2 };

struct ToolImageSpec
{
    ToolbarButton button;
    const char *svg;
    const char *tip; // UTF-8
    ToolStrip strip;
    TwipRect place; // in its strip, as designed; the layout moves Go with the address box
    bool visible = true;
};

// The toolbar, one row a button.
const ToolImageSpec kToolImages[] = {
    {ToolbarButton::NewWindow, "newwindow", "新建窗口", ToolStrip::ToolBar, {90, 90, 300, 300}},
    {ToolbarButton::Back, "back", "返回", ToolStrip::ToolBar, {513, 90, 300, 300}},
    {ToolbarButton::Forward, "forward", "前进", ToolStrip::ToolBar, {936, 90, 300, 300}},
    {ToolbarButton::Stop, "stop", "停止", ToolStrip::ToolBar, {1359, 90, 300, 300}},
    {ToolbarButton::Refresh, "refresh", "刷新 F5", ToolStrip::ToolBar, {1782, 90, 300, 300}},
    {ToolbarButton::HomePage, "home", "主页", ToolStrip::ToolBar, {2205, 90, 300, 300}},
    {ToolbarButton::Sites, "sites", "在线电子书网站", ToolStrip::ToolBar, {2655, 90, 300, 300}},
    {ToolbarButton::Reader, "reader", "打开阅读器", ToolStrip::Bar2, {0, 40, 300, 300}},
    {ToolbarButton::Go, "go", "转到该网址", ToolStrip::Bar1, {4635, 45, 300, 300}},
    {ToolbarButton::Search, "search", "搜索", ToolStrip::Bar2, {3285, 45, 300, 300}, false},
    {ToolbarButton::SearchEngine,
     "engine",
     "选择搜索引擎",
     ToolStrip::Bar2,
     {3690, 60, 195, 195},
     false},
    // Beside the read-in-the-reader button, which gives it room.
    {ToolbarButton::BookDownload,
     "bookdownload",
     "下载全书",
     ToolStrip::Bar2,
     {3450, 45, 300, 300}},
};

} // namespace

frmIE::frmIE(Browser &browser, QWidget *parent) : QMainWindow(parent), m_browser(browser)
{
    m_browser.addWindow(this);
    initBrowserResources();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Qel3IE for 电子书浏览器"));
    setWindowIcon(applicationIcon());
    // Designed at 12585 x 8205 twips, centred on the screen; the load maximizes it.
    resize(twipsToPixels(12585), twipsToPixels(8205));
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    paintBackground(this, kBackColour);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("frmIEClient"));
    paintBackground(m_client, kBackColour);
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    buildToolBar();

    m_picMainWeb = new QWidget(m_client);
    m_picMainWeb->setObjectName(QStringLiteral("picMainWeb"));
    m_picMainWeb->setToolTip(QStringLiteral("双击退出该窗口"));
    paintBackground(m_picMainWeb, palette().color(QPalette::Base));
    m_picMainWeb->installEventFilter(this);

    m_webMain = new WebMainView(m_browser, m_picMainWeb);
    m_webMain->setObjectName(QStringLiteral("webMain"));
    m_webMain->setNewWindowHandler([this] { return webMain_NewWindow2(); });
    connect(m_webMain, &WebMainView::BeforeNavigate2, this, &frmIE::webMain_BeforeNavigate2);
    connect(m_webMain, &WebMainView::CommandStateChange, this, &frmIE::webMain_CommandStateChange);
    connect(m_webMain, &WebMainView::DocumentComplete, this, &frmIE::webMain_DocumentComplete);
    connect(m_webMain, &WebMainView::TitleChange, this, &frmIE::webMain_TitleChange);
    // 停止 is live (red) only while a page loads; once it has loaded there is nothing to stop.
    if (ToolbarImage *stop = m_imgToolBar.value(ToolbarButton::Stop)) {
        stop->setEnabled(false);
        connect(m_webMain, &QWebEngineView::loadStarted, stop, [stop] { stop->setEnabled(true); });
        connect(m_webMain, &QWebEngineView::loadFinished, stop,
                [stop] { stop->setEnabled(false); });
    }

    // Windows a page asked for without the user's gesture are blocked; the foot of the
    // window says how many and opens the last one on request.
    m_status = new BrowserStatusBar(this);
    setStatusBar(m_status);
    connect(m_webMain->popupGuard(), &PopupGuard::blockedChanged, m_status,
            &BrowserStatusBar::showBlockedPopups);
    connect(m_status, &BrowserStatusBar::openBlockedRequested, this,
            [this](const QUrl &url) { DoAddNewWindow(url.toString()); });

    m_menus = buildBrowserMenus(menuBar());
    connectMenus();
    connectPageCommands();
    connectBookDownload();
    connectHistoryCommands();
    placeDesignGeometry();
}

frmIE::~frmIE() = default;

void frmIE::buildToolBar()
{
    m_picMainToolBar = new QWidget(m_client);
    m_picMainToolBar->setObjectName(QStringLiteral("picMainToolBar"));
    paintBackground(m_picMainToolBar, kBackColour);

    m_picBar1 = new QWidget(m_picMainToolBar);
    m_picBar1->setObjectName(QStringLiteral("picBar1"));
    paintBackground(m_picBar1, kBackColour);

    m_picBar2 = new QWidget(m_picMainToolBar);
    m_picBar2->setObjectName(QStringLiteral("picBar2"));
    paintBackground(m_picBar2, kBackColour);

    m_txtURL = new SelectAllLineEdit(m_picBar1);
    m_txtURL->setObjectName(QStringLiteral("txtURL"));
    QPalette boxPalette = m_txtURL->palette();
    boxPalette.setColor(QPalette::Base, kBoxColour);
    m_txtURL->setPalette(boxPalette);
    // Enter goes to the typed address; the box still gets the key.
    connect(m_txtURL, &QLineEdit::returnPressed, this, &frmIE::mnuMainViewGoAddress_Click);

    m_txtSearch = new SelectAllLineEdit(m_picBar2);
    m_txtSearch->setObjectName(QStringLiteral("txtSearch"));
    m_txtSearch->setPalette(boxPalette);
    m_txtSearch->setText(QStringLiteral("百度搜索：请输入关键字"));
    m_txtSearch->setVisible(false);
    connect(m_txtSearch, &QLineEdit::returnPressed, this, &frmIE::DoSearch);

    for (const ToolImageSpec &spec : kToolImages) {
        QWidget *parent = spec.strip == ToolStrip::Bar1   ? m_picBar1
                          : spec.strip == ToolStrip::Bar2 ? m_picBar2
                                                          : m_picMainToolBar;
        auto *image = new ToolbarImage(
            QLatin1String(":/browser/") + QLatin1String(spec.svg) + QLatin1String(".svg"), parent);
        image->setObjectName(QStringLiteral("imgToolBar(%1)").arg(int(spec.button)));
        image->setToolTip(QString::fromUtf8(spec.tip));
        if (!spec.visible)
            image->setVisible(false);
        const ToolbarButton button = spec.button;
        connect(image, &ToolbarImage::clicked, this, [this, button] { imgToolBar_Click(button); });
        m_imgToolBar.insert(button, image);
    }

    m_imgOpen = new OpenPageImage(m_picBar2);
    m_imgOpen->setObjectName(QStringLiteral("imgOpen"));
    m_imgOpen->setToolTip(QStringLiteral("使用阅读器阅读本页"));
    connect(m_imgOpen, &ToolbarImage::clicked, this, &frmIE::imgOpen_Click);
}

void frmIE::placeDesignGeometry()
{
    m_geometry = designGeometry();
    for (const ToolImageSpec &spec : kToolImages)
        placeTwips(m_imgToolBar.value(spec.button), spec.place);
    placeTwips(m_imgOpen, 480, 0, 2880, 420);
    placeTwips(m_txtSearch, 1050, 30, 3120, 320);
    applyGeometry();
}

QLineEdit *frmIE::txtURL() const
{
    return m_txtURL;
}

QLineEdit *frmIE::txtSearch() const
{
    return m_txtSearch;
}

ToolbarImage *frmIE::imgOpen() const
{
    return m_imgOpen;
}

QAction *frmIE::menuAction(const QString &name) const
{
    return findMenuItem(menuBar(), name);
}

void frmIE::setVisible(bool visible)
{
    if (visible && !m_loaded) {
        m_loaded = true;
        Form_Load();
    }
    QMainWindow::setVisible(visible);
}

void frmIE::ensureLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
}

// The load sequence; a step that fails leaves the others to run.
void frmIE::Form_Load()
{
    // A window a page asks for is placed beside its opener instead (webMain_NewWindow2).
    if (!m_openedByEngine)
        setWindowState(windowState() | Qt::WindowMaximized);
    LoadIESettings(m_browser.settings(), m_browser.registry());
    m_webMain->setRegisterAsBrowser(true);
    m_webMain->setSilent(true);
    if (m_urlNewWindow.isEmpty())
        m_urlNewWindow = PublisherBookPage();
    SetAutoComplete(m_txtURL, SHACF_URLHISTORY, m_browser.urlHistory());
    BuildSiteMenu();
    // A window made for a page's new-window request gets the requested page from the
    // engine; a navigation of its own would race with it.
    if (!m_openedByEngine)
        NavigateTo(m_urlNewWindow);
}

bool frmIE::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        Form_Resize();
    else if (watched == m_picMainWeb && event->type() == QEvent::MouseButtonDblClick)
        picMainWeb_DblClick();
    return QMainWindow::eventFilter(watched, event);
}

void frmIE::Form_Resize()
{
    const float clientWidth = float(m_client->width()) * kTwipsPerPixel;
    const float clientHeight = float(m_client->height()) * kTwipsPerPixel;
    m_geometry = layoutBrowser(clientWidth, clientHeight, m_geometry);
    applyGeometry();
}

void frmIE::applyGeometry()
{
    placeTwips(m_picMainToolBar, m_geometry.toolBar);
    placeTwips(m_picBar1, m_geometry.bar1);
    placeTwips(m_picBar2, m_geometry.bar2);
    placeTwips(m_imgToolBar.value(ToolbarButton::Go), m_geometry.goImage);
    placeTwips(m_txtURL, m_geometry.addressBox);
    placeTwips(m_picMainWeb, m_geometry.mainWeb);
    // The page leaves a strip of picMainWeb uncovered along its right edge, where a double
    // click closes the window; at least one pixel of it stays after rounding.
    const TwipRect &view = m_geometry.webView;
    QRect web = twipsRect(view.left, view.top, view.width, view.height);
    if (m_geometry.webView.width < m_geometry.mainWeb.width)
        web.setWidth(qMax(0, qMin(web.width(), m_picMainWeb->width() - 1)));
    m_webMain->setGeometry(web);
}

} // namespace Qel3
