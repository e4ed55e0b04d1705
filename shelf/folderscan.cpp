/*
 * Walks a folder tree for files with the shelf's suffixes, hands them over in batches on the way,
 * and afterwards compares files of equal size to find copies. scanFolder() does this on the
 * calling thread and reports through its callback; FolderScanJob runs it on a worker thread and
 * posts batches and the result back to its own thread. The worker and the posted calls share a
 * stop flag, so a stopped scan emits nothing more, and its partial result is discarded.
 */
#include "shelf/folderscan.h"

#include "core/localpath.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {

constexpr int kBatch = 256;
// Folders deeper than this are a mistake or a trap.
constexpr int kMaxDepth = 64;

// Names a file or folder whatever path leads to it. Inode numbers repeat between devices, so both
// parts are needed.
struct FileKey
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey &) const = default;
};

size_t qHash(const FileKey &key, size_t seed = 0)
{
    return ::qHash(quint64(key.inode), seed) ^ ::qHash(quint64(key.device), 0);
}

// The digest of a file's bytes, read in pieces; empty when it cannot be read whole.
QByteArray digestOf(const QByteArray &name, const std::atomic_bool *stop)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Checked before each piece of 1 MiB, so that a large book does not hold up a stop for
        // long.
        if (stop && *stop) {
            ::close(fd);
            return QByteArray();
        }
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return QByteArray();
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    ::close(fd);
    // A file of no bytes still has a digest, so an empty result can only mean a failure or a stop.
    return hash.result();
}

bool hasBookSuffix(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    // A name whose only dot comes first, such as ".txt", is a hidden file without a suffix.
    if (!dot || dot == name)
        return false;
    const QByteArray suffix = QByteArray(dot + 1).toLower();
    for (const QString &known : shelfBookSuffixes()) {
        if (suffix == known.toLatin1())
            return true;
    }
    return false;
}

} // namespace

QStringList shelfBookSuffixes()
{
    return {QStringLiteral("txt"), QStringLiteral("epub")};
}

bool isShelfBookName(const QString &name)
{
    return hasBookSuffix(localFileName(name).constData());
}

FolderScan scanFolder(const QString &folder,
                      const std::function<bool(QList<ShelfBook> &&)> &deliver,
                      const std::atomic_bool *stop)
{
    FolderScan scan;
    scan.folder = folder;
    struct stat top;
    const QByteArray topName = localFileName(folder);
    if (::stat(topName.constData(), &top) != 0 || !S_ISDIR(top.st_mode)) {
        scan.missing = true;
        return scan;
    }
    // The top folder counts as seen from the start, so a link back to it is not walked again.
    QSet<FileKey> seenFolders{{top.st_dev, top.st_ino}};
    QSet<FileKey> seenFiles;
    struct Pending
    {
        QByteArray name;
        int depth;
    };
    QList<Pending> pending{{topName, 0}};
    QList<ShelfBook> batch;
    // The positions hold because scan.books only grows until the very end, when the vanished books
    // are taken out.
    QHash<qint64, QList<int>> bySize; // positions in scan.books
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool stopped = false;
    const auto flush = [&] {
        if (batch.isEmpty())
            return;
        if (!deliver(std::move(batch)))
            stopped = true;
        batch.clear();
    };
    while (!pending.isEmpty() && !stopped && !(stop && *stop)) {
        const Pending here = pending.takeLast();
        DIR *dir = ::opendir(here.name.constData());
        if (!dir) {
            ++scan.unreadable; // no permission, or gone meanwhile
            continue;
        }
        scan.folders.append(pathFromLocalBytes(here.name));
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            names.append(QByteArray(entry->d_name));
        }
        ::closedir(dir);
        // readdir() gives names in no set order; sorting them makes the walk repeatable.
        std::sort(names.begin(), names.end());
        // Subfolders wait here until this folder is done and then go onto the stack in reverse: a
        // and b are pushed as b, a, so that a is taken next.
        QList<Pending> below;
        for (const QByteArray &entryName : std::as_const(names)) {
            // Below "/" no second slash is added: the result is "/home", not "//home".
            const QByteArray name = here.name.endsWith('/') ? here.name + entryName
                                                            : here.name + '/' + entryName;
            struct stat info;
            if (::stat(name.constData(), &info) != 0)
                continue; // gone meanwhile, or a link that points nowhere
            if (S_ISDIR(info.st_mode)) {
                // Links are followed, so a link to a folder further up would lead round in circles
                // without seenFolders. The top is depth 0: books in a folder at depth 64 are still
                // found, but its subfolders are not entered.
                if (here.depth < kMaxDepth && !seenFolders.contains({info.st_dev, info.st_ino})) {
                    seenFolders.insert({info.st_dev, info.st_ino});
                    below.append({name, here.depth + 1});
                }
                continue;
            }
            if (!S_ISREG(info.st_mode) || !hasBookSuffix(entryName.constData()))
                continue;
            if (seenFiles.contains({info.st_dev, info.st_ino}))
                continue; // the same file by another link
            if (::access(name.constData(), R_OK) != 0) {
                ++scan.unreadable;
                continue;
            }
            seenFiles.insert({info.st_dev, info.st_ino});
            // The time of change is in milliseconds: 12 s and 345000000 ns give 12345.
            ShelfBook book{pathFromLocalBytes(name),
                           folder,
                           qint64(info.st_size),
                           qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                           now,
                           0};
            // Taken before the append, the size of the list is the position the new book will
            // have.
            bySize[book.size].append(int(scan.books.size()));
            scan.books.append(book);
            batch.append(book);
            if (batch.size() >= kBatch)
                flush();
        }
        // Depth first, in name order.
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            pending.append(*it);
    }
    flush();
    if (stopped || (stop && *stop))
        return scan;
    // Only books of the same size can have the same bytes: those are read.
    QList<int> gone;
    for (auto it = bySize.cbegin(); it != bySize.cend(); ++it) {
        // With sizes 500, 500 and 700, only the first two files are read.
        if (it.value().size() < 2)
            continue;
        QHash<QByteArray, QStringList> byDigest;
        QList<QByteArray> order;
        for (int position : it.value()) {
            const QString path = scan.books.at(position).path;
            const QByteArray digest = digestOf(localFileName(path), stop);
            // This must come before the test for an empty digest: a stop gives one too, and the
            // book would pass for a vanished one.
            if (stop && *stop)
                return scan;
            if (digest.isEmpty()) {
                gone.append(position); // vanished or unreadable since it was listed
                continue;
            }
            if (!byDigest.contains(digest))
                order.append(digest);
            byDigest[digest].append(path);
        }
        for (const QByteArray &digest : std::as_const(order)) {
            if (byDigest.value(digest).size() > 1)
                scan.duplicates.append(byDigest.value(digest));
        }
    }
    // Highest position first: with 2 and 5 to remove, taking 2 out first would shift the other
    // book to 4. These books have already been delivered in a batch; only the final result leaves
    // them out.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (int position : std::as_const(gone))
        scan.books.removeAt(position);
    // bySize is a hash and gives its sizes in no set order, so the groups are sorted to come out
    // the same each time.
    std::sort(scan.duplicates.begin(), scan.duplicates.end());
    return scan;
}

FolderScanJob::FolderScanJob(QObject *parent) : QObject(parent)
{
    // Lets a FolderScan be passed as a signal argument over queued connections.
    qRegisterMetaType<Qel3::FolderScan>();
}

FolderScanJob::~FolderScanJob()
{
    stop();
}

void FolderScanJob::scan(const QString &folder)
{
    // A folder already waiting is not queued twice. The one being scanned has left the queue, so
    // asking for it again scans it once more.
    if (!m_queue.contains(folder))
        m_queue.append(folder);
    if (!m_thread)
        startNext();
}

void FolderScanJob::stop()
{
    m_queue.clear();
    if (m_thread) {
        *m_stop = true;
        // After the wait the worker can no longer touch this object, which the destructor relies
        // on.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

void FolderScanJob::startNext()
{
    if (m_queue.isEmpty())
        return;
    const QString folder = m_queue.takeFirst();
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    m_stop = stopFlag;
    m_thread = QThread::create([this, folder, stopFlag] {
        // Runs on the worker; returning false ends the walk.
        const auto deliver = [this, folder, stopFlag](QList<ShelfBook> &&books) {
            if (*stopFlag)
                return false;
            QMetaObject::invokeMethod(
                this,
                [this, folder, stopFlag, found = std::move(books)] {
                    if (!*stopFlag)
                        emit booksFound(folder, found);
                },
                Qt::QueuedConnection);
            return true;
        };
        // The plain pointer stays valid because the thread's function holds a share of the flag.
        FolderScan scan = scanFolder(folder, deliver, stopFlag.get());
        if (*stopFlag)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, stopFlag, result = std::move(scan)] {
                if (*stopFlag)
                    return;
                // Posting this call was the worker's last step, so the wait is short. The thread
                // object is deleted here because a thread cannot wait for itself.
                m_thread->wait();
                delete m_thread;
                m_thread = nullptr;
                emit finished(result);
                startNext();
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace Qel3
