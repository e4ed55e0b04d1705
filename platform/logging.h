#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The platform layers' diagnostics, category "qel3.platform": qCWarning(lcPlatform) << ...; or
// qCWarning(lcPlatform, "format", ...). QT_LOGGING_RULES="qel3.platform.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace Qel3
