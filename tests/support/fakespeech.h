#pragma once

#include "platform/speech.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

// A speech engine that records every call, in order, as text: "setRate(-0.3)",
// "setVolume(0.5)", "setVoice(2)", "say(<text>)", "stop", and "released" when the
// engine is destroyed. The log outlives the engine, so a test can see what happened
// after the panel let its engine go. An engine on another thread logs under the lock;
// read such a log with take() only.
//
// The engine reports its states as a real one does: Speaking at say(), Ready at stop()
// and when the text is spoken, which is when the test calls finish() (or, with
// autoFinishMs set, that long after the say()); fail() puts it in its error state.

namespace Qel3::Test {

class FakeSpeechEngine;

struct FakeSpeechLog
{
    QStringList calls;
    int created = 0; // engines made by the factory
    int alive = 0;   // engines not yet destroyed
    QMutex lock;
    // The engine made last while it lives (an engine on the test's own thread).
    FakeSpeechEngine *engine = nullptr;
    // Each text is spoken this many milliseconds after its say(); -1: when finish() is
    // called.
    int autoFinishMs = -1;
    // Off: calls are not kept (a long run's log would grow); says still counts them.
    bool keepCalls = true;
    // Off: say() takes the text and never begins it (an engine that hangs).
    bool begins = true;
    qint64 says = 0;

    void add(const QString &call)
    {
        QMutexLocker locker(&lock);
        if (keepCalls)
            calls << call;
    }
    // The calls since the last take, and forget them.
    QStringList take()
    {
        QMutexLocker locker(&lock);
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
};

class FakeSpeechEngine final : public SpeechEngine
{
public:
    FakeSpeechEngine(std::shared_ptr<FakeSpeechLog> log, QList<SpeechVoice> voices)
        : m_log(std::move(log))
        , m_voices(std::move(voices))
    {
        ++m_log->created;
        ++m_log->alive;
        m_log->engine = this;
    }
    ~FakeSpeechEngine() override
    {
        --m_log->alive;
        if (m_log->engine == this)
            m_log->engine = nullptr;
        delete m_timer.data();
        m_log->add(QStringLiteral("released"));
    }

    QString engineName() const override { return QStringLiteral("fake"); }
    QList<SpeechVoice> availableVoices() const override { return m_voices; }
    bool setVoice(int index) override
    {
        m_log->add(QStringLiteral("setVoice(%1)").arg(index));
        return index >= 0 && index < m_voices.size();
    }
    void setRate(double rate) override { m_log->add(QStringLiteral("setRate(%1)").arg(rate)); }
    void setVolume(double volume) override
    {
        m_log->add(QStringLiteral("setVolume(%1)").arg(volume));
    }
    void say(const QString &text) override
    {
        m_log->add(QStringLiteral("say(%1)").arg(text));
        ++m_log->says;
        m_lastText = text;
        if (!m_log->begins)
            return;
        setState(State::Speaking);
        if (m_log->autoFinishMs >= 0) {
            if (!m_timer) {
                m_timer = new QTimer;
                m_timer->setSingleShot(true);
                QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { finish(); });
            }
            m_timer->start(m_log->autoFinishMs);
        }
    }
    void stop() override
    {
        m_log->add(QStringLiteral("stop"));
        if (m_timer)
            m_timer->stop();
        if (m_state != State::Ready)
            setState(State::Ready);
    }
    State state() const override { return m_state; }
    void setStateListener(StateListener listener) override { m_listener = std::move(listener); }
    QString errorString() const override { return m_error; }

    // The text being spoken has been spoken: Ready.
    void finish()
    {
        if (m_state == State::Speaking)
            setState(State::Ready);
    }
    // The engine fails with description.
    void fail(const QString &description)
    {
        m_error = description;
        setState(State::Error);
    }
    QString lastText() const { return m_lastText; }

private:
    void setState(State state)
    {
        m_state = state;
        if (m_listener)
            m_listener(state);
    }

    std::shared_ptr<FakeSpeechLog> m_log;
    QList<SpeechVoice> m_voices;
    State m_state = State::Ready;
    StateListener m_listener;
    QString m_error;
    QString m_lastText;
    QPointer<QTimer> m_timer;
};

// A factory for fake engines with the given voices, all logging into `log`.
inline SpeechEngineFactory fakeSpeechFactory(std::shared_ptr<FakeSpeechLog> log,
                                             QList<SpeechVoice> voices)
{
    return [log, voices](QString *) -> std::unique_ptr<SpeechEngine> {
        return std::make_unique<FakeSpeechEngine>(log, voices);
    };
}

// A factory that finds no engine and says why.
inline SpeechEngineFactory missingSpeechFactory(const QString &description)
{
    return [description](QString *error) -> std::unique_ptr<SpeechEngine> {
        if (error)
            *error = description;
        return nullptr;
    };
}

} // namespace Qel3::Test
