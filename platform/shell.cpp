/*
 * Hands an address or a file to another program by trying an ordered list of candidates until one
 * starts. openUrl and openInTextEditor check their input, build the list and pass it to
 * startFirst, which sends openers to startOpener and the rest to startProgram. An opener is
 * watched in a nested event loop, so timers and other events of the calling thread can run before
 * the call returns.
 */
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace Qel3 {

namespace {

// How long an opener may take to say that it found nothing to open with. One that runs
// longer has started a program and is left to it.
constexpr int kOpenerVerdictMs = 1500;

// The order is the preference: x-www-browser, the system-wide choice on Debian-like systems, goes
// ahead of any named browser.
QStringList webBrowserPrograms()
{
    return {QStringLiteral("x-www-browser"), QStringLiteral("firefox-esr"),
            QStringLiteral("firefox"),       QStringLiteral("chromium"),
            QStringLiteral("google-chrome"), QStringLiteral("epiphany-browser"),
            QStringLiteral("epiphany"),      QStringLiteral("falkon"),
            QStringLiteral("konqueror")};
}

} // namespace

QStringList DesktopShellLauncher::textEditorPrograms()
{
    return {QStringLiteral("gnome-text-editor"),
            QStringLiteral("gedit"),
            QStringLiteral("kate"),
            QStringLiteral("kwrite"),
            QStringLiteral("mousepad"),
            QStringLiteral("pluma"),
            QStringLiteral("xed"),
            QStringLiteral("featherpad"),
            QStringLiteral("leafpad"),
            QStringLiteral("l3afpad")};
}

QString DesktopShellLauncher::findProgram(const QStringList &names)
{
    // The order of names decides, not the order of folders on PATH.
    for (const QString &name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QList<DesktopShellLauncher::Candidate> DesktopShellLauncher::urlCandidates(const QUrl &url)
{
    // Percent-encoding keeps the argument plain ASCII: a path /a b is passed as /a%20b.
    const QString target = url.toString(QUrl::FullyEncoded);
    QList<Candidate> list{{QStringLiteral("xdg-open"), {target}, true},
                          {QStringLiteral("gio"), {QStringLiteral("open"), target}, true}};
    for (const QString &browser : webBrowserPrograms())
        list.append({browser, {target}, false});
    return list;
}

QList<DesktopShellLauncher::Candidate>
DesktopShellLauncher::textEditorCandidates(const QString &path)
{
    QList<Candidate> list{{QStringLiteral("xdg-open"), {path}, true},
                          {QStringLiteral("gio"), {QStringLiteral("open"), path}, true}};
    for (const QString &editor : textEditorPrograms())
        list.append({editor, {path}, false});
    return list;
}

bool DesktopShellLauncher::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return startFirst(urlCandidates(url));
}

bool DesktopShellLauncher::openInTextEditor(const QString &path)
{
    // A folder or missing file is refused here, because a detached editor counts as started
    // whatever it makes of the path.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // An absolute path begins with '/', so a file named -n.txt cannot be taken for an option.
    return startFirst(textEditorCandidates(QFileInfo(path).absoluteFilePath()));
}

bool DesktopShellLauncher::startFirst(const QList<Candidate> &candidates)
{
    for (const Candidate &candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(candidate.program);
        if (program.isEmpty())
            continue;
        const bool started = candidate.opener ? startOpener(program, candidate.arguments)
                                              : startProgram(program, candidate.arguments);
        if (started)
            return true;
    }
    return false;
}

// Runs an opener and waits a moment for its verdict: a quick non-zero exit means that it
// found no program for the file. One that is still running then has started a program in
// its own place; it is left running, and outlives the reader.
bool DesktopShellLauncher::startOpener(const QString &program, const QStringList &arguments)
{
    // On the heap because it may have to outlive this call: destroying a QProcess kills a program
    // still running in it.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that never started emits no finished signal; without this the wait would last the
    // full 1500 ms.
    QObject::connect(process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });
    // Bound to the loop, so the timer is dropped with it when the verdict comes early.
    QTimer::singleShot(kOpenerVerdictMs, &loop, &QEventLoop::quit);
    process->start();
    // Clicks and keys are held back until later, so the user cannot trigger a second launch during
    // the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Exit code 0 within the wait is success; exit code 3, or death by a signal, gives false and
    // startFirst moves on.
    if (process->state() == QProcess::NotRunning) {
        const bool ok = process->error() != QProcess::FailedToStart
                        && process->exitStatus() == QProcess::NormalExit
                        && process->exitCode() == 0;
        delete process;
        return ok;
    }
    // Still running: it goes when it ends; never killed by the reader.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

bool DesktopShellLauncher::startProgram(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory)
{
    if (program.isEmpty())
        return false;
    // Only describes the launch: startDetached leaves the program independent of this object,
    // which goes on return. The result tells whether it started, not how it ended.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

QString noTextEditorMessage(const QString &path)
{
    return QStringLiteral("找不到文本编辑器，无法打开文件：\n%1\n\n请安装一个文本编辑器（如 "
                          "gedit、mousepad 或 kate）"
                          "或 xdg-utils（xdg-open）。")
        .arg(QDir::toNativeSeparators(path));
}

QString noWebBrowserMessage(const QUrl &url)
{
    // The readable form, unlike the encoded one handed to browsers: %E4%B8%AD is shown as 中.
    return QStringLiteral("找不到网页浏览器，无法打开网址：\n%1\n\n请安装一个网页浏览器（如 "
                          "Firefox）或 xdg-utils（xdg-open）。")
        .arg(url.toString());
}

} // namespace Qel3
