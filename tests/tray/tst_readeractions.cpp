#include "trayfixture.h"

#include "core/bookmemory.h"
#include "core/chapters.h"
#include "reader/autoturn.h"
#include "reader/frmbookmarks.h"
#include "reader/frmchapters.h"
#include "reader/frmexport.h"
#include "reader/frmkeys.h"
#include "reader/frmsearch.h"
#include "reader/readeractions.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

// Each of the reader's commands is one action: its key in the reader window, its item in
// the main menu and in the notification-area icon's menu run that very action, once, with
// the same effect.
class TestReaderActions : public TrayTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyActionHasItsNameCaptionAndKey();
    void oneCommandThreeWays_data();
    void oneCommandThreeWays();
    void addBookmarkAddsTheKeyToggles();
    void listeningByKeyLeavesThePanel();

private:
    enum Route { Key, MainMenu, TrayMenu };
    // Chooses item in menu (or in its submenu) as the user does: the menu pops up, the
    // item is made current and Enter pressed. pop pops the menu up and returns once it
    // has closed.
    static void choose(QMenu *menu, QAction *item, const std::function<void()> &pop);
    QAction *action(const QString &name) const;
};

void TestReaderActions::init()
{
    setUpReader();
    if (QTest::currentTestFailed())
        return;
    // A book with headings, long enough for the 20-page turns.
    QStringList lines;
    for (int chapter = 1; chapter <= 12; ++chapter) {
        lines << QStringLiteral("第%1章 行路").arg(chapter);
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("第%1章第%2行。").arg(chapter).arg(i);
    }
    const QString path = m_dir->filePath(QStringLiteral("book.txt"));
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));
    QVERIFY(m_reader->book->openBook(path));
    QVERIFY(m_reader->book->book().state().PageCount >= 24);
    QVERIFY(m_reader->book->book().chapters().size() >= 10);
    m_reader->book->setOpenFileChooser([this](QWidget *, const QString &, const QStringList &) {
        m_reader->events << QStringLiteral("chooseFile");
        return QString();
    });
    m_reader->book->show();
    m_reader->book->activateWindow();
    // Active, so that a shortcut of a window-level action would fire, too, if there were
    // one: a key press must still run its command once.
    QVERIFY(QTest::qWaitForWindowActive(m_reader->book.get()));
}

void TestReaderActions::cleanup()
{
    tearDownReader();
}

QAction *TestReaderActions::action(const QString &name) const
{
    const QList<QAction *> all = m_reader->book->actions().all();
    for (QAction *action : all) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void TestReaderActions::choose(QMenu *menu, QAction *item, const std::function<void()> &pop)
{
    QMenu *sub = nullptr;
    for (QAction *entry : menu->actions()) {
        if (entry->menu() && entry->menu()->actions().contains(item))
            sub = entry->menu();
    }
    const auto pick = [](QMenu *shown, QAction *current) {
        QTimer::singleShot(0, shown, [shown, current] {
            shown->setActiveAction(current);
            QTest::keyClick(shown, Qt::Key_Return);
        });
    };
    QMetaObject::Connection opened = QObject::connect(
        menu, &QMenu::aboutToShow, menu, [&] { pick(menu, sub ? sub->menuAction() : item); });
    QMetaObject::Connection subOpened;
    if (sub)
        subOpened = QObject::connect(sub, &QMenu::aboutToShow, sub, [&] { pick(sub, item); });
    pop();
    QObject::disconnect(opened);
    QObject::disconnect(subOpened);
}

void TestReaderActions::everyActionHasItsNameCaptionAndKey()
{
    const ReaderActions &actions = m_reader->book->actions();
    QSet<QString> names;
    for (const QAction *action : actions.all()) {
        QVERIFY(!action->objectName().isEmpty());
        QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
        // The key is the action's shortcut, never typed into its caption.
        QVERIFY2(!action->text().contains(QLatin1Char('\t')), qPrintable(action->text()));
        names << action->objectName();
        QCOMPARE(action->parent(), m_reader->book.get());
        // In no window's shortcuts: the reader window's key handler is their one road.
        for (QObject *user : action->associatedObjects())
            QVERIFY2(qobject_cast<QMenu *>(user), qPrintable(action->objectName()));
    }
    QCOMPARE(names.size(), actions.all().size());
    // One key, one command: two features never claim the same key. Two share one on
    // purpose: 添加书签 shows Ctrl+D (below), and Space pauses the auto page-turn while it
    // runs.
    QHash<QKeySequence, QString> owners;
    for (const QAction *action : actions.all()) {
        if (action == actions.addBookmark || action == actions.autoTurnPause)
            continue;
        for (const QKeySequence &key : action->shortcuts()) {
            const QString owner = owners.value(key);
            QVERIFY2(owner.isEmpty(),
                     qPrintable(QStringLiteral("%1 is both %2's and %3's")
                                    .arg(key.toString(), owner, action->objectName())));
            owners.insert(key, action->objectName());
        }
    }
    // The menu's 添加书签 shows Ctrl+D, but the key toggles.
    QCOMPARE(actions.addBookmark->shortcut(), actions.toggleBookmark->shortcut());
    QKeyEvent ctrlD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(actions.keyAction(&ctrlD), actions.toggleBookmark);
}

void TestReaderActions::oneCommandThreeWays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inMenu");
    QTest::addColumn<int>("from");   // the spread before
    QTest::addColumn<int>("to");     // after; -1: the next heading's, -2: the previous one's
    QTest::addColumn<int>("sounds"); // page sounds played
    QTest::addColumn<QString>("effect");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    // clang-format off
    QTest::newRow("back one spread") << "mnuPageBack1" << int(Qt::Key_Left) << none << true << 4 << 2 << 0 << "";
    QTest::newRow("forward one spread") << "mnuPageForw1" << int(Qt::Key_Right) << none << true << 4 << 6 << 1 << "";
    QTest::newRow("back 20") << "mnuPageBack20" << int(Qt::Key_PageUp) << none << true << 22 << 2 << 0 << "";
    QTest::newRow("forward 20") << "mnuPageForw20" << int(Qt::Key_PageDown) << none << true << 0 << 20 << 0 << "";
    QTest::newRow("forward quietly") << "actPageForwQuiet" << int(Qt::Key_Space) << none << false << 4 << 6 << 0 << "";
    // From a spread whose next heading is on a later one (a heading further down the
    // spread is gone to without a turn).
    QTest::newRow("next chapter") << "actNextChapter" << int(Qt::Key_Right) << ctrl << false << 8 << -1 << 1 << "";
    QTest::newRow("previous chapter") << "actPreviousChapter" << int(Qt::Key_Left) << ctrl << false << 12 << -2 << 1 << "";
    QTest::newRow("table of contents") << "mnuChapters" << int(Qt::Key_G) << ctrl << true << 4 << 4 << 0 << "chapters";
    QTest::newRow("find") << "mnuFind" << int(Qt::Key_F) << ctrl << true << 4 << 4 << 0 << "search";
    QTest::newRow("find next, no word yet") << "actFindNext" << int(Qt::Key_F3) << none << false << 4 << 4 << 0 << "search";
    QTest::newRow("find previous, no word yet") << "actFindPrevious" << int(Qt::Key_F3) << shift << false << 4 << 4 << 0 << "search";
    QTest::newRow("go to") << "mnuGoTo" << int(Qt::Key_J) << ctrl << true << 4 << 4 << 0 << "frmGoTo";
    QTest::newRow("bookmarks") << "mnuBookmarks" << int(Qt::Key_B) << ctrl << true << 4 << 4 << 0 << "bookmarks";
    QTest::newRow("export") << "mnuExport" << int(Qt::Key_E) << ctrl << true << 4 << 4 << 0 << "export";
    QTest::newRow("hide") << "mnuHide" << int(Qt::Key_Escape) << none << true << 4 << 4 << 0 << "hidden";
    QTest::newRow("open a file") << "mnuOpenFile" << 0 << none << true << 4 << 4 << 0 << "chooseFile";
    QTest::newRow("browser") << "mnuOpenIE" << 0 << none << true << 4 << 4 << 0 << "showBrowser";
    QTest::newRow("read aloud") << "mnuRead" << 0 << none << true << 4 << 4 << 0 << "showVoicePanel";
    QTest::newRow("shelf") << "mnuShelf" << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << 4 << 4 << 0 << "showShelf";
    QTest::newRow("listen") << "mnuListen" << int(Qt::Key_T) << ctrl << true << 4 << 4 << 0 << "toggleListening";
    QTest::newRow("night skin") << "mnuNight" << int(Qt::Key_N) << ctrl << true << 4 << 4 << 0 << "night";
    QTest::newRow("full screen") << "mnuFullScreen" << int(Qt::Key_F11) << none << true << 4 << 4 << 0 << "fullScreen";
    QTest::newRow("size 150 %") << "mnuSize150" << 0 << none << true << 4 << 4 << 0 << "size150";
    QTest::newRow("auto page-turn") << "mnuAutoTurn" << int(Qt::Key_A) << ctrl << true << 4 << 4 << 0 << "autoTurn";
    QTest::newRow("settings") << "mnuSettings" << 0 << none << true << 4 << 4 << 0 << "frmSettings";
    QTest::newRow("keys") << "mnuKeys" << int(Qt::Key_F1) << none << true << 4 << 4 << 0 << "keys";
    // 编码: the book laid out again, at its spread (the book is GB18030).
    QTest::newRow("encoding GB18030") << "mnuEncodingGb18030" << 0 << none << true << 4 << 4 << 0 << "";
    QTest::newRow("encoding detected") << "mnuEncodingAuto" << 0 << none << true << 4 << 4 << 0 << "";
    QTest::newRow("clean-up rules") << "mnuCleanRules" << 0 << none << true << 4 << 4 << 0 << "frmCleanRules";
    // clang-format on
}

void TestReaderActions::oneCommandThreeWays()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inMenu);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, sounds);
    QFETCH(QString, effect);
    frmBook *book = m_reader->book.get();
    QAction *command = action(name);
    QVERIFY(command);
    // The key the action shows is the key that runs it.
    if (key)
        QCOMPARE(command->shortcut(),
                 QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
    const QList<ChapterHeading> &chapters = book->book().chapters();
    int expected = to;
    if (to == -1)
        expected = Chapters::spreadOf(chapters.at(Chapters::next(chapters, from)).page);
    else if (to == -2)
        expected = Chapters::spreadOf(chapters.at(Chapters::previous(chapters, from)).page);
    QVERIFY(expected != from || to == from);

    QList<Route> routes;
    if (key)
        routes << Key;
    if (inMenu)
        routes << MainMenu << TrayMenu;
    for (Route route : routes) {
        const char *via = route == Key ? "key" : route == MainMenu ? "main menu" : "tray menu";
        book->setNightSkin(false);
        book->setFullScreenBook(false);
        book->setSizePercent(100);
        book->autoTurner().stop();
        book->show();
        book->book().setCurrentPage(from);
        m_sound->clear();
        m_reader->events.clear();
        for (QWidget *window : {static_cast<QWidget *>(book->chaptersWindow()),
                                static_cast<QWidget *>(book->searchWindow()),
                                static_cast<QWidget *>(book->bookmarksWindow()),
                                static_cast<QWidget *>(book->exportWindow())}) {
            if (window)
                window->hide();
        }
        QSignalSpy triggered(command, &QAction::triggered);
        QStringList modals;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&modals] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                modals << modal->objectName();
                modal->close();
            }
        });
        closer.start();

        if (route == Key) {
            QTest::keyClick(book, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else if (route == MainMenu) {
            choose(m_reader->menu->mnuMain(), command,
                   [this] { m_reader->menu->popupMainMenu(QPoint(100, 100)); });
        } else {
            QMenu *trayMenu = m_reader->tray.TrayMenu();
            QVERIFY(trayMenu);
            choose(trayMenu, command,
                   [this] { m_reader->tray.TrayWindowProc(QSystemTrayIcon::Context); });
        }
        // The dialogs: 跳转, 净化规则, 设置.
        const bool dialog = effect.startsWith(QLatin1String("frm"));
        QTest::qWait(dialog ? 100 : 0);
        closer.stop();

        QVERIFY2(triggered.count() == 1, via);
        QCOMPARE(book->book().state().CurrentPage, expected);
        QVERIFY2(m_sound->played().size() == sounds, via);
        if (effect == QLatin1String("chapters"))
            QTRY_VERIFY2(book->chaptersWindow() && book->chaptersWindow()->isVisible(), via);
        else if (effect == QLatin1String("search"))
            QTRY_VERIFY2(book->searchWindow() && book->searchWindow()->isVisible(), via);
        else if (effect == QLatin1String("bookmarks"))
            QTRY_VERIFY2(book->bookmarksWindow() && book->bookmarksWindow()->isVisible(), via);
        else if (effect == QLatin1String("export"))
            QTRY_VERIFY2(book->exportWindow() && book->exportWindow()->isVisible(), via);
        else if (effect == QLatin1String("hidden"))
            QVERIFY2(!book->isVisible(), via);
        else if (effect == QLatin1String("night"))
            QVERIFY2(book->nightSkin() && command->isChecked(), via);
        else if (effect == QLatin1String("fullScreen"))
            QVERIFY2(book->fullScreenBook() && command->isChecked(), via);
        else if (effect == QLatin1String("size150"))
            QVERIFY2(book->sizePercent() == 150 && command->isChecked(), via);
        else if (effect == QLatin1String("autoTurn"))
            QVERIFY2(book->autoTurner().running() && command->isChecked(), via);
        else
            QVERIFY2(book->isVisible(), via);
        if (effect == QLatin1String("keys")) {
            frmKeys *keys = book->findChild<frmKeys *>();
            QTRY_VERIFY2(keys && keys->isVisible(), via);
            keys->close();
            QTRY_VERIFY(!book->findChild<frmKeys *>());
        }
        if (dialog)
            QCOMPARE(modals, QStringList{effect});
        else
            QVERIFY2(modals.isEmpty(), qPrintable(modals.join(QLatin1Char(','))));
        const bool companion = effect.startsWith(QLatin1String("show"))
                               || effect == QLatin1String("chooseFile")
                               || effect == QLatin1String("toggleListening");
        QStringList events = companion ? QStringList{effect} : QStringList{};
        // 听书 started from a menu brings the read-aloud panel up with it.
        if (effect == QLatin1String("toggleListening") && route != Key && m_reader->listeningOn)
            events << QStringLiteral("showVoicePanel");
        QVERIFY2(m_reader->events == events, via);
    }
}

// The menu's 添加书签 only adds; Ctrl+D marks and unmarks.
void TestReaderActions::addBookmarkAddsTheKeyToggles()
{
    rebuildReaderWithMemory();
    frmBook *book = m_reader->book.get();
    const QString path = m_dir->filePath(QStringLiteral("book.txt"));
    QVERIFY(book->openBook(path));
    book->book().setCurrentPage(4);
    QAction *add = action(QStringLiteral("mnuAddBookmark"));
    QSignalSpy added(add, &QAction::triggered);
    for (int i = 0; i < 2; ++i)
        choose(m_reader->menu->mnuMain(), add,
               [this] { m_reader->menu->popupMainMenu(QPoint(100, 100)); });
    QCOMPARE(added.count(), 2);
    QVERIFY(book->spreadMarked());
    QSignalSpy toggled(book->actions().toggleBookmark, &QAction::triggered);
    QTest::keyClick(book, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!book->spreadMarked());
    QTest::keyClick(book, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(book->spreadMarked());
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(added.count(), 2);
}

// 听书 from the main menu brings the read-aloud panel up with it; Ctrl+T, on or off, leaves
// the panel as it is (shown and made active, it would take the reader's keys: the next
// Ctrl+T would not reach the reader).
void TestReaderActions::listeningByKeyLeavesThePanel()
{
    frmBook *book = m_reader->book.get();
    for (int i = 0; i < 2; ++i) {
        m_reader->events.clear();
        QTest::keyClick(book, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(m_reader->events, QStringList{QStringLiteral("toggleListening")});
        QCOMPARE(m_reader->listeningOn, i == 0);
    }
    m_reader->events.clear();
    choose(m_reader->menu->mnuMain(), action(QStringLiteral("mnuListen")),
           [this] { m_reader->menu->popupMainMenu(QPoint(100, 100)); });
    QVERIFY(m_reader->listeningOn);
    QCOMPARE(m_reader->events,
             QStringList({QStringLiteral("toggleListening"), QStringLiteral("showVoicePanel")}));
    // And the key right after the menu has closed is a key again.
    QTest::qWait(50);
    m_reader->events.clear();
    QTest::keyClick(book, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(m_reader->events, QStringList{QStringLiteral("toggleListening")});
    QVERIFY(!m_reader->listeningOn);
}

QTEST_MAIN(TestReaderActions)
#include "tst_readeractions.moc"
