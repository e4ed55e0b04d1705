#include "core/book.h"
#include "platform/medialibrary.h"
#include "platform/qtsoundbackend.h"
#include "platform/sound.h"
#include "platform/wavefile.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "support/fakesound.h"
#include "support/testservices.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qel3;
using Qel3::Test::FakeSoundBackend;

namespace {

QString deliveredPageWav()
{
    return qEnvironmentVariable("QEL3_SOURCE_DIR", QStringLiteral(QEL3_SOURCE_DIR))
           + QStringLiteral("/resources/delivered/page.wav");
}

// Peak of signed 16-bit little-endian samples.
int peak(const QByteArray &pcm)
{
    int best = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        best = qMax(best, qAbs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return best;
}

// A wave file: header for the format, a data chunk declaring declared bytes, and actual
// bytes of silence after it.
QByteArray makeWave(quint16 format, quint16 channels, quint16 bits, quint32 declared,
                    quint32 actual, bool withFormat = true)
{
    QByteArray fmt(16, '\0');
    qToLittleEndian(format, fmt.data());
    qToLittleEndian(channels, fmt.data() + 2);
    qToLittleEndian(quint32(22050), fmt.data() + 4);
    qToLittleEndian(quint32(22050 * channels * bits / 8), fmt.data() + 8);
    qToLittleEndian(quint16(channels * bits / 8), fmt.data() + 12);
    qToLittleEndian(bits, fmt.data() + 14);
    QByteArray size(4, '\0');
    QByteArray body = "WAVE";
    if (withFormat)
        body += "fmt " + QByteArray("\x10\0\0\0", 4) + fmt;
    // An odd-sized chunk the reader must step over, with its pad byte.
    body += "LIST" + QByteArray("\x03\0\0\0", 4) + "abc" + '\0';
    qToLittleEndian(declared, size.data());
    body += "data" + size + QByteArray(int(actual), '\0');
    qToLittleEndian(quint32(body.size()), size.data());
    return "RIFF" + size + body;
}

bool audioServerReachable()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit
           && pactl.exitCode() == 0;
}

// Records the null sink's monitor: what the program played reaches it.
class SinkRecorder
{
public:
    bool start()
    {
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        return m_parec.waitForStarted(5000);
    }
    ~SinkRecorder()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
    // Everything recorded since the last call.
    QByteArray take()
    {
        m_parec.waitForReadyRead(20);
        return m_parec.readAllStandardOutput();
    }
    // True once the last 100 ms recorded were silent.
    bool quiet()
    {
        m_tail = (m_tail + take()).right(4410);
        return m_tail.size() == 4410 && peak(m_tail) == 0;
    }

private:
    QProcess m_parec;
    QByteArray m_tail;
};

// The sounds in a recording of 22050 Hz mono samples: where each starts (ms) and its
// peak. A sound starts with a 10 ms window louder than `loud` after at least `gapMs` of
// windows that were not.
struct Sound
{
    int startMs;
    int peak;
    int lengthMs; // until the last window louder than `loud`
};
QList<Sound> soundsIn(const QByteArray &pcm, int loud = 3000, int gapMs = 250)
{
    constexpr int window = 220; // 10 ms
    QList<Sound> sounds;
    int lastLoudMs = -1000000;
    for (qsizetype at = 0; at + 2 * window <= pcm.size(); at += 2 * window) {
        const int level = peak(pcm.mid(at, 2 * window));
        const int ms = int(at / 2 / window) * 10;
        if (level <= loud)
            continue;
        if (ms - lastLoudMs > gapMs)
            sounds.append({ms, level, 10});
        Sound &current = sounds.last();
        current.peak = qMax(current.peak, level);
        current.lengthMs = ms + 10 - current.startMs;
        lastLoudMs = ms;
    }
    return sounds;
}

// How many playback streams this process has open on the audio server.
int ourPlaybackStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return -1;
    const QByteArray ours = "application.process.id = \""
                            + QByteArray::number(QCoreApplication::applicationPid()) + '"';
    return int(pactl.readAllStandardOutput().count(ours));
}

// A book of pageCount pages; the spread starts at page 0.
void fakeBook(frmBook &reader, qint32 pageCount)
{
    BookState book;
    book.BookPages.clear();
    for (int i = 0; i < pageCount; ++i)
        book.BookPages << QStringLiteral("page %1").arg(i);
    book.PageCount = pageCount;
    book.CurrentPage = 0;
    reader.book().setBook(std::move(book));
}

} // namespace

class TestPageSound : public QObject
{
    Q_OBJECT

private slots:
    void fakeBackendReceivesPlays();
    void deliveredSoundIsShortPcm();
    void recognisesCompleteWaves_data();
    void recognisesCompleteWaves();
    void silentOnBadFiles_data();
    void silentOnBadFiles();
    void playsWithoutAudioDevice();
    void soundReachesTheSink();
    void everyForwardTurnSounds();

private:
    // The real player comes from the sound library's objects linked into this test.
    MediaLibrary m_media{qel3MediaLibraryEntry()};
};

void TestPageSound::fakeBackendReceivesPlays()
{
    {
        FakeSoundBackend sound;
        PageSound &page = *sound.pageSound();
        page.setPageSoundPath(QStringLiteral("/opt/reader/page.wav"));
        QCOMPARE(page.PageSoundPath(), QStringLiteral("/opt/reader/page.wav"));
        QCOMPARE(sound.preloaded(), QStringList{page.PageSoundPath()});
        page.PlayPageSound(page.PageSoundPath());
        page.PlayPageSound(QStringLiteral("/elsewhere.wav"));
        QCOMPARE(sound.played(), (QStringList{QStringLiteral("/opt/reader/page.wav"),
                                              QStringLiteral("/elsewhere.wav")}));
    }
    // A page sound without a backend of its own plays through the real one: a missing
    // file stays silent.
    PageSound real(nullptr, &m_media);
    real.PlayPageSound(QStringLiteral("/nonexistent/page.wav"));
}

void TestPageSound::deliveredSoundIsShortPcm()
{
    const QString path = deliveredPageWav();
    QVERIFY(isCompletePcmWave(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() < 50 * 1024);
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(1));  // mono
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 34), quint16(16)); // 16-bit
    const double seconds = double(qFromLittleEndian<quint32>(bytes.constData() + 40))
                           / qFromLittleEndian<quint32>(bytes.constData() + 28);
    QVERIFY2(seconds >= 0.1 && seconds <= 0.4, qPrintable(QString::number(seconds)));
}

void TestPageSound::recognisesCompleteWaves_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("complete");

    QTest::newRow("16-bit mono") << makeWave(1, 1, 16, 100, 100) << true;
    QTest::newRow("8-bit stereo") << makeWave(1, 2, 8, 100, 100) << true;
    QTest::newRow("extensible") << makeWave(0xFFFE, 2, 24, 96, 96) << true;
    QTest::newRow("trailing bytes") << makeWave(1, 1, 16, 100, 120) << true;
    QTest::newRow("data cut off") << makeWave(1, 1, 16, 100, 99) << false;
    QTest::newRow("empty data") << makeWave(1, 1, 16, 0, 0) << false;
    QTest::newRow("no format chunk") << makeWave(1, 1, 16, 100, 100, false) << false;
    QTest::newRow("compressed") << makeWave(2, 1, 16, 100, 100) << false;
    QTest::newRow("odd bit depth") << makeWave(1, 1, 12, 100, 100) << false;
    QTest::newRow("truncated header") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false;
    QTest::newRow("not riff") << QByteArray("just some text\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestPageSound::recognisesCompleteWaves()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, complete);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(isCompletePcmWave(path), complete);
}

void TestPageSound::silentOnBadFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // written to the file; empty: no file at all
    QTest::addColumn<bool>("isFolder");

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("a folder") << QByteArray() << true;
    QTest::newRow("text, not a wave") << QByteArray("just some text\n") << false;
    QTest::newRow("truncated header") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false;
    QTest::newRow("data cut off") << makeWave(1, 1, 16, 10000, 5000) << false;
}

void TestPageSound::silentOnBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.wav"));
    if (isFolder)
        QVERIFY(QDir().mkdir(path));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QtSoundBackend backend;
    backend.play(path);
    QTRY_VERIFY(!backend.isPlaying());

    // Once the file is sound again, it plays (given somewhere to play it).
    if (!isFolder && !QMediaDevices::audioOutputs().isEmpty()) {
        QVERIFY(QFile::remove(path) || content.isEmpty());
        QVERIFY(QFile::copy(deliveredPageWav(), path));
        backend.play(path);
        QVERIFY(backend.isPlaying());
    }
}

void TestPageSound::playsWithoutAudioDevice()
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        QSKIP("an audio device is present (the run without one sets PULSE_SERVER to nowhere)");
    QtSoundBackend backend;
    backend.preload(deliveredPageWav());
    backend.play(deliveredPageWav());
    backend.play(QStringLiteral("/nonexistent/page.wav"));
    backend.play(deliveredPageWav());
    backend.play(deliveredPageWav());
    QVERIFY(!backend.isPlaying());
}

void TestPageSound::soundReachesTheSink()
{
    if (!audioServerReachable())
        QSKIP("no PulseAudio server reachable: run inside scripts/headless.sh");
    if (QMediaDevices::audioOutputs().isEmpty())
        QSKIP("the audio server offers no output device");
    QVERIFY(QFile::exists(deliveredPageWav()));

    SinkRecorder recorder;
    QVERIFY(recorder.start());
    // The monitor streams silence as soon as the recorder is attached.
    // Other tests may be sounding into the same sink: wait for a quiet moment.
    const char *busy = "the null sink never fell quiet: another program is playing into it";
    if (!QTest::qWaitFor([&] { return recorder.quiet(); }, 10000))
        QSKIP(busy);

    PageSound sound(nullptr, &m_media);
    sound.PlayPageSound(deliveredPageWav());
    QByteArray recorded;
    QTRY_VERIFY_WITH_TIMEOUT(peak(recorded += recorder.take()) > 3000, 10000);
    if (!QTest::qWaitFor([&] { return recorder.quiet(); }, 10000))
        QSKIP(busy);

    // A missing file, then two sounds in quick succession: the second cuts the first off.
    sound.PlayPageSound(QStringLiteral("/nonexistent/page.wav"));
    sound.PlayPageSound(deliveredPageWav());
    sound.PlayPageSound(deliveredPageWav());
    recorded.clear();
    QTRY_VERIFY_WITH_TIMEOUT(peak(recorded += recorder.take()) > 3000, 10000);
}

// Right arrow after Right arrow, as a reader turns: each turn plays the page sound whole,
// the clamped turns on the last spread too. Recorded from the null sink.
void TestPageSound::everyForwardTurnSounds()
{
    if (!audioServerReachable())
        QSKIP("no PulseAudio server reachable: run inside scripts/headless.sh");
    if (QMediaDevices::audioOutputs().isEmpty())
        QSKIP("the audio server offers no output device");
    PcmWave wave;
    QVERIFY(readPcmWave(deliveredPageWav(), &wave));
    const int filePeak = peak(wave.data);

    SinkRecorder recorder;
    QVERIFY(recorder.start());
    const char *busy = "the null sink never fell quiet: another program is playing into it";
    if (!QTest::qWaitFor([&] { return recorder.quiet(); }, 10000))
        QSKIP(busy);

    PageSound pageSound(nullptr, &m_media);
    Test::TestServices services;
    frmBook reader(services.companions, nullptr, &pageSound, services.boxes);
    reader.setProgramFolder(QFileInfo(deliveredPageWav()).absolutePath());
    pageSound.setPageSoundPath(QFileInfo(deliveredPageWav()).absoluteFilePath());
    fakeBook(reader, 6); // spreads 0, 2, 4: the fourth turn on is clamped on the last spread
    constexpr int Turns = 16;
    QByteArray recorded = recorder.take();
    QElapsedTimer clock;
    clock.start();
    for (int turn = 0; turn < Turns; ++turn) {
        reader.Form_KeyDown(frmBook::KeyRight, 0);
        // Half a second a turn, the last one left to play out.
        while (clock.elapsed() < (turn + 1) * 500)
            recorded += recorder.take();
    }
    QCOMPARE(reader.book().currentPage(), 4);
    QTest::qWait(500);
    recorded += recorder.take();

    const QList<Sound> sounds = soundsIn(recorded);
    QStringList found;
    for (const Sound &sound : sounds)
        found << QStringLiteral("%1 ms: peak %2, %3 ms")
                     .arg(sound.startMs)
                     .arg(sound.peak)
                     .arg(sound.lengthMs);
    qInfo("%s", qPrintable(found.join(QStringLiteral("; "))));
    QVERIFY2(sounds.size() == Turns,
             qPrintable(QStringLiteral("%1 sounds for %2 turns: ").arg(sounds.size()).arg(Turns)
                        + found.join(QStringLiteral("; "))));
    for (const Sound &sound : sounds) {
        // The whole sound: its first click at full strength (the sink resamples, which
        // rounds the peak off or overshoots a little) and its second click 100 ms later.
        QVERIFY2(sound.peak > filePeak * 7 / 10, qPrintable(found.join(QStringLiteral("; "))));
        QVERIFY2(sound.lengthMs >= 100, qPrintable(found.join(QStringLiteral("; "))));
    }

    // Two turns 60 ms apart: the second sound cuts the first off, so the server never
    // plays two streams of ours at once, and one sound is heard.
    if (!QTest::qWaitFor([&] { return recorder.quiet(); }, 10000))
        QSKIP(busy);
    recorded = recorder.take();
    reader.Form_KeyDown(frmBook::KeyRight, 0);
    QTest::qWait(60);
    reader.Form_KeyDown(frmBook::KeyRight, 0);
    int mostStreams = 0;
    for (int i = 0; i < 4; ++i)
        mostStreams = qMax(mostStreams, ourPlaybackStreams());
    QTest::qWait(500);
    recorded += recorder.take();
    QCOMPARE(mostStreams, 1);
    QCOMPARE(soundsIn(recorded, 3000, 400).size(), 1);
    QTRY_COMPARE(ourPlaybackStreams(), 0); // a sound played out closes its stream
}

QTEST_MAIN(TestPageSound)
#include "tst_pagesound.moc"
