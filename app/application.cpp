#include "app/application.h"

#include "reader/frmbook.h"
#include "resources/resources.h"
#include "startpage/frmsetsite.h"

#include <QApplication>
#include <QCoreApplication>

#include <unistd.h>

namespace Qel3 {

void prepareWebEngineEnvironment()
{
    // Chromium refuses to start its sandbox as root; a normal user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

Application::Application() = default;

Application::~Application() = default;

void Application::start()
{
    m_book = std::make_unique<frmBook>(this);
    m_book->Form_Load();
    m_book->show();
    m_book->activateWindow();
}

void Application::showStartPageOffer()
{
    ShowStartPageOffer();
}

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("qel3reader"));
    // The reader hides instead of closing; only the main menu's exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(applicationIcon());
}

int runApplication(int argc, char *argv[])
{
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    setUpApplication();

    Application application;
    application.start();
    return app.exec();
}

} // namespace Qel3
