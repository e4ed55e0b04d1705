/*
 * Checks a list of books one by one, comparing the chapters stored for each with its table of
 * contents fetched anew. start() looks up the stored sources and queues the books by site; next()
 * takes one from the queue and starts the shared list fetcher, whose answer onList() turns into a
 * result before calling next() again. m_current holds the book in hand, and also tells next()
 * whether the site's pause is still due.
 */
#include "bookfetch/updatecheck.h"

#include "bookfetch/bookupdater.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/fetchstate.h"

#include <QHash>

namespace Qel3 {

struct UpdateCheck::Pending
{
    QString bookPath;
    std::optional<BookSource> source;
};

UpdateCheck::UpdateCheck(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_list(new ChapterListFetcher(network, this))
    , m_queue(std::make_unique<QList<Pending>>())
{
    connect(m_list, &ChapterListFetcher::finished, this, &UpdateCheck::onList);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &UpdateCheck::next);
}

// Defined here because the unique_ptr members need Pending complete to delete it.
UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::setSettings(const FetchSettings &settings)
{
    m_settings = settings;
    m_list->setSettings(settings);
}

void UpdateCheck::setStateDirectory(const QString &directory)
{
    m_stateFolder = directory;
}

void UpdateCheck::start(const QStringList &bookPaths)
{
    if (m_running)
        return;
    m_running = true;
    m_results.clear();
    m_queue->clear();
    m_current.reset();
    m_lastSite.clear();
    m_total = int(bookPaths.size());
    // Grouped by site, each site's books in the order asked.
    QList<QString> sites;
    // The hash has no order of its own, so sites keeps it: books A1, B1, A2 are queued as A1, A2,
    // B1. Books without a known source share the empty site.
    QHash<QString, QList<Pending>> bySite;
    for (const QString &path : bookPaths) {
        Pending pending{path, BookSource::find(m_stateFolder, path)};
        const QString site = pending.source ? pending.source->tableOfContents.host() : QString();
        if (!bySite.contains(site))
            sites.append(site);
        bySite[site].append(pending);
    }
    for (const QString &site : std::as_const(sites))
        m_queue->append(bySite.value(site));
    // Deferred so that start() returns before any signal, even for an empty list.
    QTimer::singleShot(0, this, &UpdateCheck::next);
}

void UpdateCheck::cancel()
{
    if (!m_running)
        return;
    m_queue->clear();
    m_pause.stop();
    // Cleared before the fetcher is cancelled, so that onList() ignores a finished() it may send
    // in answer.
    m_current.reset();
    m_list->cancel();
    m_running = false;
    emit finished();
}

void UpdateCheck::next()
{
    if (!m_running)
        return;
    if (m_queue->isEmpty()) {
        // Set before the signal, so a slot may call start() again at once.
        m_running = false;
        emit finished();
        return;
    }
    const QString site = m_queue->first().source ? m_queue->first().source->tableOfContents.host()
                                                 : QString();
    // The next book of the same site waits the site's pause; another site's need not.
    if (!site.isEmpty() && site == m_lastSite && !m_pause.isActive() && m_current) {
        // Emptying m_current marks the pause as taken; when the timer calls next() again, the same
        // book goes through.
        m_current.reset();
        m_pause.start(m_settings.pauseMs);
        return;
    }
    m_current = std::make_unique<Pending>(m_queue->takeFirst());
    if (!m_current->source) {
        Result result{m_current->bookPath};
        result.error = QStringLiteral("不知道这本书是从哪个目录页下载的，无法检查更新。");
        m_results.append(result);
        emit bookChecked(result);
        // Through the event loop rather than a direct call, so a long row of such books does not
        // nest calls.
        QTimer::singleShot(0, this, &UpdateCheck::next);
        return;
    }
    m_lastSite = site;
    m_list->start(m_current->source->tableOfContents);
}

void UpdateCheck::onList(bool ok)
{
    if (!m_running || !m_current)
        return;
    const BookSource &source = *m_current->source;
    Result result{m_current->bookPath, source.title, source.tableOfContents.host()};
    if (!ok) {
        // A failure without a message is reported as cancelled.
        result.error = m_list->errorString().isEmpty() ? QStringLiteral("已取消。")
                                                       : m_list->errorString();
    } else {
        const ChapterListChanges changes = compareChapterLists(source.chapters,
                                                               m_list->list().chapters);
        result.newChapters = int(changes.added.size());
        result.listChanged = !changes.onlyAdded();
    }
    m_results.append(result);
    emit bookChecked(result);
    // m_current is still set here, which makes next() pause if the following book is on the same
    // site.
    next();
}

} // namespace Qel3
