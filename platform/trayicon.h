#pragma once

#include <optional>

// Whether the desktop has a notification area to put an icon in.

namespace Qel3 {

// True when the desktop shows notification-area icons (or a test said so).
bool systemTrayAvailable();

// Makes systemTrayAvailable() answer the given value; std::nullopt asks the desktop
// again. For tests that need the behaviour of a desktop with or without a tray.
void setSystemTrayAvailableOverride(std::optional<bool> available);

} // namespace Qel3
