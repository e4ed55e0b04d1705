#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The start-page offer's diagnostics, category "qel3.startpage": qCWarning(lcStartPage) << ...; or
// qCWarning(lcStartPage, "format", ...). QT_LOGGING_RULES="qel3.startpage.debug=true" shows its
// debug messages.
Q_DECLARE_LOGGING_CATEGORY(lcStartPage)

} // namespace Qel3
