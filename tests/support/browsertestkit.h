#pragma once

#include "browserlink/browserhost.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace Qel3 {
class Browser;
class frmIE;
} // namespace Qel3

// Helpers the browser tests share: windows opened on pages of a local test server, and
// waits until a window's page has loaded.

namespace Qel3::Test {

class LoopbackGuard;

// What a test asks of a window, beyond its view having loaded the address, before the
// page counts as shown.
using WindowReady = std::function<bool(frmIE *window, const QUrl &url)>;

// The address box shows the address.
bool addressShown(frmIE *window, const QUrl &url);
// The take button is enabled again.
bool takeButtonEnabled(frmIE *window, const QUrl &url);

// Keeps the browser's profile on the loopback interface; the guard belongs to owner.
LoopbackGuard *guardBrowserProfile(Browser &browser, QObject *owner);

// A message-box handler that records every box in boxes and answers it with OK.
MessageBoxHandler recordInto(QList<MessageBoxRequest> *boxes);

// A reader behind the browser that lends it what a test gives: the message boxes (boxes;
// null: real boxes), the shell launcher (launcher; null: the desktop's) and the registry
// (lentRegistry; null: one of the host's own at the default places). The tests' own
// hosts derive from it.
class BoxesHost : public BrowserHost
{
public:
    const MessageBoxes *messageBoxes() override { return boxes ? boxes : &m_realBoxes; }
    ShellLauncher *shell() override { return launcher ? launcher : &m_desktopShell; }
    Registry *registry() override { return lentRegistry ? lentRegistry : &m_ownRegistry; }
    const MessageBoxes *boxes = nullptr;
    ShellLauncher *launcher = nullptr;
    Registry *lentRegistry = nullptr;

private:
    const MessageBoxes m_realBoxes;
    DesktopShellLauncher m_desktopShell;
    Registry m_ownRegistry;
};

// A new window of browser on url, shown; it does not wait.
frmIE *showBrowserWindow(Browser &browser, const QUrl &url);

// Waits (at most 15 s, while the window lives) until the window's view shows url, has
// stopped loading, and ready holds.
bool waitForPage(frmIE *window, const QUrl &url, const WindowReady &ready);

// A new browser window on url, shown and waited for; a warning names the page if it
// did not load.
frmIE *openBrowserWindow(Browser &browser, const QUrl &url, const WindowReady &ready);

// Clicks the middle of the page's first element that matches a CSS selector with real
// mouse events on the view, as a user would; false when the page has no such element.
bool clickElement(frmIE *window, const QString &selector);

// The bytes of the file at path, or "<missing>".
QByteArray readAll(const QString &path);

} // namespace Qel3::Test
