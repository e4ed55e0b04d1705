#pragma once

#include "platform/messagebox.h"

#include "support/browsertestkit.h"
#include "support/loopbackhttpserver.h"

#include <QList>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace Qel3 {
class Browser;
class frmIE;
} // namespace Qel3

// What the tests of the browser window share: a browser of their own with its storage in
// a temporary folder, its profile kept on the loopback interface, every message box of
// its windows recorded and answered with OK, and the local test server the test adds its
// pages to. A test class derives from it and calls the set-up from its own slots.

namespace Qel3::Test {

class LoopbackGuard;

class BrowserTestCase : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls it before the application is made: the web engine shares its
    // OpenGL contexts.
    static void initMain();

protected:
    BrowserTestCase();
    ~BrowserTestCase() override;

    struct SetUp
    {
        // The reader behind the browser; none when null. Either way it lends the browser
        // the boxes that record in m_boxes, unless it has boxes of its own.
        BoxesHost *host = nullptr;
        // The registry files in the test's folder, not the user's.
        bool registryInFolder = false;
        // The test's folder is the current directory (a click on the take button writes
        // the page into it).
        bool currentDirInFolder = false;
    };

    // From initTestCase, before the pages are added. The caller returns when
    // QTest::currentTestFailed() says a check here failed.
    void setUpBrowser(SetUp setUp);
    // From cleanup: closes every browser window.
    void closeBrowserWindows();
    // From cleanupTestCase: the browser goes, its windows and profile with it.
    void tearDownBrowser();

    // The browser the test's windows belong to (made by setUpBrowser).
    Browser &browser() const { return *m_browser; }

    // A new browser window on the server's path, shown and waited for until m_pageShown
    // holds.
    frmIE *openWindow(const QString &path);
    // Waits until the window has loaded url and m_pageShown holds.
    bool waitForPage(frmIE *window, const QUrl &url);

    QTemporaryDir m_dir;
    // Before the browser, which outlives them otherwise.
    QList<MessageBoxRequest> m_boxes;
    const MessageBoxes m_messageBoxes{recordInto(&m_boxes)};
    BoxesHost m_noReader;
    std::unique_ptr<Browser> m_browser;
    LoopbackHttpServer m_server;
    LoopbackGuard *m_guard = nullptr;
    WindowReady m_pageShown = addressShown;
};

} // namespace Qel3::Test
