/*
 * Walks the chunks of a RIFF/WAVE file up to its first "data" chunk and accepts that only after a
 * usable "fmt " chunk. The check and the read share this walk: with a null wave it ends at the
 * data header and loads no samples. The caller's wave is written only on success.
 */
#include "platform/wavefile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace Qel3 {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;

} // namespace

bool isCompletePcmWave(const QString &path)
{
    return readPcmWave(path, nullptr);
}

bool readPcmWave(const QString &path, PcmWave *wave)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = file.size();
    char riff[12];
    if (file.read(riff, 12) != 12 || memcmp(riff, "RIFF", 4) != 0
        || memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    bool formatOk = false;
    PcmWave found;
    qint64 pos = 12;
    while (pos + 8 <= fileSize) {
        char header[8];
        if (!file.seek(pos) || file.read(header, 8) != 8)
            return false;
        const quint32 size = qFromLittleEndian<quint32>(header + 4);
        const qint64 body = pos + 8;
        // Widened to 64 bits before adding, so a chunk claiming nearly 4 GiB cannot wrap round and
        // pass.
        if (body + qint64(size) > fileSize)
            return false; // cut off
        if (memcmp(header, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            char fmt[16];
            if (file.read(fmt, 16) != 16)
                return false;
            const quint16 format = qFromLittleEndian<quint16>(fmt);
            const quint16 channels = qFromLittleEndian<quint16>(fmt + 2);
            const quint32 rate = qFromLittleEndian<quint32>(fmt + 4);
            const quint16 blockAlign = qFromLittleEndian<quint16>(fmt + 12);
            const quint16 bits = qFromLittleEndian<quint16>(fmt + 14);
            // blockAlign must be the bytes of one frame: 2 channels of 16 bits give 2 * 16 / 8 =
            // 4.
            formatOk = (format == kFormatPcm || format == kFormatExtensible) && channels >= 1
                       && channels <= 8 && rate >= 1000 && rate <= 384000
                       && (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                       && blockAlign == channels * bits / 8;
            found.channels = channels;
            found.sampleRate = int(rate);
            found.bitsPerSample = bits;
        } else if (memcmp(header, "data", 4) == 0) {
            if (!formatOk || size == 0)
                return false;
            if (!wave)
                return true;
            // Bytes short of a whole frame are left out: with 4-byte frames a size of 1002 reads
            // 1002 - 2 = 1000.
            const qint64 frame = qint64(found.channels) * found.bitsPerSample / 8;
            found.data = file.read(qint64(size) - qint64(size) % frame);
            if (found.data.isEmpty())
                return false;
            *wave = std::move(found);
            return true;
        }
        // A 5-byte chunk at 12 has its body at 20, so the next header is at 20 + 5 + 1 = 26.
        pos = body + qint64(size) + (size & 1); // chunks are padded to even sizes
    }
    return false;
}

} // namespace Qel3
