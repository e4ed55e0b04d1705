/*
 * Runs the browser's whole-book downloads and updates and shows them in one progress window.
 * offer() first reads the rest of a split chapter list, ask() puts the question, and start() or
 * update() adds an entry to the queue. The queue's changed and finished signals then drive the
 * window, the tray tip and the opening or reloading of the book in the reader. The queue and what
 * it fetches with are made on first use by ensureQueue(). m_shown, the id of one entry, links the
 * parts: the window's details and its cancel, retry and open requests all refer to it.
 */
#include "browser/bookdownload/bookdownloads.h"

#include "bookfetch/bookupdater.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/downloadqueue.h"
#include "browser/bookdownload/bookdialog.h"
#include "browser/bookdownload/bookprogress.h"
#include "browser/bookdownload/webpageloader.h"
#include "browser/browser.h"
#include "browser/profile/profilenetwork.h"
#include "browserlink/browserhost.h"
#include "core/bookfetchfiles.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QPushButton>

namespace Qel3 {

QString BookDownloads::bookFolder()
{
    // Read at each call, so a new book goes to the directory that is current when the question is
    // asked.
    return QDir::currentPath();
}

QString BookDownloads::stateFolder()
{
    return bookFetchStateFolder();
}

BookDownloads::BookDownloads(Browser &browser) : m_browser(browser) {}

BookDownloads::~BookDownloads()
{
    // The tip is held by the host, so it is cleared here when unfinished downloads may have left
    // text in it.
    if (m_queue && m_queue->hasUnfinished())
        m_browser.host().setBackgroundTaskTip(QString());
    // What is done stays in the books and in the fetcher's kept state.
    delete m_queue;
    // Users go before what they use: the queue and this list reader were both given m_network, and
    // the queue m_loader as well.
    delete m_listPages;
    delete m_window;
    delete m_loader; // its hidden page goes before the profile
    delete m_network;
}

void BookDownloads::setSettings(const FetchSettings &settings)
{
    m_settings = settings;
}

void BookDownloads::ensureQueue()
{
    if (m_queue)
        return;
    m_network = new ProfileNetworkAccess(m_browser.profile());
    m_loader = new WebScriptPageLoader(m_browser.profile());
    // Taken once, when the queue is made. The settings for fetching are handed over with each
    // entry instead, so a later setSettings() counts for the entries added after it.
    m_loader->setTimeout(m_settings.timeoutMs);
    m_queue = new DownloadQueue(m_network);
    m_queue->setScriptPageLoader(m_loader);
    // The same folder that ask() gives the dialog, which is how the dialog finds the unfinished
    // books this queue leaves.
    m_queue->setStateDirectory(stateFolder());
    connect(m_queue, &DownloadQueue::changed, this, &BookDownloads::onChanged);
    connect(m_queue, &DownloadQueue::finished, this, &BookDownloads::onFinished);
}

BookProgressWindow *BookDownloads::progressWindow() const
{
    return m_window;
}

BookFetcher *BookDownloads::fetcher() const
{
    return m_queue ? m_queue->fetcher(m_shown) : nullptr;
}

QString BookDownloads::currentTitle() const
{
    return m_queue ? m_queue->entry(m_shown).title : QString();
}

bool BookDownloads::isRunning() const
{
    // Waiting entries count as well as running ones; exitNote() names both.
    return m_queue && m_queue->hasUnfinished();
}

void BookDownloads::offer(QWidget *window, const QUrl &tableOfContents, const ChapterList &list)
{
    if (m_queue && m_queue->findActive(tableOfContents)) {
        show(m_queue->findActive(tableOfContents));
        showWindow();
        return;
    }
    if (list.listPages.isEmpty()) {
        ask(window, tableOfContents, list);
        return;
    }
    // The other pages of the list first; the question comes when they are read.
    ensureQueue();
    // One split list is read at a time: offering another book drops the reading still under way,
    // and the question for that earlier book never comes.
    delete m_listPages;
    m_listPages = new ChapterListFetcher(m_network);
    m_listPages->setSettings(m_settings);
    // The window may be closed while the pages load. The pointer is then null, and the question or
    // message opens without a parent.
    QPointer<QWidget> asker(window);
    connect(m_listPages, &ChapterListFetcher::finished, this,
            [this, asker, tableOfContents, list](bool ok) {
                if (ok)
                    ask(asker, tableOfContents, m_listPages->list());
                else if (!m_listPages->errorString().isEmpty())
                    m_browser.messageBoxes().show(asker, QMessageBox::Information,
                                                  QStringLiteral("下载全书"),
                                                  m_listPages->errorString());
            });
    m_listPages->start(tableOfContents, list);
}

void BookDownloads::ask(QWidget *window, const QUrl &tableOfContents, const ChapterList &list)
{
    BookDownloadDialog dialog(m_browser.registry(), tableOfContents, list, bookFolder(), window);
    // Has to come before the dialog runs, so that it can show what an earlier run left and choose
    // that run's file.
    dialog.setStateFolder(stateFolder());
    const bool accepted = m_browser.runBookDialog(dialog);
    // Accepting is possible even with an empty list, so the job is checked as well. In either case
    // nothing is remembered or queued.
    if (!accepted || dialog.job().chapters.isEmpty())
        return;
    dialog.rememberChoices();
    // The chosen pause replaces the one in m_settings, so later updates use it too.
    FetchSettings settings = m_settings;
    settings.pauseMs = dialog.requestPause();
    setSettings(settings);
    start(dialog.job(), dialog.resumeNote());
}

void BookDownloads::start(const BookJob &job, const QString &resumeNote)
{
    ensureQueue();
    const int id = m_queue->addDownload(job, m_settings);
    // Stored before show(), which reads the note by id.
    m_resumeNotes.insert(id, resumeNote);
    show(id);
    showWindow();
}

void BookDownloads::update(const QString &bookPath)
{
    ensureQueue();
    const int id = m_queue->addUpdate(bookPath, m_settings);
    // An id of 0 means that nothing was queued because the book has no download record, so m_shown
    // stays on the entry it had.
    if (id == 0) {
        m_browser.messageBoxes().show(
            nullptr, QMessageBox::Information, QStringLiteral("检查更新"),
            QStringLiteral("这本书没有下载记录（不是用“下载全书”或 qel3-fetchbook 下载的，"
                           "或者记录已经删了），不知道它的目录页，无法检查更新；"
                           "可以在浏览器里打开它的目录页重新下载。"));
        return;
    }
    show(id);
    showWindow();
}

void BookDownloads::showWindow()
{
    if (!m_window) {
        // A window of its own: it stays when the browser window closes.
        m_window = new BookProgressWindow;
        // Closing only hides the window, so the same one, with its connections, is shown again
        // next time.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_window, &BookProgressWindow::cancelRequested, this, &BookDownloads::cancel);
        connect(m_window, &BookProgressWindow::retryRequested, this, [this] {
            // The entry is looked up when the button is pressed, because m_shown may have moved on
            // since the window was made. The window is set to the book before the queue is told,
            // so the progress of the new try is drawn after it.
            const DownloadQueue::Entry entry = m_queue->entry(m_shown);
            m_window->startBook(entry.title, entry.bookPath);
            m_queue->retry(m_shown);
        });
        connect(m_window, &BookProgressWindow::openRequested, this,
                [this] { openBook(m_queue->entry(m_shown).bookPath); });
        // start() and update() call show() before the window exists, which then only records the
        // id. This call fills the new window's details for it.
        show(m_shown);
    }
    refreshQueue();
    m_window->show();
    m_window->raise();
}

void BookDownloads::refreshQueue()
{
    QList<DownloadQueue::Entry> entries;
    // Needs both the window and the queue; callers see to that.
    for (const int id : m_queue->ids())
        entries.append(m_queue->entry(id));
    m_window->showQueue(entries);
}

// The window's detail part follows one entry: its title, file and progress.
void BookDownloads::show(int id)
{
    // Recorded even without a window, since fetcher(), currentTitle() and cancel() go by it too.
    m_shown = id;
    if (!m_window || !m_queue)
        return;
    const DownloadQueue::Entry entry = m_queue->entry(id);
    m_window->startBook(entry.title, entry.bookPath, m_resumeNotes.value(id));
    m_window->showProgress(entry.progress);
}

void BookDownloads::cancel()
{
    if (!m_queue)
        return;
    // Disabled before the queue is told, so the same cancel cannot be clicked twice. Only the
    // entry on show is cancelled.
    if (m_window)
        m_window->cancelButton()->setEnabled(false);
    m_queue->cancel(m_shown);
}

QString BookDownloads::exitNote() const
{
    if (!isRunning())
        return {};
    QStringList books;
    for (const DownloadQueue::Entry &entry : m_queue->unfinished()) {
        // The books are joined into one sentence, such as 《A》等待下载，《B》正在下载（已完成 12/300 章）, followed
        // by the note that finished chapters are kept.
        if (entry.state == DownloadQueue::State::Waiting)
            books.append(QStringLiteral("《%1》等待下载").arg(entry.title));
        else
            books.append(QStringLiteral("《%1》正在下载（已完成 %2/%3 章）")
                             .arg(entry.title)
                             .arg(entry.progress.done)
                             .arg(entry.progress.total));
    }
    return books.join(QStringLiteral("，"))
           + QStringLiteral("。退出将停止下载，已下载的章节会保留，"
                            "以后再下载这本书时从中断处继续。");
}

void BookDownloads::onChanged(int id)
{
    const DownloadQueue::Entry entry = m_queue->entry(id);
    // A download that starts while the one on show has ended takes the window.
    if (id != m_shown && entry.state == DownloadQueue::State::Running
        && m_queue->entry(m_shown).state != DownloadQueue::State::Running)
        show(id);
    // An entry that is waiting or has ended is not drawn here; onFinished() draws the end. A
    // change to another entry reaches only the queue list below.
    if (m_window && id == m_shown && entry.state == DownloadQueue::State::Running)
        m_window->showProgress(entry.progress);
    if (m_window)
        refreshQueue();
    updateTip();
}

void BookDownloads::updateTip()
{
    QStringList lines;
    // One line for each running book, none for those waiting. With none running the text is empty,
    // which clears the tip.
    for (const DownloadQueue::Entry &entry : m_queue->unfinished()) {
        if (entry.state == DownloadQueue::State::Running)
            lines.append(downloadTipLine(entry.title, entry.progress));
    }
    m_browser.host().setBackgroundTaskTip(lines.join(QLatin1Char('\n')));
}

// The table of contents changed: a rebuild is offered. When the book holds chapters the
// table no longer lists, the question says how many would go, "否" is the default, and a
// rebuild keeps the book as it was beside it.
void BookDownloads::offerRebuild(const QString &bookPath, const QString &title,
                                 const QString &message, int lost)
{
    const QString question =
        lost == 0
            ? QStringLiteral("《%1》：%2\n\n要按现在的目录重新下载整本书吗？").arg(title, message)
            : QStringLiteral("《%1》：%2\n\n现在的目录里没有书中的 %3 章。按现在的目录重新下载，"
                             "这 %3 章会从书里去掉（原来的书另存一份，名字后面加“（旧）”）。\n\n"
                             "要重新下载吗？")
                  .arg(title, message)
                  .arg(lost);
    // The last argument of ask() is the default button. On yes the update is queued again as a
    // rebuild, and the final flag asks for the copy of the old book only when chapters would be
    // lost, as the question promised.
    if (m_browser.messageBoxes().ask(m_window, QMessageBox::Question, QStringLiteral("检查更新"),
                                     question, QMessageBox::Yes | QMessageBox::No,
                                     lost == 0 ? QMessageBox::Yes : QMessageBox::No)
        == QMessageBox::Yes)
        show(m_queue->addUpdate(bookPath, m_settings, true, lost > 0));
}

void BookDownloads::onFinished(int id)
{
    updateTip();
    const DownloadQueue::Entry entry = m_queue->entry(id);
    if (entry.isUpdate) {
        BookUpdater *updater = m_queue->updater(id);
        // The reader reloads the book only when the update changed its file; any other outcome
        // leaves the open book alone.
        if (updater
            && (updater->outcome() == BookUpdater::Outcome::Updated
                || updater->outcome() == BookUpdater::Outcome::Rebuilt))
            m_browser.host().reloadUpdatedBook(entry.bookPath);
        if (m_window && id == m_shown) {
            m_window->showUpdateFinished(entry.message);
            m_window->show();
        }
        // Comes last because the question waits for an answer: by now the window already shows the
        // result. The count of removed chapters decides its wording and default button.
        if (updater && updater->outcome() == BookUpdater::Outcome::ListChanged)
            offerRebuild(entry.bookPath, entry.title, entry.message, updater->changes().removed);
        return;
    }
    BookFetcher *fetcher = m_queue->fetcher(id);
    const bool cancelled = entry.state == DownloadQueue::State::Cancelled;
    // Without a fetcher the lists and the error stay empty, and the book is not opened at the end.
    const QList<PageLink> failed = fetcher ? fetcher->failedChapters() : QList<PageLink>();
    const QString error = fetcher ? fetcher->errorString() : QString();
    if (m_window && id == m_shown) {
        m_window->showFinished(cancelled, entry.progress, failed,
                               fetcher ? fetcher->failureReasons() : QStringList(), error);
        // Nothing left to say: the reader shows the book.
        if (!cancelled && failed.isEmpty() && error.isEmpty() && !m_queue->hasUnfinished())
            m_window->hide();
        else {
            m_window->show();
            m_window->raise();
        }
    }
    // Failed chapters do not keep the book from opening, only a cancel or an error does. With 3 of
    // 200 chapters failed and no error, the window stays up with those 3 and the book opens as
    // well.
    if (!cancelled && error.isEmpty() && fetcher)
        openBook(fetcher->outputPath());
}

void BookDownloads::openBook(const QString &path)
{
    m_browser.host().handOverBook(path, BrowserHost::BookStart::AtFirstChapter);
}

} // namespace Qel3
