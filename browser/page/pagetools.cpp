/*
 * Carries out the view-source, Tools and About commands of a browser window. View source fetches
 * the markup by script, writes it to a file in the data folder and opens that file in a text
 * editor once the answer arrives. The Tools commands look for an installed program, or take the
 * program folder, and hand it to the browser's shell launcher. Failures to open or start something
 * are told to the user through the browser's message boxes.
 */
#include "browser/page/pagecommands.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/page/pagesource.h"
#include "browser/page/pagetaker.h"
#include "browser/window/frmie.h"
#include "core/config.h"
#include "core/paths.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "platform/shell.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace Qel3 {

QStringList PageCommands::textEditorPrograms()
{
    return DesktopShellLauncher::textEditorPrograms();
}

QStringList PageCommands::calculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("galculator"),       QStringLiteral("qalculate-gtk"),
            QStringLiteral("mate-calc"),        QStringLiteral("xcalc")};
}

QString PageCommands::findProgram(const QStringList &candidates)
{
    return DesktopShellLauncher::findProgram(candidates);
}

QString PageCommands::pageSourcePath()
{
    // The name is fixed, so successive views of a source, from whichever window, share this one
    // file.
    return QDir(writableDataFolder()).filePath(QStringLiteral("HTML_Source.txt"));
}

// View source: the markup inside the page's root element goes to the page-source file, in
// the character set the markup declares, which then opens in the text editor (also when
// it could not be written).
void PageCommands::mnuMainViewSourceCode_Click()
{
    // innerHTML is the document as it stands now, with changes made by scripts, not the bytes that
    // were received. It leaves out the doctype and the html tag itself.
    const QString script = QStringLiteral("(function () { var e = document.documentElement; return "
                                          "e ? String(e.innerHTML) : ''; })()");
    // The answer comes later, when the window may be closed: the guarded pointer is then null and
    // the message has no parent. Shell and message boxes are fetched now so that the callback need
    // not go through the window; both must outlive it.
    QPointer<frmIE> window(m_window);
    ShellLauncher *shell = &m_window->browser().shell();
    const MessageBoxes *boxes = &m_window->browser().messageBoxes();
    runPageScript(
        QStringLiteral("viewSource"), script, [window, shell, boxes](const QVariant &markup) {
            const QString path = pageSourcePath();
            QString error;
            // Line breaks are converted while the markup is still text; after encoding, the bytes
            // depend on the declared character set. The encoder adds the final CR LF itself.
            if (!writeFileBytes(path, encodePageSource(withCrLfBreaks(markup.toString())), &error))
                ReportError(QStringLiteral("mnuMainViewSourceCode_Click"), 0,
                            path + QStringLiteral(": ") + error);
            if (!shell->openInTextEditor(path))
                boxes->show(window, QMessageBox::Warning, productTitle(),
                            noTextEditorMessage(path));
        });
}

// The programs of the Tools menu start from an argument list, in the program's folder;
// one that cannot be found or started is named in a message.
void PageCommands::mnuMainToolEXENotepad_Click()
{
    const QString editor = findProgram(textEditorPrograms());
    // The empty name is tested first, so the launcher is not called without a program. A missing
    // editor and one that fails to start lead to the same message.
    if (editor.isEmpty()
        || !m_window->browser().shell().startProgram(editor, {}, programFolder())) {
        m_window->browser().messageBoxes().show(
            m_window, QMessageBox::Warning, productTitle(),
            QStringLiteral("找不到文本编辑器，无法启动记事本。\n\n请安装一个文本编辑器（"
                           "如 gedit、mousepad 或 kate）。"));
    }
}

void PageCommands::mnuMainToolEXECalc_Click()
{
    const QString calculator = findProgram(calculatorPrograms());
    // As for the editor, the search comes first and both kinds of failure share one message.
    if (calculator.isEmpty()
        || !m_window->browser().shell().startProgram(calculator, {}, programFolder())) {
        m_window->browser().messageBoxes().show(
            m_window, QMessageBox::Warning, productTitle(),
            QStringLiteral(
                "找不到计算器程序。\n\n请安装一个计算器（如 gnome-calculator 或 galculator）。"));
    }
}

void PageCommands::mnuMainToolEXEExplorer_Click()
{
    // Built with fromLocalFile so that characters such as # or ? in the folder name stay part of
    // the path instead of starting a fragment or a query.
    const QUrl folder = QUrl::fromLocalFile(programFolder());
    if (!m_window->browser().shell().openUrl(folder)) {
        m_window->browser().messageBoxes().show(
            m_window, QMessageBox::Warning, productTitle(),
            QStringLiteral("找不到文件管理器，无法打开文件夹：\n%1").arg(programFolder()));
    }
}

void PageCommands::mnuMainHelpAbout_Click()
{
    // The version shown is the literal in this text; it is not read from the configuration or the
    // build.
    const QString text = QStringLiteral("Qel3IE 影视浏览器 - Qel3 IE ") + QLatin1Char('\n')
                         + QStringLiteral("版本：V2.2") + QLatin1Char('\n')
                         + QStringLiteral("主页：") + PublisherHomePage();
    m_window->browser().messageBoxes().show(m_window, QMessageBox::Information,
                                            QStringLiteral("关于"), text);
}

} // namespace Qel3
