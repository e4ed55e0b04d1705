#pragma once

// Whether the desktop has a notification area to put an icon in.

namespace Qel3 {

// True when the desktop shows notification-area icons.
bool systemTrayAvailable();

// Whether an X11 notification area holds the selection "_NET_SYSTEM_TRAY_S<screen>" (the
// display's own screen when -1): two round trips to the X server. False off X11.
bool x11NotificationAreaOwned(int screen = -1);

} // namespace Qel3
