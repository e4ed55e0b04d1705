#pragma once

#include "bookfetch/bookfetcher.h"

#include <QObject>
#include <QPointer>

#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QWidget;
QT_END_NAMESPACE

// The whole-book downloads of the browser: one book at a time, fetched with the browser
// profile's cookies and voice, independent of the window it was asked from (it goes on
// when that window closes, with its progress in the tray icon's tip). At the end the
// book opens in the reader as a taken page does. The program's exit asks first and stops
// it; the fetcher keeps what is done, so the same table of contents resumes later.

namespace Qel3 {

class BookDownloadDialog;
class BookProgressWindow;
class ProfileNetworkAccess;
class WebScriptPageLoader;

class BookDownloads : public QObject
{
    Q_OBJECT

public:
    // The downloads of the process, made on first use.
    static BookDownloads *instance();
    // The instance when there is one; never makes it.
    static BookDownloads *existing();
    // Exit: a running download stops (what is done is kept) and everything goes, before
    // the web profile does.
    static void shutdown();

    // How the confirming dialog is answered: shown modally by default; tests answer it.
    using DialogRunner = std::function<bool(BookDownloadDialog &dialog)>;
    static void setDialogRunner(DialogRunner runner);

    // Where books are written: the folder of the pages taken into the reader (the
    // program's current directory).
    static QString bookFolder();
    // Where the fetcher keeps unfinished books, so that the same table of contents resumes.
    static QString stateFolder();

    // Asks about the book whose table of contents window shows and downloads it on yes.
    // While another book downloads, says so instead (or shows its progress, when it is
    // the same table of contents).
    void offer(QWidget *window, const QUrl &tableOfContents, const ChapterList &list);
    void start(const BookJob &job);
    void cancel();
    bool isRunning() const;

    // What the exit question says while a book downloads; empty when none does.
    QString exitNote() const;

    BookFetcher *fetcher() const { return m_fetcher; }
    BookProgressWindow *progressWindow() const;
    QString currentTitle() const { return m_job.title; }

    // Chapters are paused between as the settings say; tests set 0. A download started
    // from the dialog takes the pause chosen there.
    void setSettings(const FetchSettings &settings);

private:
    BookDownloads();
    ~BookDownloads() override;

    void ensureFetcher();
    void onProgress();
    void onFinished(bool cancelled);
    void openBook();

    FetchSettings m_settings;
    ProfileNetworkAccess *m_network = nullptr;
    WebScriptPageLoader *m_loader = nullptr;
    BookFetcher *m_fetcher = nullptr;
    QPointer<BookProgressWindow> m_window;
    BookJob m_job;
};

} // namespace Qel3
