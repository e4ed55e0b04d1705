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

    // Opens a web address in the user's browser. False when no program could open it.
    virtual bool openUrl(const QUrl &url) = 0;

    // Opens a text file in the desktop's program for text files. False when no program
    // could open it.
    virtual bool openInTextEditor(const QString &path) = 0;

    // Starts program (a name looked up on PATH, or a path) with the arguments, detached:
    // it outlives this process and nobody waits for it. An empty workingDirectory keeps
    // the current one. False when the program could not be started.
    virtual bool startProgram(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory = QString()) = 0;
};

// The real one. It looks for programs the way desktops do: the desktop's opener
// (xdg-open, then gio open), then the usual web browsers or text editors found on PATH.
// An opener that gives up at once (no handler for the file) counts as not started, and
// the next program is tried.
class DesktopShellLauncher : public ShellLauncher
{
public:
    bool openUrl(const QUrl &url) override;
    bool openInTextEditor(const QString &path) override;
    bool startProgram(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory = QString()) override;

    // The programs tried, in order, each with the argument to hand over.
    struct Candidate
    {
        QString program;
        QStringList arguments;
        bool opener = false; // watched for a failure at once
    };
    static QList<Candidate> urlCandidates(const QUrl &url);
    static QList<Candidate> textEditorCandidates(const QString &path);
    // The usual desktop text editors, best known first.
    static QStringList textEditorPrograms();
    // The first of names found on PATH, as a full path; empty when none is.
    static QString findProgram(const QStringList &names);

private:
    bool startFirst(const QList<Candidate> &candidates);
    bool startOpener(const QString &program, const QStringList &arguments);
};

// What the user is told when nothing could open a file or an address.
QString noTextEditorMessage(const QString &path);
QString noWebBrowserMessage(const QUrl &url);

} // namespace Qel3
