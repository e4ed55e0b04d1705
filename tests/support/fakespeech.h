#pragma once

#include "platform/speech.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <memory>

// A speech engine that records every call, in order, as text: "setRate(-0.3)",
// "setVolume(0.5)", "setVoice(2)", "say(<text>)", "stop", and "released" when the
// engine is destroyed. The log outlives the engine, so a test can see what happened
// after the panel let its engine go. An engine on another thread logs under the lock;
// read such a log with take() only.

namespace Qel3::Test {

struct FakeSpeechLog
{
    QStringList calls;
    int created = 0; // engines made by the factory
    int alive = 0;   // engines not yet destroyed
    QMutex lock;

    void add(const QString &call)
    {
        QMutexLocker locker(&lock);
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
    }
    ~FakeSpeechEngine() override
    {
        --m_log->alive;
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
        m_state = State::Speaking;
    }
    void stop() override
    {
        m_log->add(QStringLiteral("stop"));
        m_state = State::Ready;
    }
    State state() const override { return m_state; }

private:
    std::shared_ptr<FakeSpeechLog> m_log;
    QList<SpeechVoice> m_voices;
    State m_state = State::Ready;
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
