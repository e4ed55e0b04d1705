/*
 * Builds the read and stop icons as vector shapes, each painted once per scale by a shared helper
 * that collects both pixmaps in one QIcon.
 */
#include "voice/voiceimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace Qel3 {

// Draws one image at 16 x 16 and at twice that for high-density screens; `draw` paints
// on a 16 x 16 canvas.
static QIcon paintedIcon(const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        // At scale 2 the 32-pixel pixmap still measures 16 units across, so `draw` needs no
        // scaling.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's pixels are uninitialised.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon readImage()
{
    return paintedIcon([](QPainter &painter) {
        QPainterPath triangle;
        triangle.moveTo(4.0, 2.5);
        triangle.lineTo(13.5, 8.0);
        triangle.lineTo(4.0, 13.5);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x1e, 0x6b, 0x23), 1.0));
        painter.setBrush(QColor(0x3c, 0xb0, 0x43));
        painter.drawPath(triangle);
    });
}

QIcon stopImage()
{
    return paintedIcon([](QPainter &painter) {
        painter.setPen(QPen(QColor(0x8a, 0x1c, 0x1c), 1.0));
        painter.setBrush(QColor(0xd2, 0x3a, 0x3a));
        // The 1-wide pen centred on 3.5 covers 3.0 to 4.0, one whole pixel at scale 1, keeping
        // straight edges sharp.
        painter.drawRoundedRect(QRectF(3.5, 3.5, 9.0, 9.0), 1.0, 1.0);
    });
}

} // namespace Qel3
