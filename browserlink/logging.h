#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The reader-browser link's diagnostics, category "qel3.browserlink": qCWarning(lcBrowserLink) <<
// ...; or qCWarning(lcBrowserLink, "format", ...). QT_LOGGING_RULES="qel3.browserlink.debug=true"
// shows its debug messages.
Q_DECLARE_LOGGING_CATEGORY(lcBrowserLink)

} // namespace Qel3
