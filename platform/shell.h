#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Starting other programs: the user's browser, the desktop's text editor, or a program
// with arguments. Nothing here goes through a command shell: arguments are handed to the
// program one by one, exactly as given.

namespace Qel3 {

class ShellLauncher
{
public:
    virtual ~ShellLauncher() = default;

    // Opens a web address in the user's default browser. False when nothing could be
    // started.
    virtual bool openUrl(const QUrl &url) = 0;

    // Opens a text file in the desktop's program for text files.
    virtual bool openInTextEditor(const QString &path) = 0;

    // Starts program (a name looked up on PATH, or a path) with the arguments, detached:
    // it outlives this process and nobody waits for it. An empty workingDirectory keeps
    // the current one. False when the program could not be started.
    virtual bool startProgram(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory = QString()) = 0;
};

// The launcher the program uses: the desktop one unless a test installed another.
ShellLauncher &shellLauncher();

// Installs a launcher (not owned); nullptr restores the desktop one.
void setShellLauncher(ShellLauncher *launcher);

// The real one: QDesktopServices for addresses and files, QProcess for programs.
class DesktopShellLauncher : public ShellLauncher
{
public:
    bool openUrl(const QUrl &url) override;
    bool openInTextEditor(const QString &path) override;
    bool startProgram(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory = QString()) override;
};

} // namespace Qel3
