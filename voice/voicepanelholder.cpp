#include "voice/voicepanelholder.h"

#include "platform/medialibrary.h"
#include "voice/booklistener.h"
#include "voice/mprisplayer.h"
#include "voice/readaloudhost.h"
#include "voice/speechservice.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Qel3 {

VoicePanelHolder::VoicePanelHolder(ReadAloudHost &host, VoiceServices services,
                                   ListeningHost *listening)
    : m_host(host)
    , m_services(std::move(services))
{
    SpeechEngineFactory factory = m_services.createEngine;
    if (!factory)
        factory = [library = m_services.media](QString *error) -> std::unique_ptr<SpeechEngine> {
            // Made on the speech worker thread: the sound and speech library loads there.
            QString reason;
            const MediaLibraryEntry *media = library ? library->entry(&reason) : nullptr;
            if (!media) {
                if (error)
                    *error = QCoreApplication::translate("Qel3::Speech", "无法启动语音引擎：%1")
                                 .arg(reason);
                return nullptr;
            }
            return media->createSpeechEngine(error);
        };
    m_speech = std::make_unique<SpeechService>(std::move(factory),
                                               m_services.engineOnWorkerThread
                                                   ? SpeechService::Threading::WorkerThread
                                                   : SpeechService::Threading::CallerThread);
    if (!listening)
        return;
    m_listener = std::make_unique<BookListener>(*listening, *m_speech);
    QObject::connect(m_listener.get(), &BookListener::listeningChanged, m_listener.get(),
                     [this](bool on) {
                         if (on && !m_player)
                             putUpMediaPlayer();
                     });
    // The panel says why; started by key it may not be up.
    QObject::connect(m_listener.get(), &BookListener::engineFailed, m_listener.get(),
                     [this] { show(); });
}

void VoicePanelHolder::putUpMediaPlayer()
{
    // Only a bus that is there: without one, Qt's first use of the bus would look for one
    // to start.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + QLatin1String("/bus"))))
        return;
    auto player = std::make_unique<MprisPlayer>(*m_listener, [this] { m_host.showReaderWindow(); });
    if (player->registerOnBus())
        m_player = std::move(player);
}

VoicePanelHolder::~VoicePanelHolder()
{
    unload();
    m_player.reset();
    m_listener.reset();
    m_speech.reset();
}

void VoicePanelHolder::prepareSpeech()
{
    m_speech->prepare();
}

void VoicePanelHolder::stopSpeech()
{
    if (m_listener)
        m_listener->stop();
    // Only an engine that is there or on its way has anything to silence.
    if (m_panel || m_speech->isReady())
        m_speech->stop();
}

bool VoicePanelHolder::visible() const
{
    return m_panel && m_panel->isVisible();
}

void VoicePanelHolder::show()
{
    // The set-up may show a message box, whose event loop could ask for the panel again.
    if (m_creating)
        return;
    if (!m_panel) {
        m_creating = true;
        auto panel = new frmVoice(m_host, *m_speech, m_services);
        panel->setListener(m_listener.get());
        m_creating = false;
        // A closed panel is gone for the holder at once, even before its deletion.
        QObject::connect(panel, &frmVoice::unloaded, panel, [this] { m_panel.clear(); });
        m_panel = panel;
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void VoicePanelHolder::readIfVisible()
{
    if (listening())
        m_listener->spreadShown();
    else if (visible())
        m_panel->imgRead_Click();
}

bool VoicePanelHolder::listening() const
{
    return m_listener && m_listener->isListening();
}

void VoicePanelHolder::toggleListening(bool showPanel)
{
    if (!m_listener)
        return;
    if (m_listener->isListening()) {
        m_listener->stop();
        return;
    }
    if (showPanel)
        show();
    if (m_panel)
        m_panel->applyVoiceSettings();
    m_listener->start();
}

void VoicePanelHolder::unload()
{
    delete m_panel.data();
}

} // namespace Qel3
