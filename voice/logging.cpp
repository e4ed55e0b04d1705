#include "voice/logging.h"

namespace Qel3 {

Q_LOGGING_CATEGORY(lcVoice, "qel3.voice")

} // namespace Qel3
