/*
 * Defines, once for the program, the logging category its header declares.
 */
#include "startpage/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcStartPage, "qel3.startpage")

} // namespace Qel3
