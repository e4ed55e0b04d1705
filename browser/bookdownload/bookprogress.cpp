/*
 * Turns the state of book downloads into Chinese text and shows it in one reusable window. The
 * free functions build single lines for the window and for the tray tip; the window's methods put
 * them into its widgets. startBook resets the window for a book, showProgress may then run many
 * times, and showFinished or showUpdateFinished ends the run. The window does no downloading: its
 * buttons only emit signals for the owner to act on. The title given to startBook is kept, because
 * the closing texts name the book without being given it again.
 */
#include "browser/bookdownload/bookprogress.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Qel3 {

// The unit is picked from the unrounded value in steps of 1024: 36045 gives "35.2 KB/秒", 1572864
// gives "1.5 MB/秒" and 820 stays in whole bytes. A negative speed counts as 0.
QString formatSpeed(double bytesPerSecond)
{
    if (bytesPerSecond < 0)
        bytesPerSecond = 0;
    if (bytesPerSecond >= 1024.0 * 1024.0)
        return QStringLiteral("%1 MB/秒").arg(bytesPerSecond / (1024.0 * 1024.0), 0, 'f', 1);
    if (bytesPerSecond >= 1024.0)
        return QStringLiteral("%1 KB/秒").arg(bytesPerSecond / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 B/秒").arg(qRound(bytesPerSecond));
}

// Any negative number means the time is not known yet; 0 is a real value and goes to durationText.
QString formatTimeLeft(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("正在估算剩余时间");
    return QStringLiteral("剩余约 ") + durationText(seconds);
}

QString downloadTipLine(const QString &title, const BookFetcher::Progress &progress)
{
    return QStringLiteral("下载《%1》：%2/%3 章").arg(title).arg(progress.done).arg(progress.total);
}

// With nothing done the result is empty, which startBook takes as the sign to hide the resume
// line. For 6 chapters done of 30 the caller passes 6 and 24.
QString resumeNote(int chaptersDone, int chaptersLeft)
{
    if (chaptersDone <= 0)
        return {};
    return QStringLiteral("继续下载：已有 %1 章，还差 %2 章").arg(chaptersDone).arg(chaptersLeft);
}

QString queueLine(const DownloadQueue::Entry &entry)
{
    QString state;
    switch (entry.state) {
    case DownloadQueue::State::Waiting:
        state = QStringLiteral("等待中");
        break;
    case DownloadQueue::State::Running:
        // A total of 0 means that the chapters are not counted yet, so the line speaks of reading
        // the table of contents instead of showing "0/0".
        state = entry.progress.total > 0 ? QStringLiteral("下载中 %1/%2 章")
                                               .arg(entry.progress.done)
                                               .arg(entry.progress.total)
                                         : QStringLiteral("正在读取目录");
        break;
    case DownloadQueue::State::Done:
        // A message from the queue replaces the plain "已完成", while for a failed download it is
        // added after the prefix.
        state = entry.message.isEmpty() ? QStringLiteral("已完成") : entry.message;
        break;
    case DownloadQueue::State::Failed:
        state = QStringLiteral("失败：") + entry.message;
        break;
    case DownloadQueue::State::Cancelled:
        state = QStringLiteral("已取消");
        break;
    }
    // The three texts go in through one arg call, which fills all places in a single pass. A title
    // that itself contains "%2" or "%3" is therefore left as it is.
    return QStringLiteral("《%1》%2　%3")
        .arg(entry.title, entry.isUpdate ? QStringLiteral("（检查更新）") : QString(), state);
}

// Qt::Window makes this a window of its own even when it has a parent. The widgets are children of
// the window, so it deletes them. startBook decides which buttons and lines show for a run, so it
// belongs before the first show.
BookProgressWindow::BookProgressWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBookProgress"));
    setWindowTitle(QStringLiteral("下载全书"));
    setMinimumWidth(420);

    m_queue = new QListWidget(this);
    m_queue->setObjectName(QStringLiteral("lstQueue"));
    m_queue->setMaximumHeight(120);
    m_queue->hide();
    m_book = new QLabel(this);
    m_book->setObjectName(QStringLiteral("lblBook"));
    QFont bold = m_book->font();
    bold.setBold(true);
    m_book->setFont(bold);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("lblPath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    m_resume = new QLabel(this);
    m_resume->setObjectName(QStringLiteral("lblResume"));
    m_resume->hide();
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgChapters"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("lblCurrent"));
    m_speed = new QLabel(this);
    m_speed->setObjectName(QStringLiteral("lblSpeed"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_failures = new QListWidget(this);
    m_failures->setObjectName(QStringLiteral("lstFailures"));
    m_failures->setMaximumHeight(140);

    auto makeButton = [this](const QString &name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(name);
        return button;
    };
    m_retry = makeButton(QStringLiteral("cmdRetry"), QStringLiteral("重试"));
    m_open = makeButton(QStringLiteral("cmdOpen"), QStringLiteral("阅读"));
    m_cancel = makeButton(QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    m_close = makeButton(QStringLiteral("cmdClose"), QStringLiteral("关闭"));
    connect(m_cancel, &QPushButton::clicked, this, &BookProgressWindow::cancelRequested);
    connect(m_retry, &QPushButton::clicked, this, &BookProgressWindow::retryRequested);
    connect(m_open, &QPushButton::clicked, this, &BookProgressWindow::openRequested);
    // Closing by the button takes the same way as the title bar's: through closeEvent, which only
    // hides the window.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto *counts = new QHBoxLayout;
    counts->addWidget(m_count);
    counts->addStretch(1);
    counts->addWidget(m_speed);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_open);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_queue);
    layout->addWidget(m_book);
    layout->addWidget(m_path);
    layout->addWidget(m_resume);
    layout->addWidget(m_bar);
    layout->addLayout(counts);
    layout->addWidget(m_current);
    layout->addWidget(m_status);
    layout->addWidget(m_failures);
    layout->addLayout(buttons);
}

// Rebuilds the whole list on each call, so items and any selection from before are gone. The id
// kept under Qt::UserRole is what ties a row to its download.
void BookProgressWindow::showQueue(const QList<DownloadQueue::Entry> &entries)
{
    m_queue->clear();
    for (const DownloadQueue::Entry &entry : entries) {
        auto *item = new QListWidgetItem(queueLine(entry), m_queue);
        item->setData(Qt::UserRole, entry.id);
    }
    // A single download is already described by the widgets below, so the list appears from two
    // entries on.
    m_queue->setVisible(entries.size() > 1);
}

// Undoes whatever the previous run left behind, since the same window serves one book after
// another and also a retry. A widget that showFinished changes has to be reset here too, or its
// old state shows during the next download.
void BookProgressWindow::startBook(const QString &title, const QString &path, const QString &resume)
{
    m_title = title;
    m_running = true;
    m_book->setText(QStringLiteral("正在下载《%1》").arg(title));
    m_path->setText(QStringLiteral("保存为：%1").arg(QDir::toNativeSeparators(path)));
    m_resume->setText(resume);
    m_resume->setVisible(!resume.isEmpty());
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator; 0 to 1 shows an empty
    // bar until the total is known.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_count->setText(QStringLiteral("正在准备……"));
    m_current->clear();
    m_speed->clear();
    m_status->hide();
    m_failures->clear();
    m_failures->hide();
    m_cancel->show();
    // BookDownloads::cancel disables this button once it is used, so a new run has to enable it
    // again.
    m_cancel->setEnabled(true);
    m_retry->hide();
    m_open->hide();
    m_close->hide();
}

void BookProgressWindow::showProgress(const BookFetcher::Progress &progress)
{
    m_bar->setRange(0, qMax(1, progress.total));
    // QProgressBar ignores a value outside its range, so done is held within it: 12 of 10 fills
    // the bar at 10, and 0 of 0 shows 0 of 1. The label below gets the numbers as they came.
    m_bar->setValue(qBound(0, progress.done, qMax(1, progress.total)));
    m_count->setText(QStringLiteral("已完成 %1/%2 章").arg(progress.done).arg(progress.total));
    // A wait the site asked for takes the place of the chapter title, as nothing would seem to
    // move meanwhile.
    if (progress.hostWaitSeconds > 0)
        m_current->setText(QStringLiteral("网站要求等待 %1 秒…").arg(progress.hostWaitSeconds));
    else
        m_current->setText(progress.currentTitle.isEmpty()
                               ? QString()
                               : QStringLiteral("正在下载：%1").arg(progress.currentTitle));
    m_speed->setText(formatSpeed(progress.bytesPerSecond) + QStringLiteral("　")
                     + formatTimeLeft(progress.secondsLeft));
}

void BookProgressWindow::showFinished(bool cancelled, const BookFetcher::Progress &progress,
                                      const QList<PageLink> &failed, const QStringList &reasons,
                                      const QString &error)
{
    m_running = false;
    // Brings the bar and the count to their final numbers. It also fills the current chapter and
    // the speed, so those two are cleared after it, not before.
    showProgress(progress);
    m_current->clear();
    m_speed->clear();
    // The order of the tests matters: an error wins over a cancel, and a cancel over failed
    // chapters. The failure list below is filled in each of these cases.
    if (!error.isEmpty()) {
        m_book->setText(QStringLiteral("《%1》没有保存下来").arg(m_title));
        m_status->setText(error);
    } else if (cancelled) {
        m_book->setText(QStringLiteral("已取消下载《%1》").arg(m_title));
        m_status->setText(QStringLiteral("已下载的 %1 章已保存。再次下载这本书时，会从中断处继续。")
                              .arg(progress.done));
    } else if (failed.isEmpty()) {
        m_book->setText(QStringLiteral("《%1》下载完成").arg(m_title));
        m_status->setText(QStringLiteral("共 %1 章，已在阅读器中打开。").arg(progress.done));
    } else {
        m_book->setText(
            QStringLiteral("《%1》下载完成，有 %2 章失败").arg(m_title).arg(failed.size()));
        m_status->setText(
            QStringLiteral("以下章节没有下载成功，书中暂缺。可以点击“重试”再下载它们："));
    }
    m_status->show();
    m_failures->clear();
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const PageLink &link = failed.at(i);
        QString line = link.text.isEmpty() ? link.url.toString() : link.text;
        // value gives an empty string past the end of a shorter reasons list, so at is reached
        // only with an index that exists.
        if (!reasons.value(i).isEmpty())
            line += QStringLiteral("（%1）").arg(reasons.at(i));
        auto *item = new QListWidgetItem(line, m_failures);
        item->setToolTip(link.url.toString());
    }
    m_failures->setVisible(!failed.isEmpty());
    m_cancel->hide();
    m_retry->setVisible(!failed.isEmpty());
    // Offered only after a cancel that left something to read: 12 chapters done shows the button,
    // 0 hides it. A download that ran to its end without an error is opened by
    // BookDownloads::onFinished itself.
    m_open->setVisible(cancelled && error.isEmpty() && progress.done > 0);
    m_close->show();
    m_close->setDefault(true);
}

// Takes the title from the last startBook. The bar and the count keep their last numbers, and
// retry stays hidden because an update's result comes as one message, without a list of failed
// chapters.
void BookProgressWindow::showUpdateFinished(const QString &message)
{
    m_running = false;
    m_book->setText(QStringLiteral("《%1》检查更新").arg(m_title));
    m_current->clear();
    m_speed->clear();
    m_status->setText(message);
    m_status->show();
    m_failures->clear();
    m_failures->hide();
    m_cancel->hide();
    m_retry->hide();
    m_open->hide();
    m_close->show();
    m_close->setDefault(true);
}

void BookProgressWindow::closeEvent(QCloseEvent *event)
{
    // Closing a running download's window leaves the download running, out of sight.
    hide();
    // Ignoring the event stops Qt from going on with the close, so the window and its contents
    // remain for the next show.
    event->ignore();
}

} // namespace Qel3
