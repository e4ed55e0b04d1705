#pragma once

#include "core/chapters.h"
#include "core/pagelayout.h"
#include "core/textcleaner.h"
#include "core/textcodec.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The page index of a book: one pass over the book's bytes that lays it out without making
// its text, noting for every page where in the file the layout can go on to make it (a
// byte offset on a character boundary and the engine's small state there). Pages are then
// made on demand by decoding only their own bytes.

namespace Qel3 {

// Where the layout reads a book's bytes from: a file, or memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to max bytes; returns the count, 0 at the end, -1 on a read error.
    virtual qsizetype read(char *buffer, qsizetype max) = 0;
    // Goes back to the first byte; false on failure.
    virtual bool rewind() = 0;
    // Reads up to max bytes from offset without moving the reading position: the count,
    // less only at the end, -1 on a read error.
    virtual qsizetype readAt(qint64 offset, char *buffer, qsizetype max) = 0;
    // The size in bytes when known in advance, else -1.
    virtual qint64 size() const { return -1; }
    // Notes the source as it is now; changed() tells whether it has changed since (size or
    // modification time of a file).
    virtual void stamp() {}
    virtual bool changed() const { return false; }
    // The modification time stamp() noted, in nanoseconds since the epoch; -1 when the
    // source has none.
    virtual qint64 stampedTime() const { return -1; }
    // The cause of the last failure.
    virtual QString errorString() const = 0;

    // read and readAt repeated until max bytes are in buffer or the end comes: the count,
    // less than max only at the end; -1 on a read error.
    qsizetype readFull(char *buffer, qsizetype max);
    qsizetype readFullAt(qint64 offset, char *buffer, qsizetype max);
};

// Where page k begins: the engine's state before the piece of the book in which page k
// begins, and the offset of that piece.
struct PageStart
{
    qint64 offset = 0;
    qint32 previousIndent = 0;
    qint32 lead = 0;
    qint32 trailing = 0;
    qint32 column = 0;
    qint32 slot = 0;
    qint32 pageNumber = 1;
    char16_t heldUnit = 0;
    quint16 flags = 0;

    bool operator==(const PageStart &) const = default;
};

// A page start noted for later (the book memory's entry of the spread last shown), with
// what it holds for: the file's size and modification time, the page shape and the
// encoding the book was read in.
struct KnownPageStart
{
    qint32 page = 0; // the page it starts, 1 or more
    PageStart start;
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch
    int linesPerPage = 0;
    int charsPerLine = 0;
    QString encoding; // as LoadResult::encoding
    QString cleaning; // TextCleaning::signature() of the layout

    bool operator==(const KnownPageStart &) const = default;
};

struct PageIndex
{
    TextEncoding encoding = TextEncoding::Gb18030;
    qint64 textStart = 0; // after the byte-order mark
    qint64 end = 0;       // the size of the book as laid out
    qint64 elements = 0;  // elements of the display-line list
    int linesPerPage = 18;
    int charsPerLine = 23;
    std::vector<PageStart> starts;  // starts[k - 1]: page k; every page that has text
    QList<ChapterHeading> chapters; // the headings found, when they were looked for
    // The 净化 rules and 段落重排 the text was laid out with (none for UTF-16 books).
    TextCleaning cleaning;

    // Text pages: the pages that may hold text (1 to textPages()).
    qint32 textPages() const { return qint32(starts.size()); }
};

enum class IndexResult { Done, ReadError, TooLarge, Stopped };

// Called after each piece of the pass with the index so far, the bytes laid out up to
// there (an offset in the file) and the headings collected so far (null when they are not
// looked for). It may take the page starts found so far out of index.starts (the pass
// only ever appends to them). Returning false stops the pass: buildPageIndex() then
// returns Stopped.
using IndexPieceHook =
    std::function<bool(PageIndex &index, qint64 laidOutTo, const ChapterCollector *chapters)>;

// Lays the book out from textStart to the end of source, in pieces of chunkBytes, and
// fills index. The source is read with readAt() only. With findChapters the headings are
// looked for: by the built-in detection, or by rule (not owned) when there is one, or else
// by guide when there is one. The text is cleaned and re-flowed as cleaning says (not in
// UTF-16 books).
IndexResult buildPageIndex(ByteSource &source, TextEncoding encoding, qint64 textStart,
                           int linesPerPage, int charsPerLine, qsizetype chunkBytes,
                           PageIndex &index, bool findChapters = false, ChapterRule *rule = nullptr,
                           const IndexPieceHook &afterPiece = {}, const TextCleaning &cleaning = {},
                           std::shared_ptr<const ChapterGuide> guide = {});

// The cleaning a book in encoding is laid out with: none for UTF-16.
TextCleaning cleaningFor(TextEncoding encoding, const TextCleaning &cleaning);

// Makes the text of pages first to first + count - 1 (those of them that are text pages);
// false on a read error.
bool makePages(ByteSource &source, const PageIndex &index, qint32 first, qint32 count,
               QList<QString> &pages);

// The same from a page start known otherwise: start is the index's entry of page
// startPage <= first; the layout goes on from there and makes first to last. index gives
// only the book's shape (encoding, end, lines and characters); its starts are not used.
bool makePagesFrom(ByteSource &source, const PageIndex &index, const PageStart &start,
                   qint32 startPage, qint32 first, qint32 last, QList<QString> &pages);

// The start of page 1 of a book whose text begins at textStart.
PageStart firstPageStart(qint64 textStart);

// The engine's state noted at a page start: a layout restored to it and fed the book's
// bytes from start.offset on goes on exactly as the index's own pass did.
LayoutState layoutStateAt(const PageStart &start);
// The line feeder's state noted with it (a cleaned or re-flowed book).
FeedState feedStateAt(const PageStart &start);

} // namespace Qel3
