#include "platform/qtsoundbackend.h"

#include "platform/wavefile.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

namespace Qel3 {

namespace {

// Qt's sample formats have no 24-bit integers: such a sound plays as 32-bit.
QByteArray widen24To32(const QByteArray &data)
{
    QByteArray wide(data.size() / 3 * 4, '\0');
    const char *from = data.constData();
    char *to = wide.data();
    for (qsizetype i = 0; i + 2 < data.size(); i += 3, from += 3, to += 4) {
        to[0] = 0;
        to[1] = from[0];
        to[2] = from[1];
        to[3] = from[2];
    }
    return wide;
}

} // namespace

QtSoundBackend::QtSoundBackend(QObject *parent) : QObject(parent) {}

QtSoundBackend::~QtSoundBackend()
{
    stopSink();
}

bool QtSoundBackend::load(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        m_loaded = false;
        return false;
    }
    // A file already read is read again only when it changed.
    const QDateTime modified = info.lastModified();
    if (m_loaded && path == m_path && modified == m_modified)
        return true;
    m_path = path;
    m_modified = modified;
    m_loaded = false;

    PcmWave wave;
    if (!readPcmWave(path, &wave))
        return false;
    QAudioFormat format;
    format.setSampleRate(wave.sampleRate);
    format.setChannelCount(wave.channels);
    switch (wave.bitsPerSample) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    case 24:
        format.setSampleFormat(QAudioFormat::Int32);
        wave.data = widen24To32(wave.data);
        break;
    default:
        format.setSampleFormat(QAudioFormat::Int32);
        break;
    }
    m_format = format;
    m_sound = wave.data;
    m_loaded = !m_sound.isEmpty();
    return m_loaded;
}

void QtSoundBackend::preload(const QString &path)
{
    load(path);
}

void QtSoundBackend::stopSink()
{
    if (!m_sink)
        return;
    QAudioSink *sink = m_sink;
    m_sink = nullptr;
    sink->disconnect(this);
    // Closing the stream drops what it still holds: the sound stops at once.
    sink->stop();
    sink->deleteLater();
}

void QtSoundBackend::play(const QString &path)
{
    stopSink();
    if (!load(path))
        return;
    // Without an output device there is nowhere to play.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;

    m_sink = new QAudioSink(device, m_format, this);
    // The stream holds the whole sound, so nothing waits for more data to start.
    m_sink->setBufferSize(m_sound.size());
    QIODevice *stream = m_sink->start();
    if (!stream) {
        stopSink();
        return;
    }
    QByteArray sound = m_sound;
    // A server that grants a larger buffer than asked starts playing only once it is
    // full: fill it up with silence (for 8-bit samples silence is 0x80).
    const qsizetype buffer = m_sink->bufferSize();
    if (buffer > sound.size()) {
        const char silence = m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : 0;
        const int frame = m_format.bytesPerFrame();
        sound.append(QByteArray((buffer - sound.size()) / frame * frame, silence));
    }
    if (stream->write(sound) <= 0) {
        stopSink();
        return;
    }
    // Once the stream has played everything it runs dry: the sound is over.
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            stopSink();
    });
    if (m_sink->state() == QAudio::StoppedState)
        stopSink();
}

bool QtSoundBackend::isPlaying() const
{
    return m_sink != nullptr;
}

} // namespace Qel3
