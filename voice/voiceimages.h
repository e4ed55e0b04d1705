#pragma once

#include <QIcon>

// The two 16 x 16 images of the read-aloud panel's buttons, drawn in code.

namespace Qel3 {

QIcon readImage(); // start reading: a play triangle
QIcon stopImage(); // stop reading: a square

} // namespace Qel3
