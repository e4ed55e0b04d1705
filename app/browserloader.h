#pragma once

#include <QPluginLoader>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

// Loads the browser library the first time the browser is asked for and keeps it to the
// end of the process (the web engine cannot be unloaded). Until then the process holds
// no web-engine library and no OpenGL context: the reader starts as fast as a plain
// window.

namespace Qel3 {

class BrowserHost;
class BrowserModule;

class BrowserLoader
{
public:
    // The installed or built browser library beside the program (bin/../lib/...).
    static QString defaultLibraryPath();

    // The loaded browser asks host (which outlives the loader) for the reader's part;
    // nullptr for none.
    explicit BrowserLoader(BrowserHost *host = nullptr,
                           const QString &libraryPath = defaultLibraryPath());
    // Waits for a loading still running in the background.
    ~BrowserLoader();

    QString libraryPath() const
    {
        return m_loader.fileName().isEmpty() ? m_path : m_loader.fileName();
    }

    // The browser, loading it on the first call; nullptr when it cannot be loaded, with
    // the reason in *error. A failed load is tried again on the next call.
    BrowserModule *module(QString *error = nullptr);
    // Starts loading the library's code (the web engine's libraries: a few hundred
    // milliseconds) on a worker thread and returns at once, so that a module() call
    // soon after finds it loaded. Nothing of the engine starts yet, and no window.
    // Does nothing once loaded or loading.
    void preload();
    // The browser when it has been loaded; never loads it.
    BrowserModule *loadedModule() const { return m_module; }
    // Called once the first browser window exists (the engine has started): what was set
    // in the environment for the engine's start is taken back.
    void engineStarted();

private:
    BrowserHost *m_host;
    QString m_path;
    QPluginLoader m_loader;
    BrowserModule *m_module = nullptr;
    // The loading on the worker thread; m_loader is only touched there until it is over.
    std::unique_ptr<QThread> m_preload;
    // Whether the environment says to skip the engine's OpenGL check until it started.
    bool m_openGLCheckSkipped = false;
};

// The web engine, loaded after the application object, expects the process-wide shared
// OpenGL context that Qt::AA_ShareOpenGLContexts makes at start (at a cost of 100 ms and
// more on software GL) and crashes without one. The loader puts an uncreated context
// object in its place just before the engine loads; the browser then draws in software.
// Safe to call more than once; a real shared context stays. True when it set the
// environment variable that skips the engine's OpenGL check (to be taken back once the
// engine has started).
bool ensureSharedOpenGLContext();

// The message shown when the browser cannot be started; the reader goes on working.
QString browserFailureMessage(const QString &reason);

} // namespace Qel3
