#pragma once

#include "app/browserloader.h"
#include "browserlink/browserhost.h"
#include "platform/medialibrary.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/trayicon.h"
#include "reader/readercompanions.h"
#include "tray/mainmenuhost.h"
#include "voice/booklistener.h"
#include "voice/readaloudhost.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace Qel3 {

class BookMemory;
class BossKey;
class GlobalShortcut;
class CleanRuleStore;
class SingleInstanceGuard;
class frmBook;
class frmMenu;
class TrayModule;
class VoicePanelHolder;

// What the program takes from the desktop it runs on. The program uses the desktop's own;
// tests hand in theirs.
struct DesktopServices
{
    // Whether the desktop shows notification-area icons.
    std::function<bool()> trayAvailable = &systemTrayAvailable;
    // Opens addresses and files in other programs (not owned); null: the desktop's own.
    ShellLauncher *shell = nullptr;
    // Plays the page-turn sound (not owned); null: Qt Multimedia.
    SoundBackend *sound = nullptr;
    // The program's registry (not owned); null: the application's own, at the default
    // places.
    Registry *registry = nullptr;
    // What shows the program's message boxes (not owned); null: the application's own,
    // real boxes.
    const MessageBoxes *messageBoxes = nullptr;
    // The key of the whole desktop the boss key takes (not owned); null: the desktop's own
    // (the X server's grab, the global-shortcuts portal, or none), made after the first
    // paint.
    GlobalShortcut *globalShortcut = nullptr;
};

// The program's one application object: it owns the single instances of the windows and
// answers the reader window's requests for the tray, the main menu, the read-aloud
// panel, the browser and the start-page offer, and the browser's requests for the reader.
class Application final : public ReaderCompanions,
                          public MainMenuHost,
                          public BrowserHost,
                          public ReadAloudHost,
                          public ListeningHost
{
public:
    explicit Application(DesktopServices desktop = {});
    ~Application() override;

    // Creates the reader window, runs its start-up and shows it; firstBook, when given,
    // is the first book instead of help.txt. The book memory is read from memoryFile.
    void start(const QString &firstBook = QString(), const QString &memoryFile = QString());
    BookMemory *bookMemory() const { return m_memory.get(); }

    frmBook *readerWindow() const { return m_book.get(); }
    TrayModule *trayModule() const { return m_tray.get(); }
    frmMenu *menuWindow() const { return m_menu.get(); }

    // The tray and the main menu. Without a notification area the reader minimises
    // instead of hiding, so it can always be found again.
    bool installTray(QWidget *readerWindow, QString *error) override;
    void setTrayTip(const QString &tip) override;
    void popupMainMenu(const QPoint &globalPos) override;
    void RemoveTrayIcon() override;
    void silenceReadAloud() override;
    // The exit began or was called off: the one-reader guard tells later starts to wait.
    void setExiting(bool exiting) override;
    void setInstanceGuard(SingleInstanceGuard *guard) { m_guard = guard; }
    // The program's start: the tray icon goes up once the reader's window has painted
    // (trayModule() is null until then). Before start(); off by default.
    void setTrayAfterFirstPaint(bool after) { m_trayAfterFirstPaint = after; }
    // The session ends (SIGTERM, SIGHUP, the session manager): the book memory is written
    // now, and from here on the program is exiting, whatever the exit question says.
    void endSession();

    // Brings the reader window back (a second start of the program asks for this, and
    // the browser's reader button).
    void showReaderWindow() override;
    // A second start handed over a book: the reader comes to the front and opens it. A
    // book that cannot be opened is added to the one window that lists such books.
    void openHandedOverBook(const QString &path);

    // The browser's requests: hide the reader, open a taken page as the book.
    void hideReaderWindow() override;
    void openBookInReader(const QString &path) override;
    // A book the browser downloaded whole: opened at its first chapter.
    void openDownloadedBook(const QString &path) override;
    // The page-turn sound, for a book the browser opened in the reader.
    void playPageSound() override;
    PageSound &pageSound() { return m_pageSound; }
    // The browser starts programs with the reader's shell launcher.
    ShellLauncher *shell() override { return &m_shell; }
    // The program's registry: the start-page offer's, and the browser's settings.
    Registry *registry() override { return &m_registry; }
    // The program's message boxes: the reader's windows' and the browser's.
    const MessageBoxes *messageBoxes() override { return &m_boxes; }
    // The browser's background work (a book being downloaded) in the tray icon's tip,
    // on a line below the reader's own tip.
    void setBackgroundTaskTip(const QString &line) override;
    // The exit question names a book being downloaded, which the exit stops.
    QString exitNote() const override;
    bool canUpdateBook(const QString &path) const override;
    // The site a book was downloaded from (its source record's table of contents, kept by
    // the downloads under the data folder); empty when it was not downloaded.
    static QString sourceHostOf(const QString &path);
    void updateBook(const QString &path) override;
    void reloadUpdatedBook(const QString &path) override;

    // Shows the default browser window, creating it when there is none. The browser is
    // loaded on first use; when it cannot be, a message says so and the reader goes on.
    void showBrowser() override;
    // The pointer is on the browser image or menu command: the browser library loads in
    // the background, so that the click finds it loaded.
    void prepareBrowser() override;
    // The same, a new default window loading the address (empty: the publisher's book page).
    void showBrowserAt(const QString &address);
    QWidget *browserWindow() const;
    // Exit: the default browser window goes, and with the process every other one.
    void unloadBrowser() override;
    // Where the browser library is looked for; before the browser is first shown.
    void setBrowserLibraryPath(const QString &path);

    // The read-aloud panel: created on first use, never by asking whether it is visible.
    QString leftPageText() const override;
    QString rightPageText() const override;
    bool voicePanelVisible() const override;
    void voicePanelRead() override;
    void showVoicePanel() override;
    void unloadReadAloudPanel() override;
    // The speech engine of the session, made in the background after the reader's first
    // paint (the panel then opens with its voices at once).
    VoicePanelHolder *voicePanels() const { return m_voice.get(); }

    // 听书 (BookListener over the reader window): started and stopped by Ctrl+T, the main
    // menu and the panel.
    bool listening() const override;
    void toggleListening() override;
    int listeningTimer() const override;
    void setListeningTimer(int choice) override;
    qint32 currentSpread() const override;
    qint32 lastSpread() const override;
    bool lastSpreadKnown() const override;
    QString pageText(qint32 page) const override;
    int charsPerLine() const override;
    void turnTo(qint32 spread) override;
    void markSpoken(qsizetype start, qsizetype end) override;
    QList<ChapterHeading> chapters() const override;
    QString bookTitle() const override;
    std::optional<ListeningPlace> listeningPlace() const override;
    void rememberListeningPlace(const ListeningPlace &place) override;
    int savedTimerChoice() const override;
    void saveTimerChoice(int choice) override;
    void setListeningTip(const QString &line) override;

    // The reader window's unload: the start-page offer, modal, waited for.
    void showStartPageOffer() override;

    // The boss key (made with the reader window; its key is taken after the first paint).
    BossKey *bossKey() const { return m_bossKey.get(); }
    bool setBossKey(const QKeySequence &key, QString *error) override;
    QString bossKeyProblem() const override;

private:
    // The boss key with the key the reader keeps in its settings.
    void startBossKey();
    void reportHandOverFailure(const QString &problem);
    bool putUpTrayIcon(QWidget *readerWindow, QString *error);
    // The browser library, loaded on first use; when it cannot be, a notice says why.
    BrowserModule *browserOrNotice();

    // Declared first: they outlive the reader window (the memory writes itself when it
    // goes).
    std::function<bool()> m_trayAvailable;
    Registry m_ownRegistry;
    Registry &m_registry;
    DesktopShellLauncher m_desktopShell;
    ShellLauncher &m_shell;
    const MessageBoxes m_ownBoxes;
    const MessageBoxes &m_boxes;
    // The sound and speech library, loaded at the first page sound or when the speech
    // engine is made (after the first paint).
    MediaLibrary m_media;
    PageSound m_pageSound;
    std::unique_ptr<BookMemory> m_memory;
    std::unique_ptr<CleanRuleStore> m_cleanRules;
    std::unique_ptr<frmBook> m_book;
    // Declared after the reader window: the panel is unloaded before the window goes.
    std::unique_ptr<VoicePanelHolder> m_voice;
    std::unique_ptr<TrayModule> m_tray;
    std::unique_ptr<frmMenu> m_menu;
    std::unique_ptr<BrowserLoader> m_browserLoader;
    GlobalShortcut *m_shortcut;
    std::unique_ptr<GlobalShortcut> m_ownShortcut;
    std::unique_ptr<BossKey> m_bossKey;
    bool m_listeningBeforeBossKey = false; // 听书 paused by the boss key
    // The tray icon's tip: the reader's, and a line of the browser's background work.
    QString m_readerTip;
    QString m_taskTip;
    QString m_listeningTip;
    SingleInstanceGuard *m_guard = nullptr;
    bool m_sessionEnding = false;
    bool m_trayAfterFirstPaint = false;
    QPointer<QMessageBox> m_handOverBox;
    QStringList m_handOverFailures;
};

// Sets up the process (web engine prerequisites, application object), creates the
// reader window and runs the event loop. Returns the process exit code.
int runApplication(int argc, char *argv[]);

// The book named on the command line (qel3reader [FILE]) as an absolute path, or an
// empty string; a file: URL is taken as its local file.
QString bookFromCommandLine(const QStringList &arguments);

// Settings of the application object: its name, its icon, and that closing the last
// window does not end the program.
void setUpApplication();

// Prepares the environment the embedded browser needs when it is loaded later; runs
// before the QApplication object exists. The engine's sandbox is switched off only where
// it cannot work: when the process runs as root.
void prepareWebEngineEnvironment();

} // namespace Qel3
