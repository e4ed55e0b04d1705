#pragma once

#include <QString>

namespace Qel3 {

// True when path is a complete PCM wave file: a RIFF/WAVE header, a "fmt " chunk for
// 8/16/24/32-bit integer PCM with 1 to 8 channels, and a non-empty "data" chunk that
// lies wholly inside the file. Qt's sound effect waits forever for the missing bytes of
// a cut-off file (and then hangs when it is destroyed), so the player checks first.
bool isCompletePcmWave(const QString &path);

} // namespace Qel3
