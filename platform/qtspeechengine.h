#pragma once

#include "platform/speech.h"

#include <QList>
#include <QLocale>
#include <QVoice>

#include <memory>

QT_BEGIN_NAMESPACE
class QTextToSpeech;
QT_END_NAMESPACE

namespace Qel3 {

// A speech engine over Qt TextToSpeech.
class QtSpeechEngine final : public SpeechEngine
{
public:
    // Takes over a ready engine (not in its error state).
    explicit QtSpeechEngine(std::unique_ptr<QTextToSpeech> speech);
    ~QtSpeechEngine() override;

    // The system's engine: speech-dispatcher when an audio server answers, otherwise
    // flite (see chooseSpeechEngineName). Engines are always named, since the order of
    // QTextToSpeech::availableEngines() varies between runs. nullptr with a description
    // in error when no engine can be created.
    static std::unique_ptr<SpeechEngine> create(QString *error = nullptr);
    // One named engine; nullptr with a description when it is missing or fails.
    static std::unique_ptr<SpeechEngine> createNamed(const QString &engineName,
                                                     QString *error = nullptr);

    // Whether a voice speaks Mandarin: its locale is Chinese, or (speech-dispatcher with
    // espeak-ng files its voices under the C locale) its name says Mandarin.
    static bool isChineseVoice(const QVoice &voice);
    // Chinese for any Chinese voice (by locale, or by name under the C locale), English
    // for English voices, Other for the rest.
    static VoiceLanguage languageOf(const QVoice &voice);

    QString engineName() const override;
    QList<SpeechVoice> availableVoices() const override;
    bool setVoice(int index) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void say(const QString &text) override;
    void stop() override;
    State state() const override;
    void setStateListener(StateListener listener) override;
    QString errorString() const override;

private:
    void enumerateVoices();

    struct LocaleVoice
    {
        QVoice voice;
        QLocale locale; // the engine's locale the voice is listed under
    };

    std::unique_ptr<QTextToSpeech> m_speech;
    QList<LocaleVoice> m_voices;
    // The engine reports the error of its own start until it next changes state, although
    // it works (see startOnAnyLocale in the .cpp).
    bool m_startErrorOvercome = false;
    StateListener m_listener;
};

} // namespace Qel3
