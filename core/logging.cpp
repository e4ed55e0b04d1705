#include "core/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcCore, "qel3.core")

} // namespace Qel3
