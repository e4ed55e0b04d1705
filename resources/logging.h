#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The pictures' and delivered files' diagnostics, category "qel3.resources": qCWarning(lcResources)
// << ...; or qCWarning(lcResources, "format", ...). QT_LOGGING_RULES="qel3.resources.debug=true"
// shows its debug messages.
Q_DECLARE_LOGGING_CATEGORY(lcResources)

} // namespace Qel3
