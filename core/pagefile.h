#pragma once

#include "core/book.h"
#include "core/booklayout.h"
#include "core/chapterrule.h"
#include "core/pageindexjob.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace Qel3 {

// A book laid out from a file: the open file, its page index and the last pages made.
// A big book's index is built by a worker (m_job) while its pages are shown.
class PageFile
{
public:
    // A book laid out whole.
    PageFile(std::shared_ptr<ByteSource> source, QString path, LoadOptions options, PageIndex index,
             qint32 pageCount)
        : m_source(std::move(source))
        , m_path(std::move(path))
        , m_options(std::move(options))
        , m_index(std::move(index))
        , m_pageCount(pageCount)
    {
        m_options.knownStart.reset();
    }
    // A book whose index the worker is to build: shape gives its encoding, text start and
    // page shape; known, a page start noted before.
    PageFile(std::shared_ptr<ByteSource> source, QString path, LoadOptions options,
             const PageIndex &shape, std::optional<std::pair<qint32, PageStart>> known,
             bool checkUtf8)
        : m_source(std::move(source))
        , m_path(std::move(path))
        , m_options(std::move(options))
    {
        m_options.knownStart.reset();
        startWorker(shape, known, checkUtf8);
    }

    bool complete() const { return !m_job; }
    qint32 pageCount() const { return m_job ? lastShowable() + 2 : m_pageCount; }
    QList<ChapterHeading> chapters() const
    {
        if (m_job)
            return m_keptChapters ? *m_keptChapters : m_job->chaptersSoFar();
        return m_index.chapters;
    }
    const QString &indexError() const { return m_indexError; }
    TextEncoding encoding() const { return m_index.encoding; }

    std::shared_ptr<const BookBytes> bytes()
    {
        relayoutIfChanged();
        waitForIndex();
        auto bytes = std::make_shared<BookBytes>();
        bytes->source = m_source;
        bytes->index = m_index;
        return bytes;
    }

    // The book's bytes and its page shape, without its page starts or headings: what a
    // search for headings needs. Does not wait for the page index.
    std::shared_ptr<const BookBytes> shape()
    {
        relayoutIfChanged();
        auto bytes = std::make_shared<BookBytes>();
        bytes->source = m_source;
        bytes->index.encoding = m_index.encoding;
        bytes->index.textStart = m_index.textStart;
        bytes->index.end = m_index.end;
        bytes->index.linesPerPage = m_index.linesPerPage;
        bytes->index.charsPerLine = m_index.charsPerLine;
        return bytes;
    }

    // The headings found so (for rule) become the book's, as scanChapters() with keep
    // makes them; while the worker builds the index they are held for it, not waited
    // for, and become the index's once it is whole.
    void keepChapters(const QString &pattern, QList<ChapterHeading> chapters)
    {
        m_options.chapterRule = pattern;
        if (m_job)
            m_keptChapters = std::move(chapters);
        else
            m_index.chapters = std::move(chapters);
    }

    void waitForIndex()
    {
        while (m_job) {
            m_job->wait();
            update();
        }
    }

    bool canShow(qint32 spread) const
    {
        if (!m_job)
            return true;
        if (spread <= 0)
            return true;
        return startFor(spread).has_value();
    }

    std::optional<PageStart> startOf(qint32 page) const
    {
        if (m_job)
            return m_job->startOf(page);
        if (page < 1 || page > m_index.textPages())
            return std::nullopt;
        return m_index.starts[size_t(page - 1)];
    }

    QString entry(qsizetype i)
    {
        relayoutIfChanged();
        if (i == 0)
            return informationPage(m_path, m_job ? -1 : m_pageCount, m_options.informationNote);
        if (!m_job && i == m_pageCount)
            return endMarkerPage();
        if (i < 1 || i > std::numeric_limits<qint32>::max() - 2
            || (!m_job && i > m_index.textPages()))
            return QString();
        for (const auto &[number, text] : m_cache) {
            if (number == i)
                return text;
        }
        // The page and the next one: a spread, or the next page read in turn.
        QList<QString> made;
        const qint32 first = qint32(i);
        if (m_job) {
            const auto start = startFor(first);
            if (!start
                || !makePagesFrom(*m_source, m_index, start->second, start->first, first, first + 1,
                                  made))
                return QString();
        } else if (!makePages(*m_source, m_index, first, 2, made)) {
            return QString();
        }
        for (qsizetype k = 0; k < made.size(); ++k)
            remember(qint32(i + k), made.at(k));
        return made.value(0);
    }

    // Takes in the worker's whole index once it is done.
    bool update()
    {
        if (!m_job || !m_job->finished())
            return false;
        if (m_job->sourceChanged())
            return relayoutIfChanged();
        if (m_job->notUtf8()) {
            // Taken for UTF-8 on its first piece, the book is not: read in its encoding.
            m_job.reset();
            m_known.reset();
            m_cache.clear();
            return restart(true);
        }
        const IndexResult result = m_job->result();
        PageIndex index = m_job->takeIndex();
        const bool noMemory = m_job->outOfMemory();
        m_job.reset();
        m_known.reset();
        qint32 pageCount = 2;
        LoadResult counted;
        if (result == IndexResult::Done)
            counted = countPages(index, m_path, pageCount);
        if (!counted.ok) {
            // The pass ended early: the pages it reached stay, the rest is not shown.
            m_indexError = noMemory                           ? outOfMemory(m_path)
                           : result == IndexResult::ReadError ? readError(m_path, *m_source)
                           : result == IndexResult::TooLarge
                               ? QStringLiteral("文件太大，无法排版：%1").arg(m_path)
                               : counted.error;
            index.elements = 0;
            pageCount = (index.textPages() + 2) & ~1;
        }
        index.end = m_index.end;
        m_index = std::move(index);
        if (m_keptChapters) {
            // Kept while the worker ran with the rule before.
            m_index.chapters = std::move(*m_keptChapters);
            m_keptChapters.reset();
        }
        m_pageCount = pageCount;
        return true;
    }

    bool relayoutIfChanged()
    {
        if (!m_source->changed())
            return false;
        m_job.reset();
        m_known.reset();
        m_cache.clear();
        m_indexError.clear();
        const int linesPerPage = m_index.linesPerPage;
        const int charsPerLine = m_index.charsPerLine;
        PageIndex index;
        qint32 pageCount = 2;
        bool laidOut = false;
        if (m_source->rewind()) {
            if (inBackground(*m_source, m_options)) {
                if (restart(false))
                    return true;
            } else {
                laidOut = layOut(*m_source, m_path, m_options, linesPerPage, charsPerLine, index,
                                 pageCount)
                              .ok;
            }
        }
        if (!laidOut) {
            // Unreadable now: no text rather than text laid out for other bytes.
            index = PageIndex();
            index.linesPerPage = linesPerPage;
            index.charsPerLine = charsPerLine;
            pageCount = 2;
            m_source->stamp();
        }
        m_index = std::move(index);
        m_pageCount = pageCount;
        return true;
    }

    ChapterScan scanChapters(const QString &pattern, bool keep)
    {
        ChapterScan scan;
        waitForIndex();
        std::optional<ChapterRule> rule;
        if (!pattern.isEmpty()) {
            rule.emplace(pattern);
            if (!rule->isValid()) {
                scan.error = rule->errorText();
                return scan;
            }
        }
        PageIndex index;
        try {
            if (buildPageIndex(*m_source, m_index.encoding, m_index.textStart, m_index.linesPerPage,
                               m_index.charsPerLine, std::max<qsizetype>(m_options.chunkBytes, 4),
                               index, true, rule ? &*rule : nullptr, {}, m_index.cleaning,
                               m_options.chapterGuide)
                != IndexResult::Done) {
                scan.error = readError(m_path, *m_source);
                return scan;
            }
        } catch (const std::bad_alloc &) {
            scan.error = outOfMemory(m_path);
            return scan;
        }
        scan.chapters = std::move(index.chapters);
        scan.ranOutOfTime = rule && rule->ranOutOfTime();
        scan.linesSkipped = rule && rule->hitStepLimit();
        if (keep) {
            m_options.chapterRule = pattern;
            m_index.chapters = scan.chapters;
        }
        return scan;
    }

    // Whether a book in source is laid out by a worker with these options.
    static bool inBackground(const ByteSource &source, const LoadOptions &options)
    {
        return options.backgroundFromBytes >= 0 && source.size() >= options.backgroundFromBytes;
    }

private:
    // Detects the encoding again (with wholeUtf8, reading the whole book to be sure of
    // UTF-8) and starts the worker; false when the book cannot be read now.
    bool restart(bool wholeUtf8)
    {
        // The worker looks for the headings by the book's rule as it is now.
        m_keptChapters.reset();
        const int linesPerPage = m_index.linesPerPage;
        const int charsPerLine = m_index.charsPerLine;
        ByteOrderMark mark;
        bool unchecked = false;
        if (!m_source->rewind()
            || !detect(*m_source, m_path, m_options, linesPerPage, charsPerLine, mark,
                       wholeUtf8 ? nullptr : &unchecked)
                    .ok) {
            if (!wholeUtf8)
                return false;
            m_index = PageIndex();
            m_index.linesPerPage = linesPerPage;
            m_index.charsPerLine = charsPerLine;
            m_pageCount = 2;
            m_source->stamp();
            return true;
        }
        PageIndex shape;
        shape.encoding = mark.encoding;
        shape.textStart = mark.length;
        shape.linesPerPage = linesPerPage;
        shape.charsPerLine = charsPerLine;
        startWorker(shape, std::nullopt, unchecked);
        return true;
    }

    // While the worker runs, pages this far on from a start known in advance are made
    // from it (a few hundred KB of layout at most).
    static constexpr qint32 kKnownStartReach = 64;

    void startWorker(const PageIndex &shape, std::optional<std::pair<qint32, PageStart>> known,
                     bool checkUtf8)
    {
        m_index = PageIndex();
        m_index.encoding = shape.encoding;
        m_index.textStart = shape.textStart;
        m_index.linesPerPage = shape.linesPerPage;
        m_index.charsPerLine = shape.charsPerLine;
        m_index.cleaning = cleaningFor(shape.encoding, m_options.cleaning);
        m_index.end = std::max<qint64>(m_source->size(), shape.textStart);
        m_pageCount = 2;
        m_known = known;
        PageIndexJob::Request request;
        request.source = m_source;
        request.encoding = shape.encoding;
        request.textStart = shape.textStart;
        request.linesPerPage = shape.linesPerPage;
        request.charsPerLine = shape.charsPerLine;
        request.chunkBytes = std::max<qsizetype>(m_options.chunkBytes, 4);
        request.findChapters = m_options.findChapters;
        request.chapterRule = m_options.chapterRule;
        request.chapterGuide = m_options.chapterGuide;
        request.checkUtf8 = checkUtf8;
        request.chaptersEveryMs = m_options.chaptersEveryMs;
        request.progressed = m_options.indexProgressed;
        request.cleaning = m_options.cleaning;
        m_job = std::make_unique<PageIndexJob>(std::move(request));
    }

    // While the worker runs: the page start page can be made from, with its page number.
    std::optional<std::pair<qint32, PageStart>> startFor(qint32 page) const
    {
        const qint32 known = m_job->knownPages();
        if (page <= known) {
            if (auto start = m_job->startOf(page))
                return std::pair{page, *start};
        }
        // The last page the worker has reached, the first page and the start known in
        // advance: pages a little beyond them are made from them.
        std::optional<std::pair<qint32, PageStart>> best;
        const auto consider = [&](qint32 from, const std::optional<PageStart> &start) {
            // The right page of the last spread shown from it is one further.
            if (start && from <= page && page - from <= kKnownStartReach + 1
                && (!best || from > best->first))
                best = std::pair{from, *start};
        };
        consider(known, m_job->startOf(known));
        if (m_known)
            consider(m_known->first, m_known->second);
        return best;
    }

    // The last left page that can be shown while the worker runs.
    qint32 lastShowable() const
    {
        qint32 last = m_job->knownPages() + kKnownStartReach;
        if (m_known)
            last = std::max(last, m_known->first + kKnownStartReach);
        return last & ~1;
    }

    void remember(qint32 number, const QString &text)
    {
        constexpr size_t kCachedPages = 8;
        if (m_cache.size() == kCachedPages)
            m_cache.erase(m_cache.begin());
        m_cache.emplace_back(number, text);
    }

    std::shared_ptr<ByteSource> m_source;
    QString m_path;
    LoadOptions m_options;
    PageIndex m_index; // while the worker runs: the book's shape, no starts
    qint32 m_pageCount = 2;
    std::vector<std::pair<qint32, QString>> m_cache;
    std::unique_ptr<PageIndexJob> m_job;
    std::optional<QList<ChapterHeading>> m_keptChapters; // keepChapters() while m_job runs
    std::optional<std::pair<qint32, PageStart>> m_known; // noted before; while m_job runs
    QString m_indexError;
};

} // namespace Qel3
