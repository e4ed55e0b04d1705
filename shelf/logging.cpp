#include "shelf/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcShelf, "qel3.shelf")

} // namespace Qel3
