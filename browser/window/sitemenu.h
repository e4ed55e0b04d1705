#pragma once

#include <QList>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

// The online novel site menu "在线小说网(&M)" and the fixed links to the publisher's
// pages in the Tools menu and the hidden "看书网(&A)" menu.

namespace Qel3 {

class frmIE;
struct BrowserMenus;

struct SiteMenuEntry
{
    QString caption; // "-" for a separator
    QString address; // the item's tag; empty for a separator
};

// The twelve items of the site menu, in order: the publisher's book page, a separator,
// five novel sites, a separator, the audio novel site, a separator, two book sites.
QList<SiteMenuEntry> siteMenuTable();

// The address a site menu item keeps (its tag).
QString siteMenuTag(const QAction *item);

// Connects the fixed links of a window: "浏览器主页(&H)" and the hidden favourites open
// the publisher's pages in new windows; the user link hands its tag to navigate.
void connectFixedLinks(frmIE *window, const BrowserMenus &menus,
                       std::function<void(const QString &address)> navigate);

} // namespace Qel3
