#include "browser/sitemenu.h"

#include "browser/frmie.h"
#include "reader/config.h"

#include <QAction>
#include <QMenu>

namespace Qel3 {

namespace {

QString itemName(int index)
{
    return QStringLiteral("mnuMainVideoSite(%1)").arg(index);
}

} // namespace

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
    return item ? item->data().toString() : QString();
}

// Fills the site menu from the table: item 0 is there from the start and gets its
// caption and tag; items 1 to 11 are appended after it. Choosing an item opens its
// address in a new window; this window stays on its page.
void frmIE::BuildSiteMenu()
{
    const QList<SiteMenuEntry> table = siteMenuTable();
    // A window that builds the menu again starts from item 0 only.
    for (int i = 1; i < table.size(); ++i) {
        if (QAction *old = m_actions.take(itemName(i))) {
            m_mnuMainVideo->removeAction(old);
            old->deleteLater();
        }
    }
    for (int i = 0; i < table.size(); ++i) {
        QAction *item = m_actions.value(itemName(i));
        if (!item) {
            item = new QAction(m_mnuMainVideo);
            item->setObjectName(itemName(i));
            m_mnuMainVideo->addAction(item);
            m_actions.insert(itemName(i), item);
        }
        const SiteMenuEntry &entry = table.at(i);
        // A separator is a line across the menu; its caption would show beside the line.
        const bool separator = entry.caption == QLatin1String("-");
        item->setSeparator(separator);
        item->setText(separator ? QString() : entry.caption);
        item->setData(entry.address);
        disconnect(item, &QAction::triggered, this, nullptr);
        connect(item, &QAction::triggered, this, [this, item] { DoAddNewWindow(siteMenuTag(item)); });
    }
}

void connectFixedLinks(frmIE *window, std::function<void(const QString &address)> navigate)
{
    const QList<std::pair<const char *, QString (*)()>> newWindowLinks = {
        {"mnuMainHelpSoftPage", &PublisherSoftwarePage},
        {"mnuMainFavoriteFix3", &PublisherDirectoryPage},
        {"mnuMainFavoriteFix1", &PublisherBookPage},
        {"mnuMainFavoriteFix2", &PublisherPicturesPage},
    };
    for (const auto &[name, address] : newWindowLinks) {
        if (QAction *item = window->menuAction(QLatin1String(name))) {
            QObject::connect(item, &QAction::triggered, window,
                             [window, address] { window->DoAddNewWindow(address()); });
        }
    }
    // The user link navigates this window to its tag, which nothing ever fills.
    if (QAction *user = window->menuAction(QStringLiteral("mnuMainFavoriteUser(0)"))) {
        QObject::connect(user, &QAction::triggered, window,
                         [user, navigate] { navigate(user->data().toString()); });
    }
}

} // namespace Qel3
