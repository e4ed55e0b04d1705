#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The application's diagnostics, category "qel3.app": qCWarning(lcApp) << ...; or
// qCWarning(lcApp, "format", ...). QT_LOGGING_RULES="qel3.app.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace Qel3
