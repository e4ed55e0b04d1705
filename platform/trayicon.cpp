#include "platform/trayicon.h"

#include <QSystemTrayIcon>

namespace Qel3 {

namespace {
std::optional<bool> &availableOverride()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool systemTrayAvailable()
{
    if (availableOverride())
        return *availableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void setSystemTrayAvailableOverride(std::optional<bool> available)
{
    availableOverride() = available;
}

} // namespace Qel3
