#pragma once

#include "platform/messagebox.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
QT_END_NAMESPACE

// The main menu: it pops up from the reader window's menu image, from right clicks on
// the book and from the notification-area icon. Its window exists only to own the menu
// and is never shown.

namespace Qel3 {

class frmBook;
struct ReaderActions;
class MainMenuHost;
class ShellLauncher;
class RecentBooksMenu;

class frmMenu : public QWidget
{
    Q_OBJECT

public:
    // book (not null) and host are not owned; the menu holds the reader's own commands
    // (frmBook::actions()) beside its own, and host carries out the commands that reach
    // the rest of the program (the browser, read-aloud, exit). shell (not owned) opens the
    // help file and the publisher's pages. boxes (not owned) shows the menu's message
    // boxes (what could not be started, the exit question).
    frmMenu(frmBook *book, MainMenuHost &host, ShellLauncher &shell, const MessageBoxes &boxes,
            QWidget *parent = nullptr);
    ~frmMenu() override;

    // The menu that pops up, "主菜单".
    QMenu *mnuMain() const { return m_mnuMain; }
    // The page-turning submenu, "翻页控制".
    QMenu *mnuPage() const { return m_mnuPage; }
    // The books read lately, "最近阅读".
    RecentBooksMenu *mnuRecent() const { return m_mnuRecent; }
    // The 简繁 view of the book, "简繁转换": 不转换, 繁体转简体, 简体转繁体; the book's
    // own view is checked.
    QMenu *mnuScript() const { return m_mnuScript; }
    // "定时停止": the timer of listening (不定时, 15 to 90 分钟, 本章结束).
    QMenu *mnuTimer() const { return m_mnuTimer; }
    // The window's size, "大小": 100%, 125%, 150%, 200%.
    QMenu *mnuSize() const { return m_mnuSize; }
    QMenu *mnuEncoding() const { return m_mnuEncoding; }

    // Pops the menu up at a global screen position and returns once it has closed and
    // the chosen command has run. Does nothing while the menu is already up.
    void popupMainMenu(const QPoint &globalPos);

    // The menu's own commands, one per item (the reader's commands are its actions).
    void mnuUpdate_Click();
    void mnuHelp_Click();
    void mnuSoft_Click();
    void mnuHome_Click();
    void mnuShow_Click();
    void mnuExit_Click();

    // The confirmation of the exit command.
    static QString exitQuestion() { return QStringLiteral("确定要退出吗？"); }
    static QString exitQuestionTitle() { return QStringLiteral("提示"); }

private:
    QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                     void (frmMenu::*command)());
    void createPageMenu(const ReaderActions &reader);
    void createScriptMenu();
    void createListeningItems(const ReaderActions &reader);
    void fillTimerMenu();
    void createComfortItems(const ReaderActions &reader);
    void createEncodingMenu(const ReaderActions &reader);
    void addSeparator(QMenu *menu, const char *name);
    void openInBrowser(const QUrl &url);

    QPointer<frmBook> m_book;
    MainMenuHost *m_host;
    ShellLauncher *m_shell;
    const MessageBoxes &m_boxes;
    QMenu *m_mnuMain;
    QMenu *m_mnuPage;
    QAction *m_mnuUpdate;
    RecentBooksMenu *m_mnuRecent;
    QMenu *m_mnuScript;
    QMenu *m_mnuTimer = nullptr;
    QMenu *m_mnuSize = nullptr;
    QMenu *m_mnuEncoding = nullptr;
    bool m_exiting = false;
};

} // namespace Qel3
