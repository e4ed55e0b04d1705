#pragma once

#include "bookfetch/bookfetcher.h"
#include "bookfetch/downloadqueue.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

// The small window of the whole-book downloads: the list of them when there are several
// (waiting, running, done, failed), then, for the one on show, a progress bar, chapters
// done of all, the chapter being fetched, speed and time left, and "取消". At the end it
// lists the chapters that failed, with "重试". Closing it while downloads run only hides
// it: they go on in the background (their progress is in the tray icon's tip).

namespace Qel3 {

// "35.2 KB/秒", "1.5 MB/秒", "820 B/秒".
QString formatSpeed(double bytesPerSecond);
// "剩余约 1 小时 5 分", "剩余约 2 分 10 秒", "剩余约 45 秒"; "正在估算剩余时间" when unknown.
QString formatTimeLeft(int seconds);
// The line of a running download in the tray icon's tip: "下载《书名》：12/500 章".
QString downloadTipLine(const QString &title, const BookFetcher::Progress &progress);
// The line of a download that completes an unfinished book:
// "继续下载：已有 6 章，还差 24 章"; empty when nothing is done yet.
QString resumeNote(int chaptersDone, int chaptersLeft);
// One download in the list: "《书名》　等待中", "《书名》　下载中 12/500 章",
// "《书名》　已完成：500 章", "《书名》　失败：3 章没有下载到"; an update says "检查更新".
QString queueLine(const DownloadQueue::Entry &entry);

class BookProgressWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BookProgressWindow(QWidget *parent = nullptr);

    // A new download of the book into path; resume (see resumeNote) says what an earlier
    // run left in it.
    void startBook(const QString &title, const QString &path, const QString &resume = {});
    void showProgress(const BookFetcher::Progress &progress);
    // The download ended: what was written, what failed and why (reasons in the order
    // of failed; may be shorter), or why the book could not be written at all.
    void showFinished(bool cancelled, const BookFetcher::Progress &progress,
                      const QList<PageLink> &failed, const QStringList &reasons = {},
                      const QString &error = {});
    // An update ended: what became of it ("新增 3 章", "没有新章节", "目录有变动：…").
    void showUpdateFinished(const QString &message);
    bool isRunning() const { return m_running; }
    // The list of every download of the session; shown when there are two or more.
    void showQueue(const QList<DownloadQueue::Entry> &entries);

    QListWidget *queueList() const { return m_queue; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *countLabel() const { return m_count; }
    QLabel *currentLabel() const { return m_current; }
    QLabel *speedLabel() const { return m_speed; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *pathLabel() const { return m_path; }
    QLabel *resumeLabel() const { return m_resume; }
    QListWidget *failureList() const { return m_failures; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void cancelRequested();
    void retryRequested();
    void openRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_title;
    bool m_running = false;
    QListWidget *m_queue;
    QLabel *m_book;
    QLabel *m_path;
    QLabel *m_resume;
    QProgressBar *m_bar;
    QLabel *m_count;
    QLabel *m_current;
    QLabel *m_speed;
    QLabel *m_status;
    QListWidget *m_failures;
    QPushButton *m_cancel;
    QPushButton *m_retry;
    QPushButton *m_open;
    QPushButton *m_close;
};

} // namespace Qel3
