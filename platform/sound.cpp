/*
 * Plays page sounds through the backend handed in, or else through one made from the media library
 * at the first play and kept. Setting a path only preloads it into a player that already exists.
 */
#include "platform/sound.h"

#include "platform/medialibrary.h"

#include <QCoreApplication>
#include <QObject>

namespace Qel3 {

PageSound::PageSound(SoundBackend *backend, MediaLibrary *media)
    : m_backend(backend)
    , m_media(media)
{
}

PageSound::~PageSound() = default;

SoundBackend *PageSound::backend()
{
    if (m_backend)
        return m_backend;
    // The owner object marks the attempt, so a null result from createSoundBackend is kept and not
    // tried again.
    if (m_realOwner)
        return m_real;
    if (!m_media || !QCoreApplication::instance())
        return nullptr;
    const MediaLibraryEntry *media = m_media->entry();
    if (!media)
        return nullptr;
    m_realOwner = std::make_unique<QObject>();
    m_real = media->createSoundBackend(m_realOwner.get());
    if (m_real && !m_path.isEmpty())
        m_real->preload(m_path);
    return m_real;
}

void PageSound::PlayPageSound(const QString &path)
{
    if (SoundBackend *b = backend())
        b->play(path);
}

void PageSound::setPageSoundPath(const QString &path)
{
    m_path = path;
    // A real player not made yet reads the file when it is made.
    SoundBackend *b = m_backend ? m_backend : m_real;
    if (b)
        b->preload(path);
}

} // namespace Qel3
