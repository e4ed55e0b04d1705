#pragma once

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "support/fakeshell.h"
#include "support/fakesound.h"
#include "support/testservices.h"
#include "tray/frmmenu.h"
#include "tray/mainmenuhost.h"
#include "tray/traymodule.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The reader window wired to a real tray module and main menu, with everything else
// the menu reaches (read-aloud panel, browser, start-page offer, end of the process)
// recorded in one list of events, in the order they happen.
namespace Qel3::Test {

class ReaderWithTray : public ReaderCompanions, public MainMenuHost
{
public:
    // folder: where help.txt is written (a book of helpLines lines) and read from; sound:
    // the page sound of the reader window; boxes: what shows the message boxes of the
    // reader, the menu and the tray (null: the fixture's own, which answer OK); memory:
    // where the reader remembers its books (null: nowhere).
    explicit ReaderWithTray(const QString &folder, PageSound *sound = nullptr, int helpLines = 400,
                            const MessageBoxes *boxes = nullptr, BookMemory *memory = nullptr)
        : m_boxes(boxes ? *boxes : m_services.boxes)
        , tray(m_boxes)
    {
        QStringList lines;
        for (int i = 1; i <= helpLines; ++i)
            lines << QStringLiteral("第%1行。").arg(i);
        writeTextFile(folder + QLatin1String("/help.txt"), lines.join(QLatin1String("\r\n")));
        book = std::make_unique<frmBook>(*this, memory, sound, m_boxes);
        book->setProgramFolder(folder);
        book->Form_Load();
    }
    ~ReaderWithTray() override
    {
        menu.reset();
        book.reset();
    }

    bool installTray(QWidget *readerWindow, QString *error) override
    {
        menu = std::make_unique<frmMenu>(book.get(), *this, shell, m_boxes);
        return tray.AddTrayIcon(readerWindow, menu->mnuMain(), error);
    }
    void setTrayTip(const QString &tip) override { tray.SetTrayTip(tip); }
    void popupMainMenu(const QPoint &globalPos) override
    {
        events << QStringLiteral("popup");
        popupPositions << globalPos;
        menu->popupMainMenu(globalPos);
    }
    void showVoicePanel() override { events << QStringLiteral("showVoicePanel"); }
    void toggleListening() override { events << QStringLiteral("toggleListening"); }
    int listeningTimer() const override { return timer; }
    void setListeningTimer(int choice) override { timer = choice; }
    int timer = 0;
    void showBrowser() override { events << QStringLiteral("showBrowser"); }
    // Counted apart from the events: a pointer crossing the menu may pass the command.
    void prepareBrowser() override { ++browserPreparations; }
    void showStartPageOffer() override
    {
        events << QStringLiteral("offer");
        events << (tray.isInstalled() ? QStringLiteral("icon up") : QStringLiteral("icon gone"));
        if (duringOffer)
            duringOffer();
    }

    void silenceReadAloud() override { events << QStringLiteral("silenceReadAloud"); }
    // Kept apart from the events: each change of the exit flag, and what the events were
    // when it changed.
    void setExiting(bool exiting) override { exitingChanges.append({exiting, events}); }
    QList<std::pair<bool, QStringList>> exitingChanges;
    void RemoveTrayIcon() override
    {
        events << QStringLiteral("RemoveTrayIcon");
        tray.RemoveTrayIcon();
    }
    void unloadReadAloudPanel() override { events << QStringLiteral("unloadReadAloudPanel"); }
    void unloadBrowser() override { events << QStringLiteral("unloadBrowser"); }
    QString exitNote() const override { return runningWork; }
    void endProcess() override { events << QStringLiteral("endProcess"); }
    bool canUpdateBook(const QString &path) const override
    {
        return !path.isEmpty() && path == updatableBook;
    }
    void updateBook(const QString &path) override
    {
        events << QStringLiteral("updateBook ") + path;
    }

    // The book that came from a table of contents ("检查更新" is enabled on it).
    QString updatableBook;

    // What the browser says runs in the background (a book being downloaded).
    QString runningWork;

    // An item of the main menu or its submenu by object name.
    QAction *item(const QString &name) const
    {
        for (QMenu *m : {menu->mnuMain(), menu->mnuPage()}) {
            for (QAction *action : m->actions()) {
                if (action->objectName() == name)
                    return action;
            }
        }
        return nullptr;
    }

private:
    TestServices m_services;
    const MessageBoxes &m_boxes;

public:
    // What the menu's desktop commands start.
    FakeShellLauncher shell;
    TrayModule tray;
    std::unique_ptr<frmMenu> menu;
    std::unique_ptr<frmBook> book;
    QStringList events;
    int browserPreparations = 0;
    QList<QPoint> popupPositions;
    std::function<void()> duringOffer;
};

// Closes the menu as soon as it has popped up, and counts how often it did, where.
class MenuCloser
{
public:
    explicit MenuCloser(QMenu *menu) : m_menu(menu)
    {
        m_connection = QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
            ++shown;
            QTimer::singleShot(0, m_menu, [this] {
                geometries << m_menu->geometry();
                m_menu->close();
            });
        });
    }
    ~MenuCloser() { QObject::disconnect(m_connection); }
    MenuCloser(const MenuCloser &) = delete;
    MenuCloser &operator=(const MenuCloser &) = delete;

    int shown = 0;
    QList<QRect> geometries; // where the menu was, once up

private:
    QMenu *m_menu;
    QMetaObject::Connection m_connection;
};

// The set-up the tray tests share, made afresh for each test: a temporary folder, a
// fresh book state, the page sound recorded, every message box recorded and answered
// with m_answer, and the reader with its tray in that folder. A test class derives from
// it and calls setUpReader from init and tearDownReader from cleanup.
class TrayTestCase : public QObject
{
    Q_OBJECT

protected:
    // Everything but showing the reader window. The caller returns when
    // QTest::currentTestFailed() says a check here failed.
    void setUpReader()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_boxes.clear();
        m_answer = QMessageBox::Ok;
        m_sound = new FakeSoundBackend;
        m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, &m_messageBoxes);
    }

    // The reader made afresh with a book memory in the test's folder (m_memory), where it
    // keeps its books and bookmarks; shown when the one before was.
    void rebuildReaderWithMemory()
    {
        const bool shown = m_reader && m_reader->book->isVisible();
        delete m_reader;
        delete m_memory;
        m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
        m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, &m_messageBoxes,
                                      m_memory);
        if (shown) {
            m_reader->book->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_reader->book.get()));
        }
    }

    void tearDownReader()
    {
        // The reader goes before the memory it writes to.
        delete m_reader;
        m_reader = nullptr;
        delete m_memory;
        m_memory = nullptr;
        delete m_sound;
        m_sound = nullptr;
        delete m_dir;
        m_dir = nullptr;
    }

    QTemporaryDir *m_dir = nullptr;
    ReaderWithTray *m_reader = nullptr;
    BookMemory *m_memory = nullptr; // see rebuildReaderWithMemory()
    FakeSoundBackend *m_sound = nullptr;
    QList<MessageBoxRequest> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    // The reader's, the menu's and the tray's boxes.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes << request;
        return m_answer;
    }};
};

} // namespace Qel3::Test
