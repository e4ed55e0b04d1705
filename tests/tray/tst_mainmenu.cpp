#include "trayfixture.h"

#include "app/application.h"
#include "core/config.h"
#include "core/paths.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "reader/frmchapters.h"
#include "reader/readerwidgets.h"
#include "support/fakeshell.h"
#include "support/fakesound.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qel3;
using namespace Qel3::Test;

// The main menu: its tree, each command against the reader window's own routine, the
// exit sequence, and where the menu pops up from.
class TestMainMenu : public TrayTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuTree();
    void menuWindowIsNeverShown();
    void pageCommands_data();
    void pageCommands();
    void readerCommands();
    void openFileCommand();
    void updateCommand();
    void desktopCommands_data();
    void desktopCommands();
    void helpWithoutReadme();
    void showAndHide();
    void exitAnsweredNo();
    void exitAnsweredYes();
    void exitIsNotRunTwice();
    void exitFlagSpansTheQuestionAndTheOffer_data();
    void exitFlagSpansTheQuestionAndTheOffer();
    void exitNamesTheWorkItStops_data();
    void exitNamesTheWorkItStops();
    void popsUpFromTheReader_data();
    void popsUpFromTheReader();
    void hideWithAndWithoutTray_data();
    void hideWithAndWithoutTray();
};

void TestMainMenu::init()
{
    setUpReader();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_reader->book->book().state().PageCount >= 24);
    m_reader->book->show();
}

void TestMainMenu::cleanup()
{
    tearDownReader();
}

void TestMainMenu::menuTree()
{
    // name, caption ("-" for a separator, ">" before a submenu's caption, "|" before the key)
    const QList<QPair<QString, QString>> mainItems = {
        {"mnuOpenFile", "打开TXT文件(&O)"},
        {"mnuRecent", ">最近阅读(&L)"},
        {"mnuShelf", "书架|Ctrl+Shift+O"},
        {"mnuOpenIE", "打开电子书浏览器(&I)"},
        {"mnuLinekdsaghhh", "-"},
        {"mnuPage", ">翻页控制"},
        {"mnuChapters", "目录(&G)|Ctrl+G"},
        {"mnuFind", "查找…|Ctrl+F"},
        {"mnuGoTo", "跳转…|Ctrl+J"},
        {"mnuAddBookmark", "添加书签|Ctrl+D"},
        {"mnuBookmarks", "书签…|Ctrl+B"},
        {"mnuExport", "导出…|Ctrl+E"},
        {"mnuUpdate", "检查更新"},
        {"mnuScript", ">简繁转换"},
        {"mnuEncoding", ">编码"},
        {"mnuClean", "净化"},
        {"mnuClean", "not a plain item"}, // a check mark: on for the book or not
        {"mnuReflow", "段落重排"},
        {"mnuReflow", "not a plain item"},
        {"mnuCleanRules", "净化规则…"},
        {"mnuRead", "语音朗读(&R)"},
        {"mnuListen", "听书|Ctrl+T"},
        {"mnuListen", "not a plain item"}, // a check mark: listening or not
        {"mnuTimer", ">定时停止"},
        {"mnuLineComfort", "-"},
        {"mnuAutoTurn", "自动翻页|Ctrl+A"},
        {"mnuAutoTurn", "not a plain item"},
        {"mnuNight", "夜间模式|Ctrl+N"},
        {"mnuNight", "not a plain item"},
        {"mnuFullScreen", "全屏|F11"},
        {"mnuFullScreen", "not a plain item"},
        {"mnuSize", ">大小"},
        {"mnuSettings", "设置…"},
        {"mnuKeys", "快捷键|F1"},
        {"mnuLinekidk", "-"},
        {"mnuHelp", "帮助说明(&H)"},
        {"mnuSoft", "栎舟软件"},
        {"mnuHome", "栎舟网首页"},
        {"mnuLineksadgag", "-"},
        {"mnuShow", "显示(&S)"},
        {"mnuHide", "隐藏(&Y)|Esc"},
        {"mnuLinekllkjdggg", "-"},
        {"mnuExit", "退出(&X)"},
    };
    const QList<QPair<QString, QString>> pageItems = {
        {"mnuPageBack1", "向前1页 <--|Left"},
        {"mnuPageForw1", "向后1页 -->|Right"},
        {"mnuLinekasdg", "-"},
        {"mnuPageBack20", "向前20页 Page Up|PgUp"},
        {"mnuPageForw20", "向后20页 Page Down|PgDown"},
    };
    const auto tree = [](QMenu *menu) {
        QList<QPair<QString, QString>> items;
        for (QAction *action : menu->actions()) {
            QString caption = action->isSeparator() ? QStringLiteral("-") : action->text();
            // The key the menu shows beside the caption.
            if (!action->shortcut().isEmpty())
                caption += QLatin1Char('|') + action->shortcut().toString();
            if (action->menu())
                caption.prepend(QLatin1Char('>'));
            items.append({action->objectName(), caption});
            // No item but 净化's two carries a check mark or is disabled or hidden.
            if (action->isCheckable() || !action->isEnabled() || !action->isVisible())
                items.append({action->objectName(), QStringLiteral("not a plain item")});
            else if (action->isCheckable())
                items.append({action->objectName(), QStringLiteral("checkable")});
        }
        return items;
    };

    QMenu *mnuMain = m_reader->menu->mnuMain();
    QCOMPARE(mnuMain->objectName(), QStringLiteral("mnuMain"));
    QCOMPARE(mnuMain->title(), QStringLiteral("主菜单"));
    QCOMPARE(tree(mnuMain), mainItems);
    QMenu *mnuPage = m_reader->item(QStringLiteral("mnuPage"))->menu();
    QCOMPARE(mnuPage, m_reader->menu->mnuPage());
    QCOMPARE(mnuPage->objectName(), QStringLiteral("mnuPage"));
    QCOMPARE(tree(mnuPage), pageItems);
    // The 简繁 view: three choices, one checked.
    QMenu *mnuScript = m_reader->item(QStringLiteral("mnuScript"))->menu();
    QCOMPARE(mnuScript, m_reader->menu->mnuScript());
    QStringList views;
    for (QAction *action : mnuScript->actions()) {
        QVERIFY(action->isCheckable());
        views << action->objectName() + QLatin1Char('|') + action->text();
    }
    QCOMPARE(views, (QStringList{"mnuScriptNone|不转换", "mnuScriptSimplified|繁体转简体",
                                 "mnuScriptTraditional|简体转繁体"}));
    emit mnuScript->aboutToShow();
    QVERIFY(mnuScript->actions().first()->isChecked());
    // 定时停止: its six choices once it opens, the reader's choice checked; a choice is
    // handed to the reader.
    QMenu *mnuTimer = m_reader->menu->mnuTimer();
    QCOMPARE(m_reader->item(QStringLiteral("mnuTimer"))->menu(), mnuTimer);
    m_reader->timer = 30;
    emit mnuTimer->aboutToShow();
    QStringList timers;
    for (QAction *action : mnuTimer->actions())
        timers << action->text() + (action->isChecked() ? QStringLiteral("*") : QString());
    QCOMPARE(timers,
             (QStringList{"不定时", "15 分钟", "30 分钟*", "60 分钟", "90 分钟", "本章结束"}));
    mnuTimer->actions().last()->trigger();
    QCOMPARE(m_reader->timer, -1);
    emit mnuTimer->aboutToShow();
    QCOMPARE(mnuTimer->actions().size(), 6);
    QVERIFY(mnuTimer->actions().last()->isChecked());
    // 大小: four sizes, the window's own checked.
    QMenu *mnuSize = m_reader->item(QStringLiteral("mnuSize"))->menu();
    QCOMPARE(mnuSize, m_reader->menu->mnuSize());
    QStringList sizes;
    for (QAction *action : mnuSize->actions())
        sizes << action->objectName() + QLatin1Char('|') + action->text()
                     + (action->isChecked() ? QStringLiteral("|checked") : QString());
    QCOMPARE(sizes, (QStringList{"mnuSize100|100%|checked", "mnuSize125|125%", "mnuSize150|150%",
                                 "mnuSize200|200%"}));
    // The tray's right click pops up this very menu.
    QCOMPARE(m_reader->tray.TrayMenu(), mnuMain);

    // One letter opens one item: no access key is taken twice.
    QStringList keys;
    for (QAction *action : mnuMain->actions()) {
        const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
        if (amp >= 0)
            keys << action->text().mid(amp + 1, 1).toUpper();
    }
    QCOMPARE(keys.size(), 9); // with the recent books and the table of contents
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

void TestMainMenu::menuWindowIsNeverShown()
{
    frmMenu *window = m_reader->menu.get();
    QCOMPARE(window->windowTitle(), QStringLiteral("菜单窗口"));
    QCOMPARE(window->objectName(), QStringLiteral("frmMenu"));
    QVERIFY(window->isWindow());
    QVERIFY(!window->isVisible());
    // Every command runs with the window hidden.
    m_reader->item(QStringLiteral("mnuShow"))->trigger();
    m_reader->item(QStringLiteral("mnuPageForw1"))->trigger();
    QVERIFY(!window->isVisible());
}

void TestMainMenu::pageCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("from"); // -1: the last spread
    QTest::addColumn<int>("to");   // -1: the last spread
    QTest::addColumn<int>("sounds");

    QTest::newRow("forward one spread") << "mnuPageForw1" << 4 << 6 << 1;
    // The last spread stays, the sound plays and the spread is drawn again.
    QTest::newRow("forward on the last spread") << "mnuPageForw1" << -1 << -1 << 1;
    QTest::newRow("back one spread") << "mnuPageBack1" << 4 << 2 << 0;
    QTest::newRow("back on the first spread") << "mnuPageBack1" << 0 << 0 << 0;
    QTest::newRow("back 20 from 4") << "mnuPageBack20" << 4 << 0 << 0;
    QTest::newRow("back 20 from 22") << "mnuPageBack20" << 22 << 2 << 0;
    QTest::newRow("forward 20 from 0") << "mnuPageForw20" << 0 << 20 << 0;
    QTest::newRow("forward 20 past the end") << "mnuPageForw20" << 10 << -1 << 0;
}

void TestMainMenu::pageCommands()
{
    QFETCH(QString, item);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, sounds);
    const int last = m_reader->book->book().state().PageCount - 2;
    m_reader->book->book().setCurrentPage(from < 0 ? last : from);
    QSignalSpy redraws(m_reader->book.get(), &frmBook::pagesShown);

    m_reader->item(item)->trigger();

    const int expected = to < 0 ? last : to;
    QCOMPARE(m_reader->book->book().state().CurrentPage, expected);
    QCOMPARE(redraws.count(), 1);
    QCOMPARE(m_sound->played().size(), sounds);
    if (sounds)
        QCOMPARE(m_sound->played().first(), m_sound->pageSoundPath());
    QCOMPARE(m_reader->book->leftPageNumber(), QStringLiteral("- %1 -").arg(expected));
    QCOMPARE(m_reader->book->leftPageText(), m_reader->book->book().state().BookPages.at(expected));
    QVERIFY(m_reader->book->isVisible());
}

void TestMainMenu::readerCommands()
{
    // The pointer on the browser command lets the browser start loading before the click.
    m_reader->item(QStringLiteral("mnuOpenIE"))->hover();
    QCOMPARE(m_reader->browserPreparations, 1);
    QVERIFY(m_reader->events.isEmpty());
    m_reader->item(QStringLiteral("mnuOpenIE"))->trigger();
    m_reader->item(QStringLiteral("mnuRead"))->trigger();
    QCOMPARE(m_reader->events,
             QStringList({QStringLiteral("showBrowser"), QStringLiteral("showVoicePanel")}));

    // The table of contents opens as Ctrl+G opens it.
    QVERIFY(!m_reader->book->chaptersWindow());
    m_reader->item(QStringLiteral("mnuChapters"))->trigger();
    QVERIFY(m_reader->book->chaptersWindow());
    QTRY_VERIFY(m_reader->book->chaptersWindow()->isVisible());
}

// "检查更新" is enabled, each time the menu opens, only on a book that came from a table
// of contents (never on the start book), and hands that book to the update.
void TestMainMenu::updateCommand()
{
    QAction *update = m_reader->item(QStringLiteral("mnuUpdate"));
    QMenu *mnuMain = m_reader->menu->mnuMain();
    emit mnuMain->aboutToShow();
    QVERIFY(!update->isEnabled());

    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("第%1章 连载").arg(i + 1);
    const QString serial = m_dir->filePath(QStringLiteral("serial.txt"));
    QVERIFY(writeTextFile(serial, lines.join(QLatin1String("\r\n"))));
    QVERIFY(m_reader->book->openBook(serial));
    emit mnuMain->aboutToShow();
    QVERIFY(!update->isEnabled());

    m_reader->updatableBook = m_reader->book->currentBookPath();
    emit mnuMain->aboutToShow();
    QVERIFY(update->isEnabled());
    update->trigger();
    QCOMPARE(m_reader->events,
             QStringList{QStringLiteral("updateBook ") + m_reader->book->currentBookPath()});
}

void TestMainMenu::openFileCommand()
{
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("另一本书%1").arg(i);
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeTextFile(other, lines.join(QLatin1String("\r\n"))));
    QString askedFolder;
    m_reader->book->setOpenFileChooser([&](QWidget *, const QString &folder, const QStringList &) {
        askedFolder = folder;
        return other;
    });
    m_reader->book->book().setCurrentPage(6);

    m_reader->item(QStringLiteral("mnuOpenFile"))->trigger();

    // The start book is shown and no book was read before: the dialog starts at home,
    // not in the program's folder.
    QCOMPARE(askedFolder, QDir::homePath());
    QCOMPARE(m_reader->book->book().state().CurrentPage, 0);
    QCOMPARE(m_reader->book->book().state().PageCount, 4);
    QCOMPARE(m_reader->book->rightPageNumber(), QStringLiteral("- 1/4 -"));
}

void TestMainMenu::desktopCommands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("missing");

    const QString readme = programFile(QStringLiteral("readme.txt"));
    const QString editor = QStringLiteral("找不到文本编辑器");
    const QString browser = QStringLiteral("找不到网页浏览器");
    for (bool started : {true, false}) {
        const char *suffix = started ? "" : ", nothing to start it with";
        QTest::addRow("help%s", suffix)
            << "mnuHelp" << int(FakeShellLauncher::TextEditor) << readme << started << editor;
        QTest::addRow("software page%s", suffix) << "mnuSoft" << int(FakeShellLauncher::Url)
                                                 << PublisherSoftFolderPage() << started << browser;
        QTest::addRow("home page%s", suffix) << "mnuHome" << int(FakeShellLauncher::Url)
                                             << PublisherHomePage() << started << browser;
    }
}

// The desktop opens the file or the address; when nothing can, a message names what is
// missing and the reader goes on as it was.
void TestMainMenu::desktopCommands()
{
    QFETCH(QString, item);
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(bool, started);
    QFETCH(QString, missing);
    const QString readme = programFile(QStringLiteral("readme.txt"));
    const bool madeReadme = !QFile::exists(readme);
    if (madeReadme) {
        QFile file(readme);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBFreadme\r\n");
    }
    auto removeReadme = qScopeGuard([&] {
        if (madeReadme)
            QFile::remove(readme);
    });
    FakeShellLauncher &shell = m_reader->shell;
    shell.setResult(started);
    m_reader->book->book().setCurrentPage(4);

    m_reader->item(item)->trigger();

    QCOMPARE(shell.calls().size(), 1);
    QCOMPARE(int(shell.calls().first().kind), kind);
    QCOMPARE(shell.calls().first().target, target);
    QVERIFY(shell.calls().first().arguments.isEmpty());
    if (started) {
        QVERIFY(m_boxes.isEmpty());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().text.contains(missing), qPrintable(m_boxes.first().text));
        QVERIFY2(m_boxes.first().text.contains(target), qPrintable(m_boxes.first().text));
        QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
    }
    QCOMPARE(m_reader->book->book().state().CurrentPage, 4);
    QVERIFY(m_reader->book->isVisible());
    QVERIFY(m_reader->tray.isInstalled());
}

// Without its file the help command says which file is missing and starts nothing.
void TestMainMenu::helpWithoutReadme()
{
    const QString readme = programFile(QStringLiteral("readme.txt"));
    if (QFile::exists(readme))
        QSKIP("the delivered readme.txt lies beside the test");
    FakeShellLauncher &shell = m_reader->shell;

    m_reader->item(QStringLiteral("mnuHelp"))->trigger();

    QVERIFY(shell.calls().isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes.first().text.startsWith(QStringLiteral("找不到帮助文件 readme.txt")));
    QVERIFY(m_boxes.first().text.contains(readme));
    QVERIFY(m_reader->book->isVisible());
}

void TestMainMenu::showAndHide()
{
    frmBook *book = m_reader->book.get();
    m_reader->book->book().setCurrentPage(8);
    m_reader->book->Form_KeyDown(frmBook::KeySpace, 0); // the labels show spread 10

    m_reader->item(QStringLiteral("mnuHide"))->trigger();
    QVERIFY(!book->isVisible());
    // Book, spread and icon stay.
    QCOMPARE(m_reader->book->book().state().CurrentPage, 10);
    QCOMPARE(book->leftPageNumber(), QStringLiteral("- 10 -"));
    QVERIFY(m_reader->tray.isInstalled());

    m_reader->item(QStringLiteral("mnuShow"))->trigger();
    QVERIFY(book->isVisible());
    QCOMPARE(book->leftPageNumber(), QStringLiteral("- 10 -"));
    // Show on a visible window shows it again.
    m_reader->item(QStringLiteral("mnuShow"))->trigger();
    QVERIFY(book->isVisible());
    QVERIFY(!book->isMinimized());
}

void TestMainMenu::exitAnsweredNo()
{
    m_answer = QMessageBox::No;
    m_reader->item(QStringLiteral("mnuExit"))->trigger();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("确定要退出吗？"));
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes.first().icon, QMessageBox::Question);
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    // Reading aloud falls silent while the question is up, whatever the answer.
    QCOMPARE(m_reader->events, QStringList{QStringLiteral("silenceReadAloud")});
    QVERIFY(m_reader->tray.isInstalled());
    QVERIFY(m_reader->book->isVisible());
}

void TestMainMenu::exitAnsweredYes()
{
    m_answer = QMessageBox::Yes;
    QPointer<QSystemTrayIcon> icon = m_reader->tray.icon();
    QVERIFY(icon && icon->isVisible());
    bool bookVisibleAtOffer = false;
    m_reader->duringOffer = [&] { bookVisibleAtOffer = m_reader->book->isVisible(); };

    m_reader->item(QStringLiteral("mnuExit"))->trigger();

    QCOMPARE(m_boxes.size(), 1);
    // Speech falls silent before the question; the icon goes before the reader window
    // is unloaded; the offer runs in the reader's unload; the process ends last.
    QCOMPARE(m_reader->events,
             QStringList({QStringLiteral("silenceReadAloud"), QStringLiteral("RemoveTrayIcon"),
                          QStringLiteral("offer"), QStringLiteral("icon gone"),
                          QStringLiteral("unloadReadAloudPanel"), QStringLiteral("unloadBrowser"),
                          QStringLiteral("endProcess")}));
    QVERIFY(bookVisibleAtOffer);
    QVERIFY(!m_reader->book->isVisible());
    QVERIFY(!m_reader->tray.isInstalled());
    QVERIFY(!icon || !icon->isVisible());
    QTRY_VERIFY(!icon); // the icon object itself goes once the event loop runs
}

void TestMainMenu::exitNamesTheWorkItStops_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

// A book being downloaded is named in the one exit question; the exit runs only on yes.
void TestMainMenu::exitNamesTheWorkItStops()
{
    QFETCH(int, answer);
    m_answer = QMessageBox::StandardButton(answer);
    m_reader->runningWork = QStringLiteral("《斗破苍穹》正在下载（已完成 3/500 章）。");

    m_reader->item(QStringLiteral("mnuExit"))->trigger();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("《斗破苍穹》正在下载（已完成 3/500 章）。\n\n确定要退出吗？"));
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(m_reader->events.contains(QStringLiteral("unloadBrowser")),
             answer == QMessageBox::Yes);
    QCOMPARE(m_reader->events.contains(QStringLiteral("endProcess")), answer == QMessageBox::Yes);
}

void TestMainMenu::exitFlagSpansTheQuestionAndTheOffer_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

// From the exit question on, the program says it is exiting (a later start then waits
// for it instead of handing it a book it would take with it); "no" calls that off.
void TestMainMenu::exitFlagSpansTheQuestionAndTheOffer()
{
    QFETCH(int, answer);
    m_answer = QMessageBox::StandardButton(answer);
    m_reader->item(QStringLiteral("mnuExit"))->trigger();

    QCOMPARE(m_boxes.size(), 1);
    QList<std::pair<bool, QStringList>> expected{{true, {QStringLiteral("silenceReadAloud")}}};
    if (answer == QMessageBox::No)
        expected.append({false, {QStringLiteral("silenceReadAloud")}});
    QCOMPARE(m_reader->exitingChanges, expected);
}

void TestMainMenu::exitIsNotRunTwice()
{
    // The start-page offer runs a modal loop: an exit chosen meanwhile (from the menu of
    // another window) must not start a second sequence.
    m_answer = QMessageBox::Yes;
    m_reader->duringOffer = [this] { m_reader->item(QStringLiteral("mnuExit"))->trigger(); };

    m_reader->item(QStringLiteral("mnuExit"))->trigger();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_reader->events.count(QStringLiteral("offer")), 1);
    QCOMPARE(m_reader->events.count(QStringLiteral("endProcess")), 1);
}

void TestMainMenu::popsUpFromTheReader_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("button");

    const int right = Qt::RightButton;
    QTest::newRow("left page") << "LblPage1" << QPoint(40, 100) << right;
    QTest::newRow("right page") << "LblPage2" << QPoint(200, 300) << right;
    QTest::newRow("page number") << "LblPage4" << QPoint(10, 5) << right;
    QTest::newRow("book picture") << "picBook" << QPoint(20, 20) << right;
    QTest::newRow("menu image") << "imgMenu" << QPoint(6, 6) << int(Qt::LeftButton);
}

void TestMainMenu::popsUpFromTheReader()
{
    QFETCH(QString, control);
    QFETCH(QPoint, at);
    QFETCH(int, button);
    frmBook *book = m_reader->book.get();
    QVERIFY(QTest::qWaitForWindowExposed(book));
    auto *widget = book->findChild<QWidget *>(control);
    QVERIFY(widget);
    MenuCloser closer(m_reader->menu->mnuMain());
    m_reader->book->book().setCurrentPage(4);

    // The menu image opens the menu where the pointer is, on a click.
    QCursor::setPos(widget->mapToGlobal(at));
    if (button == Qt::LeftButton)
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    else
        QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at);

    QCOMPARE(m_reader->events, QStringList{QStringLiteral("popup")});
    QCOMPARE(closer.shown, 1);
    // At the pointer (a corner of the menu lies there; near a screen edge it opens the
    // other way).
    const QPoint pointer = widget->mapToGlobal(at);
    QCOMPARE(m_reader->popupPositions, QList<QPoint>{pointer});
    QVERIFY(closer.geometries.first().adjusted(-2, -2, 2, 2).contains(pointer));
    QCOMPARE(m_reader->book->book().state().CurrentPage, 4); // a right click turns no page
    if (button != Qt::LeftButton)
        QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at);
}

void TestMainMenu::hideWithAndWithoutTray_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::newRow("with a notification area") << true;
    QTest::newRow("without one") << false;
}

void TestMainMenu::hideWithAndWithoutTray()
{
    QFETCH(bool, trayAvailable);
    // The program's own wiring, as it starts, on a desktop with or without a tray.
    Application application({.trayAvailable = [trayAvailable] { return trayAvailable; },
                             .messageBoxes = &m_messageBoxes});
    application.start();
    frmBook *book = application.readerWindow();
    QVERIFY(book && book->isVisible());
    QVERIFY(application.trayModule()->isInstalled());
    QCOMPARE(book->hideMinimises(), !trayAvailable);
    // Without a tray the reader is a normal window, with a taskbar entry to come back
    // from; with one it stays out of the taskbar.
    QCOMPARE(book->windowType(), trayAvailable ? Qt::Tool : Qt::Window);
    QVERIFY(book->windowFlags() & Qt::FramelessWindowHint);

    const auto hidden = [book, trayAvailable] {
        return trayAvailable ? !book->isVisible() : book->isVisible() && book->isMinimized();
    };
    // Esc, the close box and the menu's hide command all go the same way.
    book->Form_KeyDown(frmBook::KeyEscape, 0);
    QVERIFY(hidden());
    application.showReaderWindow();
    QVERIFY(book->isVisible() && !book->isMinimized());

    book->close();
    QVERIFY(hidden());
    emit application.trayModule()->icon()->activated(QSystemTrayIcon::Trigger);
    QCoreApplication::sendPostedEvents(application.trayModule(), QEvent::MetaCall);
    QVERIFY(book->isVisible() && !book->isMinimized());

    const QList<QAction *> items = application.menuWindow()->mnuMain()->actions();
    const auto hide = std::find_if(items.begin(), items.end(), [](const QAction *action) {
        return action->objectName() == QLatin1String("mnuHide");
    });
    QVERIFY(hide != items.end());
    (*hide)->trigger();
    QVERIFY(hidden());
    application.menuWindow()->mnuShow_Click();
    QVERIFY(book->isVisible() && !book->isMinimized());
}

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
