#include "app/application.h"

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

int runApplication(int argc, char *argv[])
{
    prepareWebEngineEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("qel3reader"));
    QApplication app(argc, argv);
    return app.exec();
}

} // namespace Qel3
