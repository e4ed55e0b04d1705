#pragma once

// The layout as the reader did it before its page index: the whole book decoded and every
// page kept as a string. The benchmarks run it beside the page index as the reference of
// the previous design.

#include "core/pagelayout.h"
#include "core/textcodec.h"

#include <QFile>

#include <vector>

namespace Qel3::Bench {

// The page count, or -1 when the file cannot be read.
inline qint64 previousLayout(const QString &path, QList<QString> *keep = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qsizetype chunk = qsizetype(1) << 20;
    std::vector<char> bytes(size_t(chunk) + 4);
    qsizetype filled = file.read(bytes.data(), chunk);
    if (filled < 0)
        return -1;
    const ByteOrderMark mark = detectEncoding(QByteArrayView(bytes.data(), filled));
    TextDecoder decoder(mark.encoding);
    std::vector<char16_t> units(size_t(TextDecoder::maxUnits(chunk)));
    PageLayout layout(18, 23);
    qsizetype offset = mark.length;
    for (;;) {
        const bool last = filled < chunk;
        const qsizetype n = decoder.decode(bytes.data() + offset, filled - offset, units.data(),
                                           last);
        layout.feed(units.data(), n);
        if (last)
            break;
        filled = file.read(bytes.data(), chunk);
        if (filled < 0)
            return -1;
        offset = 0;
    }
    layout.finish();
    QList<QString> pages = layout.takePages();
    if (keep)
        *keep = std::move(pages);
    return PageLayout::pageCountFor(layout.elementCount(), 18);
}

} // namespace Qel3::Bench
