#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The shelf's diagnostics, category "qel3.shelf".
Q_DECLARE_LOGGING_CATEGORY(lcShelf)

} // namespace Qel3
