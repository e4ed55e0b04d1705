/*
 * Builds the window's whole menu bar in one pass: three local helpers create menus, items and
 * separators and enter the named ones in m_actions, which is how the connections at the end find
 * them. The order of the calls is the order on screen. The names act as keys, so a name changed in
 * one place must be changed wherever it is looked up. Hidden entries are registered like visible
 * ones and can be shown later through their action.
 */
#include "browser/frmie.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace Qel3 {

// The menu bar, every item named as the window's commands know it. Items whose
// commands come with the page commands, the site menu, history clearing and the tools
// are present here; those commands connect to them by name.
void frmIE::buildMenuBar()
{
    QMenuBar *bar = menuBar();

    // The parent must be a menu bar or a menu. QMenuBar and QMenu each have their own addMenu()
    // and share only QWidget as a base, hence the cast; whatever is not a menu bar is taken for a
    // QMenu unchecked.
    auto addMenu = [this](QWidget *parent, const QString &name, const QString &caption) {
        QMenu *menu = nullptr;
        if (auto *menuBar = qobject_cast<QMenuBar *>(parent))
            menu = menuBar->addMenu(caption);
        else
            menu = static_cast<QMenu *>(parent)->addMenu(caption);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        // The map holds the menu's action, not the menu: showing or hiding the title goes through
        // the action, as the hidden menus below do.
        m_actions.insert(name, menu->menuAction());
        return menu;
    };
    // Returns the new action so that a call can go on to hide it or make it checkable. Names must
    // be unique, since a second insert under the same name would replace the first action in the
    // map.
    auto addItem = [this](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        m_actions.insert(name, action);
        return action;
    };
    // A separator without a name is not registered and cannot be found through m_actions
    // afterwards; only a named one can be.
    auto addSeparator = [this](QMenu *menu, const QString &name = QString()) {
        QAction *separator = menu->addSeparator();
        if (!name.isEmpty()) {
            separator->setObjectName(name);
            m_actions.insert(name, separator);
        }
        return separator;
    };

    // File
    QMenu *file = addMenu(bar, QStringLiteral("mnuMainFile"), QStringLiteral("文件(&F)"));
    addItem(file, QStringLiteral("mnuMainFileNewLabel"), QStringLiteral("新建(&N)"));
    addItem(file, QStringLiteral("mnuMainFileOpen"), QStringLiteral("打开(&O)..."))->setVisible(false);
    addItem(file, QStringLiteral("mnuMainFileSaveAs"), QStringLiteral("另存为(&S)..."));
    addSeparator(file);
    addItem(file, QStringLiteral("mnuMainFilePageSet"), QStringLiteral("页面设置(&U)..."));
    addItem(file, QStringLiteral("mnuMainFilePrint"), QStringLiteral("打印(&P)..."));
    addItem(file, QStringLiteral("mnuMainFilePrintPreView"), QStringLiteral("打印预览(&V)..."));
    addSeparator(file);
    addItem(file, QStringLiteral("mnuMainFileProperty"), QStringLiteral("属性(&R)"));
    // Being checkable, the item flips its own mark on a click before triggered is sent, so a
    // handler sees the new state.
    addItem(file, QStringLiteral("mnuMainFileOffLine"), QStringLiteral("脱机工作(&W)"))->setCheckable(true);
    addItem(file, QStringLiteral("mnuMainFileExit"), QStringLiteral("关闭(&C)"));

    // Edit
    QMenu *edit = addMenu(bar, QStringLiteral("mnuMainEdit"), QStringLiteral("编辑(&E)"));
    addItem(edit, QStringLiteral("mnuMainEditCut"), QStringLiteral("剪切(&T)"));
    addItem(edit, QStringLiteral("mnuMainEditCopy"), QStringLiteral("复制(&C)"));
    addItem(edit, QStringLiteral("mnuMainEditPaste"), QStringLiteral("粘贴(&P)"));
    addSeparator(edit);
    addItem(edit, QStringLiteral("mnuMainEditSelectAll"), QStringLiteral("全选(&A)"));
    addItem(edit, QStringLiteral("mnuMainEditFind"), QStringLiteral("查找(&F)"));

    // View
    QMenu *view = addMenu(bar, QStringLiteral("mnuMainView"), QStringLiteral("查看(&V)"));
    QMenu *fontSize = addMenu(view, QStringLiteral("mnuMainViewFontSize"), QStringLiteral("字体大小(&F)"));
    const QString fontSizes[] = {QStringLiteral("最小(&A)"), QStringLiteral("较小(&S)"),
                                 QStringLiteral("中等(&M)"), QStringLiteral("较大(&L)"),
                                 QStringLiteral("最大(&G)")};
    // The number in the name is the position in fontSizes: "mnuMainViewFontSizeZoom(0)" is the
    // smallest size and (4) the largest. No action group ties the items together here, so checking
    // one does not uncheck the others.
    for (int i = 0; i < 5; ++i) {
        addItem(fontSize, QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(i), fontSizes[i])
            ->setCheckable(true);
    }
    QMenu *pageZoom = addMenu(view, QStringLiteral("mnuMainViewPageZoom"), QStringLiteral("网页缩放(&Z)"));
    const QString zooms[] = {QStringLiteral("放大20% (&I)"), QStringLiteral("缩小20% (&O)"),
                             QStringLiteral("-"), QStringLiteral("50%"), QStringLiteral("75%"),
                             QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                             QStringLiteral("200%"), QStringLiteral("400%")};
    // Names and captions share one index, and the separator uses up number 2 so that the later
    // ones keep their places: 3 is 50%, 5 is 100%, 9 is 400%. The "-" in the array only fills that
    // place and is never shown. Number 6, 125%, is made but hidden. A caption added or removed in
    // the middle would shift the numbers that other code may look up.
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("mnuMainViewPageZoomX(%1)").arg(i);
        if (i == 2)
            addSeparator(pageZoom, name);
        else
            addItem(pageZoom, name, zooms[i])->setVisible(i != 6);
    }
    addSeparator(view);
    QMenu *go = addMenu(view, QStringLiteral("mnuMainViewGo"), QStringLiteral("转到(&G)"));
    addItem(go, QStringLiteral("mnuMainViewGoAddress"), QStringLiteral("地址栏(&A)"));
    addSeparator(go);
    addItem(go, QStringLiteral("mnuMainViewGoHomePage"), QStringLiteral("主页(&H)"));
    // Back and forward are added to the view menu itself, not to the submenu above, although their
    // names begin like its items.
    addItem(view, QStringLiteral("mnuMainViewGoBack"), QStringLiteral("后退(&B)"));
    addItem(view, QStringLiteral("mnuMainViewGoForword"), QStringLiteral("向前(&F)"));
    addItem(view, QStringLiteral("mnuMainViewStop"), QStringLiteral("停止(&P)"));
    QAction *refresh = addItem(view, QStringLiteral("mnuMainViewRefresh"), QStringLiteral("刷新(&R)"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works while this window is active, whichever of its child widgets has the focus. A second
    // F5 shortcut active in the same window would make the key ambiguous, and Qt would then
    // trigger neither action.
    refresh->setShortcutContext(Qt::WindowShortcut);
    addSeparator(view);
    addItem(view, QStringLiteral("mnuMainViewSourceCode"), QStringLiteral("查看源文件(&O)"));

    // Fixed links (hidden menu)
    QMenu *favorite = addMenu(bar, QStringLiteral("mnuMainFavorite"), QStringLiteral("看书网(&A)"));
    // Hides the title in the bar through the menu's action; the items inside keep their own
    // visibility, so showing the menu again brings back just those not hidden one by one below.
    favorite->menuAction()->setVisible(false);
    addItem(favorite, QStringLiteral("mnuMainFavoriteAdd"), QStringLiteral("添加到收藏夹"))->setVisible(false);
    addItem(favorite, QStringLiteral("mnuMainFavoriteOrganize"), QStringLiteral("整理收藏夹"))->setVisible(false);
    addSeparator(favorite)->setVisible(false);
    // The numbers in these names do not follow the order on screen: 3 comes first, then 1 and 2
    // after the separator. Go by the name, not the position.
    addItem(favorite, QStringLiteral("mnuMainFavoriteFix3"), QStringLiteral("网址导航"));
    addSeparator(favorite);
    addItem(favorite, QStringLiteral("mnuMainFavoriteFix1"), QStringLiteral("栎舟影视首页"));
    addItem(favorite, QStringLiteral("mnuMainFavoriteFix2"), QStringLiteral("最新热辣图铃"));
    addItem(favorite, QStringLiteral("mnuMainFavoriteUser(0)"), QStringLiteral("用户链接..."))->setVisible(false);

    // Tools
    QMenu *tools = addMenu(bar, QStringLiteral("mnuMainTool"), QStringLiteral("工具(&T)"));
    addItem(tools, QStringLiteral("mnuMainToolHistoryClearExplorer"), QStringLiteral("清除所有历史记录"));
    addSeparator(tools);
    QMenu *search = addMenu(tools, QStringLiteral("mnuMainToolSearch"), QStringLiteral("选择搜索引擎"));
    const QString engines[] = {QStringLiteral("百度搜索引擎"), QStringLiteral("雅虎搜索引擎"),
                               QStringLiteral("谷歌搜索引擎")};
    for (int i = 0; i < 3; ++i) {
        QAction *engine = addItem(search, QStringLiteral("mnuMainToolSearchType(%1)").arg(i), engines[i]);
        engine->setCheckable(true);
        // The index is captured by value, so the three items pass 0, 1 and 2; a reference would
        // point at a loop variable that is gone by the time of a click. Giving this as the context
        // ends the connection together with the window.
        connect(engine, &QAction::triggered, this, [this, i] { mnuMainToolSearchType_Click(i); });
    }
    addItem(tools, QStringLiteral("mnuMainToolEXENotepad"), QStringLiteral("记事本"));
    QMenu *apps = addMenu(tools, QStringLiteral("mnuMainToolApp"), QStringLiteral("系统实用工具"));
    // Hiding the submenu's action takes the calculator and explorer items out of reach as well,
    // though they are not hidden themselves.
    apps->menuAction()->setVisible(false);
    addItem(apps, QStringLiteral("mnuMainToolEXECalc"), QStringLiteral("计算器"));
    addItem(apps, QStringLiteral("mnuMainToolEXEExplorer"), QStringLiteral("资源浏览器"));
    addSeparator(tools);
    addItem(tools, QStringLiteral("mnuMainToolInternetOption"), QStringLiteral("Internet 选项"));
    addSeparator(tools);
    addItem(tools, QStringLiteral("mnuMainHelpSoftPage"), QStringLiteral("浏览器主页(&H)"));
    addItem(tools, QStringLiteral("mnuMainHelpAbout"), QStringLiteral("关于Qel3IE (&A)..."));

    // Help (hidden, empty)
    QMenu *help = addMenu(bar, QStringLiteral("mnuMainHelp"), QStringLiteral("帮助(&H)"));
    help->menuAction()->setVisible(false);

    // Online novel sites: item 0 as designed; the site menu fills the rest at load.
    m_mnuMainVideo = addMenu(bar, QStringLiteral("mnuMainVideo"), QStringLiteral("在线小说网(&M)"));
    // The menu is kept in a member, unlike the local ones above, so that items can be added after
    // this method has returned. The number in brackets starts at 0, as in the other numbered
    // items.
    addItem(m_mnuMainVideo, QStringLiteral("mnuMainVideoSite(0)"), QStringLiteral("在线小说首页"));

    // These lookups must come after the items are made: value() gives nullptr for an unknown name,
    // and connecting from nullptr only logs a warning at run time, leaving the item dead. The
    // spelling must therefore match the one used above letter for letter, "GoForword" included.
    connect(m_actions.value(QStringLiteral("mnuMainFileNewLabel")), &QAction::triggered, this,
            &frmIE::mnuMainFileNewLabel_Click);
    connect(m_actions.value(QStringLiteral("mnuMainFileExit")), &QAction::triggered, this,
            &frmIE::mnuMainFileExit_Click);
    connect(m_actions.value(QStringLiteral("mnuMainViewGoAddress")), &QAction::triggered, this,
            &frmIE::mnuMainViewGoAddress_Click);
    connect(m_actions.value(QStringLiteral("mnuMainViewGoHomePage")), &QAction::triggered, this,
            &frmIE::mnuMainViewGoHomePage_Click);
    connect(m_actions.value(QStringLiteral("mnuMainViewGoBack")), &QAction::triggered, this,
            &frmIE::mnuMainViewGoBack_Click);
    connect(m_actions.value(QStringLiteral("mnuMainViewGoForword")), &QAction::triggered, this,
            &frmIE::mnuMainViewGoForword_Click);
    connect(m_actions.value(QStringLiteral("mnuMainViewStop")), &QAction::triggered, this,
            &frmIE::mnuMainViewStop_Click);
    // Uses the pointer kept when the item was made, so the F5 key and a click on the menu item
    // reach the same handler.
    connect(refresh, &QAction::triggered, this, &frmIE::mnuMainViewRefresh_Click);
}

} // namespace Qel3
