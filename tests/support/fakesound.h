#pragma once

#include "platform/sound.h"

#include <QStringList>

// Records the wave files PlayPageSound was asked to play, and plays nothing. Installs
// itself for its lifetime:
//
//   Qel3::Test::FakeSoundBackend sound;
//   ...turn a page...
//   QCOMPARE(sound.played(), QStringList{Qel3::PageSoundPath()});
namespace Qel3::Test {

class FakeSoundBackend : public SoundBackend
{
public:
    FakeSoundBackend() { setSoundBackend(this); }
    ~FakeSoundBackend() override { setSoundBackend(nullptr); }
    FakeSoundBackend(const FakeSoundBackend &) = delete;
    FakeSoundBackend &operator=(const FakeSoundBackend &) = delete;

    void play(const QString &path) override { m_played.append(path); }
    void preload(const QString &path) override { m_preloaded.append(path); }

    const QStringList &played() const { return m_played; }
    const QStringList &preloaded() const { return m_preloaded; }
    void clear()
    {
        m_played.clear();
        m_preloaded.clear();
    }

private:
    QStringList m_played;
    QStringList m_preloaded;
};

} // namespace Qel3::Test
