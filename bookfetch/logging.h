#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The whole-book download's diagnostics, category "qel3.bookfetch": qCWarning(lcBookFetch) << ...;
// or qCWarning(lcBookFetch, "format", ...). QT_LOGGING_RULES="qel3.bookfetch.debug=true" shows its
// debug messages.
Q_DECLARE_LOGGING_CATEGORY(lcBookFetch)

} // namespace Qel3
