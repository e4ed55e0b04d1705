#pragma once

#include <QByteArray>
#include <QString>

namespace Qel3 {

// True when path is a complete PCM wave file: a RIFF/WAVE header, a "fmt " chunk for
// 8/16/24/32-bit integer PCM with 1 to 8 channels, and a non-empty "data" chunk that
// lies wholly inside the file. Qt's sound effect waits forever for the missing bytes of
// a cut-off file (and then hangs when it is destroyed), so the player checks first.
bool isCompletePcmWave(const QString &path);

// The sound of a complete PCM wave file.
struct PcmWave
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0; // 8, 16, 24 or 32 (integer samples, little-endian)
    QByteArray data;       // the samples, whole frames
};

// Reads a complete PCM wave file (as isCompletePcmWave accepts); false for anything else.
bool readPcmWave(const QString &path, PcmWave *wave);

} // namespace Qel3
