#include "app/application.h"
#include "app/bosskey.h"
#include "app/sessionend.h"
#include "app/uilanguage.h"

#include "browserlink/browsermodule.h"
#include "core/book.h"
#include "core/bookfetchfiles.h"
#include "core/bookmemory.h"
#include "core/cleanrules.h"
#include "core/config.h"
#include "core/localpath.h"
#include "core/paths.h"
#include "core/scriptview.h"
#include "platform/fontwarmup.h"
#include "platform/globalshortcut.h"
#include "platform/messagebox.h"
#include "platform/registryreader.h"
#include "platform/singleinstance.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readersettings.h"
#include "reader/readerskin.h"
#include "resources/resources.h"
#include "startpage/frmsetsite.h"
#include "tray/frmmenu.h"
#include "tray/traymodule.h"
#include "voice/voicepanelholder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <QUrl>
#include <utility>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace Qel3 {

void prepareWebEngineEnvironment()
{
    // Chromium refuses to start its sandbox as root; a normal user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No Qt::AA_ShareOpenGLContexts here: the browser loader makes the shared context
    // when the browser is first opened, so the reader's start does not pay for it.
}

namespace {

// Runs a job once, from the event loop, after the first paint of a widget.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> job)
        : QObject(widget)
        , m_job(std::move(job))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, parent(), std::move(m_job));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_job;
    bool m_done = false;
};

} // namespace

Application::Application(DesktopServices desktop)
    : m_trayAvailable(std::move(desktop.trayAvailable))
    , m_registry(desktop.registry ? *desktop.registry : m_ownRegistry)
    , m_shell(desktop.shell ? *desktop.shell : m_desktopShell)
    , m_boxes(desktop.messageBoxes ? *desktop.messageBoxes : m_ownBoxes)
    , m_pageSound(desktop.sound, &m_media)
    , m_browserLoader(std::make_unique<BrowserLoader>(this))
    , m_shortcut(desktop.globalShortcut)
{
}

Application::~Application()
{
    // The browser outlives the reader until the application object goes.
    if (BrowserModule *browser = m_browserLoader->loadedModule())
        browser->setHost(nullptr);
    // Listening ends while the reader window and the tray it marks and tells are there.
    if (m_voice)
        m_voice->stopSpeech();
}

void Application::start(const QString &firstBook, const QString &memoryFile)
{
    m_memory = std::make_unique<BookMemory>(memoryFile.isEmpty() ? BookMemory::defaultFilePath()
                                                                 : memoryFile);
    m_book = std::make_unique<frmBook>(*this, m_memory.get(), &m_pageSound, m_boxes);
    // Told once; the memory keeps trying on its own. Queued: the box does not open inside
    // the write.
    QObject::connect(
        m_memory.get(), &BookMemory::writeFailed, m_book.get(),
        [this](const QString &message) {
            m_boxes.show(m_book.get(), QMessageBox::Warning, productTitle(),
                         message
                             + QStringLiteral("\n\n阅读位置和书签先记在内存里，"
                                              "有了空间会自动再保存。"));
        },
        Qt::QueuedConnection);
    if (m_memory->wasDamaged()) {
        // Said once, after the window is up: what could be read is kept, the rest lies
        // beside it for whoever wants to look.
        const QString copy = m_memory->damagedCopyPath();
        QTimer::singleShot(0, m_book.get(), [this, copy] {
            m_boxes.notify(
                m_book.get(), QMessageBox::Warning, QStringLiteral("阅读记录"),
                QStringLiteral("阅读记录文件（%1）损坏了，能读出的阅读位置和书签都已留下。")
                        .arg(QDir::toNativeSeparators(m_memory->filePath()))
                    + (copy.isEmpty() ? QString()
                                      : QStringLiteral("\n损坏的文件另存为：%1")
                                            .arg(QDir::toNativeSeparators(copy))));
        });
    }
    // The 净化 rules: in the data folder, or beside a book memory given for the session.
    m_cleanRules = std::make_unique<CleanRuleStore>(memoryFile.isEmpty()
                                                        ? CleanRuleStore::defaultFilePath()
                                                        : QFileInfo(memoryFile).absolutePath()
                                                              + QLatin1String("/cleanrules.json"));
    m_book->book().setCleanRules(m_cleanRules.get());
    m_book->book().setSourceHostLookup(&Application::sourceHostOf);
    VoiceServices voiceServices;
    voiceServices.messageBoxes = &m_boxes;
    voiceServices.media = &m_media;
    m_voice = std::make_unique<VoicePanelHolder>(*this, std::move(voiceServices), this);
    // Another book opened ends listening to the one before.
    QObject::connect(&m_book->book(), &ReaderBook::bookChanged, m_book.get(), [this] {
        if (listening())
            m_voice->listener()->stop();
    });
    m_book->Form_Load(firstBook);
    startBossKey();
    QObject::connect(m_book.get(), &frmBook::nightSkinChanged, m_book.get(), [this](bool night) {
        if (m_voice)
            followSkin(m_voice->panel(), night);
    });
    // Making the speech engine takes seconds; it starts in the background once the
    // reader is on screen, so the read-aloud panel rarely has to wait for it.
    new AfterFirstPaint(m_book.get(), [this] {
        if (m_voice)
            m_voice->prepareSpeech();
    });
    m_book->show();
    m_book->activateWindow();
}

bool Application::installTray(QWidget *readerWindow, QString *error)
{
    // The menu window is created with the icon and lives, hidden, to the end.
    if (!m_menu)
        m_menu = std::make_unique<frmMenu>(m_book.get(), *this, m_shell, m_boxes);
    // Asked before the window is shown: without a notification area the window is made
    // one that minimises, which would map it afresh once it is up.
    if (m_book && !(m_trayAvailable && m_trayAvailable()))
        m_book->setHideMinimises(true);
    if (m_trayAfterFirstPaint && !m_tray && readerWindow && !readerWindow->isVisible()) {
        // Putting the icon up takes the desktop a while; the reader's window does not
        // wait for it. The tip set meanwhile is kept and goes onto the icon.
        QPointer<QWidget> window = readerWindow;
        new AfterFirstPaint(readerWindow, [this, window] {
            if (!window || m_tray || !m_trayAfterFirstPaint) // gone, or the exit came first
                return;
            QString problem;
            if (!putUpTrayIcon(window, &problem))
                m_boxes.show(window, QMessageBox::NoIcon, productTitle(), problem);
        });
        return true;
    }
    return putUpTrayIcon(readerWindow, error);
}

bool Application::putUpTrayIcon(QWidget *readerWindow, QString *error)
{
    if (!m_tray)
        m_tray = std::make_unique<TrayModule>(m_boxes);
    const bool shown = m_tray->AddTrayIcon(readerWindow, m_menu->mnuMain(), error);
    if (shown && !m_readerTip.isEmpty())
        setTrayTip(m_readerTip);
    return shown;
}

void Application::startBossKey()
{
    const auto take = [this] {
        if (!m_shortcut) {
            m_ownShortcut = makeDesktopGlobalShortcut();
            m_shortcut = m_ownShortcut.get();
        }
        m_bossKey = std::make_unique<BossKey>(*m_shortcut);
        // Hidden at once: reading aloud stops with the windows, and 听书 pauses at its
        // sentence, to go on from there when the windows come back.
        QObject::connect(m_bossKey.get(), &BossKey::hiding, m_bossKey.get(), [this] {
            BookListener *listener = m_voice ? m_voice->listener() : nullptr;
            m_listeningBeforeBossKey = listener && listener->isListening();
            if (m_listeningBeforeBossKey)
                listener->stop();
            silenceReadAloud();
        });
        QObject::connect(m_bossKey.get(), &BossKey::restored, m_bossKey.get(), [this] {
            BookListener *listener = m_voice ? m_voice->listener() : nullptr;
            if (std::exchange(m_listeningBeforeBossKey, false) && listener)
                listener->start();
        });
        // A key another program holds leaves the boss key off; the settings say why.
        m_bossKey->setKey(
            QKeySequence::fromString(m_book->settings().bossKey(), QKeySequence::PortableText),
            nullptr);
    };
    // Asking the desktop for the key waits for the X server: after the first paint.
    if (m_book->isVisible() || !m_trayAfterFirstPaint)
        take();
    else
        new AfterFirstPaint(m_book.get(), take);
}

bool Application::setBossKey(const QKeySequence &key, QString *error)
{
    if (!m_bossKey) {
        if (error)
            *error = globalShortcutUnavailableText();
        return false;
    }
    return m_bossKey->setKey(key, error);
}

QString Application::bossKeyProblem() const
{
    return m_bossKey ? m_bossKey->problem() : globalShortcutUnavailableText();
}

void Application::silenceReadAloud()
{
    if (m_voice)
        m_voice->stopSpeech();
}

void Application::setExiting(bool exiting)
{
    if (m_guard)
        m_guard->setExiting(exiting || m_sessionEnding);
}

void Application::endSession()
{
    m_sessionEnding = true;
    setExiting(true);
    if (m_memory)
        m_memory->flush();
}

void Application::setTrayTip(const QString &tip)
{
    m_readerTip = tip;
    if (m_tray)
        m_tray->SetTrayTip(tip + (m_listeningTip.isEmpty() ? QString() : u'\n' + m_listeningTip)
                           + (m_taskTip.isEmpty() ? QString() : u'\n' + m_taskTip));
}

void Application::setBackgroundTaskTip(const QString &line)
{
    if (line == m_taskTip)
        return;
    m_taskTip = line;
    // Before the reader set its tip there is no icon to write to.
    if (!m_readerTip.isEmpty())
        setTrayTip(m_readerTip);
}

QString Application::exitNote() const
{
    BrowserModule *browser = m_browserLoader->loadedModule();
    return browser ? browser->exitNote() : QString();
}

// A book the downloads wrote has its source record in their state folder. A book moved
// since is found again by the update itself, not here.
bool Application::canUpdateBook(const QString &path) const
{
    return !path.isEmpty() && QFileInfo::exists(bookSourceFile(bookFetchStateFolder(), path));
}

QString Application::sourceHostOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFile record(bookSourceFile(bookFetchStateFolder(), path));
    if (record.size() > (qint64(16) << 20) || !record.open(QIODevice::ReadOnly))
        return QString();
    const QJsonObject source = QJsonDocument::fromJson(record.readAll()).object();
    return QUrl(source.value(QLatin1String("tableOfContents")).toString()).host();
}

// The update runs with the browser's downloads (the profile's cookies, one download at a
// time per site); the browser library is loaded for it as for the browser.
void Application::updateBook(const QString &path)
{
    BrowserModule *browser = browserOrNotice();
    if (!browser)
        return;
    browser->updateBook(path);
}

// The chapters were added at the end: the pages before them lay out as before, so the
// spread on show is the same place in the grown book.
void Application::reloadUpdatedBook(const QString &path)
{
    if (!m_book)
        return;
    ReaderBook &book = m_book->book();
    if (book.path().isEmpty() || book.path() != QFileInfo(path).canonicalFilePath())
        return;
    const qint32 spread = book.currentPage();
    const ScriptView view = book.scriptView(); // the grown file is another size to the memory
    m_book->InitBook(book.path());
    book.setCurrentPage(spread);
    book.setScriptView(view);
}

void Application::popupMainMenu(const QPoint &globalPos)
{
    if (m_menu)
        m_menu->popupMainMenu(globalPos);
}

void Application::RemoveTrayIcon()
{
    m_trayAfterFirstPaint = false;
    if (m_tray)
        m_tray->RemoveTrayIcon();
}

void Application::showReaderWindow()
{
    bringWindowBack(m_book.get());
}

void Application::openHandedOverBook(const QString &path)
{
    if (!m_book)
        return;
    showReaderWindow();
    // A book that cannot be opened is named in the one window of such books: many
    // hand-overs in a row give one list, not a pile of boxes.
    const QString problem = bookFileProblem(path);
    if (problem.isEmpty())
        m_book->openBook(path);
    else
        reportHandOverFailure(problem);
}

void Application::reportHandOverFailure(const QString &problem)
{
    // A path as long as 7,000 bytes is named by its ends.
    constexpr qsizetype MaxLine = 240;
    m_handOverFailures.append(problem.size() <= MaxLine ? problem
                                                        : problem.left(MaxLine / 2) + QChar(0x2026)
                                                              + problem.right(MaxLine / 2));
    constexpr qsizetype MaxShown = 15;
    QStringList shown = m_handOverFailures.mid(
        std::max<qsizetype>(0, m_handOverFailures.size() - MaxShown));
    if (m_handOverFailures.size() > MaxShown)
        shown.prepend(
            QStringLiteral("（前面还有 %1 本，略）").arg(m_handOverFailures.size() - MaxShown));
    const QString text = m_handOverFailures.size() == 1
                             ? shown.first()
                             : QStringLiteral("这 %1 本书没有打开：\n\n%2")
                                   .arg(m_handOverFailures.size())
                                   .arg(shown.join(QLatin1Char('\n')));
    if (m_handOverBox) {
        m_handOverBox->setText(text);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text,
                                QMessageBox::Ok, m_book.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [this] { m_handOverFailures.clear(); });
    m_handOverBox = box;
    box->show();
}

void Application::hideReaderWindow()
{
    // As Esc does: to the notification area, or minimised where there is none.
    if (m_book)
        m_book->hideWindow();
}

void Application::openBookInReader(const QString &path)
{
    if (m_book)
        m_book->InitBook(path);
}

void Application::openDownloadedBook(const QString &path)
{
    if (m_book)
        m_book->openDownloadedBook(path);
}

void Application::playPageSound()
{
    m_pageSound.play();
}

void Application::showBrowser()
{
    showBrowserAt(QString());
}

BrowserModule *Application::browserOrNotice()
{
    QString error;
    BrowserModule *browser = m_browserLoader->module(&error);
    if (!browser)
        m_boxes.show(m_book.get(), QMessageBox::Warning, productTitle(),
                     browserFailureMessage(error));
    return browser;
}

void Application::prepareBrowser()
{
    m_browserLoader->preload();
}

void Application::showBrowserAt(const QString &address)
{
    BrowserModule *browser = browserOrNotice();
    if (!browser)
        return;
    browser->showBrowser(address);
    m_browserLoader->engineStarted();
}

QWidget *Application::browserWindow() const
{
    BrowserModule *browser = m_browserLoader->loadedModule();
    return browser ? browser->browserWindow() : nullptr;
}

void Application::setBrowserLibraryPath(const QString &path)
{
    m_browserLoader = std::make_unique<BrowserLoader>(this, path);
}

QString Application::leftPageText() const
{
    return m_book ? m_book->leftPageText() : QString();
}

QString Application::rightPageText() const
{
    return m_book ? m_book->rightPageText() : QString();
}

bool Application::voicePanelVisible() const
{
    return m_voice && m_voice->visible();
}

void Application::voicePanelRead()
{
    if (m_voice)
        m_voice->readIfVisible();
}

void Application::showVoicePanel()
{
    if (!m_voice)
        return;
    m_voice->show();
    // The panel follows the reader's skin (a panel made afresh, too).
    if (m_book)
        followSkin(m_voice->panel(), m_book->nightSkin());
}

void Application::unloadBrowser()
{
    // Never opened: nothing to unload, and no reason to load the engine now.
    if (BrowserModule *browser = m_browserLoader->loadedModule())
        browser->unloadBrowser();
}

void Application::unloadReadAloudPanel()
{
    if (m_voice)
        m_voice->unload();
}

// ---- 听书 ------------------------------------------------------------------------------

namespace {
const QLatin1String kListeningKey("Software\\Qel3Reader\\Listening");
const QLatin1String kTimerValue("Timer");
} // namespace

bool Application::listening() const
{
    return m_voice && m_voice->listening();
}

void Application::toggleListening()
{
    if (m_voice)
        m_voice->toggleListening(false);
}

int Application::listeningTimer() const
{
    BookListener *listener = m_voice ? m_voice->listener() : nullptr;
    return listener ? listener->timer() : 0;
}

void Application::setListeningTimer(int choice)
{
    if (BookListener *listener = m_voice ? m_voice->listener() : nullptr)
        listener->setTimer(choice);
}

qint32 Application::currentSpread() const
{
    return m_book ? m_book->book().currentPage() : 0;
}

qint32 Application::lastSpread() const
{
    return m_book ? qMax(0, m_book->book().pageCount() - 2) : 0;
}

bool Application::lastSpreadKnown() const
{
    return !m_book || m_book->book().indexDone();
}

QString Application::pageText(qint32 page) const
{
    return m_book ? m_book->book().viewedPage(page) : QString();
}

int Application::charsPerLine() const
{
    return m_book ? m_book->book().state().CharsPerLine : 23;
}

void Application::turnTo(qint32 spread)
{
    if (m_book)
        m_book->goToPage(spread);
}

void Application::markSpoken(qsizetype start, qsizetype end)
{
    if (m_book)
        m_book->setSpokenMark(start, end);
}

QList<ChapterHeading> Application::chapters() const
{
    return m_book ? m_book->book().viewedChapters() : QList<ChapterHeading>();
}

QString Application::bookTitle() const
{
    if (!m_book)
        return QString();
    const QString path = m_book->book().path();
    return path.isEmpty() ? productTitle() : QFileInfo(path).completeBaseName();
}

std::optional<ListeningPlace> Application::listeningPlace() const
{
    if (!m_book || !m_memory)
        return std::nullopt;
    return m_memory->listeningPlaceOf(m_book->book().path(), m_book->book().size());
}

void Application::rememberListeningPlace(const ListeningPlace &place)
{
    if (m_book && m_memory)
        m_memory->setListeningPlace(m_book->book().path(), m_book->book().size(), place);
}

int Application::savedTimerChoice() const
{
    return ReadRegistryString(m_registry, HKEY_CURRENT_USER, kListeningKey, kTimerValue).toInt();
}

void Application::saveTimerChoice(int choice)
{
    m_registry.WriteRegistryString(HKEY_CURRENT_USER, kListeningKey, kTimerValue,
                                   QString::number(choice));
}

void Application::setListeningTip(const QString &line)
{
    if (line == m_listeningTip)
        return;
    m_listeningTip = line;
    if (!m_readerTip.isEmpty())
        setTrayTip(m_readerTip);
}

void Application::showStartPageOffer()
{
    ShowStartPageOffer(m_registry);
}

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("qel3reader"));
    // Desktops match the windows to the installed menu entry com.qel3.reader.desktop by
    // this name (Wayland's app id); on X11 the window class "qel3reader" does it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.qel3.reader"));
    // The reader hides instead of closing; only the main menu's exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(applicationIcon());
    // Without the translations package the dialogs fall back to English; the reader runs.
    installChineseInterface();
}

QString bookFromCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("栎舟电子书下载阅读器"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("要打开的TXT小说文件"),
                                 QStringLiteral("[FILE]"));
    // Options are not the reader's business: whatever cannot be read is left alone.
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty() || files.first().isEmpty())
        return {};
    QString file = files.first();
    if (file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(file);
        if (url.isLocalFile())
            file = url.toLocalFile();
    }
    // Made absolute as text: QFileInfo would take a name that is not UTF-8 through
    // QFile::encodeName() and lose its bytes.
    if (QDir::isRelativePath(file))
        file = QDir::currentPath() + QLatin1Char('/') + file;
    return QDir::cleanPath(file);
}

int runApplication(int argc, char *argv[])
{
    // Read while the application object connects to the display.
    FontConfigWarmUp fonts;
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    // The arguments as given: a file name that is not UTF-8 keeps its bytes.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(pathFromLocalBytes(QByteArray(argv[i])));
    const QString firstBook = bookFromCommandLine(arguments);

    // One reader per user: a second start hands its book over (or just shows the running
    // reader) and ends. While the running one is still starting (or too busy to answer), a
    // second start waits for it, saying so after a few seconds; closing that message ends
    // the wait.
    SingleInstanceGuard guard;
    QPointer<QMessageBox> waiting;
    const QByteArray open = SingleInstanceGuard::openRequest(firstBook);
    const QByteArray request = firstBook.isEmpty() || open.isEmpty()
                                   ? SingleInstanceGuard::showRequest()
                                   : open;
    const SingleInstanceGuard::Role role = guard.claim(request, [&guard, &waiting] {
        waiting = new QMessageBox(QMessageBox::Information, productTitle(),
                                  QStringLiteral("阅读器已经在运行，但还没有响应，请稍候……"));
        waiting->addButton(QStringLiteral("不再等待"), QMessageBox::RejectRole);
        QObject::connect(waiting, &QMessageBox::finished, &guard,
                         &SingleInstanceGuard::cancelWaiting);
        waiting->show();
    });
    delete waiting;
    if (role != SingleInstanceGuard::Role::Reader)
        return 0;

    Application application;
    application.setInstanceGuard(&guard);
    application.setTrayAfterFirstPaint(true);
    // A logout, a shutdown or `kill` saves the book memory and ends the program cleanly.
    SessionEnd sessionEnd([&application] { application.endSession(); });
    QObject::connect(&guard, &SingleInstanceGuard::showRequested, &guard,
                     [&application] { application.showReaderWindow(); });
    // Queued: the book is laid out (and any notice shown) once the socket is answered.
    QObject::connect(
        &guard, &SingleInstanceGuard::openRequested, &guard,
        [&application](const QString &path) { application.openHandedOverBook(path); },
        Qt::QueuedConnection);
    fonts.wait();
    application.start(firstBook);
    // The memory is written at exit too, whatever road the exit takes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&application] {
        if (application.bookMemory())
            application.bookMemory()->flush();
    });
    return app.exec();
}

} // namespace Qel3
