#include "core/booklayout.h"

#include "core/chapterrule.h"
#include "core/pagelayout.h"
#include "core/textcodec.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Qel3 {

QString outOfMemory(const QString &path)
{
    return QStringLiteral("内存不足，无法载入文件：%1").arg(path);
}

QString readError(const QString &path, const ByteSource &source)
{
    return QStringLiteral("读取文件时出错：%1（%2）").arg(path, source.errorString());
}

namespace {

// UTF-16 without a byte-order mark, told by the head of the book.
std::optional<TextEncoding> utf16WithoutMarkAt(ByteSource &source)
{
    std::vector<char> head(static_cast<size_t>(kDetectionHeadBytes));
    const qsizetype length = source.readAt(0, head.data(), kDetectionHeadBytes);
    if (length < 4)
        return std::nullopt;
    return utf16WithoutMark(QByteArrayView(head.data(), length));
}

} // namespace

// Checks the page shape, stamps source and detects its encoding; on failure returns the
// description.
LoadResult detect(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, ByteOrderMark &mark, bool *utf8Unchecked)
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
    // Not zeroed: a small book touches only the first pages of the megabyte.
    const auto bytes = std::make_unique_for_overwrite<char[]>(size_t(chunk));
    char *buffer = bytes.get();
    const qsizetype filled = source.readFull(buffer, chunk);
    if (filled < 0)
        return failed(readError(path, source));

    // The encoding: a byte-order mark names it; otherwise the most plausible Chinese
    // reading of the head of the book, among GB18030, Big5 and, when the whole file is
    // well-formed UTF-8 with some non-ASCII bytes, UTF-8.
    const QByteArrayView first(buffer, filled);
    if (options.encoding) {
        // The reader's choice; a byte-order mark of that encoding is still no text.
        if (utf8Unchecked)
            *utf8Unchecked = false;
        mark = ByteOrderMark{*options.encoding, 0};
        if (const auto found = byteOrderMark(first); found && found->encoding == mark.encoding)
            mark.length = found->length;
    } else if (const auto found = byteOrderMark(first)) {
        mark = *found;
    } else if (const auto utf16 = utf16WithoutMarkAt(source)) {
        if (utf8Unchecked)
            *utf8Unchecked = false;
        mark = ByteOrderMark{*utf16, 0};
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
                           index, options.findChapters, rule && rule->isValid() ? &*rule : nullptr,
                           {}, options.cleaning, options.chapterGuide)) {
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

} // namespace Qel3
