#pragma once

#include "voice/frmvoice.h"

#include <QPointer>

#include <memory>

namespace Qel3 {

class BookListener;
class ListeningHost;
class MprisPlayer;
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
    // The host must outlive the holder. With a listening host (not owned, it outlives the
    // holder too) the holder keeps the book listener (听书) over the same speech service,
    // and the panel shows its row.
    VoicePanelHolder(ReadAloudHost &host, VoiceServices services,
                     ListeningHost *listening = nullptr);
    ~VoicePanelHolder();

    VoicePanelHolder(const VoicePanelHolder &) = delete;
    VoicePanelHolder &operator=(const VoicePanelHolder &) = delete;

    // Whether the panel exists and is shown; false when there is none.
    bool visible() const;
    // Shows the panel (creating it on first use) and brings it to the front.
    void show();
    // After the reader window redrew its spread: while listening, the listener follows
    // it; otherwise speaks the new spread from its start when the panel is visible, and
    // does nothing when it is not.
    void readIfVisible();
    // The book listener; null without a listening host.
    BookListener *listener() const { return m_listener.get(); }
    bool listening() const;
    // Starts or stops listening; showPanel: the panel comes up (the main menu), else it
    // stays as it is (the key).
    void toggleListening(bool showPanel);
    // Unloads the panel when there is one (speech stops); used at exit.
    void unload();
    // Silences speech, the panel staying as it is (the exit question is up).
    void stopSpeech();
    // Starts making the speech engine in the background, when not yet started.
    void prepareSpeech();

    SpeechService &speech() const { return *m_speech; }

    // Listening as a media player on the session bus: put up when listening first starts
    // (nothing of the bus at the reader's start); null until then or without a bus.
    MprisPlayer *mediaPlayer() const { return m_player.get(); }

    // The panel, or nullptr when there is none.
    frmVoice *panel() const { return m_panel; }

private:
    void putUpMediaPlayer();

    ReadAloudHost &m_host;
    VoiceServices m_services;
    std::unique_ptr<SpeechService> m_speech;
    std::unique_ptr<BookListener> m_listener;
    std::unique_ptr<MprisPlayer> m_player;
    QPointer<frmVoice> m_panel;
    bool m_creating = false;
};

} // namespace Qel3
