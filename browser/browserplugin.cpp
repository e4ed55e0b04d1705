#include "browser/browserplugin.h"

#include "browser/bookdownloads.h"
#include "browser/frmie.h"

#include <QApplication>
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

BrowserPlugin::~BrowserPlugin() = default;

void BrowserPlugin::showBrowser(const QString &address)
{
    if (!m_browser) {
        m_browser = new frmIE;
        m_browser->setUrlNewWindow(address);
    }
    m_browser->show();
    m_browser->raise();
    m_browser->activateWindow();
}

QWidget *BrowserPlugin::browserWindow() const
{
    return m_browser;
}

QString BrowserPlugin::exitNote() const
{
    BookDownloads *downloads = BookDownloads::existing();
    return downloads ? downloads->exitNote() : QString();
}

void BrowserPlugin::updateBook(const QString &path)
{
    BookDownloads::instance()->update(path);
}

void BrowserPlugin::unloadBrowser()
{
    // A book being downloaded stops and keeps what is done; its hidden page goes first.
    BookDownloads::shutdown();
    delete m_browser;
    // The other browser windows end with the process, without further events; they go
    // before the web profile they use.
    QList<frmIE *> others;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<frmIE *>(widget))
            others.append(window);
    }
    qDeleteAll(others);
}

} // namespace Qel3
