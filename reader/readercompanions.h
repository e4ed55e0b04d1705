#pragma once

#include <QKeySequence>
#include <QPoint>
#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// What the reader window asks of the rest of the program: the tray icon, the main menu,
// the read-aloud panel, the browser and the start-page offer. The application object
// owns those windows and implements this interface; every default does nothing, so the
// reader window works on its own (and in tests) without any of them.

namespace Qel3 {

class Registry;

class ReaderCompanions
{
public:
    virtual ~ReaderCompanions() = default;

    // Start-up: puts the notification-area icon up for the reader window, with the main
    // menu for its right clicks. Returns false with a description when it fails.
    virtual bool installTray(QWidget *readerWindow, QString *error)
    {
        Q_UNUSED(readerWindow)
        Q_UNUSED(error)
        return true;
    }
    // Start-up: the tip of the notification-area icon.
    virtual void setTrayTip(const QString &tip) { Q_UNUSED(tip) }

    // Pops the main menu up at a global screen position.
    virtual void popupMainMenu(const QPoint &globalPos) { Q_UNUSED(globalPos) }

    // Whether the read-aloud panel exists and is on screen. Must not create the panel.
    virtual bool voicePanelVisible() const { return false; }
    // Runs the panel's read operation: speak the two visible pages from their start.
    virtual void voicePanelRead() {}
    // Shows the read-aloud panel (creating it on first use), modeless.
    virtual void showVoicePanel() {}
    // 听书: whether the book is being listened to (the reader's redraws then go to
    // voicePanelRead() whether the panel is on screen or not), and starting or stopping
    // it (Ctrl+T, the main menu's "听书").
    virtual bool listening() const { return false; }
    virtual void toggleListening() {}
    // "定时停止": the timer of listening (minutes; -1 the end of the chapter; 0 none).
    virtual int listeningTimer() const { return 0; }
    virtual void setListeningTimer(int choice) { Q_UNUSED(choice) }

    // Shows the browser window (creating it when needed), modeless.
    virtual void showBrowser() {}
    // The pointer is on the browser image or menu command: the browser may be asked for
    // soon, so its loading may start in the background. Returns at once.
    virtual void prepareBrowser() {}

    // Where the reader keeps its settings (the skin, the size, the boss key); null: they
    // last as long as the window.
    virtual Registry *registry() { return nullptr; }

    // The boss key: takes key for the whole desktop; false with why (in Chinese) when it
    // cannot be had.
    virtual bool setBossKey(const QKeySequence &key, QString *error)
    {
        Q_UNUSED(key)
        Q_UNUSED(error)
        return true;
    }
    // Why the boss key does not work on this desktop, or empty when it does.
    virtual QString bossKeyProblem() const { return QString(); }

    // Unload of the reader window: shows the start-page offer modally and waits for it.
    virtual void showStartPageOffer() {}
};

} // namespace Qel3
