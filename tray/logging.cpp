#include "tray/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcTray, "qel3.tray")

} // namespace Qel3
