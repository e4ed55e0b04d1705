#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>

namespace Qel3 {

namespace {
ShellLauncher *g_launcher = nullptr;
} // namespace

ShellLauncher &shellLauncher()
{
    static DesktopShellLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void setShellLauncher(ShellLauncher *launcher)
{
    g_launcher = launcher;
}

bool DesktopShellLauncher::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopShellLauncher::openInTextEditor(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShellLauncher::startProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace Qel3
