#pragma once

#include "platform/speech.h"

#include <QWidget>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class QSlider;
class QToolButton;
QT_END_NAMESPACE

namespace Qel3 {

class BookListener;
class MediaLibrary;
class MessageBoxes;
class ReadAloudHost;
class SpeechService;

// What the read-aloud panel takes from its surroundings; tests replace them.
struct VoiceServices
{
    // Creates the session's speech engine (once, see SpeechService). Default: the
    // system engine (QtSpeechEngine) from the sound and speech library media.
    SpeechEngineFactory createEngine;
    // The sound and speech library, for the default engine; not owned, it outlives the
    // panels. Null with no createEngine: the engine cannot be made.
    MediaLibrary *media = nullptr;
    // Where the engine is made and called: a worker thread of its own (the program), or
    // the caller's thread (tests with a fake engine).
    bool engineOnWorkerThread = true;
    // Shows the panel's information box (title "提示"); not owned, it outlives the
    // panels. Required: the program's boxes, or a test's.
    const MessageBoxes *messageBoxes = nullptr;
};

// The read-aloud panel: speaks the reader window's visible spread. A fixed-size tool
// window with a voice list, speed and volume sliders and start/stop buttons. It speaks
// through the session's speech service, which it never waits for: until the engine is
// ready the list shows that it is loading, and a start speaks with the default voice.
// Closing it (close box, Esc) unloads it (it deletes itself): speech stops; the engine
// stays with the service for the next panel.
class frmVoice final : public QWidget
{
    Q_OBJECT

public:
    // Runs the set-up at once; the voice list follows when the engine is ready. A failure
    // shows "提示" and leaves the panel as far as it got. The host and the speech service
    // must outlive the panel.
    frmVoice(ReadAloudHost &host, SpeechService &speech, VoiceServices services,
             QWidget *parent = nullptr);
    ~frmVoice() override;

    // Start reading: the left page followed directly by the right page, from the start,
    // dropping whatever is still being spoken; then shows the reader window.
    void imgRead_Click();
    // Stop reading and show the reader window.
    void imgStop_Click();
    // Applies the volume slider's value at once.
    void VolumeSldr_Click();
    // Hands the speed, the volume and the chosen voice to the engine.
    void applyVoiceSettings();

    // 听书: a row under the frame with "连续朗读" (listening on and off), "定时停止" and
    // what listening says (the time left, why it stopped). While listening, start speaks
    // the spread from its top and goes on, stop ends listening, and closing the panel
    // ends it too. listener (not owned) outlives the panel.
    void setListener(BookListener *listener);
    QCheckBox *continuousBox() const { return m_continuous; }
    QComboBox *timerBox() const { return m_timer; }
    QLabel *listeningStatus() const { return m_status; }

    // Whether the voice list is filled in (the engine was ready, with or without voices).
    bool voiceListReady() const { return m_listReady; }
    // The text the voice list shows while the engine is being made.
    static QString loadingText();

signals:
    // The close box unloaded the panel: speech stopped, the engine is gone, and the
    // window deletes itself as soon as control returns to the event loop.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    void Form_Load();
    void fillVoiceList();
    // Whether commands may go to the service: not once it is known to have no engine.
    bool canSpeak() const;
    void Form_Unload();
    void showSetupFailure(const QString &description);
    void showListening();

    ReadAloudHost &m_host;
    SpeechService &m_speech;
    VoiceServices m_services;
    bool m_listReady = false;
    bool m_unloaded = false;

    QGroupBox *m_frame = nullptr;
    QComboBox *VoiceCB = nullptr;
    QToolButton *imgRead = nullptr;
    QToolButton *imgStop = nullptr;
    QSlider *RateSldr = nullptr;
    QSlider *VolumeSldr = nullptr;

    BookListener *m_listener = nullptr;
    QCheckBox *m_continuous = nullptr;
    QComboBox *m_timer = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace Qel3
