#include "platform/qtsoundbackend.h"

#include "platform/wavefile.h"

#include <QAudioDevice>
#include <QDateTime>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace Qel3 {

QtSoundBackend::QtSoundBackend(QObject *parent)
    : QObject(parent)
{}

QtSoundBackend::~QtSoundBackend() = default;

bool QtSoundBackend::load(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !isCompletePcmWave(path))
        return false;
    // Without an output device the effect would report playing for ever: stay silent.
    if (QMediaDevices::audioOutputs().isEmpty())
        return false;
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        // An undecodable file would otherwise count as playing until the next sound.
        connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
            if (m_effect->status() == QSoundEffect::Error)
                m_effect->stop();
        });
    }
    // A file that failed to decode, or changed, is read again.
    const QDateTime modified = info.lastModified();
    if (path != m_path || modified != m_modified || m_effect->status() == QSoundEffect::Error) {
        m_effect->setSource(QUrl());
        m_effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        m_path = path;
        m_modified = modified;
    }
    return true;
}

void QtSoundBackend::preload(const QString &path)
{
    load(path);
}

void QtSoundBackend::play(const QString &path)
{
    if (m_effect)
        m_effect->stop();
    if (!load(path))
        return;
    m_effect->play();
}

bool QtSoundBackend::isPlaying() const
{
    return m_effect && m_effect->isPlaying();
}

} // namespace Qel3
