#include "app/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcApp, "qel3.app")

} // namespace Qel3
