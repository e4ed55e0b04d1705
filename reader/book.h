#pragma once

#include "reader/chapters.h"

#include <QList>
#include <QString>

// The book state shared by the whole program, and the layout engine that fills it.

namespace Qel3 {

struct BookState
{
    // The page table: index 0 is the information page, 1..P the text pages, then blank
    // pages up to PageCount - 1, and at index PageCount the end marker entry.
    // After a failed layout it holds two empty entries.
    QList<QString> BookPages{QString(), QString()};
    // Even and at least 2 after a successful layout, 1 after a failed one.
    qint32 PageCount = 1;
    // The left-hand page of the visible spread; always even. Only the reader window
    // changes it.
    qint32 CurrentPage = 0;
    // The book's chapter headings in the order of the text, each with its page in the
    // table; empty for a book without headings and after a failed layout.
    QList<ChapterHeading> Chapters;
    qint32 LinesPerPage = 18;
    qint32 CharsPerLine = 23;
};

// The process-wide book state.
BookState &Book();

struct LoadResult
{
    bool ok = false;
    QString error;    // a Chinese description naming the cause and the path
    QString encoding; // "GB18030", "UTF-8", "UTF-16LE" or "UTF-16BE"
};

struct LoadOptions
{
    // The file is read and decoded in pieces of this many bytes.
    qsizetype chunkBytes = qsizetype(1) << 20;
    // Whether the layout looks for chapter headings (off only to measure what it costs).
    bool findChapters = true;
};

// Where the layout reads a book's bytes from: a file, or memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to max bytes; returns the count, 0 at the end, -1 on a read error.
    virtual qsizetype read(char *buffer, qsizetype max) = 0;
    // Goes back to the first byte; false on failure.
    virtual bool rewind() = 0;
    // The size in bytes when known in advance, else -1.
    virtual qint64 size() const { return -1; }
    // The cause of the last failure.
    virtual QString errorString() const = 0;
};

// Lays the file at path out into state.BookPages and state.PageCount. The previous
// book is gone whatever happens; on failure the table holds two empty entries and
// PageCount is 1. CurrentPage is not touched. Shows nothing: the caller reports
// failures.
LoadResult LoadBook(BookState &state, const QString &path);

// The same on the process-wide state.
LoadResult LoadBook(const QString &path);

// The same with explicit reading options.
LoadResult LoadBook(BookState &state, const QString &path, const LoadOptions &options);

// Lays out the bytes of source as the book at path (path only names the book on the
// information page and in failure descriptions).
LoadResult LoadBookFrom(BookState &state, ByteSource &source, const QString &path,
                        const LoadOptions &options = {});

// The information page of a book at path with pageCount pages.
QString informationPage(const QString &path, qint32 pageCount);

// The entry stored at index PageCount, past the last page a spread can show.
QString endMarkerPage();

} // namespace Qel3
