#pragma once

#include "browser/iemodule.h"
#include "browser/page/pagedialogs.h"
#include "browser/page/pagetaker.h"
#include "browserlink/browserhost.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/urlcache.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebEngineDownloadRequest>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QWebEnginePage;
class QWebEngineProfile;
QT_END_NAMESPACE

// The browser: everything the browser windows share. It owns the windows (each made
// through it), the one web profile and its storage folder, the keeper of the profile's
// downloads, the address history and the URL cache over them, the whole-book downloads,
// and the module's shared values (home page, title suffix, search addresses), of which
// there is one copy however many windows are open. The reader behind the windows is the
// host given to it.
//
// Exit goes through shutdown(): the whole-book downloads stop (what is done is kept),
// then every window of this browser goes, all before the profile they use.

namespace Qel3 {

class BookDownloadDialog;
class BookDownloads;
class BrowserDownloads;
class BrowserStatusBar;
class BrowserUrlCache;
class UrlHistory;
class frmIE;

class Browser : public QObject
{
    Q_OBJECT

public:
    // host is the reader behind the windows, which lends them its shell launcher, registry
    // and message boxes. storageFolder is where the profile and the address history live;
    // empty for "<writableDataFolder()>/browser". The caller keeps the host.
    explicit Browser(BrowserHost &host, const QString &storageFolder = QString(),
                     QObject *parent = nullptr);
    ~Browser() override;

    BrowserHost &host() const { return *m_host; }
    // Another host; nullptr for none (the reader went first): the windows' requests then
    // do nothing, and nothing may be lent until a host is given again.
    void setHost(BrowserHost *host);
    // What starts other programs, shows the message boxes of the windows and keeps the
    // settings (the home page, the pause between requests): the host's.
    ShellLauncher &shell() const;
    const MessageBoxes &messageBoxes() const;
    Registry &registry() const;
    QString storageFolder() const { return m_storageFolder; }

    // The module's values shared by every window (each window's load rewrites them).
    IESettings &settings() { return m_settings; }

    // The shared profile, made on first use with its downloads keeper.
    QWebEngineProfile *profile();
    BrowserDownloads *downloads();
    // The history of visited addresses, kept in the storage folder; made on first use.
    UrlHistory *urlHistory();
    // What the browser keeps for the user as a URL cache store (over the profile and the
    // address history); made on first use.
    BrowserUrlCache *urlCacheStore();
    // The URL cache calls the history clearing goes through; over no store until the
    // first window (or installBrowserUrlCache()) gives it the browser's own.
    UrlCache &urlCache() { return m_urlCacheCalls; }

    // The whole-book downloads, made on first use; existingBookDownloads() never makes
    // them.
    BookDownloads *bookDownloads();
    BookDownloads *existingBookDownloads() const { return m_bookDownloads; }
    // The whole-book downloads stop and go (what is done is kept), before the profile.
    void stopBookDownloads();

    // A new window of this browser, not yet shown; it deletes itself when closed.
    frmIE *newWindow();
    // The windows of this browser that are open, oldest first.
    QList<frmIE *> windows() const;
    // The status line at the foot of the browser window that shows page; nullptr when no
    // browser window shows it.
    BrowserStatusBar *statusBarOf(const QWebEnginePage *page) const;
    // Exit: the whole-book downloads stop, then every window goes.
    void shutdown();

    // The names of pages being taken into the reader, held until their files are written.
    std::shared_ptr<TakenPageNames> takenPageNames() const { return m_takenNames; }
    // The clock that names taken pages; an empty function is the system clock.
    void setTakeClock(TakeClock clock) { m_takeClock = std::move(clock); }
    QDateTime takeClockNow() const;

    // The address-rewrite hook consulted before every navigation (none by default: every
    // address stays as it is). An empty function removes it.
    void setSearchUrlHook(SearchUrlHook hook) { m_searchUrlHook = std::move(hook); }
    const SearchUrlHook &searchUrlHook() const { return m_searchUrlHook; }

    // How a page's script dialogs are answered: shown modally by default; an empty
    // handler restores real dialogs.
    void setPageDialogHandler(PageDialogHandler handler) { m_pageDialogs = std::move(handler); }
    PageDialogAnswer askPageDialog(const PageDialogRequest &request) const;

    // Where to save a page and in which form ("另存为"); an empty path cancels. The save
    // dialog by default; an empty function restores it.
    using SaveFileChooser =
        std::function<QString(QWidget *parent, const QString &suggested,
                              QWebEngineDownloadRequest::SavePageFormat *format)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_saveFileChooser = std::move(chooser); }
    QString chooseSaveFile(QWidget *parent, const QString &suggested,
                           QWebEngineDownloadRequest::SavePageFormat *format) const;

    // How the whole-book download's confirming dialog is answered: shown modally by
    // default; an empty function restores it. True for yes.
    using BookDialogRunner = std::function<bool(BookDownloadDialog &dialog)>;
    void setBookDialogRunner(BookDialogRunner runner) { m_bookDialogRunner = std::move(runner); }
    bool runBookDialog(BookDownloadDialog &dialog) const;

private:
    friend class frmIE;
    void addWindow(frmIE *window);

    BrowserHost m_idleHost; // while no reader is behind the windows
    BrowserHost *m_host;
    const QString m_storageFolder;
    IESettings m_settings;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<BrowserDownloads> m_downloads;
    QPointer<UrlHistory> m_urlHistory;
    QPointer<BrowserUrlCache> m_urlCache;
    UrlCache m_urlCacheCalls;
    BookDownloads *m_bookDownloads = nullptr;
    QList<QPointer<frmIE>> m_windows;
    std::shared_ptr<TakenPageNames> m_takenNames;
    TakeClock m_takeClock;
    SearchUrlHook m_searchUrlHook;
    PageDialogHandler m_pageDialogs;
    SaveFileChooser m_saveFileChooser;
    BookDialogRunner m_bookDialogRunner;
};

} // namespace Qel3
