#include "tray/frmmenu.h"

#include "core/config.h"
#include "core/paths.h"
#include "core/scriptview.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "reader/frmbook.h"
#include "tray/mainmenuhost.h"
#include "tray/recentbooksmenu.h"
#include "tray/traymodule.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace Qel3 {

namespace {
MainMenuHost &noHost()
{
    static MainMenuHost none;
    return none;
}
} // namespace

frmMenu::frmMenu(frmBook *book, MainMenuHost *host, ShellLauncher *shell, const MessageBoxes *boxes,
                 QWidget *parent)
    : QWidget(parent)
    , m_book(book)
    , m_host(host ? host : &noHost())
    , m_desktopShell(shell ? nullptr : std::make_unique<DesktopShellLauncher>())
    , m_shell(shell ? shell : m_desktopShell.get())
    , m_boxes(boxes ? *boxes : m_realBoxes)
{
    setObjectName(QStringLiteral("frmMenu"));
    setWindowTitle(QStringLiteral("菜单窗口"));
    // 165, 855 and 4680 x 3090 twips at 15 twips a pixel; the window is never shown.
    setGeometry(11, 57, 312, 206);

    m_mnuMain = new QMenu(QStringLiteral("主菜单"), this);
    m_mnuMain->setObjectName(QStringLiteral("mnuMain"));

    addItem(m_mnuMain, "mnuOpenFile", QStringLiteral("打开TXT文件(&O)"),
            &frmMenu::mnuOpenFile_Click);
    m_mnuRecent = new RecentBooksMenu(book, m_mnuMain);
    m_mnuMain->addMenu(m_mnuRecent);
    QAction *openIE = addItem(m_mnuMain, "mnuOpenIE", QStringLiteral("打开电子书浏览器(&I)"),
                              &frmMenu::mnuOpenIE_Click);
    connect(openIE, &QAction::hovered, this, [this] {
        if (m_book)
            m_book->imgOpenIE_Hover();
    });
    addSeparator(m_mnuMain, "mnuLinekdsaghhh");

    m_mnuPage = new QMenu(QStringLiteral("翻页控制"), m_mnuMain);
    m_mnuPage->setObjectName(QStringLiteral("mnuPage"));
    m_mnuPage->menuAction()->setObjectName(QStringLiteral("mnuPage"));
    addItem(m_mnuPage, "mnuPageBack1", QStringLiteral("向前1页 <--"), &frmMenu::mnuPageBack1_Click);
    addItem(m_mnuPage, "mnuPageForw1", QStringLiteral("向后1页 -->"), &frmMenu::mnuPageForw1_Click);
    addSeparator(m_mnuPage, "mnuLinekasdg");
    addItem(m_mnuPage, "mnuPageBack20", QStringLiteral("向前20页 Page Up"),
            &frmMenu::mnuPageBack20_Click);
    addItem(m_mnuPage, "mnuPageForw20", QStringLiteral("向后20页 Page Down"),
            &frmMenu::mnuPageForw20_Click);
    m_mnuMain->addMenu(m_mnuPage);
    addItem(m_mnuMain, "mnuChapters", QStringLiteral("目录(&G)\tCtrl+G"),
            &frmMenu::mnuChapters_Click);
    addItem(m_mnuMain, "mnuFind", QStringLiteral("查找…\tCtrl+F"), &frmMenu::mnuFind_Click);
    addItem(m_mnuMain, "mnuGoTo", QStringLiteral("跳转…\tCtrl+J"), &frmMenu::mnuGoTo_Click);
    addItem(m_mnuMain, "mnuAddBookmark", QStringLiteral("添加书签\tCtrl+D"),
            &frmMenu::mnuAddBookmark_Click);
    addItem(m_mnuMain, "mnuBookmarks", QStringLiteral("书签…\tCtrl+B"),
            &frmMenu::mnuBookmarks_Click);
    addItem(m_mnuMain, "mnuExport", QStringLiteral("导出…"), &frmMenu::mnuExport_Click);
    // Enabled when the book on show was downloaded from a table of contents.
    m_mnuUpdate = addItem(m_mnuMain, "mnuUpdate", QStringLiteral("检查更新"),
                          &frmMenu::mnuUpdate_Click);
    connect(m_mnuMain, &QMenu::aboutToShow, this, [this] {
        m_mnuUpdate->setEnabled(m_book && m_host->canUpdateBook(m_book->currentBookPath()));
    });

    m_mnuScript = new QMenu(QStringLiteral("简繁转换"), m_mnuMain);
    m_mnuScript->setObjectName(QStringLiteral("mnuScript"));
    m_mnuScript->menuAction()->setObjectName(QStringLiteral("mnuScript"));
    auto *views = new QActionGroup(m_mnuScript);
    for (const auto &[view, name] :
         {std::pair{ScriptView::Original, "mnuScriptNone"},
          std::pair{ScriptView::ToSimplified, "mnuScriptSimplified"},
          std::pair{ScriptView::ToTraditional, "mnuScriptTraditional"}}) {
        QAction *action = views->addAction(scriptViewCaption(view));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        m_mnuScript->addAction(action);
        connect(action, &QAction::triggered, this, [this, view = view] {
            if (m_book)
                m_book->setScriptView(view);
        });
        connect(m_mnuScript, &QMenu::aboutToShow, action, [this, action, view = view] {
            action->setChecked(m_book && m_book->scriptView() == view);
        });
    }
    m_mnuMain->addMenu(m_mnuScript);

    addItem(m_mnuMain, "mnuRead", QStringLiteral("语音朗读(&R)"), &frmMenu::mnuRead_Click);
    addSeparator(m_mnuMain, "mnuLinekidk");
    addItem(m_mnuMain, "mnuHelp", QStringLiteral("帮助说明(&H)"), &frmMenu::mnuHelp_Click);
    addItem(m_mnuMain, "mnuSoft", QStringLiteral("栎舟软件"), &frmMenu::mnuSoft_Click);
    addItem(m_mnuMain, "mnuHome", QStringLiteral("栎舟网首页"), &frmMenu::mnuHome_Click);
    addSeparator(m_mnuMain, "mnuLineksadgag");
    addItem(m_mnuMain, "mnuShow", QStringLiteral("显示(&S)"), &frmMenu::mnuShow_Click);
    addItem(m_mnuMain, "mnuHide", QStringLiteral("隐藏(&Y)"), &frmMenu::mnuHide_Click);
    addSeparator(m_mnuMain, "mnuLinekllkjdggg");
    addItem(m_mnuMain, "mnuExit", QStringLiteral("退出(&X)"), &frmMenu::mnuExit_Click);
}

frmMenu::~frmMenu() = default;

QAction *frmMenu::addItem(QMenu *menu, const char *name, const QString &caption,
                          void (frmMenu::*command)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, command);
    return action;
}

void frmMenu::addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

void frmMenu::popupMainMenu(const QPoint &globalPos)
{
    if (m_mnuMain->isVisible())
        return;
    m_mnuMain->exec(globalPos);
}

// ---- commands of the reader window ----------------------------------------------------

void frmMenu::mnuOpenFile_Click()
{
    if (m_book)
        m_book->imgOpenFile_Click();
}

void frmMenu::mnuOpenIE_Click()
{
    if (m_book)
        m_book->imgOpenIE_Click();
}

void frmMenu::mnuRead_Click()
{
    if (m_book)
        m_book->imgVoice_Click();
}

// The page commands are the keys: a command and its key turn the pages alike.
void frmMenu::mnuPageBack1_Click()
{
    if (m_book)
        m_book->Form_KeyDown(frmBook::KeyLeft, 0);
}

void frmMenu::mnuPageForw1_Click()
{
    if (m_book)
        m_book->Form_KeyDown(frmBook::KeyRight, 0);
}

void frmMenu::mnuPageBack20_Click()
{
    if (m_book)
        m_book->Form_KeyDown(frmBook::KeyPageUp, 0);
}

void frmMenu::mnuPageForw20_Click()
{
    if (m_book)
        m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
}

void frmMenu::mnuChapters_Click()
{
    if (m_book)
        m_book->Form_KeyDown(frmBook::KeyG, frmBook::CtrlKeyMask);
}

void frmMenu::mnuFind_Click()
{
    if (m_book)
        m_book->showSearch();
}

void frmMenu::mnuGoTo_Click()
{
    if (m_book)
        m_book->showGoTo();
}

void frmMenu::mnuAddBookmark_Click()
{
    // Adds only: a marked spread stays marked.
    if (m_book && !m_book->spreadMarked())
        m_book->toggleBookmark();
}

void frmMenu::mnuBookmarks_Click()
{
    if (m_book)
        m_book->showBookmarks();
}

void frmMenu::mnuExport_Click()
{
    if (m_book)
        m_book->showExport();
}

void frmMenu::mnuUpdate_Click()
{
    if (m_book && m_host->canUpdateBook(m_book->currentBookPath()))
        m_host->updateBook(m_book->currentBookPath());
}

// ---- the desktop -------------------------------------------------------------------

// What the desktop could not start is said in a message; the reader goes on.
void frmMenu::mnuHelp_Click()
{
    const QString path = programFile(QStringLiteral("readme.txt"));
    if (!QFileInfo(path).isFile()) {
        m_boxes.show(
            m_book, QMessageBox::Warning, productTitle(),
            QStringLiteral("找不到帮助文件 readme.txt：\n%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!m_shell->openInTextEditor(path))
        m_boxes.show(m_book, QMessageBox::Warning, productTitle(), noTextEditorMessage(path));
}

void frmMenu::openInBrowser(const QUrl &url)
{
    if (!m_shell->openUrl(url))
        m_boxes.show(m_book, QMessageBox::Warning, productTitle(), noWebBrowserMessage(url));
}

void frmMenu::mnuSoft_Click()
{
    openInBrowser(QUrl(PublisherSoftFolderPage()));
}

void frmMenu::mnuHome_Click()
{
    openInBrowser(QUrl(PublisherHomePage()));
}

// ---- the reader window's visibility and the exit ------------------------------------

void frmMenu::mnuShow_Click()
{
    if (!m_book)
        return;
    m_book->hide();
    bringWindowBack(m_book);
}

void frmMenu::mnuHide_Click()
{
    if (m_book)
        m_book->hideWindow();
}

void frmMenu::mnuExit_Click()
{
    // A second exit while the first one waits for the start-page offer does nothing.
    if (m_exiting)
        return;
    m_host->silenceReadAloud();
    // A book handed over by a later start from here on would be lost with this process:
    // the later start waits for it to end instead, and becomes the reader.
    m_host->setExiting(true);
    // Work the exit would stop is named first, so the answer is an informed one.
    const QString note = m_host->exitNote();
    const QString question = note.isEmpty() ? exitQuestion()
                                            : note + QStringLiteral("\n\n") + exitQuestion();
    if (m_boxes.ask(nullptr, QMessageBox::Question, exitQuestionTitle(), question,
                    QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        m_host->setExiting(false);
        return;
    }
    m_exiting = true;
    // The icon goes first, so nothing can be clicked while the windows are unloaded.
    m_host->RemoveTrayIcon();
    if (m_book)
        m_book->Form_Unload(); // shows the start-page offer and waits for it
    m_host->unloadReadAloudPanel();
    m_host->unloadBrowser();
    m_host->endProcess();
}

} // namespace Qel3
