#pragma once

#include <QLoggingCategory>

namespace Qel3 {

// The read-aloud panel's diagnostics, category "qel3.voice": qCWarning(lcVoice) << ...; or
// qCWarning(lcVoice, "format", ...). QT_LOGGING_RULES="qel3.voice.debug=true" shows its debug
// messages.
Q_DECLARE_LOGGING_CATEGORY(lcVoice)

} // namespace Qel3
