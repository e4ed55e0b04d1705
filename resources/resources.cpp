#include "resources/resources.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

static void registerQel3Resources()
{
    Q_INIT_RESOURCE(qel3reader);
}

namespace Qel3 {

void initResources()
{
    static const bool registered = (registerQel3Resources(), true);
    Q_UNUSED(registered)
}

QPixmap renderSvg(const QString &file, QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon applicationIcon()
{
    initResources();
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 20, 22, 24, 32, 40, 48, 64, 128, 256})
            result.addPixmap(
                renderSvg(QStringLiteral(":/qel3/app-icon.svg"), QSize(size, size), 1.0));
        return result;
    }();
    return icon;
}

QCursor handCursor()
{
    initResources();
    static const QPixmap hand = renderSvg(QStringLiteral(":/qel3/hand.svg"), QSize(32, 32), 1.0);
    return QCursor(hand, 12, 9);
}

} // namespace Qel3
