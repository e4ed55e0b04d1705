#pragma once

#include <QString>

// The page-turn sound: a wave file beside the program, played without waiting.

namespace Qel3 {

// What actually plays a wave file. The program uses Qt Multimedia; tests install a fake.
class SoundBackend
{
public:
    virtual ~SoundBackend() = default;
    // Starts playing the file and returns at once; a sound already playing is cut off.
    // A missing or unplayable file gives silence.
    virtual void play(const QString &path) = 0;
    // Gets the file ready so that the first play starts without delay (optional).
    virtual void preload(const QString &path) { Q_UNUSED(path) }
};

// Installs the backend PlayPageSound uses (not owned); nullptr restores the real one.
void setSoundBackend(SoundBackend *backend);

// Plays the wave file at path asynchronously; never reports anything.
void PlayPageSound(const QString &path);

// The full path of page.wav; set once at start-up by the reader window.
QString PageSoundPath();
void setPageSoundPath(const QString &path);

} // namespace Qel3
