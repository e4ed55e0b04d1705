/*
 * Builds the objects the windows share on demand and takes them down in a fixed order. Asking for
 * the URL cache makes the profile, its downloads keeper and the address history on the way, so
 * callers need not prepare them. Host services are fetched through m_host at each call, so a
 * change of host takes effect at once. Windows are tracked by guarded pointers, which turn null
 * when a window deletes itself.
 */
#include "browser/browser.h"

#include "browser/bookdownload/bookdialog.h"
#include "browser/bookdownload/bookdownloads.h"
#include "browser/page/pagecommands.h"
#include "browser/profile/browserprofile.h"
#include "browser/profile/browserurlcache.h"
#include "browser/profile/downloads.h"
#include "browser/window/frmie.h"
#include "platform/urlhistory.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

namespace Qel3 {

Browser::Browser(BrowserHost &host, const QString &storageFolder, QObject *parent)
    : QObject(parent)
    , m_host(&host)
    , m_storageFolder(storageFolder.isEmpty() ? defaultBrowserStorageFolder() : storageFolder)
    , m_takenNames(std::make_shared<TakenPageNames>())
{
}

Browser::~Browser()
{
    // Harmless after an earlier shutdown(): the downloads pointer is null and the window list
    // empty by then.
    shutdown();
    // The cache and the history before the profile they read.
    m_urlCacheCalls.setStore(nullptr);
    delete m_urlCache;
    delete m_urlHistory;
    delete m_profile;
}

void Browser::setHost(BrowserHost *host)
{
    m_host = host ? host : &m_idleHost;
}

// The current host must lend a launcher when this is called; the registry and the message boxes
// follow the same rule.
ShellLauncher &Browser::shell() const
{
    ShellLauncher *shell = m_host->shell();
    Q_ASSERT(shell);
    return *shell;
}

const MessageBoxes &Browser::messageBoxes() const
{
    const MessageBoxes *boxes = m_host->messageBoxes();
    Q_ASSERT(boxes);
    return *boxes;
}

Registry &Browser::registry() const
{
    Registry *registry = m_host->registry();
    Q_ASSERT(registry);
    return *registry;
}

QWebEngineProfile *Browser::profile()
{
    // m_profile is set before the keeper is built, so a call back into profile() from there would
    // not make a second one.
    if (!m_profile) {
        m_profile = makeBrowserProfile(m_storageFolder, this);
        m_downloads = new BrowserDownloads(m_profile, *this);
    }
    return m_profile;
}

BrowserDownloads *Browser::downloads()
{
    profile();
    return m_downloads;
}

UrlHistory *Browser::urlHistory()
{
    if (!m_urlHistory) {
        m_urlHistory = new UrlHistory(m_storageFolder + QLatin1String("/visited-urls.txt"),
                                      UrlHistory::kDefaultCapacity, this);
    }
    return m_urlHistory;
}

BrowserUrlCache *Browser::urlCacheStore()
{
    if (!m_urlCache) {
        QWebEngineProfile *shared = profile();
        // A child of the profile, so it cannot outlive it; the guarded member then turns null.
        m_urlCache = new BrowserUrlCache(shared, urlHistory(), shared);
    }
    return m_urlCache;
}

BookDownloads *Browser::bookDownloads()
{
    if (!m_bookDownloads)
        m_bookDownloads = new BookDownloads(*this);
    return m_bookDownloads;
}

void Browser::stopBookDownloads()
{
    // The member is null before the destructor runs, so existingBookDownloads() cannot hand out a
    // half-destroyed object.
    delete std::exchange(m_bookDownloads, nullptr);
}

frmIE *Browser::newWindow()
{
    return new frmIE(*this);
}

void Browser::addWindow(frmIE *window)
{
    // Closed windows leave null entries behind; they are dropped whenever a window is added.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
}

// Returns a separate list of plain pointers, so shutdown() can delete from it while the guarded
// entries in m_windows turn null.
QList<frmIE *> Browser::windows() const
{
    QList<frmIE *> open;
    for (const QPointer<frmIE> &window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

BrowserStatusBar *Browser::statusBarOf(const QWebEnginePage *page) const
{
    // Goes from the page to its view, then to the top-level window; a view inside another kind of
    // window fails the cast and gives nullptr.
    QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr;
    frmIE *window = view ? qobject_cast<frmIE *>(view->window()) : nullptr;
    return window ? window->browserStatus() : nullptr;
}

void Browser::shutdown()
{
    // A book being downloaded stops and keeps what is done; its hidden page goes first.
    stopBookDownloads();
    // The windows end without further events, before the web profile they use.
    qDeleteAll(windows());
    m_windows.clear();
}

QDateTime Browser::takeClockNow() const
{
    return m_takeClock ? m_takeClock() : QDateTime::currentDateTime();
}

PageDialogAnswer Browser::askPageDialog(const PageDialogRequest &request) const
{
    return m_pageDialogs ? m_pageDialogs(request) : showPageDialog(request);
}

QString Browser::chooseSaveFile(QWidget *parent, const QString &suggested,
                                QWebEngineDownloadRequest::SavePageFormat *format) const
{
    if (m_saveFileChooser)
        return m_saveFileChooser(parent, suggested, format);
    return chooseWithSaveDialog(parent, suggested, format);
}

bool Browser::runBookDialog(BookDownloadDialog &dialog) const
{
    return m_bookDialogRunner ? m_bookDialogRunner(dialog) : dialog.exec() == QDialog::Accepted;
}

} // namespace Qel3
