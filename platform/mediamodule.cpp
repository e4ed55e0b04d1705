// The entry of libqel3media.so: the sound and speech layers the reader loads after its
// first paint (platform/medialibrary.h).

#include "platform/medialibrary.h"
#include "platform/qtsoundbackend.h"
#include "platform/qtspeechengine.h"

namespace {

Qel3::SoundBackend *createSoundBackend(QObject *parent)
{
    return new Qel3::QtSoundBackend(parent);
}

std::unique_ptr<Qel3::SpeechEngine> createSpeechEngine(QString *error)
{
    return Qel3::QtSpeechEngine::create(error);
}

const Qel3::MediaLibraryEntry g_entry{&createSoundBackend, &createSpeechEngine};

} // namespace

extern "C" Q_DECL_EXPORT const Qel3::MediaLibraryEntry *qel3MediaLibraryEntry()
{
    return &g_entry;
}
