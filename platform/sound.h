#pragma once

#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

// The page-turn sound: a wave file beside the program, played without waiting.

namespace Qel3 {

class MediaLibrary;

// What actually plays a wave file. The program uses Qt Multimedia; tests hand in a fake.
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

// The program's page sound: the path of page.wav, set once at start-up by the reader
// window, and the player. The application makes one and hands it to the windows that
// turn pages (the reader, and the browser through its host).
class PageSound
{
public:
    // backend (not owned) plays the sounds; null: Qt Multimedia, from the sound and
    // speech library media (not owned), made at the first sound (not at start). Neither
    // given: silence.
    explicit PageSound(SoundBackend *backend = nullptr, MediaLibrary *media = nullptr);
    ~PageSound();
    PageSound(const PageSound &) = delete;
    PageSound &operator=(const PageSound &) = delete;

    // Plays the wave file at path asynchronously; never reports anything.
    void PlayPageSound(const QString &path);
    // PlayPageSound(PageSoundPath()).
    void play() { PlayPageSound(m_path); }
    // The full path of page.wav.
    QString PageSoundPath() const { return m_path; }
    void setPageSoundPath(const QString &path);

private:
    SoundBackend *backend();

    SoundBackend *m_backend;
    MediaLibrary *m_media;
    QString m_path;
    // The Qt Multimedia player and the object that owns it, once made.
    std::unique_ptr<QObject> m_realOwner;
    SoundBackend *m_real = nullptr;
};

} // namespace Qel3
