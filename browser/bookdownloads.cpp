/*
 * Runs the browser's whole-book download from the question to the opened book. offer asks the user
 * and passes the job to start, which sets up the fetcher and the progress window on first use. The
 * fetcher's signals then drive onProgress and onFinished, which update the window and the tray
 * tip. m_job describes the latest book and supplies its title to the texts. shutdown has to run
 * while the browser profile still exists, since the network access and the page loader are built
 * on it.
 */
#include "browser/bookdownloads.h"

#include "browser/bookdialog.h"
#include "browser/bookprogress.h"
#include "browser/browserprofile.h"
#include "browser/profilenetwork.h"
#include "browser/webpageloader.h"
#include "browserlink/browserhost.h"
#include "core/paths.h"
#include "platform/messagebox.h"
#include "platform/sound.h"

#include <QDir>
#include <QPushButton>

namespace Qel3 {

namespace {

// Returns a reference, so instance and shutdown can set the pointer through it. A plain pointer is
// not deleted at the end of the process; shutdown does that.
BookDownloads *&current()
{
    static BookDownloads *downloads = nullptr;
    return downloads;
}

BookDownloads::DialogRunner &dialogRunner()
{
    static BookDownloads::DialogRunner runner;
    return runner;
}

} // namespace

BookDownloads *BookDownloads::instance()
{
    if (!current())
        current() = new BookDownloads;
    return current();
}

BookDownloads *BookDownloads::existing()
{
    return current();
}

void BookDownloads::shutdown()
{
    // The pointer is cleared before the destructor runs, so existing gives null during it. With no
    // instance this deletes null, which does nothing.
    delete std::exchange(current(), nullptr);
}

void BookDownloads::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

QString BookDownloads::bookFolder()
{
    return QDir::currentPath();
}

QString BookDownloads::stateFolder()
{
    return writableDataFolder() + QLatin1String("/books");
}

BookDownloads::BookDownloads() = default;

BookDownloads::~BookDownloads()
{
    if (m_fetcher && m_fetcher->isRunning()) {
        // What is done stays in the book and in the fetcher's kept state.
        disconnect(m_fetcher, nullptr, this, nullptr);
        m_fetcher->cancel();
        browserHost()->setBackgroundTaskTip(QString());
    }
    delete m_window;
    // The fetcher goes before the loader and the network access it was given.
    delete m_fetcher;
    delete m_loader; // its hidden page goes before the profile
    delete m_network;
}

void BookDownloads::setSettings(const FetchSettings &settings)
{
    m_settings = settings;
    if (m_fetcher)
        m_fetcher->setSettings(settings);
}

// Builds the parts once, in order of need: the fetcher is given the network access and the loader.
// The early return also keeps the signals from being connected twice. None of the three has a
// parent, so the destructor deletes them.
void BookDownloads::ensureFetcher()
{
    if (m_fetcher)
        return;
    m_network = new ProfileNetworkAccess(browserProfile());
    m_loader = new WebScriptPageLoader(browserProfile());
    m_loader->setTimeout(m_settings.timeoutMs);
    m_fetcher = new BookFetcher(m_network);
    m_fetcher->setSettings(m_settings);
    m_fetcher->setScriptPageLoader(m_loader);
    m_fetcher->setStateDirectory(stateFolder());
    connect(m_fetcher, &BookFetcher::progressChanged, this, &BookDownloads::onProgress);
    connect(m_fetcher, &BookFetcher::finished, this, &BookDownloads::onFinished);
}

BookProgressWindow *BookDownloads::progressWindow() const
{
    return m_window;
}

bool BookDownloads::isRunning() const
{
    return m_fetcher && m_fetcher->isRunning();
}

void BookDownloads::offer(QWidget *window, const QUrl &tableOfContents, const ChapterList &list)
{
    if (isRunning()) {
        // Asking again for the book being downloaded brings its window back, which the user may
        // have closed.
        if (m_job.tableOfContents == tableOfContents && m_window) {
            m_window->show();
            m_window->raise();
            m_window->activateWindow();
            return;
        }
        showMessageBox(window, QMessageBox::Information, QStringLiteral("下载全书"),
                       QStringLiteral("《%1》正在下载。请等它下载完或取消后，再下载另一本书。")
                           .arg(m_job.title));
        return;
    }
    BookDownloadDialog dialog(tableOfContents, list, bookFolder(), window);
    dialog.setStateFolder(stateFolder());
    const DialogRunner &runner = dialogRunner();
    // A runner that was set answers in place of the modal dialog. Choices are remembered only
    // after a yes with at least one chapter.
    const bool accepted = runner ? runner(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || dialog.job().chapters.isEmpty())
        return;
    dialog.rememberChoices();
    // Only the pause comes from the dialog; the other settings stay as they were.
    FetchSettings settings = m_settings;
    settings.pauseMs = dialog.requestPause();
    setSettings(settings);
    start(dialog.job());
}

// Does not test for a running download itself; offer does so before calling it.
void BookDownloads::start(const BookJob &job)
{
    ensureFetcher();
    m_job = job;
    if (!m_window) {
        // A window of its own: it stays when the browser window closes.
        m_window = new BookProgressWindow;
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_window, &BookProgressWindow::cancelRequested, this, &BookDownloads::cancel);
        connect(m_window, &BookProgressWindow::retryRequested, this, [this] {
            // The window is reset before the fetcher starts again, so the old failure list is gone
            // when new progress arrives.
            m_window->startBook(m_job.title, m_fetcher->outputPath());
            m_fetcher->retryFailed();
            onProgress();
        });
        connect(m_window, &BookProgressWindow::openRequested, this, &BookDownloads::openBook);
    }
    // An unfinished book of an earlier run is completed in its own file.
    const UnfinishedBook earlier = unfinishedBook(stateFolder(), job);
    if (!earlier.bookPath.isEmpty())
        m_job.outputPath = earlier.bookPath;
    m_fetcher->start(job);
    const int done = int(earlier.doneChapters.size());
    m_window->startBook(m_job.title, m_job.outputPath,
                        resumeNote(done, int(job.chapters.size()) - done));
    m_window->show();
    m_window->raise();
    onProgress();
}

void BookDownloads::cancel()
{
    if (!isRunning())
        return;
    // Shows that the click was taken. The window changes to its final state later, when the
    // fetcher reports its end to onFinished.
    if (m_window)
        m_window->cancelButton()->setEnabled(false);
    m_fetcher->cancel();
}

QString BookDownloads::exitNote() const
{
    if (!isRunning())
        return {};
    const BookFetcher::Progress progress = m_fetcher->progress();
    return QStringLiteral("《%1》正在下载（已完成 %2/%3 章）。退出将停止下载，已下载的章节会保留，"
                          "以后再下载这本书时从中断处继续。")
        .arg(m_job.title)
        .arg(progress.done)
        .arg(progress.total);
}

// Also called directly after a start or a retry, so numbers show without waiting for the first
// signal. The test for a running fetcher keeps a late call from putting back the tip that
// onFinished cleared.
void BookDownloads::onProgress()
{
    if (!m_fetcher || !m_fetcher->isRunning())
        return;
    const BookFetcher::Progress progress = m_fetcher->progress();
    if (m_window)
        m_window->showProgress(progress);
    browserHost()->setBackgroundTaskTip(downloadTipLine(m_job.title, progress));
}

void BookDownloads::onFinished(bool cancelled)
{
    browserHost()->setBackgroundTaskTip(QString());
    const QList<PageLink> failed = m_fetcher->failedChapters();
    const BookFetcher::Progress progress = m_fetcher->progress();
    const QString error = m_fetcher->errorString();
    if (m_window) {
        m_window->showFinished(cancelled, progress, failed, m_fetcher->failureReasons(), error);
        // Nothing left to say: the reader shows the book.
        if (!cancelled && failed.isEmpty() && error.isEmpty())
            m_window->hide();
        else {
            m_window->show();
            m_window->raise();
        }
    }
    if (!cancelled && error.isEmpty())
        openBook();
}

// As a taken page does: the book in the reader, the page sound, the reader shown.
void BookDownloads::openBook()
{
    // Without a fetcher or an output path the reader is still shown, but no book is opened and no
    // sound is played.
    const QString path = m_fetcher ? m_fetcher->outputPath() : QString();
    BrowserHost *host = browserHost();
    if (!path.isEmpty()) {
        host->openDownloadedBook(path);
        PlayPageSound(PageSoundPath());
    }
    host->showReaderWindow();
}

} // namespace Qel3
