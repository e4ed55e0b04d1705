/*
 * Brings a downloaded book in line with its table of contents, by appending new chapters or by
 * replacing the whole book. A run is a chain of signals: begin() finds the book's record and takes
 * a lock, the list fetcher reads the table of contents, onList() compares it with the chapters
 * held and gives the book fetcher a job, and onChapters() turns the result into an outcome. Each
 * run closes in end(), which drops the lock and emits finished(). The state directory has to be
 * set before a run, because the record is looked up there.
 */
#include "bookfetch/bookupdater.h"

#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/fetchstate.h"

#include <QFile>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Qel3 {

namespace {

// The form in which chapter addresses are compared: "/b/1/" and "/b/1#top" both give "/b/1", so
// such differences don't make a chapter look removed.
QByteArray keyOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment | QUrl::StripTrailingSlash).toEncoded();
}

// How many of the positions are not in their longest rising run: the chapters that moved.
int outOfOrder(const QList<int> &positions)
{
    // For 0, 3, 1, 2 the tails go [0], [0,3], [0,1], [0,1,2]: the longest run has three, so one
    // chapter moved. lower_bound makes the run strictly rising, so a repeated position counts as
    // moved too.
    QList<int> tails; // the smallest last position of a rising run of each length
    for (const int p : positions) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), p);
        if (at == tails.end())
            tails.append(p);
        else
            *at = p;
    }
    return int(positions.size() - tails.size());
}

} // namespace

// Empty when nothing but additions was found, as added chapters are not a change to report here.
// Two removed and one moved give "目录有变动：少了 2 章，1 章换了位置".
QString ChapterListChanges::describe() const
{
    QStringList parts;
    if (removed > 0)
        parts.append(QStringLiteral("少了 %1 章").arg(removed));
    if (renamed > 0)
        parts.append(QStringLiteral("%1 章改了标题").arg(renamed));
    if (moved > 0)
        parts.append(QStringLiteral("%1 章换了位置").arg(moved));
    if (inserted > 0)
        parts.append(QStringLiteral("中间多了 %1 章").arg(inserted));
    return parts.isEmpty() ? QString()
                           : QStringLiteral("目录有变动：") + parts.join(QStringLiteral("，"));
}

// Matches chapters by address, not by title. With A, B, C held and A, X, B, C, D listed, the
// positions are 0, 2, 3: X lies between the first and last of them and is inserted, while D comes
// after the last and is added.
ChapterListChanges compareChapterLists(const QList<PageLink> &held, const QList<PageLink> &listed)
{
    ChapterListChanges changes;
    QHash<QByteArray, int> where;
    // An address listed twice keeps its later position, since insert() overwrites.
    for (int i = 0; i < listed.size(); ++i)
        where.insert(keyOf(listed.at(i).url), i);
    QList<int> positions;
    QSet<int> heldAt;
    for (const PageLink &link : held) {
        const auto found = where.constFind(keyOf(link.url));
        if (found == where.cend()) {
            ++changes.removed;
            continue;
        }
        positions.append(*found);
        heldAt.insert(*found);
        // Titles that differ only in their blanks are not counted as renamed.
        if (listed.at(*found).text.simplified() != link.text.simplified())
            ++changes.renamed;
    }
    changes.moved = outOfOrder(positions);
    // With no held chapter found there is no last position to count from, and min_element below
    // would return an end iterator that must not be dereferenced.
    if (positions.isEmpty()) {
        changes.added = listed;
        return changes;
    }
    const int first = *std::min_element(positions.cbegin(), positions.cend());
    const int last = *std::max_element(positions.cbegin(), positions.cend());
    for (int i = first + 1; i < last; ++i)
        changes.inserted += heldAt.contains(i) ? 0 : 1;
    changes.added = listed.mid(last + 1);
    return changes;
}

BookUpdater::BookUpdater(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_fetcher(new BookFetcher(network, this))
    , m_list(new ChapterListFetcher(network, this))
{
    // Both fetchers are children of this object, and their finished signals are what moves a run
    // on to its next step.
    connect(m_list, &ChapterListFetcher::finished, this, &BookUpdater::onList);
    connect(m_list, &ChapterListFetcher::pageRead, this, &BookUpdater::progressChanged);
    connect(m_fetcher, &BookFetcher::progressChanged, this, &BookUpdater::progressChanged);
    connect(m_fetcher, &BookFetcher::finished, this, &BookUpdater::onChapters);
}

BookUpdater::~BookUpdater()
{
    unlockBook();
}

void BookUpdater::setSettings(const FetchSettings &settings)
{
    m_fetcher->setSettings(settings);
    m_list->setSettings(settings);
}

void BookUpdater::setScriptPageLoader(ScriptPageLoader *loader)
{
    m_fetcher->setScriptPageLoader(loader);
}

void BookUpdater::setStateDirectory(const QString &directory)
{
    // The record lookup and lock here and the fetcher's kept chapters use the same folder, so both
    // are set together.
    m_stateFolder = directory;
    m_fetcher->setStateDirectory(directory);
}

bool BookUpdater::canUpdate(const QString &stateDirectory, const QString &bookPath)
{
    // The same two lookups begin() makes, so a book the user has altered still qualifies if a
    // record exists for its path.
    return BookSource::find(stateDirectory, bookPath).has_value()
           || BookSource::recordFor(stateDirectory, bookPath).has_value();
}

int BookUpdater::requestCount() const
{
    return m_list->requestCount() + m_fetcher->requestCount();
}

void BookUpdater::update(const QString &bookPath)
{
    m_dropChapters = false;
    begin(bookPath, false);
}

void BookUpdater::rebuild(const QString &bookPath, bool dropChapters)
{
    m_dropChapters = dropChapters;
    begin(bookPath, true);
}

// False only when someone else holds the lock. With no state folder, or when the lock can't be
// opened or taken for another reason, the run goes on without one.
bool BookUpdater::lockBook()
{
    // Closes a descriptor still held, which the assignment below would otherwise leak.
    unlockBook();
    if (m_stateFolder.isEmpty())
        return true;
    const QByteArray name = QFile::encodeName(BookSource::fileFor(m_stateFolder, m_bookPath)
                                              + QStringLiteral(".lock"));
    // O_CLOEXEC keeps child programs from inheriting the descriptor, which would hold the lock
    // after it is closed here; O_NOFOLLOW refuses a symbolic link as the lock file.
    m_lockFd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return true; // no lock to be had: as before, rather than no update at all
    int result;
    do {
        // LOCK_NB returns at once instead of blocking the event loop until the other run ends.
        // flock() locks belong to the open file, so two updaters in one process exclude each other
        // as well.
        result = ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    // Read before close(), which may itself change errno.
    const bool busy = errno == EWOULDBLOCK;
    ::close(m_lockFd);
    m_lockFd = -1;
    return !busy;
}

void BookUpdater::unlockBook()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // the lock file stays: removing it would race the next taker
    m_lockFd = -1;
}

void BookUpdater::begin(const QString &bookPath, bool rebuild)
{
    if (m_running)
        return;
    m_running = true;
    m_rebuild = rebuild;
    m_bookPath = bookPath;
    m_outcome = Outcome::Running;
    m_message.clear();
    m_changes = {};
    // The book's record: found by the book's beginning (also after a move), else the one
    // kept for this very path, whatever the user made of the book since.
    const auto locate = [this](const QString &path, bool *changed) {
        // changed means the book wasn't recognised by its beginning, even if a record for its path
        // is then found.
        std::optional<BookSource> found = BookSource::find(m_stateFolder, path);
        *changed = !found;
        if (!found)
            found = BookSource::recordFor(m_stateFolder, path);
        return found;
    };
    const auto fail = [this](Outcome outcome, const QString &message) {
        // Deferred to the event loop so that finished() never arrives before update() or rebuild()
        // has returned. m_running stays true until then, so a second call in between is ignored.
        QTimer::singleShot(0, this, [this, outcome, message] { end(outcome, message); });
    };
    const QString noSource = QStringLiteral(
        "这本书没有下载记录（不是用“下载全书”或 qel3-fetchbook 下载的，或者记录已经删了），"
        "不知道它的目录页，无法检查更新；可以在浏览器里打开它的目录页重新下载。");
    bool changed = false;
    const std::optional<BookSource> source = locate(bookPath, &changed);
    if (!source)
        return fail(Outcome::NoSource, noSource);
    // Found again after a move: the source now names the book where it is.
    m_bookPath = source->bookPath;
    // The path and title are set before locking: the lock file's name comes from m_bookPath, and
    // the busy message shows the title.
    m_title = source->title;
    if (!lockBook())
        return fail(Outcome::Busy,
                    QStringLiteral("《%1》正在更新（在别的窗口或 qel3-fetchbook 里），"
                                   "请等它完成再检查。")
                        .arg(m_title));
    // Read again under the lock: an update that just ended changed it.
    const std::optional<BookSource> current = locate(m_bookPath, &changed);
    if (!current)
        return fail(Outcome::NoSource, noSource);
    // Appending relies on the book still ending where the record says, so an update stops here; a
    // rebuild replaces the whole text and can go on.
    if (!rebuild && (changed || !current->endsAsKept(m_bookPath)))
        return fail(Outcome::EndChanged,
                    QStringLiteral("书的结尾和上次下载或更新后不一样了（删改过），没有追加新章节，"
                                   "免得缺章或重复；可以重新下载整本书。"));
    // A rebuild over a book the user changed keeps the book as it was.
    m_keepOldBook = changed || !current->endsAsKept(m_bookPath);
    m_tableOfContents = current->tableOfContents;
    m_held = current->chapters;
    m_list->start(m_tableOfContents);
}

void BookUpdater::onList(bool ok)
{
    if (!m_running)
        return;
    if (!ok) {
        // A failed list without an error text is how a cancelled one is told apart.
        if (m_list->errorString().isEmpty())
            end(Outcome::Cancelled, QStringLiteral("已取消，书没有改动。"));
        else
            end(Outcome::NoList, m_list->errorString());
        return;
    }
    const QList<PageLink> listed = m_list->list().chapters;
    BookJob job;
    job.tableOfContents = m_tableOfContents;
    job.title = m_title;
    job.outputPath = m_bookPath;
    if (m_rebuild) {
        m_changes = compareChapterLists(m_held, listed);
        // Chapters that would vanish from the book need the caller's consent through dropChapters;
        // without it the run ends before any chapter is fetched.
        if (m_changes.removed > 0 && !m_dropChapters) {
            end(Outcome::FewerChapters,
                QStringLiteral("现在的目录里没有书中的 %1 章（书有 %2 章，目录列出 %3 章）；"
                               "按它重新下载，这 %1 章会从书里去掉。书没有改动。")
                    .arg(m_changes.removed)
                    .arg(m_held.size())
                    .arg(listed.size()));
            return;
        }
        job.write = BookJob::Write::Replace;
        job.keepOldBook = m_changes.removed > 0 || m_keepOldBook;
        job.chapters = listed;
        // A rebuild fetches the whole list, so added is widened to it and onChapters() counts
        // every chapter in its message.
        m_changes.added = listed;
    } else {
        m_changes = compareChapterLists(m_held, listed);
        // Only additions at the end can be appended without putting the book out of order or at
        // odds with the list.
        if (!m_changes.onlyAdded()) {
            end(Outcome::ListChanged,
                m_changes.describe() + QStringLiteral("。没有追加新章节；可以重新下载整本书。"));
            return;
        }
        if (m_changes.added.isEmpty()) {
            end(Outcome::NoNewChapters, QStringLiteral("没有新章节"));
            return;
        }
        job.write = BookJob::Write::Append;
        job.chapters = m_changes.added;
    }
    // The lock stays held while the chapters download, until end() releases it.
    m_fetcher->start(job);
}

void BookUpdater::onChapters(bool cancelled)
{
    if (!m_running)
        return;
    const int missing = int(m_fetcher->failedChapters().size());
    const int count = int(m_changes.added.size());
    // The order of the tests matters: an output path means the book was written, so a cancel that
    // came too late still reports Updated or Rebuilt. With neither error nor path the book is
    // unchanged, and cancelled separates the last two cases.
    if (!m_fetcher->errorString().isEmpty())
        end(Outcome::NotWritten, m_fetcher->errorString());
    else if (!m_fetcher->outputPath().isEmpty())
        end(m_rebuild ? Outcome::Rebuilt : Outcome::Updated,
            !m_rebuild ? QStringLiteral("新增 %1 章").arg(count)
            : m_fetcher->oldBookPath().isEmpty()
                ? QStringLiteral("已重新下载，共 %1 章").arg(count)
                : QStringLiteral("已重新下载，共 %1 章；原来的书（%2 章）另存为 %3")
                      .arg(count)
                      .arg(m_held.size())
                      .arg(m_fetcher->oldBookPath()));
    else if (cancelled)
        end(Outcome::Cancelled,
            QStringLiteral("已取消，书没有改动；已下载的章节会保留，下次接着下载。"));
    else
        end(Outcome::ChaptersMissing,
            QStringLiteral("%1 章中有 %2 章没有下载到，书没有改动；已下载的章节会保留，"
                           "下次检查更新时接着下载。")
                .arg(count)
                .arg(missing));
}

// Only passes the request on to whichever fetcher is running; the run itself ends later, through
// onList() or onChapters().
void BookUpdater::cancel()
{
    if (!m_running)
        return;
    if (m_list->isRunning())
        m_list->cancel();
    else if (m_fetcher->isRunning())
        m_fetcher->cancel();
}

void BookUpdater::end(Outcome outcome, const QString &message)
{
    // The lock, m_running and the result are all settled before the signal, so a slot on
    // finished() can read the outcome or start the next run directly.
    unlockBook();
    m_running = false;
    m_outcome = outcome;
    m_message = message;
    emit finished();
}

} // namespace Qel3
