#include "reader/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcReader, "qel3.reader")

} // namespace Qel3
