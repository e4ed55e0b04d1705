/*
 * Loads a book file into a BookState. The file is opened and checked, then either laid out at once
 * or, when PageFile chooses the background, given a provisional state while a worker builds the
 * page index. Both ways end in a BookPageTable, which answers from a PageFile or, when it has
 * none, from a list in memory. After a background start RefreshBook() has to be called to bring
 * the page count and chapters in the state up to date. A load resets the state's table first, so a
 * failed one leaves an empty book and an error text.
 */
#include "core/book.h"

#include "core/chapterrule.h"

#include "core/booklayout.h"
#include "core/config.h"
#include "core/epubbook.h"
#include "core/localpath.h"
#include "core/pagefile.h"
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
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Qel3 {

QString endMarkerPage()
{
    return QStringLiteral("　　------END------　　");
}

namespace {

// Half-width units a character takes on a page line: 2 for the wide ones (CJK, full-width
// forms), 1 for the rest.
int units(char32_t c)
{
    // The ellipsis 0x2026 counts as wide too; shortenedPath() puts it into the paths it measures
    // here.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF)
                      || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                      || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                      || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000 || c == 0x2026;
    return wide ? 2 : 1;
}

int units(const QString &text)
{
    int n = 0;
    // Counts code points, not UTF-16 units: U+1F600 counts 1, where its two surrogates would count
    // 2.
    for (const char32_t c : text.toUcs4())
        n += units(c);
    return n;
}

} // namespace

// Example with 20 units: "/home/u/books/old/a.txt" takes 23. "/home/…/a.txt" takes 14, adding
// "old" makes 18, and adding "books" would make 24, so the result is "/home/…/old/a.txt".
QString shortenedPath(const QString &path, int maxUnits)
{
    if (units(path) <= maxUnits)
        return path;
    // The name stays whole; folders go from the middle, the first and those nearest the
    // name kept while they fit: "/home/…/小说/书名.txt".
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString name = parts.last();
    const QString dots = QStringLiteral("…");
    // An absolute path splits into an empty first part, so two parts are needed to keep "/home"; a
    // relative path keeps one.
    qsizetype front = parts.size() > 2 && parts.first().isEmpty() ? 2 : 1; // "/home", "a"
    // The limit of size - 1 keeps the name out of the head; a bare file name has an empty head.
    QStringList head = parts.mid(0, std::min<qsizetype>(front, parts.size() - 1));
    QStringList tail;
    const auto compose = [&](const QStringList &h, const QStringList &t) {
        QStringList all = h;
        all << dots << t << name;
        return all.join(QLatin1Char('/'));
    };
    // When not even the first folder fits, only the dots and the name remain. This may still be
    // wider than maxUnits, since the name is never cut.
    if (units(compose(head, tail)) > maxUnits)
        return dots + QLatin1Char('/') + name;
    qsizetype back = parts.size() - 2; // the folder nearest the name
    // Stops at front, so a folder already in the head is not repeated in the tail.
    while (back >= front) {
        QStringList longer = tail;
        longer.prepend(parts.at(back));
        if (units(compose(head, longer)) > maxUnits)
            break;
        tail = longer;
        --back;
    }
    return compose(head, tail);
}

QString informationPage(const QString &path, qint32 pageCount, const QString &note)
{
    // The page without a note is made first and the note is added below it.
    if (!note.isEmpty())
        return informationPage(path, pageCount) + QStringLiteral("\r\n\r\n") + note;
    // "当前文件：" and the path on one line of the page, cut in the middle when long.
    constexpr int kLineUnits = 2 * 23;
    // The label is five wide characters, 10 units, which leaves 46 - 10 = 36 for the path. A
    // negative page count below stands for one not known and shows as "…".
    const QString label = QStringLiteral("当前文件：");
    const QString host = config(ConfigKey::PublisherHost);
    const QString gap = QStringLiteral("\r\n\r\n");
    return productTitle() + QStringLiteral("\r\n")                                //
           + gap + label + shortenedPath(path, kLineUnits - units(label))         //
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

// Two empty entries match a page count of 1, because the table holds one entry more than its page
// count. CurrentPage and the layout sizes are left as they are.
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

// A file read with plain POSIX calls: the failure causes stay precise.
class FileSource final : public ByteSource
{
public:
    // Takes ownership of the descriptor and closes it when destroyed.
    FileSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }

    // Gives the number of bytes read, which may be less than max, 0 at the end of the file, or -1
    // with the cause kept for errorString(). A read interrupted by a signal is tried again.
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
    // pread() neither uses nor moves the file position, so this does not disturb a sequence of
    // read() calls.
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
    // Remembers the file's state for changed() and takes its size afresh, in case it grew or
    // shrank since it was opened.
    void stamp() override
    {
        m_stamp = current();
        m_size = m_stamp.size;
    }
    // Asks the descriptor, not the path: it keeps watching the file that was opened even when
    // another file takes over its name.
    bool changed() const override { return !(current() == m_stamp); }
    qint64 stampedTime() const override
    {
        // Nanoseconds since the epoch, the unit bookFileStamp() uses as well, so the two can be
        // compared.
        return m_stamp.seconds * 1000000000 + m_stamp.nanoseconds;
    }

private:
    struct Stamp
    {
        // A failed fstat() leaves -1, which no real file has, so it counts as a change from a good
        // stamp.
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

} // namespace

BookPageTable::BookPageTable(std::shared_ptr<PageFile> file) : m_file(std::move(file)) {}

std::shared_ptr<const BookBytes> BookPageTable::bytes() const
{
    return m_file ? m_file->bytes() : nullptr;
}

std::shared_ptr<const BookBytes> BookPageTable::chapterSource() const
{
    return m_file ? m_file->shape() : nullptr;
}

void BookPageTable::keepChapters(const QString &rule, QList<ChapterHeading> chapters)
{
    if (m_file)
        m_file->keepChapters(rule, std::move(chapters));
}

qsizetype BookPageTable::size() const
{
    // Both forms keep one entry more than the page count; pageCount() takes the one off again for
    // the list in memory.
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
    // The pages have to be copied out before the file is let go, since toList() reads them from
    // it. From the first appended page on, the table lives in memory only.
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
    // A table in memory has all of its pages, so without a file it is complete and canShow() is
    // true for any spread.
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
        // Headings are searched in the file's text, so a table in memory can only answer with an
        // error.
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
    // Two entries in memory give 1 page; a cleared table gives -1.
    return m_file ? m_file->pageCount() : qint32(m_memory.size()) - 1;
}

// Copies the progress of the page index into the state and returns whether there was anything to
// copy. A table in memory gives false and leaves the state alone.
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
    // The current page is kept within the book and rounded down to an even number. With 9 pages
    // last is 7, so page 13 becomes 7 and then 6; with 1 page the result is 0.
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
    // The start is a byte offset that belongs to one layout of one file. A different time, size,
    // page format, encoding or cleaning could put another page there, so any mismatch drops it; so
    // does a source without a time or a position out of range.
    if (known.page < 1 || source.stampedTime() < 0 || source.stampedTime() != known.modified
        || source.size() != known.size || known.linesPerPage != state.LinesPerPage
        || known.charsPerLine != state.CharsPerLine || known.encoding != encoding
        || known.cleaning != options.cleaning.signature() || known.start.offset < 0
        || known.start.offset > known.size || known.start.pageNumber < 1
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
        // Running out of memory becomes an error of this book instead of ending the program.
        return failure(state, outOfMemory(path));
    }
    if (!result.ok)
        return failure(state, result.error);
    PageIndex shape;
    shape.encoding = mark.encoding;
    shape.textStart = mark.length;
    shape.linesPerPage = state.LinesPerPage;
    shape.charsPerLine = state.CharsPerLine;
    // Has to come before the next statement, which moves the source away.
    auto known = knownStartFor(*source, options, state, result.encoding);
    auto file = std::make_shared<PageFile>(std::move(source), path, options, shape, known,
                                           utf8Unchecked);
    // The count is provisional and IndexDone stays false until RefreshBook() finds the index
    // complete.
    state.PageCount = file->pageCount();
    state.IndexDone = false;
    state.Chapters.clear();
    state.BookPages = BookPageTable(std::move(file));
    return result;
}

} // namespace

// Size first, then modification time in nanoseconds, or nothing when the file cannot be examined.
// It follows the path, so it describes whatever file has that name now.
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
    // From here on the source belongs to the background path, which detects the encoding before it
    // returns; the rest of this method lays out the whole book before returning.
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
    // Copied first, because the index is moved into the PageFile in the next statement.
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
    // A zero byte inside the name would end it early for open(), and a different file would be
    // opened.
    if (path.isEmpty() || name.contains('\0')) {
        *why = QStringLiteral("文件名无效：“%1”").arg(shown);
        return -1;
    }
    // Non-blocking open: a FIFO or a device must not hang the reader.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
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
    // Examines the opened descriptor, not the path, so the checks apply to the very file that will
    // be read.
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        *why = QStringLiteral("无法打开文件：%1（%2）").arg(shown, systemError(error));
        return -1;
    }
    // The files of /proc and /sys call themselves regular but are the system's windows
    // on itself (/proc/self/mem cannot even be read from its start).
    struct statfs system;
    // When fstatfs() fails, the file is treated as an ordinary one and only its type decides.
    const bool systemFiles = ::fstatfs(fd, &system) == 0
                             && (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC
                                 || system.f_type == DEBUGFS_MAGIC);
    if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode) || systemFiles) {
        ::close(fd);
        *why = S_ISDIR(info.st_mode) ? QStringLiteral("这是一个文件夹，不是文件：%1").arg(shown)
               : systemFiles ? QStringLiteral("这不是普通文件（是系统内核提供的文件），"
                                              "无法作为书打开：%1")
                                   .arg(shown)
                             : QStringLiteral("这不是普通文件，无法作为书打开：%1").arg(shown);
        return -1;
    }
    // Non-blocking mode was wanted for the open alone and is taken off for the reads. A failure
    // here does not stop the book from opening.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = qint64(info.st_size);
    return fd;
}

} // namespace

// An empty result means the file can be opened for reading now; its content is not looked at.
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
    // The file was opened first so that a missing or unreadable EPUB gets the same messages as a
    // text file. The descriptor is not needed further, as openEpubText() works from the path.
    if (isEpubFile(path)) {
        ::close(fd);
        // Its text read as the layout reaches it, its table of contents the chapters.
        std::shared_ptr<ChapterGuide> guide;
        std::shared_ptr<ByteSource> epub;
        try {
            epub = openEpubText(path, &why, &guide);
        } catch (const std::bad_alloc &) {
            return failure(state, outOfMemory(displayPath(path)));
        }
        if (!epub)
            return failure(state, why);
        // A copy, so the changes below do not reach the caller's options.
        LoadOptions epubOptions = options;
        if (guide)
            epubOptions.chapterGuide = std::move(guide);
        // Without it knownStartFor() returns nothing, so an EPUB has no pages prepared at a
        // remembered place.
        epubOptions.knownStart.reset();
        // Its text is UTF-8 whatever encoding a plain-text book would be read in.
        epubOptions.encoding.reset();
        // Read in smaller pieces: the first spread waits only for the documents of the
        // first piece (the encoding is known from the byte-order mark).
        epubOptions.chunkBytes = std::min<qsizetype>(options.chunkBytes, 128 * 1024);
        // The source is shared with the load, not moved into it, because its error text is asked
        // for afterwards.
        LoadResult result = LoadBookFrom(state, epub, path, epubOptions);
        // A document that could not be read says so itself.
        if (!result.ok && !epub->errorString().isEmpty())
            result.error = epub->errorString();
        return result;
    }
    // The source now owns the descriptor and closes it when its last user lets go, also when the
    // load fails.
    return LoadBookFrom(state, std::make_shared<FileSource>(fd, size), path, options);
}

LoadResult LoadBook(BookState &state, const QString &path)
{
    return LoadBook(state, path, LoadOptions());
}

} // namespace Qel3
