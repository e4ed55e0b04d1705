#pragma once

// Whether the desktop has a notification area to put an icon in.

namespace Qel3 {

// True when the desktop shows notification-area icons.
bool systemTrayAvailable();

} // namespace Qel3
