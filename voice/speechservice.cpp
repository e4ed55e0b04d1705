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
            emit made(setup);
            return;
        }
        setup.hasEngine = true;
        setup.engineName = m_engine->engineName();
        const QList<SpeechVoice> all = m_engine->availableVoices();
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
        if (m_engine && listIndex >= 0 && listIndex < m_order.size())
            m_engine->setVoice(m_order.at(listIndex));
    }

    void shutDown()
    {
        if (m_engine)
            m_engine->stop();
        m_engine.reset();
    }

signals:
    void made(const Qel3::SpeechSetup &setup);

private:
    SpeechEngineFactory m_factory;
    std::unique_ptr<SpeechEngine> m_engine;
    QList<int> m_order; // list index -> engine's voice index
    bool m_made = false;
};

SpeechService::SpeechService(SpeechEngineFactory factory, Threading threading, QObject *parent)
    : QObject(parent)
    , m_threading(threading)
    , m_factory(std::move(factory))
{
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
    connect(
        thread, &QThread::finished, worker, [worker] { delete worker; }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void SpeechService::post(std::function<void(SpeechWorker &)> job)
{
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
    m_started = true;
    const auto report = [this](const SpeechSetup &setup) {
        onMade(setup.hasEngine, setup.error, setup.engineName, setup.voices, setup.defaultVoice);
    };
    if (m_threading == Threading::CallerThread) {
        m_inlineWorker = std::make_unique<SpeechWorker>(std::move(m_factory));
        connect(m_inlineWorker.get(), &SpeechWorker::made, this, report);
        m_inlineWorker->make();
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker = new SpeechWorker(std::move(m_factory));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SpeechWorker::made, this, report, Qt::QueuedConnection);
    m_thread->start();
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->make(); }, Qt::QueuedConnection);
}

void SpeechService::onMade(bool hasEngine, const QString &error, const QString &engineName,
                           const QList<SpeechVoice> &voices, int defaultVoice)
{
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
    post([text](SpeechWorker &worker) {
        if (SpeechEngine *engine = worker.engine())
            engine->say(text);
    });
}

void SpeechService::stop()
{
    post([](SpeechWorker &worker) {
        if (SpeechEngine *engine = worker.engine())
            engine->stop();
    });
}

void SpeechService::withEngine(std::function<void(SpeechEngine *)> job)
{
    post([job = std::move(job)](SpeechWorker &worker) { job(worker.engine()); });
}

} // namespace Qel3

#include "speechservice.moc"
