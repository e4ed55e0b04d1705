#pragma once

#include <QCursor>
#include <QIcon>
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
QPixmap renderSvg(const QString &file, QSize size, qreal ratio);

// The pointing hand over the toolbar images: 32 x 32, hot spot at the fingertip (12, 9).
QCursor handCursor();

} // namespace Qel3
