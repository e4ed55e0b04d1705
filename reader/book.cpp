/*
 * Loads a text file into a table of pages. LoadBook opens the file and turns away what is not a
 * regular one; LoadBookFrom settles the encoding, then decodes chunk by chunk and feeds the text
 * to the page layout. Index 0 of the table holds the information page, the last index the end
 * marker, and the text lies between. The table is reset at the start and on each failure, and
 * finished pages are moved in only at the end, so a failed load leaves an empty book rather than
 * part of one.
 */
#include "reader/book.h"

#include "reader/config.h"
#include "reader/heapreserve.h"
#include "reader/pagelayout.h"
#include "reader/textcodec.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

BookState &Book()
{
    // Built at the first call and kept until the program ends; each caller gets a reference to the
    // same state.
    static BookState state;
    return state;
}

QString endMarkerPage()
{
    return QStringLiteral("　　------END------　　");
}

QString informationPage(const QString &path, qint32 pageCount)
{
    const QString host = config(ConfigKey::PublisherHost);
    const QString gap = QStringLiteral("\r\n\r\n");
    return productTitle() + QStringLiteral("\r\n")                           //
           + gap + QStringLiteral("当前文件：") + path                         //
           + gap + QStringLiteral("总页数：") + QString::number(pageCount)     //
           + gap + QStringLiteral(" ")                                         //
           + gap + productTitle()                                              //
           + gap + QStringLiteral("版本：V2.6")                                //
           + gap + QStringLiteral("软件主页：") + host + QStringLiteral("/soft/") //
           + gap + QStringLiteral("栎舟网：") + host                            //
           + gap + QStringLiteral("邮箱：") + config(ConfigKey::PublisherEmail);
}

namespace {

// The empty table keeps the shape of a loaded one, with PageCount + 1 entries, so index PageCount
// exists in both.
void resetTable(BookState &state)
{
    state.BookPages = QList<QString>{QString(), QString()};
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
    return QString::fromLocal8Bit(std::strerror(error));
}

QString outOfMemory(const QString &path)
{
    return QStringLiteral("内存不足，无法载入文件：%1").arg(path);
}

// A file read with plain POSIX calls: the failure causes stay precise.
class FileSource final : public ByteSource
{
public:
    // Takes over fd: the destructor closes it, so the caller must not.
    FileSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }

    qsizetype read(char *buffer, qsizetype max) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size_t(max));
            if (n >= 0)
                return n;
            // A read interrupted by a signal is tried again. Other errors are stored at once,
            // because a later call may change errno before errorString() is asked.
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
    QString errorString() const override { return systemError(m_error); }
    qint64 size() const override { return m_size; }

private:
    int m_fd;
    qint64 m_size;
    int m_error = 0;
};

// Fills buffer up to max bytes unless the end comes first; -1 on a read error.
qsizetype readFull(ByteSource &source, char *buffer, qsizetype max)
{
    // One read may give fewer bytes than asked without being at the end, so reading goes on until
    // max or a read of 0. Callers rely on this: they take a count below max as the end of the
    // file.
    qsizetype total = 0;
    while (total < max) {
        const qsizetype n = source.read(buffer + total, max - total);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

QString readError(const QString &path, const ByteSource &source)
{
    return QStringLiteral("读取文件时出错：%1（%2）").arg(path, source.errorString());
}

} // namespace

LoadResult LoadBookFrom(BookState &state, ByteSource &source, const QString &path,
                        const LoadOptions &options)
{
    resetTable(state);
    if (state.LinesPerPage < 1 || state.CharsPerLine < 1)
        return failure(state, QStringLiteral("版面设置无效（每页行数 %1，每行字数 %2），无法排版：%3")
                                  .arg(state.LinesPerPage)
                                  .arg(state.CharsPerLine)
                                  .arg(path));
    // At least 4 bytes, so that the first chunk can hold a byte-order mark of that length however
    // small a chunk the caller asks for.
    const qsizetype chunk = std::max<qsizetype>(options.chunkBytes, 4);
    ByteOrderMark mark{TextEncoding::Gb18030, 0};
    try {
        std::vector<char> bytes(static_cast<size_t>(chunk));
        char *buffer = bytes.data();
        qsizetype filled = readFull(source, buffer, chunk);
        if (filled < 0)
            return failure(state, readError(path, source));

        // The encoding: a byte-order mark names it; otherwise, when the whole file is
        // well-formed UTF-8 with some non-ASCII bytes, UTF-8 or GB18030 as the head of
        // the book reads more plausibly; else GB18030.
        if (const auto found = byteOrderMark(QByteArrayView(buffer, filled))) {
            mark = *found;
        } else {
            Utf8Validator validator;
            validator.feed(QByteArrayView(buffer, filled));
            qsizetype got = filled;
            bool readOn = false;
            // Validates the rest of the file through the same buffer, and ends early at the first
            // invalid sequence, since UTF-8 is then ruled out. A short chunk was the last one.
            while (!validator.invalid() && got == chunk) {
                got = readFull(source, buffer, chunk);
                if (got < 0)
                    return failure(state, readError(path, source));
                readOn = true;
                validator.feed(QByteArrayView(buffer, got));
            }
            if (validator.finish() && validator.sawNonAscii()) {
                std::vector<char> head(size_t(kDetectionHeadBytes + 1));
                qsizetype headLength = -1;
                if (source.rewind())
                    headLength = readFull(source, head.data(), kDetectionHeadBytes + 1);
                if (headLength < 0)
                    return failure(state, readError(path, source));
                // One byte more than the head size was asked for. Getting it shows that the file
                // goes on, so the head may end in the middle of a character and must not be judged
                // as a whole text.
                const bool whole = headLength <= kDetectionHeadBytes;
                mark.encoding = chooseUtf8OrGb18030(
                    QByteArrayView(head.data(), std::min(headLength, kDetectionHeadBytes)), whole);
                readOn = true;
            }
            // The checks above overwrote the buffer or moved the source, so decoding starts over
            // from the first chunk. If that chunk alone settled the matter, the buffer still holds
            // it and is used as it is.
            if (readOn) {
                if (!source.rewind())
                    return failure(state, readError(path, source));
                filled = readFull(source, buffer, chunk);
                if (filled < 0)
                    return failure(state, readError(path, source));
            }
        }

        TextDecoder decoder(mark.encoding);
        if (!decoder.isValid())
            return failure(state, QStringLiteral("系统缺少 %1 编码转换，无法读取文件：%2")
                                      .arg(encodingName(mark.encoding), path));
        // Sized for the most units a full chunk can give, so one buffer serves each round of the
        // loop.
        std::vector<char16_t> units(static_cast<size_t>(TextDecoder::maxUnits(chunk)));
        // The pages take about 1.2 times the text in UTF-16.
        const qint64 expectedBytes = source.size() < 0 ? -1
            : (mark.encoding == TextEncoding::Utf8 ? source.size() : source.size() * 6 / 5);
        // A common Chinese character takes 2 bytes in GB18030 and in UTF-16, so 1,000,000 bytes of
        // GB18030 are expected to need 1,200,000. In UTF-8 it takes 3, which already covers 2 *
        // 1.2 = 2.4. An unknown size is passed on as -1. The reserve is a named local so that it
        // lasts through the whole layout.
        const HeapReserve reserve(expectedBytes);
        PageLayout layout(state.LinesPerPage, state.CharsPerLine);
        ChapterCollector chapters;
        if (options.findChapters)
            layout.setChapterCollector(&chapters);
        // Skips the byte-order mark, in the first chunk only; the loop sets the offset back to 0
        // for the later ones.
        qsizetype offset = mark.length;
        for (;;) {
            // A file of exactly two chunks takes a third round with filled at 0. That round is
            // still needed, as it is the one that tells the decoder the text has ended.
            const bool last = filled < chunk;
            const qsizetype count = decoder.decode(buffer + offset, filled - offset,
                                                   units.data(), last);
            layout.feed(units.data(), count);
            if (last)
                break;
            filled = readFull(source, buffer, chunk);
            if (filled < 0)
                return failure(state, readError(path, source));
            offset = 0;
        }
        layout.finish();

        const qint64 pageCount = PageLayout::pageCountFor(layout.elementCount(),
                                                          state.LinesPerPage);
        // PageCount is 32-bit and the table holds one entry more than it, so the largest value
        // itself is refused too.
        if (pageCount >= std::numeric_limits<qint32>::max())
            return failure(state, QStringLiteral("文件太大，页数超出范围：%1").arg(path));
        QList<QString> pages = layout.takePages();
        Q_ASSERT(pages.size() <= pageCount);
        // With a pageCount of 10 the text ends at index 9 at the latest, the list grows to 11
        // entries and the marker goes to index 10. Slots the text did not reach stay empty
        // strings.
        pages.resize(pageCount + 1);
        pages[0] = informationPage(path, qint32(pageCount));
        pages[pageCount] = endMarkerPage();
        state.BookPages = std::move(pages);
        state.PageCount = qint32(pageCount);
        state.Chapters = chapters.take();
    } catch (const std::bad_alloc &) {
        // Unwinding has already freed the buffers and the layout here, so there is memory again to
        // build the message.
        return failure(state, outOfMemory(path));
    }
    LoadResult result;
    result.ok = true;
    result.encoding = encodingName(mark.encoding);
    return result;
}

LoadResult LoadBook(BookState &state, const QString &path, const LoadOptions &options)
{
    resetTable(state);
    const QByteArray name = QFile::encodeName(path);
    // A zero byte would end the name early for open(), which could then open a different file from
    // the one asked for.
    if (path.isEmpty() || name.contains('\0'))
        return failure(state, QStringLiteral("文件名无效：“%1”").arg(path));
    // Non-blocking open: a FIFO or a device must not hang the reader.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Saved before the messages are built, since the calls that build them may change errno.
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            return failure(state, QStringLiteral("找不到文件：%1").arg(path));
        case EACCES:
        case EPERM:
            return failure(state, QStringLiteral("拒绝访问，无法读取文件：%1").arg(path));
        case EISDIR:
            return failure(state, QStringLiteral("这是一个文件夹，不是文件：%1").arg(path));
        case ENAMETOOLONG:
        case ELOOP:
            return failure(state, QStringLiteral("文件名无效：%1（%2）").arg(path, systemError(error)));
        case ENOMEM:
            return failure(state, outOfMemory(path));
        default:
            return failure(state, QStringLiteral("无法打开文件：%1（%2）").arg(path, systemError(error)));
        }
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(state, QStringLiteral("无法打开文件：%1（%2）").arg(path, systemError(error)));
    }
    // source owns fd from here on, so the returns below close it through the destructor; the
    // failure above had to close it by hand.
    FileSource source(fd, qint64(info.st_size));
    // Opening a directory read-only succeeds, so it does not end in the EISDIR case above and has
    // to be caught here.
    if (S_ISDIR(info.st_mode))
        return failure(state, QStringLiteral("这是一个文件夹，不是文件：%1").arg(path));
    if (!S_ISREG(info.st_mode))
        return failure(state, QStringLiteral("这不是普通文件，无法作为书打开：%1").arg(path));
    // Non-blocking mode was wanted for the open alone. It is taken off again so that a read waits
    // for its data instead of failing with EAGAIN, which FileSource would report as a read error.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return LoadBookFrom(state, source, path, options);
}

LoadResult LoadBook(BookState &state, const QString &path)
{
    return LoadBook(state, path, LoadOptions());
}

LoadResult LoadBook(const QString &path)
{
    return LoadBook(Book(), path);
}

} // namespace Qel3
