#include "reader/pagesound.h"

// Placeholder until the Qt Multimedia backend lands: plays nothing unless a backend is
// installed.

namespace Qel3 {

namespace {
SoundBackend *g_backend = nullptr;
QString g_pageSoundPath;
} // namespace

void setSoundBackend(SoundBackend *backend) { g_backend = backend; }

void PlayPageSound(const QString &path)
{
    if (g_backend)
        g_backend->play(path);
}

QString PageSoundPath() { return g_pageSoundPath; }
void setPageSoundPath(const QString &path) { g_pageSoundPath = path; }

} // namespace Qel3
