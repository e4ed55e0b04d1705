#include "platform/qtspeechengine.h"
#include "platform/speech.h"
#include "voice/speechservice.h"

#include <QElapsedTimer>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>
#include <atomic>

using namespace Qel3;

namespace {

// Records the null sink's monitor (what the test runner's PulseAudio plays) as raw
// 16 kHz mono samples, and measures the recording with sox.
class SinkRecording
{
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_raw = m_dir.filePath(QStringLiteral("sink.raw"));
        m_recorder.setStandardOutputFile(m_raw);
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--device=null.monitor"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                          QStringLiteral("--latency-msec=20")});
        if (!m_recorder.waitForStarted(5000))
            return false;
        m_clock.start();
        QTest::qWait(300); // let the recording stream connect
        return m_recorder.state() == QProcess::Running;
    }

    // Seconds since the recording started.
    double elapsed() const { return m_clock.elapsed() / 1000.0; }

    // Ends the recording; the RMS amplitude (0..1) from `fromSeconds` on, or -1 when the
    // recording could not be measured.
    double finish(double fromSeconds = 0)
    {
        m_recorder.terminate();
        if (!m_recorder.waitForFinished(5000)) {
            m_recorder.kill();
            m_recorder.waitForFinished(2000);
        }
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                   QStringLiteral("16000"), QStringLiteral("-e"), QStringLiteral("signed"),
                   QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                   QStringLiteral("1"), m_raw, QStringLiteral("-n"), QStringLiteral("trim"),
                   QString::number(fromSeconds, 'f', 3), QStringLiteral("stat")});
        if (!sox.waitForFinished(15000))
            return -1;
        const QString stat = QString::fromLocal8Bit(sox.readAllStandardError());
        const QRegularExpressionMatch rms =
            QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.eE+-]+)")).match(stat);
        if (!rms.hasMatch()) {
            qWarning("sox said: %s", qPrintable(stat));
            return -1;
        }
        qInfo("recorded %.2f s, RMS amplitude from %.2f s on: %s",
              QFileInfo(m_raw).size() / 32000.0, fromSeconds, qPrintable(rms.captured(1)));
        return rms.captured(1).toDouble();
    }

private:
    QTemporaryDir m_dir;
    QString m_raw;
    QProcess m_recorder;
    QElapsedTimer m_clock;
};

// Louder than this is speech; the null sink is exactly silent otherwise.
constexpr double SoundRms = 0.01;
// Sound already on its way to the sink when speech is stopped (seconds, with room for
// a busy machine).
constexpr double StopLatency = 1.0;

} // namespace

// Speaks through speech-dispatcher's Mandarin voice into the PulseAudio null sink that
// the headless test runner starts and checks what came out. Skips when the machine
// lacks any piece of that.
class TestSpeechReal : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SpeechEngine> m_engine;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char *tool : {"parec", "sox"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        }
        if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
            QSKIP("the speech-dispatcher engine of Qt TextToSpeech is not installed");
        if (!audioServerReachable())
            QSKIP("no PulseAudio server answers (run the test through scripts/headless.sh)");
        QString error;
        QElapsedTimer clock;
        clock.start();
        m_engine = QtSpeechEngine::createNamed(QStringLiteral("speechd"), &error);
        qInfo("speech-dispatcher engine created in %lld ms", clock.elapsed());
        if (!m_engine)
            QSKIP(qPrintable(QStringLiteral("speech-dispatcher did not start: %1").arg(error)));
        const QList<SpeechVoice> voices = m_engine->availableVoices();
        const auto mandarin = std::find_if(voices.cbegin(), voices.cend(),
                                           [](const SpeechVoice &voice) { return voice.chinese; });
        if (mandarin == voices.cend())
            QSKIP("speech-dispatcher offers no Mandarin voice (espeak-ng missing?)");
        qInfo("Mandarin voice: %s", qPrintable(mandarin->name));
        QVERIFY(m_engine->setVoice(int(mandarin - voices.cbegin())));
    }

    void speaksChineseWithMarkupCharacters()
    {
        SinkRecording recording;
        QVERIFY2(recording.start(), "could not record the null sink");
        // "<" and "&" would break the text if it were taken as speech markup.
        m_engine->say(QStringLiteral("第一章。他说：一加一<三 & 四，对吗？"));
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->state(), SpeechEngine::State::Speaking, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->state(), SpeechEngine::State::Ready, 30000);
        QTest::qWait(300);
        const double rms = recording.finish();
        QVERIFY2(rms >= 0, "could not measure the recording");
        QVERIFY2(rms > SoundRms, qPrintable(QStringLiteral("no sound came out (RMS %1)").arg(rms)));
    }

    // The panel's start drops running speech with stop() and speaks at once with say();
    // its stop is stop() alone. Measured from a second after the stop on.
    void stopThenSay_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("sound");
        QTest::newRow("stop alone: silence") << QString() << false;
        QTest::newRow("stop then say: the new text")
            << QStringLiteral("下一页，第二章。天色渐渐暗了下来，他还在路上走着。") << true;
    }
    void stopThenSay()
    {
        QFETCH(QString, next);
        QFETCH(bool, sound);
        SinkRecording recording;
        QVERIFY2(recording.start(), "could not record the null sink");
        m_engine->say(
            QStringLiteral("这是一段很长的文字，还没有读完就被打断了。这是一段很长的文字，"
                           "还没有读完就被打断了。这是一段很长的文字。"));
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->state(), SpeechEngine::State::Speaking, 15000);
        QTest::qWait(800);

        const double stoppedAt = recording.elapsed();
        m_engine->stop();
        if (!next.isEmpty())
            m_engine->say(next);
        QTest::qWait(2500);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->state(), SpeechEngine::State::Ready, 30000);
        const double rms = recording.finish(stoppedAt + StopLatency);
        QVERIFY2(rms >= 0, "could not measure the recording");
        if (sound)
            QVERIFY2(rms > SoundRms,
                     qPrintable(QStringLiteral("nothing spoken after the stop (RMS %1)").arg(rms)));
        else
            QVERIFY2(rms < SoundRms / 10,
                     qPrintable(QStringLiteral("speech went on after the stop (RMS %1)").arg(rms)));
    }

    // The panel's way: the engine made on a worker thread, its voices listed Chinese
    // first, then English, nothing else; speech asked for before the engine is ready
    // comes out with the default Mandarin voice.
    void serviceOnItsThread()
    {
        SinkRecording recording;
        QVERIFY2(recording.start(), "could not record the null sink");
        SpeechService service([](QString *error) {
            return QtSpeechEngine::createNamed(QStringLiteral("speechd"), error);
        });
        QElapsedTimer clock;
        clock.start();
        service.say(QStringLiteral("第一章。天色渐渐暗了下来。"));
        QVERIFY(clock.elapsed() < 1000); // nothing waited for the engine
        QTRY_VERIFY_WITH_TIMEOUT(service.isReady(), 150000);
        qInfo("engine made on its thread in %lld ms", clock.elapsed());
        QVERIFY2(service.hasEngine(), qPrintable(service.errorString()));

        const QList<SpeechVoice> voices = service.voices();
        QVERIFY(!voices.isEmpty());
        int english = 0;
        for (int i = 0; i < voices.size(); ++i) {
            const VoiceLanguage language = voices.at(i).language;
            QVERIFY2(language != VoiceLanguage::Other, qPrintable(voices.at(i).name));
            if (language == VoiceLanguage::English)
                ++english;
            else
                QVERIFY2(english == 0, qPrintable(voices.at(i).name)); // Chinese ones first
        }
        QVERIFY(english > 0);
        qInfo("%lld voices listed, %d of them English", static_cast<long long>(voices.size()),
              english);
        QVERIFY(service.defaultVoice() >= 0);
        QVERIFY2(voices.at(service.defaultVoice()).chinese,
                 qPrintable(voices.at(service.defaultVoice()).name));

        // Wait for the text said early to be spoken out.
        const auto state = std::make_shared<std::atomic<int>>(-1);
        const auto poll = [&service, state] {
            service.withEngine(
                [state](SpeechEngine *engine) { *state = engine ? int(engine->state()) : -2; });
            return state->load();
        };
        QTRY_VERIFY_WITH_TIMEOUT(poll() == int(SpeechEngine::State::Speaking), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(poll() == int(SpeechEngine::State::Ready), 30000);
        QTest::qWait(300);
        const double rms = recording.finish();
        QVERIFY2(rms > SoundRms, qPrintable(QStringLiteral("no sound came out (RMS %1)").arg(rms)));
    }

    // The reader makes Chinese its default locale at start. Qt's speech-dispatcher engine
    // starts on a voice of the default locale, and speech-dispatcher lists espeak-ng's
    // voices under no locale, so it used to fail there and the reader fell back to
    // flite, whose voices speak no Chinese.
    void startsUnderTheReadersChineseLocale()
    {
        const QLocale before;
        QLocale::setDefault(
            QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
        QString error;
        std::unique_ptr<SpeechEngine> engine = QtSpeechEngine::create(&error);
        QLocale::setDefault(before);
        QVERIFY2(engine, qPrintable(error));
        QCOMPARE(engine->engineName(), QStringLiteral("speechd"));
        QCOMPARE(engine->state(), SpeechEngine::State::Ready);
        const QList<SpeechVoice> voices = engine->availableVoices();
        const int mandarin = defaultReadAloudVoice(voices);
        QVERIFY(mandarin >= 0 && voices.at(mandarin).chinese);
        QVERIFY(engine->setVoice(mandarin));

        SinkRecording recording;
        QVERIFY2(recording.start(), "could not record the null sink");
        engine->say(QStringLiteral("第一章。山路弯弯。"));
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), SpeechEngine::State::Speaking, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), SpeechEngine::State::Ready, 30000);
        QTest::qWait(300);
        const double rms = recording.finish();
        QVERIFY2(rms >= 0, "could not measure the recording");
        QVERIFY2(rms > SoundRms, qPrintable(QStringLiteral("no sound came out (RMS %1)").arg(rms)));
    }

    void cleanupTestCase()
    {
        if (m_engine)
            m_engine->stop();
        m_engine.reset();
    }
};

QTEST_MAIN(TestSpeechReal)
#include "tst_speechreal.moc"
