#pragma once

#include <QString>

namespace Qel3 {

// The text without its leading and trailing space characters (U+0020 only: tabs and
// ideographic spaces stay), as typed addresses, search words and stored start pages are
// read.
QString trimSpaces(const QString &text);

} // namespace Qel3
