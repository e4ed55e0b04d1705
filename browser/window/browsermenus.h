#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QMenuBar;
QT_END_NAMESPACE

// The menu bar of a browser window: every item the window's commands act on, each menu
// built by its own createXxxMenu (browsermenus.cpp: createFileMenu, createEditMenu,
// createViewMenu, createFavoriteMenu, createToolsMenu, createHelpMenu, createSiteMenu),
// and handed to the commands that connect to them. Each item keeps its name as its
// objectName. A new command adds its item here, builds it in its menu's createXxxMenu and
// connects to the member (the window's own commands in frmIE::connectMenus,
// frmie_commands.cpp).

namespace Qel3 {

struct BrowserMenus
{
    // 文件(&F)
    QAction *mnuMainFileNewLabel = nullptr;
    QAction *mnuMainFileOpen = nullptr; // hidden, no action
    QAction *mnuMainFileSaveAs = nullptr;
    QAction *mnuMainFileBookDownload = nullptr; // enabled while the page is a table of contents
    QAction *mnuMainFilePageSet = nullptr;
    QAction *mnuMainFilePrint = nullptr;
    QAction *mnuMainFilePrintPreView = nullptr;
    QAction *mnuMainFileProperty = nullptr;
    QAction *mnuMainFileOffLine = nullptr; // checkable
    QAction *mnuMainFileExit = nullptr;

    // 编辑(&E)
    QAction *mnuMainEditCut = nullptr;
    QAction *mnuMainEditCopy = nullptr;
    QAction *mnuMainEditPaste = nullptr;
    QAction *mnuMainEditSelectAll = nullptr;
    QAction *mnuMainEditFind = nullptr;

    // 查看(&V): five text sizes (0 smallest .. 4 largest), ten page zooms (2 is a
    // separator), the go-to and navigation items, page source.
    static constexpr int kFontSizeCount = 5;
    static constexpr int kPageZoomCount = 10;
    static constexpr int kPageZoomSeparator = 2;
    QAction *mnuMainViewFontSizeZoom[kFontSizeCount] = {};
    QAction *mnuMainViewPageZoomX[kPageZoomCount] = {};
    QAction *mnuMainViewGoAddress = nullptr;
    QAction *mnuMainViewGoHomePage = nullptr;
    QAction *mnuMainViewGoBack = nullptr;
    QAction *mnuMainViewGoForword = nullptr;
    QAction *mnuMainViewStop = nullptr;
    QAction *mnuMainViewRefresh = nullptr; // F5
    QAction *mnuMainViewSourceCode = nullptr;

    // 看书网(&A) (hidden): the fixed links.
    QAction *mnuMainFavoriteFix1 = nullptr;
    QAction *mnuMainFavoriteFix2 = nullptr;
    QAction *mnuMainFavoriteFix3 = nullptr;
    QAction *mnuMainFavoriteUser0 = nullptr; // "mnuMainFavoriteUser(0)", hidden

    // 工具(&T)
    static constexpr int kSearchEngineCount = 3;
    QAction *mnuMainToolHistoryClearExplorer = nullptr;
    QAction *mnuMainToolSearchType[kSearchEngineCount] = {};
    QAction *mnuMainToolEXENotepad = nullptr;
    QAction *mnuMainToolEXECalc = nullptr;
    QAction *mnuMainToolEXEExplorer = nullptr;
    QAction *mnuMainToolInternetOption = nullptr;
    QAction *mnuMainHelpSoftPage = nullptr;
    QAction *mnuMainHelpAbout = nullptr;

    // 在线小说网(&M): the site menu; item 0 is built here, the site menu fills the rest
    // when the window loads ("mnuMainVideoSite(i)").
    QMenu *mnuMainVideo = nullptr;
    QList<QAction *> mnuMainVideoSite;
};

// Builds the whole menu bar into bar; no item is connected yet.
BrowserMenus buildBrowserMenus(QMenuBar *bar);

// The item or menu of the bar whose objectName is name, searched through every menu
// and submenu (a menu is found by its menu action); null when there is none.
QAction *findMenuItem(const QMenuBar *bar, const QString &name);

} // namespace Qel3
