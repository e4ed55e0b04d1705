#pragma once

#include "voice/frmvoice.h"

#include <QPointer>

namespace Qel3 {

class ReadAloudHost;

// Owns the one read-aloud panel. The panel is created on first show; its close box
// unloads it (speech stops, the engine goes), and the next show creates it afresh.
// Asking whether it is visible never creates it.
class VoicePanelHolder
{
public:
    // The host must outlive the holder.
    explicit VoicePanelHolder(ReadAloudHost &host, VoiceServices services = {});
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

    // The panel, or nullptr when there is none.
    frmVoice *panel() const { return m_panel; }

private:
    ReadAloudHost &m_host;
    VoiceServices m_services;
    QPointer<frmVoice> m_panel;
    bool m_creating = false;
};

} // namespace Qel3
