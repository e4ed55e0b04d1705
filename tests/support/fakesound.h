#pragma once

#include "platform/sound.h"

#include <QStringList>

// Records the wave files the page sound was asked to play, and plays nothing. Hand its
// page sound to the windows under test:
//
//   Qel3::Test::FakeSoundBackend sound;
//   frmBook reader(nullptr, nullptr, sound.pageSound());
//   ...turn a page...
//   QCOMPARE(sound.played(), QStringList{sound.pageSound()->PageSoundPath()});
namespace Qel3::Test {

class FakeSoundBackend : public SoundBackend
{
public:
    FakeSoundBackend() : m_pageSound(this) {}
    FakeSoundBackend(const FakeSoundBackend &) = delete;
    FakeSoundBackend &operator=(const FakeSoundBackend &) = delete;

    void play(const QString &path) override { m_played.append(path); }
    void preload(const QString &path) override { m_preloaded.append(path); }

    // The page sound that plays into this fake.
    PageSound *pageSound() { return &m_pageSound; }
    QString pageSoundPath() const { return m_pageSound.PageSoundPath(); }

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
    PageSound m_pageSound;
};

} // namespace Qel3::Test
