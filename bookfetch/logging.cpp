/*
 * Defines the log category that the rest of the download code shares.
 */
#include "bookfetch/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcBookFetch, "qel3.bookfetch")

} // namespace Qel3
