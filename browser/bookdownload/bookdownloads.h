#pragma once

#include "bookfetch/bookfetcher.h"

#include <QHash>
#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QWidget;
QT_END_NAMESPACE

// The whole-book downloads of the browser: several at a time, queued one after another
// per site (DownloadQueue), fetched with the browser profile's cookies and voice,
// independent of the window they were asked from (they go on when that window closes,
// with their progress in the tray icon's tip). At the end a book opens in the reader as
// a taken page does. Updates of downloaded books ("检查更新") go through the same queue.
// The program's exit asks first, naming every unfinished download, and stops them; the
// fetcher keeps what is done, so the same table of contents resumes later.

namespace Qel3 {

class BookDownloadDialog;
class BookProgressWindow;
class Browser;
class ChapterListFetcher;
class DownloadQueue;
class ProfileNetworkAccess;
class WebScriptPageLoader;

class BookDownloads : public QObject
{
    Q_OBJECT

public:
    // The browser's downloads (Browser::bookDownloads() makes them): fetched with its
    // profile, the confirming dialog answered as it says, the books opened in its host's
    // reader. Deleting them is the exit: running downloads stop (what is done is kept)
    // and everything goes, before the web profile does.
    explicit BookDownloads(Browser &browser);
    ~BookDownloads() override;

    // Where books are written: the folder of the pages taken into the reader (the
    // program's current directory).
    static QString bookFolder();
    // Where unfinished downloads and the sources of downloaded books are kept: the same
    // folder as qel3-fetchbook's, so that either can update the other's books.
    static QString stateFolder();

    // Asks about the book whose table of contents window shows and queues it on yes. A
    // list the site splits over pages is read whole first. While the same table of
    // contents is queued, shows the downloads instead.
    void offer(QWidget *window, const QUrl &tableOfContents, const ChapterList &list);
    // Queues job as it stands: its output path (for a resumed download, the unfinished
    // book of the earlier run) and resumeNote, what the window says an earlier run left,
    // are the dialog's (BookDownloadDialog::job(), resumeNote()).
    void start(const BookJob &job, const QString &resumeNote = {});
    // Queues an update of a downloaded book; says so when its source is not known.
    void update(const QString &bookPath);
    // Stops the download on show in the window.
    void cancel();
    bool isRunning() const;

    // What the exit question says while books download, naming each; empty when none.
    QString exitNote() const;

    DownloadQueue *queue() const { return m_queue; }
    // The fetcher of the download on show in the window (the one started last).
    BookFetcher *fetcher() const;
    BookProgressWindow *progressWindow() const;
    QString currentTitle() const;

    // Chapters are paused between as the settings say; tests set 0. A download started
    // from the dialog takes the pause chosen there.
    void setSettings(const FetchSettings &settings);

private:
    void ensureQueue();
    void ask(QWidget *window, const QUrl &tableOfContents, const ChapterList &list);
    void showWindow();
    void refreshQueue();
    void show(int id);
    void onChanged(int id);
    void onFinished(int id);
    void offerRebuild(const QString &bookPath, const QString &title, const QString &message,
                      int lostChapters);
    void updateTip();
    void openBook(const QString &path);

    Browser &m_browser;
    FetchSettings m_settings;
    ProfileNetworkAccess *m_network = nullptr;
    WebScriptPageLoader *m_loader = nullptr;
    DownloadQueue *m_queue = nullptr;
    ChapterListFetcher *m_listPages = nullptr;
    QPointer<BookProgressWindow> m_window;
    int m_shown = 0;                   // the entry on show in the window
    QHash<int, QString> m_resumeNotes; // by entry: what an earlier run left (resumeNote)
};

} // namespace Qel3
