#pragma once

#include "browser/window/browserlayout.h"
#include "browser/window/browsermenus.h"

#include <QMainWindow>
#include <QMap>

QT_BEGIN_NAMESPACE
class QAction;
class QLineEdit;
class QMenu;
QT_END_NAMESPACE

// The browser window: a toolbar with the address box above the embedded browser, and a
// menu bar. Any number of them may be open, each of one Browser (which lists them and
// holds what they share); each deletes itself when closed.

namespace Qel3 {

class BookListWatcher;
class Browser;
class BrowserStatusBar;
class OpenPageImage;
class SelectAllLineEdit;
class ToolbarImage;
class WebMainView;

// The toolbar images, valued as their index in the window's image array imgToolBar: the
// objectName of each is "imgToolBar(<index>)". A new button takes a value of its own, a
// row in the toolbar table (frmie.cpp) and a case in imgToolBar_Click (frmie_commands.cpp).
enum class ToolbarButton {
    NewWindow = 0,
    Back = 1,
    Forward = 2,
    Stop = 3,
    Refresh = 4,
    HomePage = 5,
    Sites = 6,
    Reader = 7,
    Go = 91,
    Search = 92,
    SearchEngine = 93, // no action
    BookDownload = 94, // "下载全书": enabled while the page is a table of contents
};

class frmIE : public QMainWindow
{
    Q_OBJECT

public:
    // A window of browser: its profile, its shared values and its reader (the host).
    explicit frmIE(Browser &browser, QWidget *parent = nullptr);
    ~frmIE() override;

    Browser &browser() const { return m_browser; }

    // The address the window loads when it loads; empty means the publisher's book page.
    // Writing it does not load the window.
    QString urlNewWindow() const { return m_urlNewWindow; }
    void setUrlNewWindow(const QString &url) { m_urlNewWindow = url; }

    // Runs the load sequence now, if it has not run yet. Showing the window runs it too.
    void ensureLoaded();
    bool isLoaded() const { return m_loaded; }

    // Opens a new browser window on an address (the publisher's book page when empty)
    // and gives its address box the focus. Returns the new window, which deletes itself
    // when closed.
    frmIE *DoAddNewWindow(const QString &strURL);

    // Where a window that a page opens goes: the opener's size and place moved down and
    // to the right by step, as browsers cascade their windows, kept on the available
    // screen area (back to its top or left edge when it would leave it).
    static QRect cascadedGeometry(const QRect &opener, const QRect &available, int step = 32);

    // Searches for the search box's keyword with the current engine.
    void DoSearch();
    // The address-rewrite hook: returns the address to load instead of the given one.
    QString GetMySearchURL(const QString &address);

    // The controls, for the window's later commands and for tests.
    WebMainView *webMain() const { return m_webMain; }
    QLineEdit *txtURL() const;
    QLineEdit *txtSearch() const;
    ToolbarImage *imgToolBar(ToolbarButton button) const { return m_imgToolBar.value(button); }
    ToolbarImage *imgOpen() const;
    QWidget *picMainToolBar() const { return m_picMainToolBar; }
    QWidget *picBar1() const { return m_picBar1; }
    QWidget *picBar2() const { return m_picBar2; }
    QWidget *picMainWeb() const { return m_picMainWeb; }
    QMenu *mnuMainVideo() const { return m_menus.mnuMainVideo; }
    // The menu bar's items.
    const BrowserMenus &menus() const { return m_menus; }
    // The line at the window's foot: blocked popup windows, downloads.
    BrowserStatusBar *browserStatus() const { return m_status; }
    // A menu item by its objectName, e.g. "mnuMainFileNewLabel" or
    // "mnuMainToolSearchType(2)"; null when the menu bar has none of that name.
    QAction *menuAction(const QString &name) const;

    // Finds the chapter list of a table of contents on the page shown ("下载全书").
    BookListWatcher *bookListWatcher() const { return m_bookList; }

    // The layout in twips as last computed.
    BrowserGeometry layoutGeometry() const { return m_geometry; }

signals:
    // The wide "使用阅读器阅读本页" button was clicked.
    void imgOpenClicked();

protected:
    void setVisible(bool visible) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction.
    void buildToolBar();
    void connectMenus();
    void connectPageCommands();
    void connectHistoryCommands();
    void connectBookDownload();
    void placeDesignGeometry();

    // Load sequence and layout.
    void Form_Load();
    void Form_Resize();
    void applyGeometry();

    // Navigation.
    void NavigateTo(const QString &address);
    void imgToolBar_Click(ToolbarButton index);
    void mnuMainFileNewLabel_Click();
    void mnuMainFileExit_Click();
    void mnuMainViewGoAddress_Click();
    void mnuMainViewGoHomePage_Click();
    void mnuMainViewGoBack_Click();
    void mnuMainViewGoForword_Click();
    void mnuMainViewStop_Click();
    void mnuMainViewRefresh_Click();
    void picMainWeb_DblClick();

    // Events of the embedded browser.
    void webMain_BeforeNavigate2(const QString &url, bool isMainFrame, bool &cancel);
    void webMain_CommandStateChange(int command, bool enable);
    void webMain_DocumentComplete(const QString &url);
    bool userIsTypingAddress() const;
    void webMain_TitleChange(const QString &text);
    WebMainView *webMain_NewWindow2();
    void placeBeside(const QWidget *opener);

    // Search.
    void mnuMainToolSearchType_Click(int index);

    // The site menu; taking the page into the reader.
    void BuildSiteMenu();
    void imgOpen_Click();

    // The whole book of the table of contents shown.
    void mnuMainFileBookDownload_Click();
    void enableBookDownload(bool enable);

    Browser &m_browser;
    QString m_urlNewWindow;
    bool m_loaded = false;
    // Made for a page's new-window request: the engine loads the requested page itself.
    bool m_openedByEngine = false;
    BrowserGeometry m_geometry;

    QWidget *m_client = nullptr;
    QWidget *m_picMainToolBar = nullptr;
    QWidget *m_picBar1 = nullptr;
    QWidget *m_picBar2 = nullptr;
    QWidget *m_picMainWeb = nullptr;
    SelectAllLineEdit *m_txtURL = nullptr;
    SelectAllLineEdit *m_txtSearch = nullptr;
    OpenPageImage *m_imgOpen = nullptr;
    QMap<ToolbarButton, ToolbarImage *> m_imgToolBar;
    WebMainView *m_webMain = nullptr;
    BrowserStatusBar *m_status = nullptr;
    BrowserMenus m_menus;
    BookListWatcher *m_bookList = nullptr;
};

} // namespace Qel3
