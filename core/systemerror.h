#pragma once

#include <QString>

namespace Qel3 {

// Why a system call failed, in Chinese, for the messages the program shows: every errno
// has a Chinese text (the C library's own are English under most locales); an errno
// without one of its own is named by its number.
QString systemErrorText(int error);

} // namespace Qel3
