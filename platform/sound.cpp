#include "platform/sound.h"

#include "platform/medialibrary.h"

#include <QCoreApplication>
#include <QPointer>

namespace Qel3 {

namespace {

SoundBackend *g_backend = nullptr;
QString g_pageSoundPath;

// The Qt Multimedia player, from the sound and speech library; made at the first sound,
// not at start (the library loads then, unless the speech engine loaded it already).
// Its owner is a child of the application object.
QPointer<QObject> g_realOwner;
SoundBackend *g_real = nullptr;

SoundBackend *realBackend()
{
    if (g_realOwner)
        return g_real;
    g_real = nullptr;
    if (!QCoreApplication::instance())
        return nullptr;
    const MediaLibraryEntry *media = mediaLibrary();
    if (!media)
        return nullptr;
    g_realOwner = new QObject(QCoreApplication::instance());
    g_real = media->createSoundBackend(g_realOwner);
    if (!g_pageSoundPath.isEmpty())
        g_real->preload(g_pageSoundPath);
    return g_real;
}

SoundBackend *backend()
{
    return g_backend ? g_backend : realBackend();
}

} // namespace

void setSoundBackend(SoundBackend *backend)
{
    g_backend = backend;
}

void PlayPageSound(const QString &path)
{
    if (SoundBackend *b = backend())
        b->play(path);
}

QString PageSoundPath()
{
    return g_pageSoundPath;
}

void setPageSoundPath(const QString &path)
{
    g_pageSoundPath = path;
    // A real player not made yet reads the file when it is made.
    SoundBackend *b = g_backend ? g_backend : (g_realOwner ? g_real : nullptr);
    if (b)
        b->preload(path);
}

} // namespace Qel3
