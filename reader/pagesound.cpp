/*
 * Sends page sounds to the backend set by setSoundBackend(), or else to the Qt Multimedia one;
 * with neither, playing does nothing.
 */
#include "reader/pagesound.h"

#include "platform/qtsoundbackend.h"

#include <QCoreApplication>
#include <QPointer>

namespace Qel3 {

namespace {

SoundBackend *g_backend = nullptr;
QString g_pageSoundPath;

// The Qt Multimedia backend, made on first use and owned by the application object.
SoundBackend *realBackend()
{
    static QPointer<QtSoundBackend> backend;
    // The QPointer turns null when the application object deletes the backend, so no dangling
    // pointer is returned.
    if (!backend && QCoreApplication::instance())
        backend = new QtSoundBackend(QCoreApplication::instance());
    return backend.data();
}

SoundBackend *backend()
{
    return g_backend ? g_backend : realBackend();
}

} // namespace

void setSoundBackend(SoundBackend *backend) { g_backend = backend; }

void PlayPageSound(const QString &path)
{
    if (SoundBackend *b = backend())
        b->play(path);
}

QString PageSoundPath() { return g_pageSoundPath; }

void setPageSoundPath(const QString &path)
{
    g_pageSoundPath = path;
    // The path is kept even when there is no backend to preload it.
    if (SoundBackend *b = backend())
        b->preload(path);
}

} // namespace Qel3
