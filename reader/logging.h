#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The reader window's diagnostics, category "qel3.reader": qCWarning(lcReader) << ...; or
// qCWarning(lcReader, "format", ...). QT_LOGGING_RULES="qel3.reader.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcReader)

} // namespace Qel3
