#pragma once

#include "browser/window/browsermenus.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QWebEngineDownloadRequest>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QWebEnginePage;
QT_END_NAMESPACE

// The commands of a browser window's menus that act on the page it shows (save, page
// setup, print, print preview, properties, work offline, the edit commands, find, text
// size, page zoom, view source) or start small programs (text editor, calculator, file
// manager), and the About box. One per window, a child of it.

namespace Qel3 {

class FindBar;
class OfflineRequestBlocker;
class WebMainView;
class frmIE;

// Asks with the save dialog where to save the page and in which form; an empty path for
// cancel. (Browser::chooseSaveFile() asks it unless told otherwise.)
QString chooseWithSaveDialog(QWidget *parent, const QString &suggested,
                             QWebEngineDownloadRequest::SavePageFormat *format);

class PageCommands : public QObject
{
    Q_OBJECT

public:
    // Connects to the items of menus, the window's menu bar.
    PageCommands(frmIE *window, const BrowserMenus &menus);
    ~PageCommands() override;

    // The page commands of a window.
    static PageCommands *of(const frmIE *window);

    // File menu.
    void mnuMainFileSaveAs_Click();
    void mnuMainFilePageSet_Click();
    void mnuMainFilePrint_Click();
    void mnuMainFilePrintPreView_Click();
    void mnuMainFileProperty_Click();
    // Follows the item's check mark, which each use inverts: while checked the window
    // loads nothing from the network and the engine's dialogs stay suppressed;
    // unchecked, both are off.
    void mnuMainFileOffLine_Click();
    bool isOffline() const;

    // Edit menu. Find opens the find bar over the page.
    void mnuMainEditFind_Click();
    FindBar *findBar() const { return m_findBar; }

    // View menu: the five text sizes (0 smallest .. 4 largest), page zoom, page source.
    void mnuMainViewFontSizeZoom_Click(int level);
    void CheckFontSizeItem(int level);
    // The engine's default font size in pixels for a text-size level.
    static int fontSizeOfLevel(int level);
    void mnuMainViewPageZoomX_Click(int index);
    // Scales the page body to the percent given as text (see zoomStyleText).
    void SetPageZoom(const QString &percentText);
    int PageZoomPercent() const { return m_pageZoomPercent; }
    void mnuMainViewSourceCode_Click();

    // Tools menu.
    void mnuMainToolEXENotepad_Click();
    void mnuMainToolEXECalc_Click();
    void mnuMainToolEXEExplorer_Click();
    void mnuMainHelpAbout_Click();

    // Programs looked for on the search path, first found first.
    static QStringList textEditorPrograms();
    static QStringList calculatorPrograms();
    // The full path of the first of the programs found on the search path, or empty.
    static QString findProgram(const QStringList &candidates);

    // The page-source file: "HTML_Source.txt" in the program's writable data folder.
    static QString pageSourcePath();

    // The printer that page setup, print and print preview share in this window.
    QPrinter *printer() { return &m_printer; }
    // The properties dialog while it is open.
    QDialog *propertiesDialog() const { return m_properties; }

signals:
    // A command that runs a script in the page has finished with it.
    void pageScriptDone(const QString &command);

private:
    void connectItems();
    void runPageScript(const QString &command, const QString &script,
                       std::function<void(const QVariant &)> done);
    void showProperties(const QVariant &facts);

    frmIE *m_window;
    const BrowserMenus m_menus;
    WebMainView *m_webMain;
    OfflineRequestBlocker *m_offline;
    QPointer<QWebEnginePage> m_page;
    FindBar *m_findBar = nullptr;
    QPrinter m_printer;
    bool m_printing = false;
    int m_pageZoomPercent = 0;
    QPointer<QDialog> m_properties;
};

} // namespace Qel3
