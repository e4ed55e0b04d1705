/*
 * Runs whole-book jobs so that entries with the same host take turns while different hosts proceed
 * in parallel. Adding or retrying an entry puts it in the Waiting state and calls startWhatMay(),
 * which hands each entry whose host is free to start(). The fetcher's or updater's finished signal
 * leads through onFinished() or onUpdateFinished() to end(), which notes when the host is free
 * again and calls startWhatMay() once more, so the queue drives itself. m_items owns the entries
 * and m_order holds their ids in running order. Ended entries stay in both until the queue is
 * destroyed, so an id from m_order can be looked up without a null check.
 */
#include "bookfetch/downloadqueue.h"

#include "bookfetch/bookupdater.h"
#include "bookfetch/fetchstate.h"

#include <algorithm>

namespace Qel3 {

// An entry with what is needed to run it. A download uses job and fetcher, an update uses rebuild,
// dropChapters and updater. Both pointers stay null until start() first runs the entry, and
// fetcher stays null for updates, whose fetcher is reached through the updater.
struct DownloadQueue::Item
{
    Entry entry;
    BookJob job;
    FetchSettings settings;
    bool rebuild = false;
    bool dropChapters = false;
    BookFetcher *fetcher = nullptr;
    BookUpdater *updater = nullptr;
};

DownloadQueue::DownloadQueue(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
    // The times in m_siteFreeAt are milliseconds on this clock, so it must be running before the
    // first entry is looked at.
    m_clock.start();
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &DownloadQueue::startWhatMay);
}

// Disconnects before cancelling, so that a finished signal sent by cancel() cannot reach
// onFinished() and start another entry while the items are being deleted.
DownloadQueue::~DownloadQueue()
{
    for (Item *item : std::as_const(m_items)) {
        // What came stays in the book and in the kept state.
        if (item->fetcher)
            disconnect(item->fetcher, nullptr, this, nullptr);
        if (item->updater)
            disconnect(item->updater, nullptr, this, nullptr);
        if (item->updater)
            item->updater->cancel();
        else if (item->fetcher)
            item->fetcher->cancel();
        delete item->updater;
        delete item->fetcher;
        delete item;
    }
}

void DownloadQueue::setStateDirectory(const QString &directory)
{
    m_stateFolder = directory;
}

void DownloadQueue::setScriptPageLoader(ScriptPageLoader *loader)
{
    m_loader = loader;
}

// Ids count up from 1, which leaves 0 free to mean "none" in addUpdate() and findActive(). The
// added signal goes out while the entry still waits, so a listener knows the id before the first
// changed signal for it.
int DownloadQueue::addDownload(const BookJob &job, const FetchSettings &settings)
{
    auto *item = new Item;
    item->entry.id = m_nextId++;
    item->entry.title = job.title;
    // findActive() strips the fragment from its argument too, so toc.html#top and toc.html count
    // as the same table of contents.
    item->entry.tableOfContents = job.tableOfContents.adjusted(QUrl::RemoveFragment);
    item->entry.host = job.tableOfContents.host().toLower();
    item->entry.progress.total = int(job.chapters.size());
    item->entry.bookPath = job.outputPath;
    item->job = job;
    item->settings = settings;
    m_items.insert(item->entry.id, item);
    m_order.append(item->entry.id);
    emit added(item->entry.id);
    startWhatMay();
    return item->entry.id;
}

int DownloadQueue::addUpdate(const QString &bookPath, const FetchSettings &settings, bool rebuild,
                             bool dropChapters)
{
    // find() recognises the book by its content, also after a move. recordFor() is the fallback
    // for a book changed at both its beginning and its end, and goes by the path alone.
    std::optional<BookSource> source = BookSource::find(m_stateFolder, bookPath);
    if (!source)
        source = BookSource::recordFor(m_stateFolder, bookPath);
    if (!source)
        return 0;
    auto *item = new Item;
    item->entry.id = m_nextId++;
    item->entry.title = source->title;
    item->entry.tableOfContents = source->tableOfContents;
    item->entry.host = source->tableOfContents.host().toLower();
    item->entry.isUpdate = true;
    item->entry.bookPath = source->bookPath;
    item->settings = settings;
    item->rebuild = rebuild;
    item->dropChapters = dropChapters;
    m_items.insert(item->entry.id, item);
    m_order.append(item->entry.id);
    emit added(item->entry.id);
    startWhatMay();
    return item->entry.id;
}

// Starts, in the queue's order, each waiting entry whose site is free: no other entry of
// the site runs, and the pause after the site's last one has passed.
void DownloadQueue::startWhatMay()
{
    // Read once, so that every entry in this pass is measured against the same moment.
    const qint64 now = m_clock.elapsed();
    qint64 wakeAt = -1;
    for (const int id : std::as_const(m_order)) {
        Item *item = m_items.value(id);
        if (item->entry.state != State::Waiting)
            continue;
        // Checked afresh for each entry, because start() below may just have set an earlier one of
        // the same host to Running. No timer is needed for this case, as end() calls
        // startWhatMay() when the running entry is through.
        const bool siteBusy = std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item *other) {
            return other->entry.state == State::Running && other->entry.host == item->entry.host;
        });
        if (siteBusy)
            continue;
        const qint64 freeAt = m_siteFreeAt.value(item->entry.host, 0);
        if (freeAt > now) {
            // Keeps the earliest time at which a pausing host is free. With now at 1000 and hosts
            // free at 1500 and 1200, wakeAt becomes 1200 and the timer runs for about 200 ms; the
            // pass it triggers sets the timer again for 1500.
            wakeAt = wakeAt < 0 ? freeAt : std::min(wakeAt, freeAt);
            continue;
        }
        start(*item);
    }
    // The clock is read again because start() may have taken time. If wakeAt has passed meanwhile,
    // the difference is zero or negative and the timer gets 1 ms.
    if (wakeAt >= 0)
        m_wake.start(int(std::max<qint64>(1, wakeAt - m_clock.elapsed())));
}

void DownloadQueue::start(Item &item)
{
    // Set before any signal goes out, so that a listener which adds an entry for the same host
    // finds the host busy.
    item.entry.state = State::Running;
    const int id = item.entry.id;
    if (item.entry.isUpdate) {
        item.updater = new BookUpdater(m_network, this);
        item.updater->setSettings(item.settings);
        item.updater->setStateDirectory(m_stateFolder);
        item.updater->setScriptPageLoader(m_loader);
        connect(item.updater, &BookUpdater::progressChanged, this, [this, id] {
            Item *item = m_items.value(id);
            item->entry.progress = item->updater->fetcher()->progress();
            emit changed(id);
        });
        connect(item.updater, &BookUpdater::finished, this, [this, id] { onUpdateFinished(id); });
        emit changed(id);
        if (item.rebuild)
            item.updater->rebuild(item.entry.bookPath, item.dropChapters);
        else
            item.updater->update(item.entry.bookPath);
        return;
    }
    // The fetcher from the first run is reused, with its failed chapters and its signal
    // connections. Connecting again here would deliver each signal twice.
    if (item.fetcher) { // again, for the chapters that failed
        emit changed(id);
        item.fetcher->retryFailed();
        return;
    }
    item.fetcher = new BookFetcher(m_network, this);
    item.fetcher->setSettings(item.settings);
    item.fetcher->setStateDirectory(m_stateFolder);
    item.fetcher->setScriptPageLoader(m_loader);
    connect(item.fetcher, &BookFetcher::progressChanged, this, [this, id] {
        Item *item = m_items.value(id);
        item->entry.progress = item->fetcher->progress();
        emit changed(id);
    });
    connect(item.fetcher, &BookFetcher::finished, this,
            [this, id](bool cancelled) { onFinished(id, cancelled); });
    emit changed(id);
    // Comes after the connections, so that a signal sent from inside start() still reaches the
    // queue.
    item.fetcher->start(item.job);
    // The fetcher may take an unfinished book's own file, to resume it.
    if (!item.fetcher->outputPath().isEmpty())
        item.entry.bookPath = item.fetcher->outputPath();
}

// Turns the fetcher's result into a state. The order of the tests matters: an error outranks a
// cancellation, and a cancellation outranks failed chapters. A run of 40 chapters with 3 missing
// and no error ends as Failed with the count 3, which retry() can take up again.
void DownloadQueue::onFinished(int id, bool cancelled)
{
    Item *item = m_items.value(id);
    // An entry that has already ended is left alone, so a second finished signal cannot overwrite
    // its result or lengthen the host's pause.
    if (!item || item->entry.state != State::Running)
        return;
    BookFetcher *fetcher = item->fetcher;
    item->entry.progress = fetcher->progress();
    if (!fetcher->outputPath().isEmpty())
        item->entry.bookPath = fetcher->outputPath();
    const int failed = int(fetcher->failedChapters().size());
    if (!fetcher->errorString().isEmpty())
        end(*item, State::Failed, fetcher->errorString());
    else if (cancelled)
        end(*item, State::Cancelled,
            QStringLiteral("已取消：已下载 %1/%2 章")
                .arg(item->entry.progress.done)
                .arg(item->entry.progress.total));
    else if (failed > 0)
        end(*item, State::Failed, QStringLiteral("%1 章没有下载到").arg(failed));
    else
        end(*item, State::Done, QStringLiteral("已完成：%1 章").arg(item->entry.progress.total));
}

void DownloadQueue::onUpdateFinished(int id)
{
    Item *item = m_items.value(id);
    if (!item || item->entry.state != State::Running)
        return;
    BookUpdater *updater = item->updater;
    item->entry.progress = updater->fetcher()->progress();
    item->entry.bookPath = updater->bookPath();
    // Outcomes not named in the switch keep this value, so an outcome added to BookUpdater counts
    // as a failure until it gets a case here.
    State state = State::Failed;
    switch (updater->outcome()) {
    case BookUpdater::Outcome::Updated:
    case BookUpdater::Outcome::NoNewChapters:
    case BookUpdater::Outcome::Rebuilt:
        state = State::Done;
        break;
    case BookUpdater::Outcome::Cancelled:
        state = State::Cancelled;
        break;
    default:
        break;
    }
    end(*item, state, updater->message());
}

void DownloadQueue::end(Item &item, State state, const QString &message)
{
    item.entry.state = state;
    item.entry.message = message;
    // Noted before the signals, so that a download added by a listener already waits out the
    // pause. An entry ending at 10000 with a pauseMs of 2000 keeps its host closed until 12000; a
    // negative pause counts as 0. The pause is that of the entry that ended, not of the next one.
    m_siteFreeAt.insert(item.entry.host, m_clock.elapsed() + std::max(0, item.settings.pauseMs));
    const int id = item.entry.id;
    emit changed(id);
    emit finished(id);
    startWhatMay();
}

// A waiting entry is closed here without end(), since it never used its site and so owes it no
// pause. A running one is only asked to stop: its state changes when its finished signal arrives.
// Ended or unknown ids are ignored.
void DownloadQueue::cancel(int id)
{
    Item *item = m_items.value(id);
    if (!item)
        return;
    if (item->entry.state == State::Waiting) {
        item->entry.state = State::Cancelled;
        item->entry.message = QStringLiteral("已取消");
        emit changed(id);
        emit finished(id);
    } else if (item->entry.state == State::Running) {
        if (item->updater)
            item->updater->cancel();
        else
            item->fetcher->cancel();
    }
}

void DownloadQueue::cancelAll()
{
    // The waiting ones first, so that none starts when a running one ends.
    for (const int id : std::as_const(m_order)) {
        if (m_items.value(id)->entry.state == State::Waiting)
            cancel(id);
    }
    for (const int id : std::as_const(m_order))
        cancel(id);
}

// Takes only Failed entries. A download needs a fetcher that still lists failed chapters; one that
// failed without any is left as it is.
void DownloadQueue::retry(int id)
{
    Item *item = m_items.value(id);
    if (!item || item->entry.state != State::Failed)
        return;
    if (item->fetcher && !item->fetcher->failedChapters().isEmpty()) {
        // Waits for its site like a new download; retryFailed() then goes on.
        item->entry.state = State::Waiting;
        item->entry.message.clear();
        // Goes behind the entries already queued. A retried update keeps its place instead.
        m_order.removeOne(id);
        m_order.append(id);
        emit changed(id);
        startWhatMay();
    } else if (item->updater) {
        // start() makes a new updater for each run of an update. Until then updater(id) and
        // fetcher(id) return null, and pointers obtained from them earlier are no longer valid.
        delete std::exchange(item->updater, nullptr);
        item->entry.state = State::Waiting;
        item->entry.message.clear();
        emit changed(id);
        startWhatMay();
    }
}

// Returns a copy that does not follow later changes. An unknown id gives a default Entry,
// recognisable by its id of 0.
DownloadQueue::Entry DownloadQueue::entry(int id) const
{
    const Item *item = m_items.value(id);
    return item ? item->entry : Entry();
}

int DownloadQueue::findActive(const QUrl &tableOfContents) const
{
    const QUrl toc = tableOfContents.adjusted(QUrl::RemoveFragment);
    for (const int id : m_order) {
        const Entry &entry = m_items.value(id)->entry;
        if ((entry.state == State::Waiting || entry.state == State::Running)
            && entry.tableOfContents == toc)
            return id;
    }
    return 0;
}

bool DownloadQueue::hasUnfinished() const
{
    return !unfinished().isEmpty();
}

QList<DownloadQueue::Entry> DownloadQueue::unfinished() const
{
    QList<Entry> entries;
    for (const int id : m_order) {
        const Entry &entry = m_items.value(id)->entry;
        if (entry.state == State::Waiting || entry.state == State::Running)
            entries.append(entry);
    }
    return entries;
}

// For an update this is the fetcher inside its updater, so callers can show progress the same way
// for both kinds.
BookFetcher *DownloadQueue::fetcher(int id) const
{
    const Item *item = m_items.value(id);
    return !item ? nullptr : item->updater ? item->updater->fetcher() : item->fetcher;
}

BookUpdater *DownloadQueue::updater(int id) const
{
    const Item *item = m_items.value(id);
    return item ? item->updater : nullptr;
}

} // namespace Qel3
