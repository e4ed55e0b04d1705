/*
 * Keeps the store's list of books in step with the disk, the reader's memory and the downloads.
 * Scan results from m_scans go into the store, books with no known encoding go on to m_details,
 * and what that finds comes back into the store and into m_followed. Folder changes seen by the
 * watcher are gathered and lead to new scans of the added folders. A check runs an outside program
 * on the followed books and reads its answers line by line from standard output. It has to wait
 * until the followed books were read once, which the constructor starts.
 */
#include "shelf/shelf.h"

#include "core/bookmemory.h"
#include "core/localpath.h"
#include "shelf/desktopnotifier.h"
#include "shelf/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace Qel3 {

namespace {

// Folders watched for changes at most; deeper trees are read again at start.
constexpr int kMaxWatchedFolders = 2000;
// Each further change starts the wait again: changes at 0 and 1000 ms give one rescan at 2500 ms,
// so a long copy into a folder is not scanned over and over.
constexpr int kRescanDelayMs = 1500;

// Makes a shelf entry from the file as it is on disk now. Gives nothing for a path that is gone,
// cannot be examined or is not a regular file; a symbolic link counts as what it points to.
std::optional<ShelfBook> bookAt(const QString &path)
{
    struct stat info;
    if (::stat(localFileName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // The time is in milliseconds, cut and not rounded: 5 s and 250999999 ns become 5250.
    return ShelfBook{path,
                     {},
                     qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                     QDateTime::currentMSecsSinceEpoch(),
                     0};
}

} // namespace

Shelf::Shelf(ShelfStore *store, BookMemory *memory, Services services, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_memory(memory)
    , m_services(std::move(services))
{
    connect(m_store, &ShelfStore::changed, this, &Shelf::booksChanged);
    connect(&m_scans, &FolderScanJob::booksFound, this,
            [this](const QString &folder, const QList<ShelfBook> &books) {
                // A running total over the batches of one scan: batches of 50 and 30 report 50,
                // then 80. onScanFinished drops the entry, so the next scan of the folder starts
                // at 0.
                int &found = m_foundInScan[folder];
                found += int(books.size());
                // A first scan shows its books as they come; a later one changes the list
                // only once it knows which went.
                if (!m_store->folders().contains(folder))
                    return;
                for (const ShelfBook &book : books) {
                    // Books already on the shelf are left for replaceFolderBooks at the end of the
                    // scan. Books the user took off are passed over, so that a rescan does not
                    // bring them back.
                    if (!m_store->contains(book.path) && !m_store->wasRemoved(book.path))
                        m_store->add(book);
                }
                emit scanProgress(folder, found);
            });
    connect(&m_scans, &FolderScanJob::finished, this, &Shelf::onScanFinished);
    connect(&m_details, &BookDetailsJob::followedBooksRead, this,
            [this](const QList<FollowedBook> &books) {
                QStringList paths;
                for (const FollowedBook &book : books) {
                    m_followed.insert(book.path, book);
                    if (!m_store->contains(book.path))
                        addBook(book.path);
                    paths.append(book.path);
                }
                // Must be set before checkAll is called below, which otherwise only puts the check
                // off again.
                m_followedRead = true;
                emit detailsChanged(paths);
                // Runs a check that was asked for too early. The exchange clears the wish, so that
                // it is granted once.
                if (std::exchange(m_checkWhenRead, false))
                    checkAll();
            });
    connect(&m_details, &BookDetailsJob::detailsFound, this,
            [this](const QList<BookDetails> &details) {
                QStringList paths;
                for (const BookDetails &book : details) {
                    m_store->setEncoding(book.path, book.size, book.modified, book.encoding);
                    paths.append(book.path);
                }
                emit detailsChanged(paths);
            });
    m_rescanSoon.setSingleShot(true);
    m_rescanSoon.setInterval(kRescanDelayMs);
    connect(&m_rescanSoon, &QTimer::timeout, this, [this] {
        const QStringList roots = m_store->folders();
        for (const QString &changed : std::as_const(m_changedFolders)) {
            for (const QString &root : roots) {
                // The slash keeps neighbours apart: a change in /books2 does not rescan /books. A
                // folder below two added folders leads to a scan of both, and several changes
                // below one root are joined by the scan queue.
                if (changed == root || changed.startsWith(root + QLatin1Char('/')))
                    m_scans.scan(root);
            }
        }
        m_changedFolders.clear();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &folder) {
        m_changedFolders.insert(folder);
        m_rescanSoon.start();
    });
    connect(&m_check, &QProcess::readyReadStandardOutput, this, &Shelf::onCheckOutput);
    connect(&m_check, &QProcess::finished, this, &Shelf::onCheckFinished);
    connect(&m_check, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that fails to start sends no finished signal, so the check is ended from here.
        // After a crash finished does come, and ending it here too would end it twice.
        if (error == QProcess::FailedToStart)
            onCheckFinished();
    });

    if (m_memory) {
        m_memory->keepBooks([this](const QString &path) { return m_store->contains(path); });
        connect(m_memory, &BookMemory::recentBooksChanged, this, [this] {
            const QList<RememberedBook> books = m_memory->recentBooks(1);
            // The signal can come for a book already on the shelf, which then needs no new look at
            // the disk.
            if (!books.isEmpty() && !m_store->contains(books.first().path))
                addBook(books.first().path);
        });
        // The first shelf holds every book read before it.
        if (!m_store->existed())
            takeMemory();
    }
    // The details not known yet, and the followed books.
    QList<ShelfBook> unknown;
    for (const ShelfBook &book : m_store->books()) {
        if (book.encoding.isEmpty())
            unknown.append(book);
    }
    // The only call that asks for the followed books too. It is made even when no encoding is
    // missing, because a waiting checkAll depends on its answer.
    findDetails(unknown, true);
    rescanFolders();
}

Shelf::~Shelf()
{
    m_scans.stop();
    m_details.stop();
    if (m_check.state() != QProcess::NotRunning) {
        // Disconnected before the kill, since the process ending would otherwise run
        // onCheckFinished, which stores a check time and sends a notification. The wait is bounded
        // at two seconds.
        m_check.disconnect(this);
        m_check.kill();
        m_check.waitForFinished(2000);
    }
}

void Shelf::takeMemory()
{
    for (const RememberedBook &book : m_memory->books()) {
        // The memory may know books whose files have gone since; those are not put on the shelf.
        if (QFileInfo(book.path).isFile())
            addBook(book.path);
    }
}

void Shelf::findDetails(const QList<ShelfBook> &books, bool followed)
{
    QList<BookDetails> asked;
    asked.reserve(books.size());
    for (const ShelfBook &book : books)
        asked.append({book.path, book.size, book.modified});
    // An empty state folder stands for a request about the given books alone.
    m_details.find(asked, followed ? m_services.fetchStateFolder : QString());
}

void Shelf::addFolder(const QString &folder)
{
    // Its real place, so that the books found are named as the reader names them when
    // they are opened.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist. The absolute path is then
    // tidied by its text alone, so /a/../b becomes /b.
    const QString clean = canonical.isEmpty()
                              ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath())
                              : canonical;
    // Stored before the scan is queued, because results for a folder the store does not list are
    // thrown away.
    m_store->addFolder(clean);
    m_scans.scan(clean);
}

void Shelf::rescanFolders()
{
    for (const QString &folder : m_store->folders())
        m_scans.scan(folder);
}

void Shelf::addBook(const QString &path)
{
    const std::optional<ShelfBook> book = bookAt(QFileInfo(path).absoluteFilePath());
    if (!book)
        return;
    // Asked before the add, after which every book would look known.
    const bool known = m_store->contains(book->path);
    m_store->add(*book);
    if (!known || m_store->book(book->path)->encoding.isEmpty())
        findDetails({*m_store->book(book->path)}, false);
}

void Shelf::remove(const QStringList &paths)
{
    QStringList all = paths;
    // A book shown once for several places goes with all of them.
    for (const QString &path : paths)
        all.append(m_places.value(path));
    // For a book A shown for places A and B the list is A, A, B. Taking off only A would leave B
    // on the shelf, to be shown in its stead.
    m_store->remove(all);
}

void Shelf::onScanFinished(const FolderScan &scan)
{
    m_foundInScan.remove(scan.folder);
    if (!m_store->folders().contains(scan.folder))
        return; // taken off meanwhile
    // A missing folder leaves its books on the shelf, so a drive that is not mounted does not
    // empty it.
    if (!scan.missing) {
        const int left = m_store->replaceFolderBooks(scan.folder, scan.books);
        if (left > 0)
            qCWarning(lcShelf) << "The shelf is full:" << left << "books of" << scan.folder
                               << "left out";
        watch(scan.folders);
    }
    // The places of each content found twice: the first is shown, the others counted.
    for (auto it = m_places.begin(); it != m_places.end();) {
        // Only entries below the scanned folder are renewed; those of other folders stay. The
        // slash again keeps /books2 out of /books.
        if (it.key().startsWith(scan.folder + QLatin1Char('/'))) {
            // Comes before the erase, which makes the iterator's key invalid.
            m_furtherPlaces.remove(it.key());
            it = m_places.erase(it);
        } else {
            ++it;
        }
    }
    for (const QStringList &places : scan.duplicates) {
        for (const QString &path : places)
            m_places.insert(path, places);
        // Starts at 1, since the first place is the one shown. For places A, B and C, all three
        // lead to the full list, but only B and C are marked as further ones.
        for (qsizetype i = 1; i < places.size(); ++i)
            m_furtherPlaces.insert(places.at(i));
    }
    QList<ShelfBook> unknown;
    for (const ShelfBook &book : scan.books) {
        // The store's entry is asked, not the scan's: it may already have an encoding, and there
        // is none for a book that was left out.
        const ShelfBook *known = m_store->book(book.path);
        if (known && known->encoding.isEmpty())
            unknown.append(*known);
    }
    findDetails(unknown, false);
    // Sent even if the store reported no change, because the places of equal books are kept here
    // and may have changed by themselves.
    emit booksChanged();
    emit scanFinished(scan.folder, int(scan.books.size()), scan.unreadable);
}

void Shelf::watch(const QStringList &folders)
{
    QStringList add;
    const QStringList watched = m_watcher.directories();
    for (const QString &folder : folders) {
        // Counts the folders already watched as well, so the limit holds for all added folders
        // together: with 1990 watched, 10 more are taken.
        if (watched.size() + add.size() >= kMaxWatchedFolders)
            break;
        if (!watched.contains(folder))
            add.append(folder);
    }
    if (!add.isEmpty())
        m_watcher.addPaths(add);
}

const FollowedBook *Shelf::followed(const QString &path) const
{
    // The pointer leads into m_followed and holds only until that hash is changed, so callers
    // should use it at once and not keep it.
    const auto it = m_followed.constFind(path);
    return it == m_followed.cend() ? nullptr : &*it;
}

void Shelf::checkAll()
{
    if (isChecking())
        return;
    // Without the followed books the list would look empty and the check would end with nothing
    // done. The wish is kept and carried out when they arrive. With no state folder there is
    // nothing to wait for.
    if (!m_followedRead && !m_services.fetchStateFolder.isEmpty()) {
        m_checkWhenRead = true; // the followed books are being read
        return;
    }
    QStringList books;
    for (const QString &path : m_followed.keys()) {
        if (m_store->contains(path))
            books.append(path);
    }
    // The keys of a hash come in no fixed order; sorted, the books are checked in the same order
    // each time.
    books.sort();
    m_checkTotal = int(books.size());
    m_checkDone = m_checkWithNew = m_checkFailed = 0;
    m_checkOutput.clear();
    if (books.isEmpty() || m_services.checkProgram.isEmpty()) {
        // Sent from the event loop, so that the caller gets its answer after checkAll has
        // returned, as with a real check. The time of the last check is not touched.
        QTimer::singleShot(0, this, [this] { emit checkFinished(0, 0, 0); });
        return;
    }
    emit checkProgress(0, m_checkTotal);
    QStringList arguments{QStringLiteral("--check"), QStringLiteral("--state-dir"),
                          m_services.fetchStateFolder};
    arguments.append(books);
    m_check.setProcessChannelMode(QProcess::SeparateChannels);
    m_check.setStandardErrorFile(QProcess::nullDevice());
    m_check.start(m_services.checkProgram, arguments);
}

void Shelf::cancelCheck()
{
    // Only asks the program to end. The rest follows through onCheckFinished with the counts
    // reached so far, so a cancelled check also sets the time of the last one.
    if (isChecking())
        m_check.terminate();
}

void Shelf::onCheckOutput()
{
    m_checkOutput += m_check.readAllStandardOutput();
    qsizetype end;
    // Output arrives in pieces that need not end at a line. Whole lines are taken off the front,
    // and a started one waits in m_checkOutput for its rest.
    while ((end = m_checkOutput.indexOf('\n')) >= 0) {
        const QJsonObject line = QJsonDocument::fromJson(m_checkOutput.left(end)).object();
        m_checkOutput.remove(0, end + 1);
        const QString path = line.value(QLatin1String("book")).toString();
        // A line that is not a JSON object, or names no book, gives an empty path and is not
        // counted.
        if (path.isEmpty())
            continue;
        ++m_checkDone;
        if (line.contains(QLatin1String("error"))) {
            // A failed book keeps the new chapter mark it had, and still counts as done, so the
            // progress can reach the total.
            ++m_checkFailed;
        } else {
            const int count = line.value(QLatin1String("newChapters")).toInt();
            m_store->setNewChapters(path, count);
            if (count > 0)
                ++m_checkWithNew;
            // Makes an entry when the path has none yet. A title already known is kept, while the
            // site is taken from each answer.
            FollowedBook &book = m_followed[path];
            book.path = path;
            if (book.title.isEmpty())
                book.title = line.value(QLatin1String("title")).toString();
            book.site = line.value(QLatin1String("site")).toString();
        }
        emit detailsChanged({path});
        emit checkProgress(m_checkDone, m_checkTotal);
    }
}

void Shelf::onCheckFinished()
{
    if (m_check.state() != QProcess::NotRunning)
        return;
    // Takes in output that came just before the end, so that its books are in the counts below.
    onCheckOutput();
    m_store->setLastCheck(QDateTime::currentMSecsSinceEpoch());
    // With 10 books answered and 2 of them failed, 8 were checked. Books not reached before a
    // cancel are in neither number.
    const int checked = m_checkDone - m_checkFailed;
    if (m_checkTotal > 0) {
        QString body = m_checkWithNew > 0 ? QStringLiteral("%1 本书有新章节。").arg(m_checkWithNew)
                                          : QStringLiteral("追的书都没有新章节。");
        if (m_checkFailed > 0)
            body += QStringLiteral("%1 本书没能检查。").arg(m_checkFailed);
        notify(QStringLiteral("书架：检查更新完成"), body);
    }
    emit checkFinished(checked, m_checkWithNew, m_checkFailed);
}

int Shelf::updateMarked(const QStringList &paths)
{
    if (!m_services.updateBook)
        return 0;
    // Paths given by the caller are queued as they are, marked or not; the choice by mark is made
    // only for an empty list.
    QStringList books = paths;
    if (books.isEmpty()) {
        for (const ShelfBook &book : m_store->books()) {
            if (book.newChapters > 0 && m_followed.contains(book.path))
                books.append(book.path);
        }
    }
    for (const QString &path : std::as_const(books))
        m_services.updateBook(path);
    return int(books.size());
}

void Shelf::bookUpdated(const QString &path, int newChapters)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Takes the file's new size and time, and puts a book not yet on the shelf there before its
    // mark is set to 0.
    addBook(absolute);
    m_store->setNewChapters(absolute, 0);
    emit detailsChanged({absolute});
    const FollowedBook *book = followed(absolute);
    // Without a known title the file name serves, less its last ending: a.b.txt gives a.b.
    const QString title = book && !book->title.isEmpty() ? book->title
                                                         : QFileInfo(absolute).completeBaseName();
    notify(QStringLiteral("书架：更新完成"),
           newChapters > 0 ? QStringLiteral("《%1》新增 %2 章。").arg(title).arg(newChapters)
                           : QStringLiteral("《%1》已更新。").arg(title));
}

void Shelf::checkIfDue(qint64 now)
{
    // A check exactly 24 hours after the last is due; one a millisecond earlier is not.
    if (now - m_store->lastCheck() >= kCheckEveryMs)
        checkAll();
}

void Shelf::notify(const QString &summary, const QString &body)
{
    if (m_services.notifier)
        m_services.notifier->notify(summary, body);
}

} // namespace Qel3
