// Renders SVG pictures at fixed sizes, as the program draws them at a screen scale of 1
// (resources.h, renderSvg), into files of bare pixels the program can show without
// decoding them:
//   qel3-prerender <picture.svg> <output folder> <width>x<height>...
// writes <output folder>/<picture>-<width>x<height>.argb for each size: the rows of
// premultiplied 32-bit ARGB pixels (QImage::Format_ARGB32_Premultiplied, in this
// machine's byte order), top to bottom, nothing else.

#include "resources/svgimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURE.svg OUTDIR WIDTHxHEIGHT...\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const QList<QByteArray> parts = QByteArray(argv[i]).split('x');
        bool okWidth = false;
        bool okHeight = false;
        const int width = parts.size() == 2 ? parts.at(0).toInt(&okWidth) : 0;
        const int height = parts.size() == 2 ? parts.at(1).toInt(&okHeight) : 0;
        if (!okWidth || !okHeight || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        const QImage image = Qel3::svgImage(renderer, QSize(width, height));
        const QString file = QStringLiteral("%1/%2-%3x%4.argb")
                                 .arg(outDir, QFileInfo(source).completeBaseName())
                                 .arg(width)
                                 .arg(height);
        QFile out(file);
        const qint64 bytes = qint64(image.bytesPerLine()) * height;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes
            || !out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
