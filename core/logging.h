#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The reader core's diagnostics, category "qel3.core": qCWarning(lcCore) << ...; or
// qCWarning(lcCore, "format", ...). QT_LOGGING_RULES="qel3.core.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcCore)

} // namespace Qel3
