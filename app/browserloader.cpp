#include "app/browserloader.h"

#include "browserlink/browsermodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QThread>

QT_BEGIN_NAMESPACE
// The same pair Qt::AA_ShareOpenGLContexts uses at start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace Qel3 {

namespace {

const char kNoOpenGLCheck[] = "QT_OPENGL_NO_SANITY_CHECK";

// Loads the library of a plugin loader (not its plugin object). A thread of its own
// rather than QThread::create or std::async, whose futures would make the program need
// the dynamic loader itself for thread-local storage.
class LibraryLoad final : public QThread
{
public:
    explicit LibraryLoad(QPluginLoader &loader) : m_loader(loader) {}

protected:
    void run() override { m_loader.load(); }

private:
    QPluginLoader &m_loader;
};

} // namespace

QString BrowserLoader::defaultLibraryPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../")
                           + QLatin1String(QEL3_BROWSER_LIBRARY));
}

BrowserLoader::BrowserLoader(BrowserHost *host, const QString &libraryPath)
    : m_host(host)
    , m_path(libraryPath)
{
}

BrowserLoader::~BrowserLoader()
{
    if (m_preload)
        m_preload->wait();
}

void BrowserLoader::preload()
{
    if (m_module || m_preload)
        return;
    // Before the engine's code runs (its start-up check looks for the shared context).
    m_openGLCheckSkipped |= ensureSharedOpenGLContext();
    m_loader.setFileName(m_path);
    // Only the libraries are loaded there: the plugin object, the engine and its windows
    // are made on the user-interface thread by module(). A failure is found again there.
    m_preload = std::make_unique<LibraryLoad>(m_loader);
    m_preload->start();
}

BrowserModule *BrowserLoader::module(QString *error)
{
    if (m_module)
        return m_module;
    m_openGLCheckSkipped |= ensureSharedOpenGLContext();
    // After a loading in the background the loader holds the library (or its error).
    if (m_preload) {
        m_preload->wait();
        m_preload.reset();
    } else {
        m_loader.setFileName(m_path);
    }
    QObject *instance = m_loader.instance();
    m_module = qobject_cast<BrowserModule *>(instance);
    if (m_module)
        m_module->setHost(m_host);
    if (!m_module && error) {
        *error = instance ? QStringLiteral("%1: not the reader's browser library").arg(m_path)
                          : m_loader.errorString();
    }
    return m_module;
}

bool ensureSharedOpenGLContext()
{
    if (qt_gl_global_share_context())
        return false;
    // The object only, not created: no OpenGL is started. The browser then draws through
    // Qt Quick's software renderer (BrowserPlugin), and the engine finds the context it
    // looks for when it is loaded after the application object.
    qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
    // The engine asks at its start whether OpenGL may be used from several threads; to
    // answer, Qt makes a throwaway OpenGL context, which loads and starts the OpenGL
    // driver (Mesa's software rasteriser: 100-300 ms of the first opening) for a browser
    // that never draws with OpenGL. Without that check the answer is yes.
    if (!qEnvironmentVariableIsEmpty(kNoOpenGLCheck))
        return false;
    qputenv(kNoOpenGLCheck, "1");
    return true;
}

void BrowserLoader::engineStarted()
{
    // Programs the reader starts later do not inherit the setting.
    if (m_openGLCheckSkipped) {
        qunsetenv(kNoOpenGLCheck);
        m_openGLCheckSkipped = false;
    }
}

QString browserFailureMessage(const QString &reason)
{
    return QStringLiteral("浏览器无法启动，阅读器可以照常使用。\n\n原因：%1").arg(reason);
}

} // namespace Qel3
