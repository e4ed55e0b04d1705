#include "browser/pagecommands.h"

#include "browser/frmie.h"
#include "browser/pagetaker.h"
#include "platform/shell.h"
#include "reader/config.h"
#include "reader/messagebox.h"
#include "reader/paths.h"
#include "reader/textcodec.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace Qel3 {

QStringList PageCommands::textEditorPrograms()
{
    return {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
            QStringLiteral("kwrite"), QStringLiteral("mousepad"), QStringLiteral("pluma"),
            QStringLiteral("xed"), QStringLiteral("featherpad"), QStringLiteral("leafpad"),
            QStringLiteral("l3afpad")};
}

QStringList PageCommands::calculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"), QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
}

QString PageCommands::findProgram(const QStringList &candidates)
{
    for (const QString &name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QString PageCommands::pageSourcePath()
{
    return QDir(writableDataFolder()).filePath(QStringLiteral("HTML_Source.txt"));
}

// View source: the markup inside the page's root element goes to the page-source file,
// which then opens in the text editor (also when it could not be written).
void PageCommands::mnuMainViewSourceCode_Click()
{
    const QString script = QStringLiteral(
        "(function () { var e = document.documentElement; return e ? String(e.innerHTML) : ''; })()");
    runPageScript(QStringLiteral("viewSource"), script, [](const QVariant &markup) {
        const QString path = pageSourcePath();
        writeTextFile(path, withCrLfBreaks(markup.toString()));
        shellLauncher().openInTextEditor(path);
    });
}

// The programs of the Tools menu start from an argument list, in the program's folder;
// one that cannot be found or started starts nothing.
void PageCommands::mnuMainToolEXENotepad_Click()
{
    const QString editor = findProgram(textEditorPrograms());
    if (!editor.isEmpty())
        shellLauncher().startProgram(editor, {}, programFolder());
}

void PageCommands::mnuMainToolEXECalc_Click()
{
    const QString calculator = findProgram(calculatorPrograms());
    if (!calculator.isEmpty())
        shellLauncher().startProgram(calculator, {}, programFolder());
}

void PageCommands::mnuMainToolEXEExplorer_Click()
{
    shellLauncher().openUrl(QUrl::fromLocalFile(programFolder()));
}

void PageCommands::mnuMainHelpAbout_Click()
{
    const QString text = QStringLiteral("Qel3IE 影视浏览器 - Qel3 IE ") + QLatin1Char('\n')
                         + QStringLiteral("版本：V2.2") + QLatin1Char('\n')
                         + QStringLiteral("主页：") + PublisherHomePage();
    showMessageBox(m_window, QMessageBox::Information, QStringLiteral("关于"), text);
}

} // namespace Qel3
