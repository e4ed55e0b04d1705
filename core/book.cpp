#include "core/book.h"

#include "core/chapterrule.h"

#include "core/config.h"
#include "core/localpath.h"
#include "core/pagelayout.h"
#include "core/systemerror.h"
#include "core/textcodec.h"

#include <QFile>

#include <algorithm>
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
           + gap + QStringLiteral("总页数：") + QString::number(pageCount)        //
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
    int m_error = 0;
    Stamp m_stamp;
};

QString readError(const QString &path, const ByteSource &source)
{
    return QStringLiteral("读取文件时出错：%1（%2）").arg(path, source.errorString());
}

// Detects the encoding of source and builds its page index: the whole layout but for the
// text. On failure returns the description.
LoadResult layOut(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, PageIndex &index, qint32 &pageCount)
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
    ByteOrderMark mark{TextEncoding::Gb18030, 0};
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
        while (!validator.invalid() && got == chunk) {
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
            validator.finish() && validator.sawNonAscii());
    }
    if (!TextDecoder(mark.encoding).isValid())
        return failed(QStringLiteral("系统缺少 %1 编码转换，无法读取文件：%2")
                          .arg(encodingName(mark.encoding), path));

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
    case IndexResult::Done:
        break;
    }
    const qint64 count = PageLayout::pageCountFor(index.elements, linesPerPage);
    if (count >= std::numeric_limits<qint32>::max())
        return failed(QStringLiteral("文件太大，页数超出范围：%1").arg(path));
    Q_ASSERT(index.textPages() < count);
    pageCount = qint32(count);
    LoadResult result;
    result.ok = true;
    result.encoding = encodingName(mark.encoding);
    return result;
}

} // namespace

// A book laid out from a file: the open file, its page index and the last pages made.
class PageFile
{
public:
    PageFile(std::shared_ptr<ByteSource> source, QString path, LoadOptions options, PageIndex index,
             qint32 pageCount)
        : m_source(std::move(source))
        , m_path(std::move(path))
        , m_options(options)
        , m_index(std::move(index))
        , m_pageCount(pageCount)
    {
    }

    qint32 pageCount() const { return m_pageCount; }
    const QList<ChapterHeading> &chapters() const { return m_index.chapters; }

    std::shared_ptr<const BookBytes> bytes()
    {
        relayoutIfChanged();
        auto bytes = std::make_shared<BookBytes>();
        bytes->source = m_source;
        bytes->index = m_index;
        return bytes;
    }

    QString entry(qsizetype i)
    {
        relayoutIfChanged();
        if (i == 0)
            return informationPage(m_path, m_pageCount);
        if (i == m_pageCount)
            return endMarkerPage();
        if (i < 1 || i > m_index.textPages())
            return QString();
        for (const auto &[number, text] : m_cache) {
            if (number == i)
                return text;
        }
        // The page and the next one: a spread, or the next page read in turn.
        QList<QString> made;
        if (!makePages(*m_source, m_index, qint32(i), 2, made))
            return QString();
        for (qsizetype k = 0; k < made.size(); ++k)
            remember(qint32(i + k), made.at(k));
        return made.value(0);
    }

    bool relayoutIfChanged()
    {
        if (!m_source->changed())
            return false;
        m_cache.clear();
        PageIndex index;
        qint32 pageCount = 2;
        if (!m_source->rewind()
            || !layOut(*m_source, m_path, m_options, m_index.linesPerPage, m_index.charsPerLine,
                       index, pageCount)
                    .ok) {
            // Unreadable now: no text rather than text laid out for other bytes.
            const int linesPerPage = m_index.linesPerPage;
            const int charsPerLine = m_index.charsPerLine;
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

private:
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
    PageIndex m_index;
    qint32 m_pageCount;
    std::vector<std::pair<qint32, QString>> m_cache;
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
        || (!relaidOut && state.PageCount == state.BookPages.pageCount()))
        return false;
    state.PageCount = state.BookPages.pageCount();
    state.Chapters = state.BookPages.chapters();
    const qint32 last = std::max(0, state.PageCount - 2);
    state.CurrentPage = std::clamp(state.CurrentPage, 0, last) & ~1;
    return true;
}

LoadResult LoadBookFrom(BookState &state, std::shared_ptr<ByteSource> source, const QString &path,
                        const LoadOptions &options)
{
    resetTable(state);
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
