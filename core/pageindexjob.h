#pragma once

#include "core/pageindex.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The page index of a book built on a worker thread, piece by piece: the page starts found
// so far can be read while the pass goes on, so a reader shows and turns the pages it
// has before the whole book is laid out.

namespace Qel3 {

class PageIndexJob
{
public:
    struct Request
    {
        std::shared_ptr<ByteSource> source; // read with readAt() only; stamped
        TextEncoding encoding = TextEncoding::Gb18030;
        qint64 textStart = 0;
        int linesPerPage = 18;
        int charsPerLine = 23;
        qsizetype chunkBytes = qsizetype(1) << 20;
        bool findChapters = true;
        QString chapterRule; // empty: the built-in detection, or the guide
        std::shared_ptr<const ChapterGuide> chapterGuide;
        // The book was taken for UTF-8 on its first piece: the whole of it is checked
        // once it is laid out (notUtf8()).
        bool checkUtf8 = false;
        // The headings found so far are published this often (milliseconds).
        int chaptersEveryMs = 200;
        // Called on the worker thread after each piece laid out and once when the pass has
        // ended (finished() is true then); may be empty. The reader posts itself a queued
        // call from it, to take up the pages found.
        std::function<void()> progressed{};
        TextCleaning cleaning; // 净化 and 段落重排
    };

    // Starts the pass at once.
    explicit PageIndexJob(Request request);
    // Stops the pass (within a piece) and waits for the worker.
    ~PageIndexJob();
    PageIndexJob(const PageIndexJob &) = delete;
    PageIndexJob &operator=(const PageIndexJob &) = delete;

    // Pages whose start is known so far (at least 1: the first page's start is known
    // before the pass begins).
    qint32 knownPages() const;
    // The start of page (1 to knownPages()).
    std::optional<PageStart> startOf(qint32 page) const;
    // The headings of the part laid out so far (published now and then while the pass
    // runs; the whole index has the book's own).
    QList<ChapterHeading> chaptersSoFar() const;

    // Whether the pass has ended: the whole book laid out, a read error, a book too
    // large, or the source changed under it.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Waits for the pass to end.
    void wait();
    // After finished(): how it ended, and whether it stopped because the source's size or
    // modification time changed (its pages are then of other bytes).
    IndexResult result() const { return m_result; }
    bool sourceChanged() const { return m_changed; }
    bool outOfMemory() const { return m_outOfMemory; }
    // After finished(): the book was to be UTF-8 (Request::checkUtf8) and is not.
    bool notUtf8() const { return m_notUtf8; }
    // After finished(): the index (every page start found, the chapters when the pass was
    // done); taken once.
    PageIndex takeIndex();

private:
    void run(std::stop_token stop);
    // Whether the whole source is well-formed UTF-8; nullopt when stopped or unreadable.
    std::optional<bool> wholeUtf8(const std::stop_token &stop) const;

    const Request m_request;
    mutable std::mutex m_mutex;
    std::vector<PageStart> m_starts;       // under m_mutex while the pass runs
    QList<ChapterHeading> m_chaptersSoFar; // under m_mutex
    PageIndex m_index;                     // the pass's own; its starts move to m_starts
    IndexResult m_result = IndexResult::Stopped;
    bool m_changed = false;
    bool m_outOfMemory = false;
    bool m_notUtf8 = false;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread; // last: it starts once everything above is made
};

} // namespace Qel3
