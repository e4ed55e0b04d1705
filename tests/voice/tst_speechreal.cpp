#include "fakelisteninghost.h"
#include "platform/qtspeechengine.h"
#include "platform/speech.h"
#include "support/sinkrecording.h"
#include "voice/booklistener.h"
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
using namespace Qel3::Test;

namespace {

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

    // 听书 on the real engine: the voice speaks one spread, the reader turns by itself,
    // and the next spread is heard too, without a key; the book's end stops it.
    void listensToTwoSpreadsInARow()
    {
        SinkRecording recording;
        QVERIFY2(recording.start(), "could not record the null sink");
        SpeechService service([](QString *error) {
            return QtSpeechEngine::createNamed(QStringLiteral("speechd"), error);
        });
        FakeListeningHost host;
        host.chars = 23;
        host.pages = {QStringLiteral("信息页"),
                      QString(),
                      QStringLiteral("天色渐渐暗了下来。"),
                      QStringLiteral("他还在路上走着。"),
                      QStringLiteral("远处传来几声狗叫。"),
                      QString()};
        host.spread = 2;
        BookListener listener(host, service);
        double turnedAt = -1;
        double stoppedAt = -1;
        host.redrawn = [&] {
            turnedAt = recording.elapsed();
            listener.spreadShown();
        };
        connect(&listener, &BookListener::listeningChanged, this, [&](bool on) {
            if (!on)
                stoppedAt = recording.elapsed();
        });
        const double startedAt = recording.elapsed();
        listener.start();
        QTRY_VERIFY_WITH_TIMEOUT(stoppedAt > 0, 120000);
        QCOMPARE(host.events.filter(QStringLiteral("turn")),
                 QStringList{QStringLiteral("turn(4)")});
        QCOMPARE(listener.lastNotice(), QStringLiteral("全书已读完。"));
        QVERIFY(turnedAt > startedAt && stoppedAt > turnedAt);
        recording.stop();
        const double first = recording.rms(startedAt, turnedAt - startedAt);
        const double second = recording.rms(turnedAt, stoppedAt - turnedAt + 0.3);
        QVERIFY2(first > SoundRms,
                 qPrintable(QStringLiteral("first spread silent (RMS %1)").arg(first)));
        QVERIFY2(second > SoundRms,
                 qPrintable(QStringLiteral("second spread silent (RMS %1)").arg(second)));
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
