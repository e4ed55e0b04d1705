#include "browsertestcase.h"

#include "browser/browserprofile.h"
#include "browser/frmie.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace Qel3::Test {

void BrowserTestCase::initMain()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void BrowserTestCase::setUpBrowser(SetUp setUp)
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (setUp.currentDirInFolder)
        QVERIFY(QDir::setCurrent(m_dir.path()));
    setBrowserStorageFolder(m_dir.filePath("browser"));
    if (setUp.registryInFolder) {
        setRegistryStorePath(HKEY_CURRENT_USER, m_dir.filePath("HKEY_CURRENT_USER.reg"));
        setRegistryStorePath(HKEY_LOCAL_MACHINE, m_dir.filePath("HKEY_LOCAL_MACHINE.reg"));
    }
    m_guard = guardBrowserProfile(this);
    recordMessageBoxes(&m_boxes);
}

void BrowserTestCase::closeBrowserWindows()
{
    qDeleteAll(browserWindows());
}

void BrowserTestCase::tearDownBrowser()
{
    setMessageBoxHandler({});
}

frmIE *BrowserTestCase::openWindow(const QString &path)
{
    return openBrowserWindow(m_server.url(path), m_pageShown);
}

bool BrowserTestCase::waitForPage(frmIE *window, const QUrl &url)
{
    return Test::waitForPage(window, url, m_pageShown);
}

} // namespace Qel3::Test
