#pragma once

#include "platform/speech.h"

#include <QWidget>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QComboBox;
class QGroupBox;
class QSlider;
class QToolButton;
QT_END_NAMESPACE

namespace Qel3 {

class ReadAloudHost;

// What the panel takes from its surroundings; tests replace both.
struct VoiceServices
{
    // Creates the speech engine at set-up. Default: the system engine (QtSpeechEngine).
    SpeechEngineFactory createEngine;
    // Shows an information box (title "提示"). Default: the program's message box
    // (showMessageBox, which tests can answer through setMessageBoxHandler).
    std::function<void(QWidget *parent, const QString &title, const QString &text)> inform;
};

// The read-aloud panel: speaks the reader window's visible spread. A fixed-size tool
// window with a voice list, speed and volume sliders and start/stop buttons.
// Closing it unloads it (it deletes itself): speech stops and the engine is released.
class frmVoice final : public QWidget
{
    Q_OBJECT

public:
    // Runs the set-up at once; a failure shows "提示" and leaves the panel as far as it
    // got. The host must outlive the panel.
    explicit frmVoice(ReadAloudHost &host, VoiceServices services = {}, QWidget *parent = nullptr);
    ~frmVoice() override;

    // Start reading: the left page followed directly by the right page, from the start,
    // dropping whatever is still being spoken; then shows the reader window.
    void imgRead_Click();
    // Stop reading and show the reader window.
    void imgStop_Click();
    // Applies the volume slider's value at once.
    void VolumeSldr_Click();

    // The engine, or nullptr when set-up could not create one or the panel was unloaded.
    SpeechEngine *engine() const { return m_engine.get(); }

signals:
    // The close box unloaded the panel: speech stopped, the engine is gone, and the
    // window deletes itself as soon as control returns to the event loop.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void Form_Load();
    void Form_Unload();
    void showSetupFailure(const QString &description);

    ReadAloudHost &m_host;
    VoiceServices m_services;
    std::unique_ptr<SpeechEngine> m_engine;

    QGroupBox *m_frame = nullptr;
    QComboBox *VoiceCB = nullptr;
    QToolButton *imgRead = nullptr;
    QToolButton *imgStop = nullptr;
    QSlider *RateSldr = nullptr;
    QSlider *VolumeSldr = nullptr;
};

} // namespace Qel3
