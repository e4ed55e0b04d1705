#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, compiled in from resources/qel3reader.qrc.

namespace Qel3 {

// Registers the compiled-in pictures; safe to call more than once.
void initResources();

// The application icon (window icon and notification-area icon), sharp at every size.
QIcon applicationIcon();

// The SVG picture file (a resource path or a file name) drawn antialiased into a
// transparent pixmap of size logical pixels at ratio device pixels each: sharp on screens
// that scale.
// A picture of the program's own (":/qel3/NAME.svg") at a size the build renders it at
// (resources/CMakeLists.txt) is taken from the build's pixels when ratio is 1.
QPixmap renderSvg(const QString &file, QSize size, qreal ratio);

// The build's rendering of a picture of the program's own at pixels (premultiplied ARGB,
// the same pixels renderSvg() draws at ratio 1), or a null image when the build made none
// at that size. The image holds the program's compiled-in bytes: it copies nothing.
QImage prerenderedSvg(const QString &file, QSize pixels);

// The pointing hand over the toolbar images: 32 x 32, hot spot at the fingertip (12, 9).
QCursor handCursor();

} // namespace Qel3
