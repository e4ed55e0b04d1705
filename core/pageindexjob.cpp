/*
 * Runs the layout pass of a book on a worker thread and hands out the page starts while the pass
 * is still going. After each piece the worker moves the new starts from the pass's index into
 * m_starts under m_mutex, so other threads can ask for pages already found. A stop request or a
 * changed source ends the pass early. takeIndex() waits for the worker and then joins the starts
 * to the rest of the index.
 */
#include "core/pageindexjob.h"

#include "core/chapterrule.h"
#include "core/textcodec.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

namespace Qel3 {

PageIndexJob::PageIndexJob(Request request)
    : m_request(std::move(request))
    , m_starts{firstPageStart(m_request.textStart)}
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

// The worker looks at the stop request only between pieces, so this can block until the current
// one is done.
PageIndexJob::~PageIndexJob()
{
    m_thread.request_stop();
    wait();
}

void PageIndexJob::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

qint32 PageIndexJob::knownPages() const
{
    std::lock_guard lock(m_mutex);
    return qint32(m_starts.size());
}

QList<ChapterHeading> PageIndexJob::chaptersSoFar() const
{
    std::lock_guard lock(m_mutex);
    return m_chaptersSoFar;
}

// Pages count from 1, so page 3 is m_starts[2]; a page not reached yet gives nullopt.
std::optional<PageStart> PageIndexJob::startOf(qint32 page) const
{
    std::lock_guard lock(m_mutex);
    if (page < 1 || size_t(page) > m_starts.size())
        return std::nullopt;
    return m_starts[size_t(page - 1)];
}

// Empties m_starts, so knownPages() is 0 afterwards.
PageIndex PageIndexJob::takeIndex()
{
    wait();
    std::lock_guard lock(m_mutex);
    PageIndex index = std::move(m_index);
    index.starts = std::move(m_starts);
    m_starts.clear();
    return index;
}

// Checks from byte 0 in chunks; nullopt means stopped or a read error, not a verdict.
std::optional<bool> PageIndexJob::wholeUtf8(const std::stop_token &stop) const
{
    ByteSource &source = *m_request.source;
    const qsizetype chunk = std::max<qsizetype>(m_request.chunkBytes, 4);
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(chunk));
    Utf8Validator validator;
    for (qint64 offset = 0;;) {
        if (stop.stop_requested())
            return std::nullopt;
        const qsizetype n = source.readFullAt(offset, buffer.get(), chunk);
        if (n < 0)
            return std::nullopt;
        if (!validator.feed(QByteArrayView(buffer.get(), n)))
            return false;
        offset += n;
        // A short read marks the end. With 4096-byte chunks an 8192-byte book takes a third read
        // of 0 bytes to get here.
        if (n < chunk)
            return validator.finish();
    }
}

void PageIndexJob::run(std::stop_token stop)
{
    ByteSource &source = *m_request.source;
    {
        // Room for the whole index, as the pass makes it: pages never reached cost nothing.
        std::lock_guard lock(m_mutex);
        // One entry per 256 bytes, capped at 2^26, plus 16: a 1 MiB book reserves 4112.
        if (const qint64 size = source.size(); size > 0)
            m_starts.reserve(size_t(std::min<qint64>(size / 256, qint64(1) << 26)) + 16);
    }
    bool first = true;
    auto lastChapters = std::chrono::steady_clock::now();
    const IndexPieceHook publish = [&](PageIndex &index, qint64, const ChapterCollector *chapters) {
        if (stop.stop_requested())
            return false;
        if (source.changed()) {
            m_changed = true;
            return false;
        }
        QList<ChapterHeading> found;
        const auto now = std::chrono::steady_clock::now();
        // Copying the headings after every piece would be wasted work, so they go out at most once
        // per chaptersEveryMs.
        const bool chaptersDue = chapters
                                 && now - lastChapters
                                        >= std::chrono::milliseconds(m_request.chaptersEveryMs);
        if (chaptersDue) {
            found = chapters->soFar(); // outside the lock
            lastChapters = now;
        }
        {
            std::lock_guard lock(m_mutex);
            if (chaptersDue)
                m_chaptersSoFar = std::move(found);
            // The pass's first entry is page 1, known from the start.
            auto from = index.starts.begin() + (first && !index.starts.empty() ? 1 : 0);
            first = false;
            m_starts.insert(m_starts.end(), from, index.starts.end());
            index.starts.clear();
        }
        // Called on the worker thread with the lock released, so the callback may call
        // knownPages() or startOf().
        if (m_request.progressed)
            m_request.progressed();
        return true;
    };
    try {
        std::optional<ChapterRule> rule;
        if (m_request.findChapters && !m_request.chapterRule.isEmpty())
            rule.emplace(m_request.chapterRule);
        // An invalid rule is passed as null, which leaves the headings to the guide or the
        // built-in detection.
        m_result = buildPageIndex(source, m_request.encoding, m_request.textStart,
                                  m_request.linesPerPage, m_request.charsPerLine,
                                  m_request.chunkBytes, m_index, m_request.findChapters,
                                  rule && rule->isValid() ? &*rule : nullptr, publish,
                                  m_request.cleaning, m_request.chapterGuide);
        // An unanswered check counts as valid, so only bytes found to be wrong set m_notUtf8.
        if (m_result == IndexResult::Done && m_request.checkUtf8)
            m_notUtf8 = !wholeUtf8(stop).value_or(true);
        // A change after the last piece would escape the hook, so the source is looked at once
        // more.
        if (m_result == IndexResult::Done && source.changed()) {
            m_changed = true;
            m_result = IndexResult::Stopped;
        }
        // Takes over starts the hook has not moved; page 1 is skipped only if no piece was
        // published.
        std::lock_guard lock(m_mutex);
        auto from = m_index.starts.begin() + (first && !m_index.starts.empty() ? 1 : 0);
        m_starts.insert(m_starts.end(), from, m_index.starts.end());
        m_index.starts.clear();
    } catch (const std::bad_alloc &) {
        m_outOfMemory = true;
        m_result = IndexResult::TooLarge;
    }
    // Stored after the results, so a thread that reads true with acquire order sees them complete.
    m_finished.store(true, std::memory_order_release);
    if (m_request.progressed)
        m_request.progressed();
}

} // namespace Qel3
