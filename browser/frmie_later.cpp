#include "browser/frmie.h"

// The window's later commands live in files of their own: the site menu and fixed links
// in sitemenu.cpp, the page commands in pagecommands.cpp (connected by
// connectPageCommands), taking the page into the reader in pagetaker.cpp. Their menu
// items are built in frmie_menus.cpp and found with menuAction(name).

namespace Qel3 {

} // namespace Qel3
