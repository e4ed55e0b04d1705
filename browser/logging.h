#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The browser library's diagnostics, category "qel3.browser": qCWarning(lcBrowser) << ...; or
// qCWarning(lcBrowser, "format", ...). QT_LOGGING_RULES="qel3.browser.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

} // namespace Qel3
