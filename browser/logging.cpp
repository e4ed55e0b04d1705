/*
 * Defines the logging category that the browser code's warnings go to.
 */
#include "browser/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcBrowser, "qel3.browser")

} // namespace Qel3
