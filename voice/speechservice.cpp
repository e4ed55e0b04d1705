/*
 * Runs a speech engine behind a queue of commands, so that callers need not wait for it to be made
 * or to speak. The first command starts the worker, which makes the engine and reports the result
 * once; each public call becomes a job that post() hands to the worker, in the order given. The
 * worker turns the engine's state changes into started, finished and failed signals for the one
 * numbered utterance it follows. With Threading::CallerThread the same jobs run directly inside
 * the call.
 */
#include "voice/speechservice.h"

#include <QMetaObject>
#include <QThread>

namespace Qel3 {

// What making the engine found out, handed back to the service's thread.
struct SpeechSetup
{
    bool hasEngine = false;
    QString error;
    QString engineName;
    QList<SpeechVoice> voices; // as listed: readAloudVoiceOrder of the engine's voices
    // An index into voices, not into the engine's own list; negative when there is no default.
    int defaultVoice = -1;
};

} // namespace Qel3

Q_DECLARE_METATYPE(Qel3::SpeechSetup)

namespace Qel3 {

// Owns the engine, on the thread where it was made; runs the queued commands.
class SpeechWorker final : public QObject
{
    Q_OBJECT

public:
    explicit SpeechWorker(SpeechEngineFactory factory) : m_factory(std::move(factory)) {}

    void make()
    {
        if (m_made)
            return;
        m_made = true;
        SpeechSetup setup;
        QString error;
        if (m_factory)
            m_engine = m_factory(&error);
        if (!m_engine) {
            setup.error = error;
            m_error = error;
            emit made(setup);
            return;
        }
        setup.hasEngine = true;
        m_engine->setStateListener([this](SpeechEngine::State state) { stateChanged(state); });
        setup.engineName = m_engine->engineName();
        const QList<SpeechVoice> all = m_engine->availableVoices();
        // Callers count voices by their place in this order. If it is {2, 0}, list index 0 selects
        // the engine's voice 2 and list index 1 its voice 0.
        m_order = readAloudVoiceOrder(all);
        for (int index : std::as_const(m_order))
            setup.voices.append(all.at(index));
        setup.defaultVoice = defaultReadAloudVoice(setup.voices);
        // Speech asked for before the list is on screen uses the default voice.
        if (setup.defaultVoice >= 0)
            m_engine->setVoice(m_order.at(setup.defaultVoice));
        emit made(setup);
    }

    SpeechEngine *engine() const { return m_engine.get(); }

    void setVoice(int listIndex)
    {
        // An index outside the list, such as -1 for no selection, leaves the voice as it is.
        if (m_engine && listIndex >= 0 && listIndex < m_order.size())
            m_engine->setVoice(m_order.at(listIndex));
    }

    void shutDown()
    {
        m_utterance = 0;
        if (m_engine) {
            // The listener goes first, so the state changes stop() causes are no longer delivered
            // to this worker. The engine is then destroyed here, on the thread where it was made.
            m_engine->setStateListener({});
            m_engine->stop();
        }
        m_engine.reset();
    }

    // Plain speech and stops end the utterance being followed, unreported.
    void say(const QString &text)
    {
        m_utterance = 0;
        if (m_engine)
            m_engine->say(text);
    }
    void stop()
    {
        m_utterance = 0;
        if (m_engine)
            m_engine->stop();
    }
    void speak(const QString &text, quint64 utterance)
    {
        if (!m_engine) {
            // Without an engine each utterance still gets an answer: a failure carrying the error
            // from making the engine.
            emit utteranceFailed(utterance, m_error);
            return;
        }
        // Set before say(): an engine may report its start from inside it.
        m_utterance = utterance;
        m_begun = false;
        m_engine->say(text);
    }

signals:
    void made(const Qel3::SpeechSetup &setup);
    void utteranceStarted(quint64 utterance);
    void utteranceFinished(quint64 utterance);
    void utteranceFailed(quint64 utterance, const QString &description);

private:
    // The Ready a stop() or the text before caused comes before the new text's Speaking:
    // only a Ready after the utterance's own start is its end.
    void stateChanged(SpeechEngine::State state)
    {
        // Example: speak() is given utterance 7 while older text is sounding. The Ready of the old
        // text finds m_begun false and is ignored, Speaking reports 7 as started, and the next
        // Ready reports it as finished.
        const quint64 utterance = m_utterance;
        if (!utterance)
            return;
        switch (state) {
        case SpeechEngine::State::Speaking:
            if (!m_begun) {
                m_begun = true;
                emit utteranceStarted(utterance);
            }
            break;
        case SpeechEngine::State::Ready:
            if (m_begun) {
                // Cleared before the signal: on the caller's thread a slot may call speak() at
                // once, and clearing afterwards would wipe out the utterance it has just set.
                m_utterance = 0;
                emit utteranceFinished(utterance);
            }
            break;
        case SpeechEngine::State::Error: {
            m_utterance = 0;
            QString description = m_engine ? m_engine->errorString() : QString();
            emit utteranceFailed(utterance, description);
            break;
        }
        case SpeechEngine::State::Paused:
            // The utterance stays followed, and m_begun keeps a resumed Speaking from being
            // reported as a second start.
            break;
        }
    }

    SpeechEngineFactory m_factory;
    std::unique_ptr<SpeechEngine> m_engine;
    QString m_error;
    quint64 m_utterance = 0; // the utterance followed; 0 for none
    bool m_begun = false;
    QList<int> m_order; // list index -> engine's voice index
    bool m_made = false;
};

SpeechService::SpeechService(SpeechEngineFactory factory, Threading threading, QObject *parent)
    : QObject(parent)
    , m_threading(threading)
    , m_factory(std::move(factory))
{
    // Lets a SpeechSetup travel through the queued connection from the worker's thread.
    qRegisterMetaType<Qel3::SpeechSetup>();
}

SpeechService::~SpeechService()
{
    if (m_inlineWorker) {
        m_inlineWorker->shutDown();
        return;
    }
    if (!m_thread)
        return;
    QObject::disconnect(m_worker, nullptr, this, nullptr);
    // Copied to a local because the job may run after this service is gone, so it must not capture
    // this.
    SpeechWorker *worker = m_worker;
    // After every command already given: speech stops, the engine goes, the thread ends.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutDown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // An engine still being made (speech-dispatcher starting, or hanging) cannot be
    // interrupted: the program does not wait for it, and the thread cleans up after
    // itself when the making ends (or with the process).
    if (m_thread->wait(m_ready ? 3000 : 200)) {
        delete m_worker;
        delete m_thread;
        return;
    }
    QThread *thread = m_thread;
    // Direct, so the worker is deleted on the finishing thread; the QThread object is left to the
    // event loop of the thread it belongs to.
    connect(
        thread, &QThread::finished, worker, [worker] { delete worker; }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void SpeechService::post(std::function<void(SpeechWorker &)> job)
{
    // Comes first, so that making the engine is queued ahead of the first command.
    prepare();
    if (m_inlineWorker) {
        job(*m_inlineWorker);
        return;
    }
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void SpeechService::prepare()
{
    if (m_started)
        return;
    // Set before the engine is made: on the caller's thread make() emits ready() from inside this
    // call, and a slot that gives a command comes back here and must not start a second worker.
    m_started = true;
    const auto report = [this](const SpeechSetup &setup) {
        onMade(setup.hasEngine, setup.error, setup.engineName, setup.voices, setup.defaultVoice);
    };
    const auto forward = [this](SpeechWorker *worker, Qt::ConnectionType type) {
        connect(worker, &SpeechWorker::utteranceStarted, this, &SpeechService::utteranceStarted,
                type);
        connect(worker, &SpeechWorker::utteranceFinished, this, &SpeechService::utteranceFinished,
                type);
        connect(worker, &SpeechWorker::utteranceFailed, this, &SpeechService::utteranceFailed,
                type);
    };
    if (m_threading == Threading::CallerThread) {
        m_inlineWorker = std::make_unique<SpeechWorker>(std::move(m_factory));
        // Connected before make(), which emits made() before it returns.
        connect(m_inlineWorker.get(), &SpeechWorker::made, this, report);
        forward(m_inlineWorker.get(), Qt::DirectConnection);
        m_inlineWorker->make();
        return;
    }
    // Has no parent, so destroying the service does not delete a thread that is still running; the
    // destructor decides when it goes.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker = new SpeechWorker(std::move(m_factory));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SpeechWorker::made, this, report, Qt::QueuedConnection);
    forward(m_worker, Qt::QueuedConnection);
    m_thread->start();
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->make(); }, Qt::QueuedConnection);
}

void SpeechService::onMade(bool hasEngine, const QString &error, const QString &engineName,
                           const QList<SpeechVoice> &voices, int defaultVoice)
{
    // All results are stored before ready() is emitted, so its slots can read them. Ready means
    // the attempt is over, also when it gave no engine.
    m_ready = true;
    m_hasEngine = hasEngine;
    m_error = error;
    m_engineName = engineName;
    m_voices = voices;
    m_defaultVoice = defaultVoice;
    emit ready();
}

void SpeechService::setVoice(int listIndex)
{
    post([listIndex](SpeechWorker &worker) { worker.setVoice(listIndex); });
}

void SpeechService::setRate(double rate)
{
    // A rate given while the engine is being made waits in the queue and is applied afterwards; if
    // there is no engine it is dropped.
    post([rate](SpeechWorker &worker) {
        if (SpeechEngine *engine = worker.engine())
            engine->setRate(rate);
    });
}

void SpeechService::setVolume(double volume)
{
    post([volume](SpeechWorker &worker) {
        if (SpeechEngine *engine = worker.engine())
            engine->setVolume(volume);
    });
}

void SpeechService::say(const QString &text)
{
    post([text](SpeechWorker &worker) { worker.say(text); });
}

void SpeechService::stop()
{
    post([](SpeechWorker &worker) { worker.stop(); });
}

quint64 SpeechService::speak(const QString &text)
{
    // The number is drawn before the job is posted. On the caller's thread the utterance's
    // signals, such as a failure for want of an engine, can therefore arrive before this call
    // returns the number.
    const quint64 utterance = ++m_lastUtterance;
    post([text, utterance](SpeechWorker &worker) { worker.speak(text, utterance); });
    return utterance;
}

void SpeechService::withEngine(std::function<void(SpeechEngine *)> job)
{
    // The job runs where the engine lives, after the commands given earlier, and receives null
    // when there is no engine.
    post([job = std::move(job)](SpeechWorker &worker) { job(worker.engine()); });
}

} // namespace Qel3

#include "speechservice.moc"
