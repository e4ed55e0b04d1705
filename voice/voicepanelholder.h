#pragma once

#include "voice/frmvoice.h"

#include <QPointer>

#include <memory>

namespace Qel3 {

class ReadAloudHost;
class SpeechService;

// Owns the one read-aloud panel and the session's speech service. The panel is created
// on first show; its close box unloads it (speech stops), and the next show creates it
// afresh. The speech engine is made once, in the background (prepareSpeech, or the
// first show), and kept until the holder goes. Asking whether the panel is visible
// never creates it.
class VoicePanelHolder
{
public:
    // The host must outlive the holder.
    VoicePanelHolder(ReadAloudHost &host, VoiceServices services);
    ~VoicePanelHolder();

    VoicePanelHolder(const VoicePanelHolder &) = delete;
    VoicePanelHolder &operator=(const VoicePanelHolder &) = delete;

    // Whether the panel exists and is shown; false when there is none.
    bool visible() const;
    // Shows the panel (creating it on first use) and brings it to the front.
    void show();
    // After the reader window redrew its spread: speaks the new spread from its start
    // when the panel is visible, otherwise does nothing.
    void readIfVisible();
    // Unloads the panel when there is one (speech stops); used at exit.
    void unload();
    // Silences speech, the panel staying as it is (the exit question is up).
    void stopSpeech();
    // Starts making the speech engine in the background, when not yet started.
    void prepareSpeech();

    SpeechService &speech() const { return *m_speech; }

    // The panel, or nullptr when there is none.
    frmVoice *panel() const { return m_panel; }

private:
    ReadAloudHost &m_host;
    VoiceServices m_services;
    std::unique_ptr<SpeechService> m_speech;
    QPointer<frmVoice> m_panel;
    bool m_creating = false;
};

} // namespace Qel3
