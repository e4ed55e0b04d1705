#pragma once

// How the program draws an SVG picture: into transparent premultiplied ARGB pixels,
// antialiased, the picture over the whole image. The window's pictures, the pixels the
// build renders for them ahead, and the desktop icons all come from here, so they agree.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSvgRenderer>

namespace Qel3 {

inline QImage svgImage(QSvgRenderer &renderer, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

} // namespace Qel3
