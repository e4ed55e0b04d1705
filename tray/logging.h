#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The tray icon's and main menu's diagnostics, category "qel3.tray": qCWarning(lcTray) << ...; or
// qCWarning(lcTray, "format", ...). QT_LOGGING_RULES="qel3.tray.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

} // namespace Qel3
