#include "browser/profile/downloads.h"

#include "browser/browser.h"
#include "browser/profile/downloadline.h"
#include "browser/window/browserstatus.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Qel3 {

namespace {

// Enough names for any folder a person keeps.
constexpr int kMaxNumberedNames = 10000;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies source into a file created at target, exclusively and without following a
// link. Returns 0, or the errno of the failure; EEXIST when target is taken.
int copyExclusively(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return EIO;
    const int fd = ::open(QFile::encodeName(target).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = out.flush() && ok;
    out.close();
    if (!ok) {
        // Only the file made here is removed.
        ::unlink(QFile::encodeName(target).constData());
        return EIO;
    }
    return 0;
}

// Says something at the foot of the download's window; a failure with no window left
// to say it in gets a message box.
void tell(const MessageBoxes &boxes, const QPointer<BrowserStatusBar> &status, const QString &text,
          bool failure)
{
    if (status)
        status->showNotice(text);
    else if (failure)
        boxes.show(nullptr, QMessageBox::Warning, QString(), text);
}

} // namespace

bool isTextDownload(const QString &mimeType, const QString &suggestedName)
{
    return mimeType.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive)
           || suggestedName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

QString downloadFileName(const QString &suggestedName, bool text)
{
    QString name = suggestedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("download");
    if (text && !name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        name += QLatin1String(".txt");
    return name;
}

QString numberedFileName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name + QStringLiteral("-%1").arg(n);
    return name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot);
}

QString placeFileExclusively(const QString &source, const QString &folder, const QString &name,
                             QString *error)
{
    const QByteArray from = QFile::encodeName(source);
    bool linksWork = true;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString target = QDir(folder).filePath(n == 1 ? name : numberedFileName(name, n));
        int failure = 0;
        if (linksWork) {
            // link() fails on any existing name, a dangling link included.
            if (::link(from.constData(), QFile::encodeName(target).constData()) == 0)
                return target;
            failure = errno;
            if (failure != EEXIST) {
                // No hard links on this file system: copy instead.
                linksWork = false;
                failure = copyExclusively(source, target);
            }
        } else {
            failure = copyExclusively(source, target);
        }
        if (failure == 0)
            return target;
        if (failure != EEXIST) {
            if (error)
                *error = errorText(failure);
            return QString();
        }
    }
    if (error)
        *error = errorText(EEXIST);
    return QString();
}

BrowserDownloads::BrowserDownloads(QWebEngineProfile *profile, Browser &browser)
    : QObject(profile)
    , m_browser(browser)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &BrowserDownloads::onDownloadRequested);
}

namespace {

// A cancelled download's partial file may still be closed or written by the engine after it
// reports the end, so a folder that cannot be removed at once is tried again a little later.
void removeWorkFolder(const std::shared_ptr<QTemporaryDir> &dir, int attempt = 0)
{
    if (dir->remove() || attempt >= 5)
        return;
    QTimer::singleShot(200 << attempt, [dir, attempt] { removeWorkFolder(dir, attempt + 1); });
}

} // namespace

void BrowserDownloads::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    // Saving the page (File > Save as) goes where the user chose.
    if (download->isSavePageDownload()
        || download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    const bool text = isTextDownload(download->mimeType(), download->suggestedFileName());
    const QString name = downloadFileName(download->suggestedFileName(), text);
    // Taken pages go into the current directory; downloads join them.
    const QString folder = QDir::currentPath();
    QPointer<BrowserStatusBar> status = m_browser.statusBarOf(download->page());

    // The engine writes into a private folder (mode 0700) on the same file system.
    auto work = std::make_shared<QTemporaryDir>(
        QDir(folder).filePath(QStringLiteral(".qel3-download-XXXXXX")));
    if (!work->isValid()) {
        const QString why = work->errorString();
        download->cancel();
        tell(m_browser.messageBoxes(), status, QStringLiteral("无法下载“%1”：%2").arg(name, why),
             true);
        emit ended(name, why);
        return;
    }
    download->setDownloadDirectory(work->path());
    download->setDownloadFileName(name);
    if (status)
        status->addDownloadLine(new DownloadLine(download, name));

    QPointer<BrowserDownloads> self(this);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [self, download, work, folder, name, text, status] {
                if (!download->isFinished() || !self)
                    return;
                // The private folder goes, with whatever the engine left in it, whichever
                // way the download ended.
                struct RemoveAtEnd
                {
                    std::shared_ptr<QTemporaryDir> dir;
                    ~RemoveAtEnd() { removeWorkFolder(dir); }
                } removeAtEnd{work};
                const MessageBoxes &boxes = self->m_browser.messageBoxes();
                const auto state = download->state();
                if (state == QWebEngineDownloadRequest::DownloadCancelled) {
                    tell(boxes, status, QStringLiteral("已取消下载“%1”").arg(name), false);
                    emit self->ended(name, QStringLiteral("cancelled"));
                    return;
                }
                if (state != QWebEngineDownloadRequest::DownloadCompleted) {
                    const QString why = download->interruptReasonString();
                    tell(boxes, status, QStringLiteral("下载“%1”失败：%2").arg(name, why), true);
                    emit self->ended(name, why);
                    return;
                }
                QString error;
                const QString path = placeFileExclusively(QDir(work->path()).filePath(name), folder,
                                                          name, &error);
                if (path.isEmpty()) {
                    tell(boxes, status, QStringLiteral("无法保存“%1”：%2").arg(name, error), true);
                    emit self->ended(name, error);
                    return;
                }
                tell(boxes, status,
                     QStringLiteral("已下载到 %1").arg(QDir::toNativeSeparators(path)), false);
                emit self->saved(path, text);
                if (!text)
                    return;
                // A book: opened as a taken page is, by its name in the current directory.
                self->m_browser.host().handOverBook(QFileInfo(path).fileName(),
                                                    BrowserHost::BookStart::AsTaken);
            });
    download->accept();
}

} // namespace Qel3
