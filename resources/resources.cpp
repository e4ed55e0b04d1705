#include "resources/resources.h"
#include "resources/svgimage.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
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

QImage prerenderedSvg(const QString &file, QSize pixels)
{
    // ":/qel3/book.svg" at 738 x 532: ":/qel3/prerendered/book-738x532.argb".
    static const QString prefix = QStringLiteral(":/qel3/");
    static const QString suffix = QStringLiteral(".svg");
    if (!file.startsWith(prefix) || !file.endsWith(suffix) || pixels.isEmpty())
        return {};
    initResources();
    const QString name = file.mid(prefix.size(), file.size() - prefix.size() - suffix.size());
    const QResource pixelFile(QStringLiteral(":/qel3/prerendered/%1-%2x%3.argb")
                                  .arg(name)
                                  .arg(pixels.width())
                                  .arg(pixels.height()));
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    if (!pixelFile.isValid() || pixelFile.compressionAlgorithm() != QResource::NoCompression
        || pixelFile.size() != rowBytes * pixels.height()) {
        return {};
    }
    // The compiled-in bytes themselves, read-only, for as long as the program runs.
    return QImage(pixelFile.data(), pixels.width(), pixels.height(), rowBytes,
                  QImage::Format_ARGB32_Premultiplied);
}

QPixmap renderSvg(const QString &file, QSize size, qreal ratio)
{
    if (qFuzzyCompare(ratio, 1.0)) {
        const QImage image = prerenderedSvg(file, size);
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    QSvgRenderer renderer(file);
    QPixmap pixmap = QPixmap::fromImage(svgImage(renderer, size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon applicationIcon()
{
    initResources();
    // At the sizes window managers, task bars and notification areas draw a window's icon;
    // the X server gets every size at the window's first show (_NET_WM_ICON), and the 128
    // and 256 pixel pictures made that show 1.6 ms slower. Menus, docks and task switchers
    // that draw large icons take them from the installed icon of com.qel3.reader.desktop.
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 20, 22, 24, 32, 40, 48, 64})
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
