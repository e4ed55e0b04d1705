/*
 * Makes and takes down a Browser with its storage below m_dir, and opens its windows on pages of
 * m_server. setUpBrowser has to run first, since opening and closing windows dereference the
 * m_browser it makes.
 */
#include "browsertestcase.h"

#include "browser/browser.h"
#include "browser/window/frmie.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace Qel3::Test {

BrowserTestCase::BrowserTestCase() = default;
BrowserTestCase::~BrowserTestCase() = default;

void BrowserTestCase::initMain()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void BrowserTestCase::setUpBrowser(SetUp setUp)
{
    // Comes before the browser is made, so standard paths looked up from then on point at Qt's
    // test locations.
    QStandardPaths::setTestModeEnabled(true);
    BoxesHost *host = setUp.host ? setUp.host : &m_noReader;
    if (!host->boxes)
        host->boxes = &m_messageBoxes;
    m_browser = std::make_unique<Browser>(*host, m_dir.filePath("browser"));
    QVERIFY(m_dir.isValid());
    if (setUp.currentDirInFolder)
        QVERIFY(QDir::setCurrent(m_dir.path()));
    if (setUp.registryInFolder) {
        Registry &registry = m_browser->registry();
        registry.setStorePath(HKEY_CURRENT_USER, m_dir.filePath("HKEY_CURRENT_USER.reg"));
        registry.setStorePath(HKEY_LOCAL_MACHINE, m_dir.filePath("HKEY_LOCAL_MACHINE.reg"));
    }
    m_guard = guardBrowserProfile(*m_browser, this);
}

void BrowserTestCase::closeBrowserWindows()
{
    // Deletes the windows at once instead of calling close(), so frmIE pointers a test still holds
    // dangle afterwards.
    qDeleteAll(m_browser->windows());
}

void BrowserTestCase::tearDownBrowser()
{
    m_browser.reset();
}

frmIE *BrowserTestCase::openWindow(const QString &path)
{
    return openBrowserWindow(*m_browser, m_server.url(path), m_pageShown);
}

bool BrowserTestCase::waitForPage(frmIE *window, const QUrl &url)
{
    // Without Test:: the lookup would stop at this two-argument member and the call would not
    // compile.
    return Test::waitForPage(window, url, m_pageShown);
}

} // namespace Qel3::Test
