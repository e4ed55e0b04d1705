#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The speech layer: what the read-aloud panel asks of a text-to-speech engine. The
// program speaks through Qt TextToSpeech (qtspeechengine.h); tests use a fake.

namespace Qel3 {

// The language group a voice belongs to, as the read-aloud panel sorts its list.
enum class VoiceLanguage { Other, Chinese, English };

struct SpeechVoice
{
    QString name;         // as the engine names it; shown in the voice list
    bool chinese = false; // speaks Mandarin (standard Chinese)
    // Chinese for every Chinese voice (Mandarin, Cantonese, Hakka, ...), English for the
    // English ones.
    VoiceLanguage language = chinese ? VoiceLanguage::Chinese : VoiceLanguage::Other;
};

class SpeechEngine
{
public:
    enum class State { Ready, Speaking, Paused, Error };

    virtual ~SpeechEngine() = default;

    // The engine's own name ("speechd", "flite", ...).
    virtual QString engineName() const = 0;
    // The voices in the engine's own order; an index into this list names a voice.
    virtual QList<SpeechVoice> availableVoices() const = 0;
    // Makes voice `index` the voice; false (voice unchanged) when there is no such voice.
    virtual bool setVoice(int index) = 0;
    // -1.0 (slowest) to 1.0 (fastest), 0 is normal.
    virtual void setRate(double rate) = 0;
    // 0.0 (silent) to 1.0 (loudest); applies to speech in progress too.
    virtual void setVolume(double volume) = 0;
    // Speaks plain text in the background and returns at once. Nothing in the text is
    // taken as markup: "<" and "&" are text like any other character.
    virtual void say(const QString &text) = 0;
    // Drops everything queued or being spoken; the engine falls silent.
    virtual void stop() = 0;
    virtual State state() const = 0;

    // Hears every change of state, where the engine lives: Speaking as a text begins,
    // Ready once it has been spoken or stopped, Error. The engines report nothing finer
    // (no word or sentence progress): the Ready after a say() is the end of its text.
    using StateListener = std::function<void(State)>;
    virtual void setStateListener(StateListener listener) = 0;
    // Why the engine is in its error state; empty when it is not or does not say.
    virtual QString errorString() const { return QString(); }
};

// The voices the read-aloud panel lists, as indexes into `voices`: the Chinese voices,
// then the English ones, each group in the engine's order. When there are neither, all
// voices in the engine's order.
QList<int> readAloudVoiceOrder(const QList<SpeechVoice> &voices);
// The voice a panel starts with, as an index into a list made by readAloudVoiceOrder:
// the first Mandarin voice, otherwise the first voice; -1 for an empty list.
int defaultReadAloudVoice(const QList<SpeechVoice> &listed);

// Creates an engine; on failure returns nullptr and, when error is given, a description
// for the user.
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>(QString *error)>;

// Which Qt TextToSpeech engine to use, given the engines installed and whether an audio
// server answers. speech-dispatcher ("speechd", with Mandarin voices through espeak-ng)
// is preferred, but only with a reachable audio server: without one, speech-dispatcher
// hangs and creating its engine blocks forever. "flite" is the fallback. Empty when
// neither may be used.
QString chooseSpeechEngineName(const QStringList &installedEngines, bool audioServerReachable);

// Whether a PulseAudio (or PipeWire-Pulse) server accepts a connection within
// timeoutMs: $PULSE_SERVER when set (unix:/path or [tcp:]host[:port]), otherwise the
// native socket under $XDG_RUNTIME_DIR/pulse (or /run/user/<uid>/pulse) and the system
// socket /var/run/pulse/native. The probe is bounded by the timeout for each address.
bool audioServerReachable(int timeoutMs = 500);

} // namespace Qel3
