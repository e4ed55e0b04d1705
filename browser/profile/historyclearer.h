#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// Clearing what the browser keeps for the user: its web cache, cookies, visited links and
// the address history the address box completes from. The work goes through the URL
// cache (platform/urlcache.h): every group, then every entry.

namespace Qel3 {

class Browser;

// Empties the URL cache: deletes every group (with its URLs), then every entry, and tells
// the user how it went. Gives the calls the browser's own cache store first when they
// have none. parent is the message boxes' parent.
void ClearUrlCache(Browser &browser, QWidget *parent = nullptr);

// Asks "本操作将清除所有浏览器相关数据，清除后不可恢复，是否继续？"; Yes runs ClearUrlCache.
// Returns true when the user answered Yes.
bool confirmAndClearHistory(Browser &browser, QWidget *parent);

} // namespace Qel3
