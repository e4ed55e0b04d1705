/*
 * Defines the lcResources category, so that it exists once in the program.
 */
#include "resources/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcResources, "qel3.resources")

} // namespace Qel3
