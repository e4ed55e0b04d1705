#include "platform/qtspeechengine.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextToSpeech>

#include <algorithm>

namespace Qel3 {

namespace {

// Qt's speech-dispatcher engine starts on a voice of the default locale and gives up
// with an error when that locale has none. The reader's default locale is Chinese (for
// its dialogs), and speech-dispatcher files espeak-ng's voices, Mandarin included, under
// no locale (C), so that start fails whatever the user's language, although the
// connection and the voice list are there. Any locale with voices makes the engine work;
// the voice list then offers the Mandarin voice first.
bool startOnAnyLocale(QTextToSpeech &speech)
{
    QList<QLocale> locales = speech.availableLocales();
    locales.removeAll(QLocale::c());
    locales.prepend(QLocale::c());
    for (const QLocale &locale : std::as_const(locales)) {
        speech.setLocale(locale);
        if (speech.locale() == locale && !speech.availableVoices().isEmpty())
            return true;
    }
    return false;
}

} // namespace

QtSpeechEngine::QtSpeechEngine(std::unique_ptr<QTextToSpeech> speech) : m_speech(std::move(speech))
{
    enumerateVoices();
    // After the voice list: going through the locales may report locales without voices.
    m_startErrorOvercome = m_speech->state() == QTextToSpeech::Error;
    if (m_startErrorOvercome) {
        const auto overcome = [this] { m_startErrorOvercome = false; };
        QObject::connect(m_speech.get(), &QTextToSpeech::stateChanged, m_speech.get(), overcome);
        QObject::connect(m_speech.get(), &QTextToSpeech::errorOccurred, m_speech.get(), overcome);
    }
    // After the connections above: the state a listener hears is state()'s.
    QObject::connect(m_speech.get(), &QTextToSpeech::stateChanged, m_speech.get(), [this] {
        if (m_listener)
            m_listener(state());
    });
}

QtSpeechEngine::~QtSpeechEngine()
{
    if (m_speech)
        m_speech->stop();
}

std::unique_ptr<SpeechEngine> QtSpeechEngine::createNamed(const QString &engineName, QString *error)
{
    const auto fail = [&](const QString &description) -> std::unique_ptr<SpeechEngine> {
        if (error)
            *error = description;
        return nullptr;
    };
    if (!QTextToSpeech::availableEngines().contains(engineName))
        return fail(
            QCoreApplication::translate("Qel3::Speech", "没有安装语音引擎 %1。").arg(engineName));
    auto speech = std::make_unique<QTextToSpeech>(engineName);
    if (speech->state() == QTextToSpeech::Error
        && (engineName != QLatin1String("speechd") || !startOnAnyLocale(*speech))) {
        QString reason = speech->errorString();
        if (reason.isEmpty())
            reason = QStringLiteral("-");
        return fail(QCoreApplication::translate("Qel3::Speech", "无法启动语音引擎 %1：%2")
                        .arg(engineName, reason));
    }
    return std::make_unique<QtSpeechEngine>(std::move(speech));
}

std::unique_ptr<SpeechEngine> QtSpeechEngine::create(QString *error)
{
    const QStringList installed = QTextToSpeech::availableEngines();
    const bool audioServer = installed.contains(QStringLiteral("speechd"))
                             && audioServerReachable();
    const QString preferred = chooseSpeechEngineName(installed, audioServer);
    if (preferred.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("Qel3::Speech", "找不到可用的语音引擎。");
        return nullptr;
    }
    QString firstError;
    if (auto engine = createNamed(preferred, &firstError))
        return engine;
    // speech-dispatcher answered the probe but failed to start: try flite.
    const QString fallback = chooseSpeechEngineName(installed, false);
    if (!fallback.isEmpty() && fallback != preferred) {
        if (auto engine = createNamed(fallback))
            return engine;
    }
    if (error)
        *error = firstError;
    return nullptr;
}

bool QtSpeechEngine::isChineseVoice(const QVoice &voice)
{
    return voice.locale().language() == QLocale::Chinese
           || voice.name().contains(QLatin1String("Mandarin"), Qt::CaseInsensitive);
}

VoiceLanguage QtSpeechEngine::languageOf(const QVoice &voice)
{
    switch (voice.locale().language()) {
    case QLocale::Chinese:
    case QLocale::Cantonese:
    case QLocale::LiteraryChinese:
        return VoiceLanguage::Chinese;
    case QLocale::English:
        return VoiceLanguage::English;
    default:
        break;
    }
    // speech-dispatcher with espeak-ng files some voices under the C locale and names
    // them by language: "Chinese (Mandarin, latin as English)", "Hakka Chinese".
    const QString name = voice.name();
    if (isChineseVoice(voice) || name.contains(QLatin1String("Chinese"), Qt::CaseInsensitive))
        return VoiceLanguage::Chinese;
    if (name.startsWith(QLatin1String("English"), Qt::CaseInsensitive))
        return VoiceLanguage::English;
    return VoiceLanguage::Other;
}

void QtSpeechEngine::enumerateVoices()
{
    // The voices of every locale the engine offers, in its order: locale by locale, and
    // within a locale as the engine lists them. A voice's locale goes with it, since the
    // engine only takes a voice of its current locale.
    const QLocale current = m_speech->locale();
    QList<QLocale> locales = m_speech->availableLocales();
    if (!locales.contains(current))
        locales.prepend(current);
    QSet<QPair<QString, QString>> listed;
    for (const QLocale &locale : std::as_const(locales)) {
        if (m_speech->locale() != locale)
            m_speech->setLocale(locale);
        const QList<QVoice> voices = m_speech->availableVoices();
        for (const QVoice &voice : voices) {
            const QPair<QString, QString> key(locale.name(), voice.name());
            if (listed.contains(key))
                continue;
            listed.insert(key);
            m_voices.append({voice, locale});
        }
    }
    if (m_speech->locale() != current)
        m_speech->setLocale(current);
}

QString QtSpeechEngine::engineName() const
{
    return m_speech->engine();
}

QList<SpeechVoice> QtSpeechEngine::availableVoices() const
{
    QList<SpeechVoice> voices;
    voices.reserve(m_voices.size());
    for (const LocaleVoice &entry : m_voices) {
        SpeechVoice voice{entry.voice.name(), isChineseVoice(entry.voice)};
        voice.language = languageOf(entry.voice);
        voices.append(voice);
    }
    return voices;
}

bool QtSpeechEngine::setVoice(int index)
{
    if (index < 0 || index >= m_voices.size())
        return false;
    const LocaleVoice &entry = m_voices.at(index);
    if (m_speech->locale() != entry.locale)
        m_speech->setLocale(entry.locale);
    m_speech->setVoice(entry.voice);
    return true;
}

void QtSpeechEngine::setRate(double rate)
{
    m_speech->setRate(qBound(-1.0, rate, 1.0));
}

void QtSpeechEngine::setVolume(double volume)
{
    m_speech->setVolume(qBound(0.0, volume, 1.0));
}

void QtSpeechEngine::say(const QString &text)
{
    // QTextToSpeech::say takes plain text; the engines here speak it in plain-text mode
    // (speech-dispatcher's SSML mode stays off), so the text is never parsed as markup.
    m_speech->say(text);
}

void QtSpeechEngine::stop()
{
    m_speech->stop();
}

void QtSpeechEngine::setStateListener(StateListener listener)
{
    m_listener = std::move(listener);
}

QString QtSpeechEngine::errorString() const
{
    return m_speech->state() == QTextToSpeech::Error ? m_speech->errorString() : QString();
}

SpeechEngine::State QtSpeechEngine::state() const
{
    switch (m_speech->state()) {
    case QTextToSpeech::Ready:
        return State::Ready;
    case QTextToSpeech::Speaking:
        return State::Speaking;
    case QTextToSpeech::Paused:
        return State::Paused;
    case QTextToSpeech::Error:
        if (m_startErrorOvercome)
            return State::Ready;
        break;
    }
    return State::Error;
}

} // namespace Qel3
