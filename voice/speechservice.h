#pragma once

#include "platform/speech.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace Qel3 {

class SpeechWorker;

// The speech engine of the session, made once and kept until the program ends. Making
// it (starting speech-dispatcher, listing its voices) takes seconds, so by default it is
// made on a worker thread of its own and every call goes there in order, queued: none of
// them waits. Until the engine is ready the calls wait in the queue; a text said before
// then is spoken, once the engine is there, with the default voice (the first Mandarin
// voice), unless a voice was chosen.
//
// Voices are named by their index in voices(): the Chinese voices, then the English
// ones, in the engine's order within each (readAloudVoiceOrder).
class SpeechService final : public QObject
{
    Q_OBJECT

public:
    enum class Threading {
        WorkerThread, // the engine lives on a thread of its own (the program)
        CallerThread, // the engine is made and called on the caller's thread (tests)
    };

    explicit SpeechService(SpeechEngineFactory factory,
                           Threading threading = Threading::WorkerThread,
                           QObject *parent = nullptr);
    // Stops speech and lets the engine go, waiting a few seconds at most. An engine still
    // being made (a speech server starting slowly, or hanging) is not waited for: its
    // thread ends and cleans up by itself once the making returns.
    ~SpeechService() override;

    // Starts making the engine; later calls do nothing. Every command below starts it too.
    void prepare();
    // Whether making the engine has ended, with an engine or without one.
    bool isReady() const { return m_ready; }
    // After ready: whether there is an engine, and why not when there is none.
    bool hasEngine() const { return m_hasEngine; }
    QString errorString() const { return m_error; }
    QString engineName() const { return m_engineName; }
    // After ready: the listed voices, and the index of the default one (-1: none).
    QList<SpeechVoice> voices() const { return m_voices; }
    int defaultVoice() const { return m_defaultVoice; }

    // Queued commands, run in the order given.
    void setVoice(int listIndex);
    void setRate(double rate);
    void setVolume(double volume);
    void say(const QString &text);
    void stop();
    // Speaks text as one utterance and returns its number (from 1): utteranceStarted when
    // the engine begins it, utteranceFinished once it has been spoken, utteranceFailed
    // when the engine errs meanwhile (or there is no engine). An utterance cut off by
    // stop() or by any other say() is not reported.
    quint64 speak(const QString &text);

    // Runs `job` with the engine (nullptr when there is none) where the engine lives,
    // after every command given before; for tests and measurements.
    void withEngine(std::function<void(SpeechEngine *)> job);

signals:
    // Making the engine has ended; voices() and the rest are filled in.
    void ready();
    void utteranceStarted(quint64 utterance);
    void utteranceFinished(quint64 utterance);
    void utteranceFailed(quint64 utterance, const QString &description);

private:
    void post(std::function<void(SpeechWorker &)> job);
    void onMade(bool hasEngine, const QString &error, const QString &engineName,
                const QList<SpeechVoice> &voices, int defaultVoice);

    Threading m_threading;
    SpeechEngineFactory m_factory;
    std::unique_ptr<SpeechWorker> m_inlineWorker;
    SpeechWorker *m_worker = nullptr; // lives on m_thread
    QThread *m_thread = nullptr;
    bool m_started = false;
    bool m_ready = false;
    bool m_hasEngine = false;
    QString m_error;
    QString m_engineName;
    QList<SpeechVoice> m_voices;
    int m_defaultVoice = -1;
    quint64 m_lastUtterance = 0;
};

} // namespace Qel3
