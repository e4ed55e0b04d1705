#include "platform/trayicon.h"

#include <QSystemTrayIcon>

namespace Qel3 {

bool systemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace Qel3
