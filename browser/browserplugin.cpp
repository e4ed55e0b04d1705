#include "browser/browserplugin.h"

#include "browser/bookdownload/bookdownloads.h"
#include "browser/browser.h"
#include "browser/window/frmie.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

namespace Qel3 {

BrowserPlugin::BrowserPlugin()
{
    // Loaded after the application object, without a created shared OpenGL context (the
    // reader starts without one): the web views draw through Qt Quick's software
    // renderer, and the engine composes pages in software. A program that made the
    // context at start keeps drawing through OpenGL.
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared || !shared->isValid())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

BrowserPlugin::BrowserPlugin(Browser *browser) : BrowserPlugin()
{
    m_browser = browser;
}

BrowserPlugin::~BrowserPlugin() = default;

void BrowserPlugin::setHost(BrowserHost *host)
{
    m_host = host;
    if (m_browser)
        m_browser->setHost(host);
}

Browser &BrowserPlugin::ensureBrowser()
{
    // The loader hands the host over before it asks for anything.
    Q_ASSERT(m_host);
    if (!m_browser)
        m_browser = new Browser(*m_host, QString(), QCoreApplication::instance());
    return *m_browser;
}

void BrowserPlugin::showBrowser(const QString &address)
{
    if (!m_window) {
        m_window = ensureBrowser().newWindow();
        m_window->setUrlNewWindow(address);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QWidget *BrowserPlugin::browserWindow() const
{
    return m_window;
}

QString BrowserPlugin::exitNote() const
{
    BookDownloads *downloads = m_browser ? m_browser->existingBookDownloads() : nullptr;
    return downloads ? downloads->exitNote() : QString();
}

void BrowserPlugin::updateBook(const QString &path)
{
    ensureBrowser().bookDownloads()->update(path);
}

void BrowserPlugin::unloadBrowser()
{
    if (!m_browser)
        return;
    // A book being downloaded stops and keeps what is done; its hidden page goes first.
    m_browser->stopBookDownloads();
    delete m_window;
    // The other windows of the browser end with the process, without further events;
    // they go before the web profile they use.
    m_browser->shutdown();
}

} // namespace Qel3
