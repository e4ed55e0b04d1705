/*
 * Defines the logging category that the header only declares.
 */
#include "browserlink/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcBrowserLink, "qel3.browserlink")

} // namespace Qel3
