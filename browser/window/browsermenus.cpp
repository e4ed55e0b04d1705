/*
 * Builds the menu bar of a browser window and finds entries in it by name. buildBrowserMenus calls
 * one create function for each top menu; these make their entries through MenuMaker, which sets
 * the objectName, and store the actions that commands need in the shared BrowserMenus. Nothing is
 * connected here, so an item has no effect until other code connects to its action. The names are
 * lookup keys as well as labels for the code: renaming one means changing the strings that search
 * for it.
 */
#include "browser/window/browsermenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace Qel3 {

namespace {

// Makes the bar's menus and items, each named with its objectName.
class MenuMaker
{
public:
    // A menu of the bar, added to it by buildBrowserMenus.
    QMenu *menu(QMenuBar *bar, const QString &name, const QString &caption)
    {
        // The bar is only the parent here, which makes it the owner; the menu does not appear in
        // it until addMenu is called.
        return named(new QMenu(caption, bar), name);
    }
    QMenu *menu(QMenu *parent, const QString &name, const QString &caption)
    {
        // addMenu creates the submenu and inserts it in one step, so its place is decided by when
        // this is called.
        return named(parent->addMenu(caption), name);
    }
    QAction *item(QMenu *menu, const QString &name, const QString &caption)
    {
        // The menu owns the action. The pointers kept in BrowserMenus are plain references and
        // must not be used after the bar is gone.
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    }
    QAction *separator(QMenu *menu, const QString &name = QString())
    {
        QAction *separator = menu->addSeparator();
        if (!name.isEmpty())
            separator->setObjectName(name);
        return separator;
    }

private:
    static QMenu *named(QMenu *menu, const QString &name)
    {
        menu->setObjectName(name);
        // findIn compares the names of actions, not of menus, so without this line a menu could
        // not be found by name.
        menu->menuAction()->setObjectName(name);
        return menu;
    }
};

// Searches depth first in menu order and returns the first match, so names have to be unique. For
// mnuMainViewGoBack it goes through the file and edit menus, then the text size, zoom and go-to
// submenus, before it reaches the item.
QAction *findIn(const QList<QAction *> &actions, const QString &name)
{
    for (QAction *action : actions) {
        if (action->objectName() == name)
            return action;
        // Plain items and separators have no menu, which ends the descent.
        if (QMenu *menu = action->menu()) {
            if (QAction *found = findIn(menu->actions(), name))
                return found;
        }
    }
    return nullptr;
}

// 文件(&F).
QMenu *createFileMenu(QMenuBar *bar, BrowserMenus &m)
{
    // MenuMaker holds no data, so each create function can use one of its own.
    MenuMaker make;
    QMenu *file = make.menu(bar, QStringLiteral("mnuMainFile"), QStringLiteral("文件(&F)"));
    m.mnuMainFileNewLabel = make.item(file, QStringLiteral("mnuMainFileNewLabel"),
                                      QStringLiteral("新建(&N)"));
    m.mnuMainFileOpen = make.item(file, QStringLiteral("mnuMainFileOpen"),
                                  QStringLiteral("打开(&O)..."));
    // A hidden item keeps its place in the menu and can still be found by name.
    m.mnuMainFileOpen->setVisible(false);
    m.mnuMainFileSaveAs = make.item(file, QStringLiteral("mnuMainFileSaveAs"),
                                    QStringLiteral("另存为(&S)..."));
    m.mnuMainFileBookDownload = make.item(file, QStringLiteral("mnuMainFileBookDownload"),
                                          QStringLiteral("下载全书(&D)..."));
    make.separator(file);
    m.mnuMainFilePageSet = make.item(file, QStringLiteral("mnuMainFilePageSet"),
                                     QStringLiteral("页面设置(&U)..."));
    m.mnuMainFilePrint = make.item(file, QStringLiteral("mnuMainFilePrint"),
                                   QStringLiteral("打印(&P)..."));
    m.mnuMainFilePrintPreView = make.item(file, QStringLiteral("mnuMainFilePrintPreView"),
                                          QStringLiteral("打印预览(&V)..."));
    make.separator(file);
    m.mnuMainFileProperty = make.item(file, QStringLiteral("mnuMainFileProperty"),
                                      QStringLiteral("属性(&R)"));
    m.mnuMainFileOffLine = make.item(file, QStringLiteral("mnuMainFileOffLine"),
                                     QStringLiteral("脱机工作(&W)"));
    // Qt flips the check mark before it emits triggered, so a handler reads the new state from the
    // action.
    m.mnuMainFileOffLine->setCheckable(true);
    m.mnuMainFileExit = make.item(file, QStringLiteral("mnuMainFileExit"),
                                  QStringLiteral("关闭(&C)"));
    return file;
}

// 编辑(&E).
QMenu *createEditMenu(QMenuBar *bar, BrowserMenus &m)
{
    MenuMaker make;
    QMenu *edit = make.menu(bar, QStringLiteral("mnuMainEdit"), QStringLiteral("编辑(&E)"));
    // The letter after & picks the item while the menu is open; no shortcut key is set for the
    // edit items here.
    m.mnuMainEditCut = make.item(edit, QStringLiteral("mnuMainEditCut"),
                                 QStringLiteral("剪切(&T)"));
    m.mnuMainEditCopy = make.item(edit, QStringLiteral("mnuMainEditCopy"),
                                  QStringLiteral("复制(&C)"));
    m.mnuMainEditPaste = make.item(edit, QStringLiteral("mnuMainEditPaste"),
                                   QStringLiteral("粘贴(&P)"));
    make.separator(edit);
    m.mnuMainEditSelectAll = make.item(edit, QStringLiteral("mnuMainEditSelectAll"),
                                       QStringLiteral("全选(&A)"));
    m.mnuMainEditFind = make.item(edit, QStringLiteral("mnuMainEditFind"),
                                  QStringLiteral("查找(&F)"));
    return edit;
}

// 查看(&V): text size, page zoom, going to pages, the page source.
QMenu *createViewMenu(QMenuBar *bar, BrowserMenus &m)
{
    MenuMaker make;
    QMenu *view = make.menu(bar, QStringLiteral("mnuMainView"), QStringLiteral("查看(&V)"));
    QMenu *fontSize = make.menu(view, QStringLiteral("mnuMainViewFontSize"),
                                QStringLiteral("字体大小(&F)"));
    // The index ties caption, name and array slot together: i = 4 gives 最大,
    // mnuMainViewFontSizeZoom(4) and the last slot. Reordering the captions changes what each
    // index means to the handlers.
    const QString fontSizes[BrowserMenus::kFontSizeCount] = {
        QStringLiteral("最小(&A)"), QStringLiteral("较小(&S)"), QStringLiteral("中等(&M)"),
        QStringLiteral("较大(&L)"), QStringLiteral("最大(&G)")};
    for (int i = 0; i < BrowserMenus::kFontSizeCount; ++i) {
        QAction *item = make.item(fontSize, QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(i),
                                  fontSizes[i]);
        // No QActionGroup joins these items, so checking one does not clear the others by itself.
        item->setCheckable(true);
        m.mnuMainViewFontSizeZoom[i] = item;
    }
    QMenu *pageZoom = make.menu(view, QStringLiteral("mnuMainViewPageZoom"),
                                QStringLiteral("网页缩放(&Z)"));
    // Entries 0 and 1 are relative steps, 3 to 9 are fixed percentages. The dash at 2 only holds
    // the separator's place and is never used as a caption.
    const QString zooms[BrowserMenus::kPageZoomCount] = {
        QStringLiteral("放大20% (&I)"), QStringLiteral("缩小20% (&O)"), QStringLiteral("-"),
        QStringLiteral("50%"),          QStringLiteral("75%"),          QStringLiteral("100%"),
        QStringLiteral("125%"),         QStringLiteral("150%"),         QStringLiteral("200%"),
        QStringLiteral("400%")};
    for (int i = 0; i < BrowserMenus::kPageZoomCount; ++i) {
        const QString name = QStringLiteral("mnuMainViewPageZoomX(%1)").arg(i);
        // The separator takes a slot and a number like the items, so the array has no null entry
        // and 100% is index 5 in both the name and the array.
        if (i == BrowserMenus::kPageZoomSeparator) {
            m.mnuMainViewPageZoomX[i] = make.separator(pageZoom, name);
        } else {
            m.mnuMainViewPageZoomX[i] = make.item(pageZoom, name, zooms[i]);
            // 125% is hidden.
            m.mnuMainViewPageZoomX[i]->setVisible(i != 6);
        }
    }
    make.separator(view);
    QMenu *go = make.menu(view, QStringLiteral("mnuMainViewGo"), QStringLiteral("转到(&G)"));
    m.mnuMainViewGoAddress = make.item(go, QStringLiteral("mnuMainViewGoAddress"),
                                       QStringLiteral("地址栏(&A)"));
    make.separator(go);
    m.mnuMainViewGoHomePage = make.item(go, QStringLiteral("mnuMainViewGoHomePage"),
                                        QStringLiteral("主页(&H)"));
    // From here on items go into the view menu again, not into the go-to submenu, although their
    // names begin the same way.
    m.mnuMainViewGoBack = make.item(view, QStringLiteral("mnuMainViewGoBack"),
                                    QStringLiteral("后退(&B)"));
    m.mnuMainViewGoForword = make.item(view, QStringLiteral("mnuMainViewGoForword"),
                                       QStringLiteral("向前(&F)"));
    m.mnuMainViewStop = make.item(view, QStringLiteral("mnuMainViewStop"),
                                  QStringLiteral("停止(&P)"));
    m.mnuMainViewRefresh = make.item(view, QStringLiteral("mnuMainViewRefresh"),
                                     QStringLiteral("刷新(&R)"));
    m.mnuMainViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The key works while the window holding this menu is active, so with several browser windows
    // open F5 reloads only the active one.
    m.mnuMainViewRefresh->setShortcutContext(Qt::WindowShortcut);
    make.separator(view);
    m.mnuMainViewSourceCode = make.item(view, QStringLiteral("mnuMainViewSourceCode"),
                                        QStringLiteral("查看源文件(&O)"));
    return view;
}

// 看书网(&A), hidden: the fixed links.
QMenu *createFavoriteMenu(QMenuBar *bar, BrowserMenus &m)
{
    MenuMaker make;
    QMenu *favorite = make.menu(bar, QStringLiteral("mnuMainFavorite"),
                                QStringLiteral("看书网(&A)"));
    // Hiding the menu's action takes the whole menu off the bar. Its items still exist, so they
    // can be found and connected.
    favorite->menuAction()->setVisible(false);
    // This item and the next have no member in BrowserMenus; code that wants them has to search by
    // name.
    make.item(favorite, QStringLiteral("mnuMainFavoriteAdd"), QStringLiteral("添加到收藏夹"))
        ->setVisible(false);
    make.item(favorite, QStringLiteral("mnuMainFavoriteOrganize"), QStringLiteral("整理收藏夹"))
        ->setVisible(false);
    make.separator(favorite)->setVisible(false);
    // The numbers in the names are not the menu order: 3 comes first, then 1 and 2 after the
    // separator.
    m.mnuMainFavoriteFix3 = make.item(favorite, QStringLiteral("mnuMainFavoriteFix3"),
                                      QStringLiteral("网址导航"));
    make.separator(favorite);
    m.mnuMainFavoriteFix1 = make.item(favorite, QStringLiteral("mnuMainFavoriteFix1"),
                                      QStringLiteral("栎舟影视首页"));
    m.mnuMainFavoriteFix2 = make.item(favorite, QStringLiteral("mnuMainFavoriteFix2"),
                                      QStringLiteral("最新热辣图铃"));
    // The brackets and the 0 are part of the name, and a search must spell them the same way. No
    // data is set here, so the item starts without an address.
    m.mnuMainFavoriteUser0 = make.item(favorite, QStringLiteral("mnuMainFavoriteUser(0)"),
                                       QStringLiteral("用户链接..."));
    m.mnuMainFavoriteUser0->setVisible(false);
    return favorite;
}

// 工具(&T).
QMenu *createToolsMenu(QMenuBar *bar, BrowserMenus &m)
{
    MenuMaker make;
    QMenu *tools = make.menu(bar, QStringLiteral("mnuMainTool"), QStringLiteral("工具(&T)"));
    m.mnuMainToolHistoryClearExplorer = make.item(tools,
                                                  QStringLiteral("mnuMainToolHistoryClearExplorer"),
                                                  QStringLiteral("清除所有历史记录"));
    make.separator(tools);
    QMenu *search = make.menu(tools, QStringLiteral("mnuMainToolSearch"),
                              QStringLiteral("选择搜索引擎"));
    // As with the text sizes, the index is the engine's number: 0 is 百度, 1 is 雅虎, 2 is 谷歌.
    const QString engines[BrowserMenus::kSearchEngineCount] = {QStringLiteral("百度搜索引擎"),
                                                               QStringLiteral("雅虎搜索引擎"),
                                                               QStringLiteral("谷歌搜索引擎")};
    for (int i = 0; i < BrowserMenus::kSearchEngineCount; ++i) {
        QAction *engine = make.item(search, QStringLiteral("mnuMainToolSearchType(%1)").arg(i),
                                    engines[i]);
        engine->setCheckable(true);
        m.mnuMainToolSearchType[i] = engine;
    }
    m.mnuMainToolEXENotepad = make.item(tools, QStringLiteral("mnuMainToolEXENotepad"),
                                        QStringLiteral("记事本"));
    QMenu *apps = make.menu(tools, QStringLiteral("mnuMainToolApp"),
                            QStringLiteral("系统实用工具"));
    // Hides the submenu entry and with it the two items below; the notepad item stays visible
    // because it sits directly in the tools menu.
    apps->menuAction()->setVisible(false);
    m.mnuMainToolEXECalc = make.item(apps, QStringLiteral("mnuMainToolEXECalc"),
                                     QStringLiteral("计算器"));
    m.mnuMainToolEXEExplorer = make.item(apps, QStringLiteral("mnuMainToolEXEExplorer"),
                                         QStringLiteral("资源浏览器"));
    make.separator(tools);
    m.mnuMainToolInternetOption = make.item(tools, QStringLiteral("mnuMainToolInternetOption"),
                                            QStringLiteral("Internet 选项"));
    make.separator(tools);
    // These two items carry help names but sit in the tools menu, which is why the help menu has
    // none.
    m.mnuMainHelpSoftPage = make.item(tools, QStringLiteral("mnuMainHelpSoftPage"),
                                      QStringLiteral("浏览器主页(&H)"));
    m.mnuMainHelpAbout = make.item(tools, QStringLiteral("mnuMainHelpAbout"),
                                   QStringLiteral("关于Qel3IE (&A)..."));
    return tools;
}

// 帮助(&H), hidden and empty.
QMenu *createHelpMenu(QMenuBar *bar)
{
    MenuMaker make;
    // Takes no BrowserMenus, since there is no item to hand out.
    QMenu *help = make.menu(bar, QStringLiteral("mnuMainHelp"), QStringLiteral("帮助(&H)"));
    help->menuAction()->setVisible(false);
    return help;
}

// 在线小说网(&M): item 0 as designed; the site menu fills the rest at load.
QMenu *createSiteMenu(QMenuBar *bar, BrowserMenus &m)
{
    MenuMaker make;
    // The one menu kept in BrowserMenus itself, because entries are still added to it after the
    // bar is built.
    m.mnuMainVideo = make.menu(bar, QStringLiteral("mnuMainVideo"),
                               QStringLiteral("在线小说网(&M)"));
    // The name has the form that itemName(0) returns in sitemenu.cpp, the key under which
    // BuildSiteMenu looks for item 0.
    m.mnuMainVideoSite.append(make.item(m.mnuMainVideo, QStringLiteral("mnuMainVideoSite(0)"),
                                        QStringLiteral("在线小说首页")));
    return m.mnuMainVideo;
}

} // namespace

BrowserMenus buildBrowserMenus(QMenuBar *bar)
{
    BrowserMenus m;
    // The order of these calls is the order of the menus on the bar, hidden ones included. Each
    // menu is filled before it is added.
    bar->addMenu(createFileMenu(bar, m));
    bar->addMenu(createEditMenu(bar, m));
    bar->addMenu(createViewMenu(bar, m));
    bar->addMenu(createFavoriteMenu(bar, m));
    bar->addMenu(createToolsMenu(bar, m));
    bar->addMenu(createHelpMenu(bar));
    bar->addMenu(createSiteMenu(bar, m));
    return m;
}

QAction *findMenuItem(const QMenuBar *bar, const QString &name)
{
    // The bar's own actions are those of its top menus, so a top menu can be found too. A null bar
    // gives null.
    return bar ? findIn(bar->actions(), name) : nullptr;
}

} // namespace Qel3
