#pragma once

#include <QMutex>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

// The sound and speech layers over Qt Multimedia (with PulseAudio and its codecs) and Qt
// TextToSpeech are a library of their own, libqel3media.so beside the browser library.
// The reader loads it after its first paint, when the speech engine is made in the
// background, or at the first page sound, so that the reader's start does not load
// those libraries. The library needs nothing from the program but Qt.

namespace Qel3 {

class SoundBackend;
class SpeechEngine;

// What the library offers: the page-sound player and the speech engine.
struct MediaLibraryEntry
{
    // A player owned by parent (Qt Multimedia).
    SoundBackend *(*createSoundBackend)(QObject *parent);
    // The system's speech engine; nullptr with a description for the user in *error.
    std::unique_ptr<SpeechEngine> (*createSpeechEngine)(QString *error);
};

// The library, loaded on the first entry() call from any thread (a second caller waits
// for the first), tried once; once loaded it stays to the end of the process. The
// application owns the one object and hands it to the page sound and the read-aloud
// panels.
class MediaLibrary
{
public:
    // Loads the library at mediaLibraryPath() on first use.
    MediaLibrary() = default;
    // A program that links the library's objects itself (the tests of the real sound and
    // speech) hands its entry in; nothing is loaded.
    explicit MediaLibrary(const MediaLibraryEntry *entry);
    MediaLibrary(const MediaLibrary &) = delete;
    MediaLibrary &operator=(const MediaLibrary &) = delete;

    // What the library offers; nullptr with the reason in *error when it cannot be loaded.
    const MediaLibraryEntry *entry(QString *error = nullptr);

private:
    QMutex m_mutex;
    const MediaLibraryEntry *m_entry = nullptr;
    QString m_error;
    bool m_tried = false;
};

// Where the library is looked for: the installed or built library beside the program
// (bin/../lib/...).
QString mediaLibraryPath();

} // namespace Qel3

// The library's one exported function.
extern "C" const Qel3::MediaLibraryEntry *qel3MediaLibraryEntry();
