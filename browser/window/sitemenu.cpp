/*
 * Supplies the rows of the novel site menu and wires the fixed links of a browser window. The
 * table looks up each address when it is built, and a menu item's address is read back from the
 * data of its action. The fixed links keep functions in place of addresses, so their address is
 * worked out at the click.
 */
#include "browser/window/sitemenu.h"

#include "browser/window/frmie.h"
#include "core/config.h"

#include <QAction>

namespace Qel3 {

QList<SiteMenuEntry> siteMenuTable()
{
    const QString separator = QStringLiteral("-");
    return {
        {QStringLiteral("栎舟电子书首页"), PublisherBookPage()},
        {separator, QString()},
        {QStringLiteral("爱尚文学网"), siteHomePage(ConfigKey::SiteAishang)},
        {QStringLiteral("三九中文网"), siteHomePage(ConfigKey::SiteSanjiu)},
        {QStringLiteral("凤鸣轩"), siteHomePage(ConfigKey::SiteFengmingxuan)},
        {QStringLiteral("龙博文学网"), siteHomePage(ConfigKey::SiteLongbo)},
        {QStringLiteral("亲书520"), siteHomePage(ConfigKey::SiteQinshu520)},
        {separator, QString()},
        {QStringLiteral("有声小说网(听小说)"), siteHomePage(ConfigKey::SiteAudioNovel)},
        {separator, QString()},
        {QStringLiteral("快眼看书"), siteHomePage(ConfigKey::SiteKuaiyan)},
        {QStringLiteral("狗狗书籍"), siteHomePage(ConfigKey::SiteGougou)},
    };
}

QString siteMenuTag(const QAction *item)
{
    // A null item gives an empty address, as does an item whose data was never set.
    return item ? item->data().toString() : QString();
}

void connectFixedLinks(frmIE *window, const BrowserMenus &menus,
                       std::function<void(const QString &address)> navigate)
{
    const std::pair<QAction *, QString (*)()> newWindowLinks[] = {
        {menus.mnuMainHelpSoftPage, &PublisherSoftwarePage},
        {menus.mnuMainFavoriteFix3, &PublisherDirectoryPage},
        {menus.mnuMainFavoriteFix1, &PublisherBookPage},
        {menus.mnuMainFavoriteFix2, &PublisherPicturesPage},
    };
    for (const auto &[item, address] : newWindowLinks) {
        // The window is the connection's context object, so the link is cut when the window is
        // destroyed and the captured pointer is not used after that.
        QObject::connect(item, &QAction::triggered, window,
                         [window, address] { window->DoAddNewWindow(address()); });
    }
    // The user link navigates this window to its tag, which nothing ever fills.
    QAction *user = menus.mnuMainFavoriteUser0;
    // The tag is read at the click, not when the link is connected.
    QObject::connect(user, &QAction::triggered, window,
                     [user, navigate] { navigate(user->data().toString()); });
}

} // namespace Qel3
