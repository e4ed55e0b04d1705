#include "tray/frmmenu.h"

#include "core/config.h"
#include "core/paths.h"
#include "core/scriptview.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "reader/frmbook.h"
#include "reader/readeractions.h"
#include "tray/mainmenuhost.h"
#include "tray/recentbooksmenu.h"
#include "tray/traymodule.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QUrl>

namespace Qel3 {

frmMenu::frmMenu(frmBook *book, MainMenuHost &host, ShellLauncher &shell, const MessageBoxes &boxes,
                 QWidget *parent)
    : QWidget(parent)
    , m_book(book)
    , m_host(&host)
    , m_shell(&shell)
    , m_boxes(boxes)
{
    setObjectName(QStringLiteral("frmMenu"));
    setWindowTitle(QStringLiteral("菜单窗口"));
    // 165, 855 and 4680 x 3090 twips at 15 twips a pixel; the window is never shown.
    setGeometry(11, 57, 312, 206);

    m_mnuMain = new QMenu(QStringLiteral("主菜单"), this);
    m_mnuMain->setObjectName(QStringLiteral("mnuMain"));

    Q_ASSERT(book);
    const ReaderActions &reader = book->actions();
    m_mnuMain->addAction(reader.openFile);
    m_mnuRecent = new RecentBooksMenu(book, m_mnuMain);
    m_mnuMain->addMenu(m_mnuRecent);
    m_mnuMain->addAction(reader.shelf);
    m_mnuMain->addAction(reader.openBrowser);
    addSeparator(m_mnuMain, "mnuLinekdsaghhh");
    createPageMenu(reader);
    m_mnuMain->addAction(reader.chapters);
    m_mnuMain->addAction(reader.find);
    m_mnuMain->addAction(reader.goTo);
    m_mnuMain->addAction(reader.addBookmark);
    m_mnuMain->addAction(reader.bookmarks);
    m_mnuMain->addAction(reader.exportBook);
    // Enabled when the book on show was downloaded from a table of contents.
    m_mnuUpdate = addItem(m_mnuMain, "mnuUpdate", QStringLiteral("检查更新"),
                          &frmMenu::mnuUpdate_Click);
    connect(m_mnuMain, &QMenu::aboutToShow, this, [this] {
        m_mnuUpdate->setEnabled(m_book && m_host->canUpdateBook(m_book->currentBookPath()));
    });
    createScriptMenu();
    createEncodingMenu(reader);
    m_mnuMain->addAction(reader.clean);
    m_mnuMain->addAction(reader.reflow);
    m_mnuMain->addAction(reader.cleanRules);
    m_mnuMain->addAction(reader.readAloud);
    createListeningItems(reader);
    createComfortItems(reader);
    addSeparator(m_mnuMain, "mnuLinekidk");
    addItem(m_mnuMain, "mnuHelp", QStringLiteral("帮助说明(&H)"), &frmMenu::mnuHelp_Click);
    addItem(m_mnuMain, "mnuSoft", QStringLiteral("栎舟软件"), &frmMenu::mnuSoft_Click);
    addItem(m_mnuMain, "mnuHome", QStringLiteral("栎舟网首页"), &frmMenu::mnuHome_Click);
    addSeparator(m_mnuMain, "mnuLineksadgag");
    addItem(m_mnuMain, "mnuShow", QStringLiteral("显示(&S)"), &frmMenu::mnuShow_Click);
    m_mnuMain->addAction(reader.hide);
    addSeparator(m_mnuMain, "mnuLinekllkjdggg");
    addItem(m_mnuMain, "mnuExit", QStringLiteral("退出(&X)"), &frmMenu::mnuExit_Click);
}

// 翻页控制
void frmMenu::createPageMenu(const ReaderActions &reader)
{
    m_mnuPage = new QMenu(QStringLiteral("翻页控制"), m_mnuMain);
    m_mnuPage->setObjectName(QStringLiteral("mnuPage"));
    m_mnuPage->menuAction()->setObjectName(QStringLiteral("mnuPage"));
    m_mnuPage->addAction(reader.pageBack1);
    m_mnuPage->addAction(reader.pageForw1);
    addSeparator(m_mnuPage, "mnuLinekasdg");
    m_mnuPage->addAction(reader.pageBack20);
    m_mnuPage->addAction(reader.pageForw20);
    m_mnuMain->addMenu(m_mnuPage);
}

// The reading comfort: 自动翻页, 夜间模式, 全屏, 大小, 设置…, 快捷键.
void frmMenu::createComfortItems(const ReaderActions &reader)
{
    addSeparator(m_mnuMain, "mnuLineComfort");
    m_mnuMain->addAction(reader.autoTurn);
    m_mnuMain->addAction(reader.nightSkin);
    m_mnuMain->addAction(reader.fullScreen);
    m_mnuSize = new QMenu(QStringLiteral("大小"), m_mnuMain);
    m_mnuSize->setObjectName(QStringLiteral("mnuSize"));
    m_mnuSize->menuAction()->setObjectName(QStringLiteral("mnuSize"));
    for (const auto &[action, percent] : reader.sizes())
        m_mnuSize->addAction(action);
    m_mnuMain->addMenu(m_mnuSize);
    m_mnuMain->addAction(reader.settings);
    m_mnuMain->addAction(reader.keys);
}

// 简繁转换: the book's own view is checked.
void frmMenu::createScriptMenu()
{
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
}

// 听书 (checked while listening) and 定时停止. Started from the menu, the read-aloud panel
// comes up with it; Ctrl+T leaves the panel as it is.
void frmMenu::createListeningItems(const ReaderActions &reader)
{
    m_mnuMain->addAction(reader.listen);
    connect(m_mnuMain, &QMenu::aboutToShow, reader.listen,
            [this, listen = reader.listen] { listen->setChecked(m_book && m_book->listening()); });
    // A menu reports every trigger of its actions, Ctrl+T's too: only a choice made while
    // the menu was up brings the panel (which takes the keys) up. The menu closes before
    // the chosen action runs, so the choice ends after that.
    connect(m_mnuMain, &QMenu::aboutToShow, this, [this] { m_choosingInMainMenu = true; });
    connect(m_mnuMain, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { m_choosingInMainMenu = false; }); });
    connect(m_mnuMain, &QMenu::triggered, this, [this, listen = reader.listen](QAction *action) {
        if (action == listen && m_choosingInMainMenu && m_book && m_book->listening())
            m_book->imgVoice_Click();
    });
    m_mnuTimer = new QMenu(QStringLiteral("定时停止"), m_mnuMain);
    m_mnuTimer->setObjectName(QStringLiteral("mnuTimer"));
    m_mnuTimer->menuAction()->setObjectName(QStringLiteral("mnuTimer"));
    // Its items are made when it first opens, not at the reader's start.
    connect(m_mnuTimer, &QMenu::aboutToShow, this, &frmMenu::fillTimerMenu);
    m_mnuMain->addMenu(m_mnuTimer);
}

void frmMenu::fillTimerMenu()
{
    if (!m_mnuTimer->actions().isEmpty()) {
        for (QAction *action : m_mnuTimer->actions())
            action->setChecked(m_book && m_book->listeningTimer() == action->data().toInt());
        return;
    }
    auto *choices = new QActionGroup(m_mnuTimer);
    for (const auto &[choice, caption] :
         {std::pair{0, "不定时"}, std::pair{15, "15 分钟"}, std::pair{30, "30 分钟"},
          std::pair{60, "60 分钟"}, std::pair{90, "90 分钟"}, std::pair{-1, "本章结束"}}) {
        QAction *action = choices->addAction(QString::fromUtf8(caption));
        action->setObjectName(choice < 0 ? QStringLiteral("mnuTimerChapter")
                                         : QStringLiteral("mnuTimer%1").arg(choice));
        action->setCheckable(true);
        action->setData(choice);
        action->setChecked(m_book && m_book->listeningTimer() == choice);
        m_mnuTimer->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice = choice] {
            if (m_book)
                m_book->setListeningTimer(choice);
        });
    }
}

// 编码: the reader's choices of encoding, the book's own checked.
void frmMenu::createEncodingMenu(const ReaderActions &reader)
{
    m_mnuEncoding = new QMenu(QStringLiteral("编码"), m_mnuMain);
    m_mnuEncoding->setObjectName(QStringLiteral("mnuEncoding"));
    m_mnuEncoding->menuAction()->setObjectName(QStringLiteral("mnuEncoding"));
    for (const auto &[action, encoding] : reader.encodings())
        m_mnuEncoding->addAction(action);
    m_mnuMain->addMenu(m_mnuEncoding);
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

// ---- the book -----------------------------------------------------------------------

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
