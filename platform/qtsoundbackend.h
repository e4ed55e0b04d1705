#pragma once

#include "platform/sound.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QAudioSink;
QT_END_NAMESPACE

namespace Qel3 {

// Plays wave files through a Qt Multimedia audio sink, one sound at a time: a new play
// cuts off the one playing. The file is read once (again when it changes) and each play
// hands the whole sound to a new output stream in one write, so the sound starts at once
// and plays whole whatever buffer sizes the audio server settles on. (Qt's QSoundEffect
// feeds its stream in 20 ms pieces only while the server asks for a whole piece; with
// the small buffers a PulseAudio server grants when another program wants low latency,
// its stream starved, stuttered, or never started, so the sound went quiet after a few
// turns.) Without an output device it plays nothing. A missing, unreadable, cut-off or
// undecodable file gives silence.
class QtSoundBackend : public QObject, public SoundBackend
{
    Q_OBJECT

public:
    explicit QtSoundBackend(QObject *parent = nullptr);
    ~QtSoundBackend() override;

    void play(const QString &path) override;
    void preload(const QString &path) override;

    // True from play() until the sound has played out or was cut off.
    bool isPlaying() const;

private:
    bool load(const QString &path);
    void stopSink();

    QAudioSink *m_sink = nullptr;
    QAudioFormat m_format;
    QByteArray m_sound;
    QString m_path;
    QDateTime m_modified;
    bool m_loaded = false;
};

} // namespace Qel3
