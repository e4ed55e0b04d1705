#include "core/book.h"

#include "core/chapterrule.h"

#include "core/config.h"
#include "core/localpath.h"
#include "core/pageindexjob.h"
#include "core/pagelayout.h"
#include "core/systemerror.h"
#include "core/textcodec.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

QString endMarkerPage()
{
    return QStringLiteral("　　------END------　　");
}

QString informationPage(const QString &path, qint32 pageCount)
{
    const QString host = config(ConfigKey::PublisherHost);
    const QString gap = QStringLiteral("\r\n\r\n");
    return productTitle() + QStringLiteral("\r\n")                                //
           + gap + QStringLiteral("当前文件：") + path                            //
           + gap + QStringLiteral("总页数：")                                     //
           + (pageCount < 0 ? QStringLiteral("…") : QString::number(pageCount))   //
           + gap + QStringLiteral(" ")                                            //
           + gap + productTitle()                                                 //
           + gap + QStringLiteral("版本：V2.6")                                   //
           + gap + QStringLiteral("软件主页：") + host + QStringLiteral("/soft/") //
           + gap + QStringLiteral("栎舟网：") + host                              //
           + gap + QStringLiteral("邮箱：") + config(ConfigKey::PublisherEmail);
}

namespace {

void resetTable(BookState &state)
{
    state.BookPages = BookPageTable{QString(), QString()};
    state.PageCount = 1;
    state.IndexDone = true;
    state.Chapters.clear();
}

LoadResult failure(BookState &state, const QString &description)
{
    resetTable(state);
    LoadResult result;
    result.error = description;
    return result;
}

QString systemError(int error)
{
    return systemErrorText(error);
}

QString outOfMemory(const QString &path)
{
    return QStringLiteral("内存不足，无法载入文件：%1").arg(path);
}

// A file read with plain POSIX calls: the failure causes stay precise.
class FileSource final : public ByteSource
{
public:
    FileSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }

    qsizetype read(char *buffer, qsizetype max) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size_t(max));
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                m_error = errno;
                return -1;
            }
        }
    }
    bool rewind() override
    {
        if (::lseek(m_fd, 0, SEEK_SET) == 0)
            return true;
        m_error = errno;
        return false;
    }
    qsizetype readAt(qint64 offset, char *buffer, qsizetype max) override
    {
        for (;;) {
            const ssize_t n = ::pread(m_fd, buffer, size_t(max), off_t(offset));
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                m_error = errno;
                return -1;
            }
        }
    }
    QString errorString() const override { return systemError(m_error); }
    qint64 size() const override { return m_size; }
    void stamp() override
    {
        m_stamp = current();
        m_size = m_stamp.size;
    }
    bool changed() const override { return !(current() == m_stamp); }
    qint64 stampedTime() const override
    {
        return m_stamp.seconds * 1000000000 + m_stamp.nanoseconds;
    }

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp current() const
    {
        struct stat info;
        if (::fstat(m_fd, &info) != 0)
            return {};
        return {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
    }

    int m_fd;
    qint64 m_size;
    std::atomic<int> m_error{0}; // read by a worker thread too
    Stamp m_stamp;
};

QString readError(const QString &path, const ByteSource &source)
{
    return QStringLiteral("读取文件时出错：%1（%2）").arg(path, source.errorString());
}

// Checks the page shape, stamps source and detects its encoding; on failure returns the
// description.
LoadResult detect(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, ByteOrderMark &mark,
                  bool *utf8Unchecked = nullptr)
{
    if (linesPerPage < 1 || charsPerLine < 1) {
        LoadResult result;
        result.error = QStringLiteral("版面设置无效（每页行数 %1，每行字数 %2），无法排版：%3")
                           .arg(linesPerPage)
                           .arg(charsPerLine)
                           .arg(path);
        return result;
    }
    const auto failed = [](const QString &description) {
        LoadResult result;
        result.error = description;
        return result;
    };
    source.stamp();
    const qsizetype chunk = std::max<qsizetype>(options.chunkBytes, 4);
    mark = ByteOrderMark{TextEncoding::Gb18030, 0};
    std::vector<char> bytes(static_cast<size_t>(chunk));
    char *buffer = bytes.data();
    const qsizetype filled = source.readFull(buffer, chunk);
    if (filled < 0)
        return failed(readError(path, source));

    // The encoding: a byte-order mark names it; otherwise the most plausible Chinese
    // reading of the head of the book, among GB18030, Big5 and, when the whole file is
    // well-formed UTF-8 with some non-ASCII bytes, UTF-8.
    if (const auto found = byteOrderMark(QByteArrayView(buffer, filled))) {
        mark = *found;
    } else {
        Utf8Validator validator;
        validator.feed(QByteArrayView(buffer, filled));
        qsizetype got = filled;
        // A book shown before its index is built is taken for UTF-8 on its first piece;
        // the worker reads the rest for it (PageIndexJob::Request::checkUtf8).
        const bool firstPieceOnly = utf8Unchecked && got == chunk && !validator.invalid()
                                    && validator.sawNonAscii();
        if (utf8Unchecked)
            *utf8Unchecked = false;
        while (!firstPieceOnly && !validator.invalid() && got == chunk) {
            got = source.readFull(buffer, chunk);
            if (got < 0)
                return failed(readError(path, source));
            validator.feed(QByteArrayView(buffer, got));
        }
        std::vector<char> head(size_t(kDetectionHeadBytes + 1));
        const qsizetype headLength = source.readAt(0, head.data(), kDetectionHeadBytes + 1);
        if (headLength < 0)
            return failed(readError(path, source));
        const bool whole = headLength <= kDetectionHeadBytes;
        mark.encoding = chooseEncoding(
            QByteArrayView(head.data(), std::min(headLength, kDetectionHeadBytes)), whole,
            firstPieceOnly || (validator.finish() && validator.sawNonAscii()));
        if (firstPieceOnly && mark.encoding == TextEncoding::Utf8)
            *utf8Unchecked = true;
    }
    if (!TextDecoder(mark.encoding).isValid())
        return failed(QStringLiteral("系统缺少 %1 编码转换，无法读取文件：%2")
                          .arg(encodingName(mark.encoding), path));
    LoadResult result;
    result.ok = true;
    result.encoding = encodingName(mark.encoding);
    return result;
}

// The page count of a whole index, or why it has none.
LoadResult countPages(const PageIndex &index, const QString &path, qint32 &pageCount)
{
    LoadResult result;
    const qint64 count = PageLayout::pageCountFor(index.elements, index.linesPerPage);
    if (count >= std::numeric_limits<qint32>::max()) {
        result.error = QStringLiteral("文件太大，页数超出范围：%1").arg(path);
        return result;
    }
    Q_ASSERT(index.textPages() < count);
    pageCount = qint32(count);
    result.ok = true;
    result.encoding = encodingName(index.encoding);
    return result;
}

// Detects the encoding of source and builds its page index: the whole layout but for the
// text. On failure returns the description.
LoadResult layOut(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, PageIndex &index, qint32 &pageCount)
{
    ByteOrderMark mark;
    const LoadResult detected = detect(source, path, options, linesPerPage, charsPerLine, mark);
    if (!detected.ok)
        return detected;
    const auto failed = [](const QString &description) {
        LoadResult result;
        result.error = description;
        return result;
    };
    const qsizetype chunk = std::max<qsizetype>(options.chunkBytes, 4);
    std::optional<ChapterRule> rule;
    if (options.findChapters && !options.chapterRule.isEmpty())
        rule.emplace(options.chapterRule);
    switch (buildPageIndex(source, mark.encoding, mark.length, linesPerPage, charsPerLine, chunk,
                           index, options.findChapters,
                           rule && rule->isValid() ? &*rule : nullptr)) {
    case IndexResult::ReadError:
        return failed(readError(path, source));
    case IndexResult::TooLarge:
        return failed(QStringLiteral("文件太大，无法排版：%1").arg(path));
    case IndexResult::Stopped:
    case IndexResult::Done:
        break;
    }
    return countPages(index, path, pageCount);
}

} // namespace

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
        return m_job ? m_job->chaptersSoFar() : m_index.chapters;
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
            return informationPage(m_path, m_job ? -1 : m_pageCount);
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
                               index, true, rule ? &*rule : nullptr)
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
        request.checkUtf8 = checkUtf8;
        request.chaptersEveryMs = m_options.chaptersEveryMs;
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
    std::optional<std::pair<qint32, PageStart>> m_known; // noted before; while m_job runs
    QString m_indexError;
};

BookPageTable::BookPageTable(std::shared_ptr<PageFile> file) : m_file(std::move(file)) {}

std::shared_ptr<const BookBytes> BookPageTable::bytes() const
{
    return m_file ? m_file->bytes() : nullptr;
}

qsizetype BookPageTable::size() const
{
    return m_file ? qsizetype(m_file->pageCount()) + 1 : m_memory.size();
}

QString BookPageTable::at(qsizetype i) const
{
    return m_file ? m_file->entry(i) : m_memory.at(i);
}

QList<QString> BookPageTable::toList() const
{
    if (!m_file)
        return m_memory;
    QList<QString> pages;
    for (qsizetype i = 0; i < size(); ++i)
        pages.append(at(i));
    return pages;
}

void BookPageTable::clear()
{
    m_file.reset();
    m_memory.clear();
}

BookPageTable &BookPageTable::operator<<(const QString &page)
{
    if (m_file)
        m_memory = toList();
    m_file.reset();
    m_memory.append(page);
    return *this;
}

bool BookPageTable::relayoutIfChanged() const
{
    return m_file && m_file->relayoutIfChanged();
}

bool BookPageTable::complete() const
{
    return !m_file || m_file->complete();
}

bool BookPageTable::update() const
{
    return m_file && m_file->update();
}

void BookPageTable::waitForIndex() const
{
    if (m_file)
        m_file->waitForIndex();
}

bool BookPageTable::canShow(qint32 spread) const
{
    return !m_file || m_file->canShow(spread);
}

std::optional<PageStart> BookPageTable::startOf(qint32 page) const
{
    return m_file ? m_file->startOf(page) : std::nullopt;
}

QString BookPageTable::indexError() const
{
    return m_file ? m_file->indexError() : QString();
}

QString BookPageTable::encoding() const
{
    return m_file ? encodingName(m_file->encoding()) : QString();
}

ChapterScan BookPageTable::scanChapters(const QString &rule, bool keep) const
{
    if (!m_file) {
        ChapterScan scan;
        scan.error = QStringLiteral("这本书不是从文件打开的，无法查找章节。");
        return scan;
    }
    return m_file->scanChapters(rule, keep);
}

QList<ChapterHeading> BookPageTable::chapters() const
{
    return m_file ? m_file->chapters() : QList<ChapterHeading>();
}

qint32 BookPageTable::pageCount() const
{
    return m_file ? m_file->pageCount() : qint32(m_memory.size()) - 1;
}

bool RefreshBook(BookState &state)
{
    // A page asked for may have had the book laid out again already.
    const bool relaidOut = state.BookPages.relayoutIfChanged();
    if (!state.BookPages.fromFile()
        || (!relaidOut && state.PageCount == state.BookPages.pageCount()
            && state.IndexDone == state.BookPages.complete()))
        return false;
    state.PageCount = state.BookPages.pageCount();
    state.IndexDone = state.BookPages.complete();
    state.Chapters = state.BookPages.chapters();
    const qint32 last = std::max(0, state.PageCount - 2);
    state.CurrentPage = std::clamp(state.CurrentPage, 0, last) & ~1;
    return true;
}

namespace {

// The start known in advance, when it still holds for this file and layout.
std::optional<std::pair<qint32, PageStart>> knownStartFor(const ByteSource &source,
                                                          const LoadOptions &options,
                                                          const BookState &state,
                                                          const QString &encoding)
{
    if (!options.knownStart)
        return std::nullopt;
    const KnownPageStart &known = *options.knownStart;
    if (known.page < 1 || source.stampedTime() < 0 || source.stampedTime() != known.modified
        || source.size() != known.size || known.linesPerPage != state.LinesPerPage
        || known.charsPerLine != state.CharsPerLine || known.encoding != encoding
        || known.start.offset < 0 || known.start.offset > known.size || known.start.pageNumber < 1
        || known.start.pageNumber > known.page)
        return std::nullopt;
    return std::pair{known.page, known.start};
}

// A big book: its encoding now, its page index by a worker; its first pages (and those
// at the start known in advance) can be made at once.
LoadResult startBook(BookState &state, std::shared_ptr<ByteSource> source, const QString &path,
                     const LoadOptions &options)
{
    ByteOrderMark mark;
    LoadResult result;
    bool utf8Unchecked = false;
    try {
        result = detect(*source, path, options, state.LinesPerPage, state.CharsPerLine, mark,
                        &utf8Unchecked);
    } catch (const std::bad_alloc &) {
        return failure(state, outOfMemory(path));
    }
    if (!result.ok)
        return failure(state, result.error);
    PageIndex shape;
    shape.encoding = mark.encoding;
    shape.textStart = mark.length;
    shape.linesPerPage = state.LinesPerPage;
    shape.charsPerLine = state.CharsPerLine;
    auto known = knownStartFor(*source, options, state, result.encoding);
    auto file = std::make_shared<PageFile>(std::move(source), path, options, shape, known,
                                           utf8Unchecked);
    state.PageCount = file->pageCount();
    state.IndexDone = false;
    state.Chapters.clear();
    state.BookPages = BookPageTable(std::move(file));
    return result;
}

} // namespace

std::optional<std::pair<qint64, qint64>> bookFileStamp(const QString &path)
{
    struct stat info;
    if (::stat(localFileName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair{qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

LoadResult LoadBookFrom(BookState &state, std::shared_ptr<ByteSource> source, const QString &path,
                        const LoadOptions &options)
{
    resetTable(state);
    if (PageFile::inBackground(*source, options))
        return startBook(state, std::move(source), path, options);
    PageIndex index;
    qint32 pageCount = 1;
    LoadResult result;
    try {
        result = layOut(*source, path, options, state.LinesPerPage, state.CharsPerLine, index,
                        pageCount);
    } catch (const std::bad_alloc &) {
        return failure(state, outOfMemory(path));
    }
    if (!result.ok)
        return failure(state, result.error);
    QList<ChapterHeading> chapters = index.chapters;
    state.BookPages = BookPageTable(
        std::make_shared<PageFile>(std::move(source), path, options, std::move(index), pageCount));
    state.PageCount = pageCount;
    state.IndexDone = true;
    state.Chapters = std::move(chapters);
    return result;
}

namespace {

// Opens the book file for reading: its descriptor and size, or -1 and why not (in Chinese).
int openBookFile(const QString &path, qint64 *size, QString *why)
{
    // The file's own bytes, also for a name that is not UTF-8; shown decoded.
    const QByteArray name = localFileName(path);
    const QString shown = displayPath(path);
    if (path.isEmpty() || name.contains('\0')) {
        *why = QStringLiteral("文件名无效：“%1”").arg(shown);
        return -1;
    }
    // Non-blocking open: a FIFO or a device must not hang the reader.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            *why = QStringLiteral("找不到文件：%1").arg(shown);
            break;
        case EACCES:
        case EPERM:
            *why = QStringLiteral("拒绝访问，无法读取文件：%1").arg(shown);
            break;
        case EISDIR:
            *why = QStringLiteral("这是一个文件夹，不是文件：%1").arg(shown);
            break;
        case ENAMETOOLONG:
        case ELOOP:
            *why = QStringLiteral("文件名无效：%1（%2）").arg(shown, systemError(error));
            break;
        case ENOMEM:
            *why = outOfMemory(shown);
            break;
        default:
            *why = QStringLiteral("无法打开文件：%1（%2）").arg(shown, systemError(error));
            break;
        }
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        *why = QStringLiteral("无法打开文件：%1（%2）").arg(shown, systemError(error));
        return -1;
    }
    if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *why = S_ISDIR(info.st_mode)
                   ? QStringLiteral("这是一个文件夹，不是文件：%1").arg(shown)
                   : QStringLiteral("这不是普通文件，无法作为书打开：%1").arg(shown);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = qint64(info.st_size);
    return fd;
}

} // namespace

QString bookFileProblem(const QString &path)
{
    qint64 size = 0;
    QString why;
    const int fd = openBookFile(path, &size, &why);
    if (fd >= 0)
        ::close(fd);
    return why;
}

LoadResult LoadBook(BookState &state, const QString &path, const LoadOptions &options)
{
    resetTable(state);
    qint64 size = 0;
    QString why;
    const int fd = openBookFile(path, &size, &why);
    if (fd < 0)
        return failure(state, why);
    return LoadBookFrom(state, std::make_shared<FileSource>(fd, size), path, options);
}

LoadResult LoadBook(BookState &state, const QString &path)
{
    return LoadBook(state, path, LoadOptions());
}

} // namespace Qel3
