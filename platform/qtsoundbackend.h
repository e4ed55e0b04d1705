#pragma once

#include "reader/pagesound.h"

#include <QDateTime>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QSoundEffect;
QT_END_NAMESPACE

namespace Qel3 {

// Plays wave files through Qt Multimedia's QSoundEffect: it starts at once, decodes the
// file on a worker of its own, and neither blocks nor fails when there is no audio
// device (QMediaPlayer's GStreamer pipeline blocks the caller for up to a second on
// stop and on a new source). Without an output device it plays nothing. One sound at a time: a new play cuts off the one playing.
// A missing, unreadable, cut-off or undecodable file gives silence.
class QtSoundBackend : public QObject, public SoundBackend
{
    Q_OBJECT

public:
    explicit QtSoundBackend(QObject *parent = nullptr);
    ~QtSoundBackend() override;

    void play(const QString &path) override;
    void preload(const QString &path) override;

    // True from play() until the sound has ended or was cut off.
    bool isPlaying() const;

private:
    bool load(const QString &path);

    QSoundEffect *m_effect = nullptr;
    QString m_path;
    QDateTime m_modified;
};

} // namespace Qel3
