/*
 * Defines the logging category that lcPlatform() returns to its callers.
 */
#include "platform/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcPlatform, "qel3.platform")

} // namespace Qel3
