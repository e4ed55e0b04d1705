#pragma once

#include "core/pageindex.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// The state of a book laid out into pages, and the layout engine that fills it.

namespace Qel3 {

class PageFile;
struct LoadOptions;

// A book's bytes and its page index, for work that runs beside the reader (a search in the
// book): the index is a copy, which a new layout of the book leaves as it was.
struct BookBytes
{
    std::shared_ptr<ByteSource> source; // read with readAt() only
    PageIndex index;
};

// What looking for a book's headings by a rule found.
struct ChapterScan
{
    QList<ChapterHeading> chapters;
    QString error;             // the rule cannot be used (in Chinese); nothing was looked for
    bool ranOutOfTime = false; // the rule took too long: the rest of the book was not tried
    bool linesSkipped = false; // some lines took the rule too many steps and count as none
};

// The page table. A book laid out from a file holds no page text: it keeps the file open
// and its page index, and makes a page when it is asked for, from that page's bytes alone
// (the last few pages made are kept). The information page and the end entry are made
// from the book's path and page count. A table may also hold its pages in memory.
class BookPageTable
{
public:
    BookPageTable() = default;
    BookPageTable(std::initializer_list<QString> pages) : m_memory(pages) {}
    explicit BookPageTable(QList<QString> pages) : m_memory(std::move(pages)) {}
    explicit BookPageTable(std::shared_ptr<PageFile> file);

    // Entries: PageCount + 1 after a successful layout (while the page index is being
    // built, pageCount() + 1 of the pages that can be shown so far).
    qsizetype size() const;
    // Entry i (0 <= i < size()): made on demand for a book from a file. Should the file
    // have changed since it was laid out, the book is laid out again first (see
    // RefreshBook()).
    QString at(qsizetype i) const;
    QString value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : QString(); }
    // Every entry, made now.
    QList<QString> toList() const;

    // The table in memory.
    void clear();
    BookPageTable &operator<<(const QString &page);

    // For a book from a file: lays it out again when the file has changed since; true
    // when it did. pageCount() is then the new page count.
    bool relayoutIfChanged() const;
    // Whether the page index is whole. A big book's index is built on a worker thread
    // (LoadOptions::backgroundFromBytes): until it is done pageCount() is the last spread
    // that can be shown so far plus 2, the total is unknown and chapters() holds the
    // headings of the part laid out so far.
    bool complete() const;
    // Takes in what the worker has done: true when the index has just become whole or the
    // book was laid out again (its file changed under the worker).
    bool update() const;
    // Waits for the whole index.
    void waitForIndex() const;
    // Whether the spread with left page spread can be made now: always once complete();
    // while the index is built, the pages it has reached and a few pages on from a page
    // start known in advance (the first page, a remembered one).
    bool canShow(qint32 spread) const;
    // The index entry that starts page (1 to the pages indexed so far), for the book
    // memory.
    std::optional<PageStart> startOf(qint32 page) const;
    // Why the worker's pass ended early (a read error); empty when it did not.
    QString indexError() const;
    // The encoding the book is read in (as LoadResult::encoding; a big book taken for
    // UTF-8 on its first piece is read again in its own when the rest is not); empty for
    // a table in memory.
    QString encoding() const;
    qint32 pageCount() const;
    // The chapter headings of the book as last laid out (none for a table in memory).
    QList<ChapterHeading> chapters() const;
    // Whether the entries come from a file.
    bool fromFile() const { return bool(m_file); }
    // For a book from a file, laid out again first if the file has changed: its bytes and
    // page index. Null for a table in memory.
    std::shared_ptr<const BookBytes> bytes() const;
    // For a book from a file: looks for its headings again by rule (empty: the built-in
    // detection, or an EPUB book's table of contents) without changing anything. With keep, the
    // rule stays the book's: its headings are chapters() from now on, also when the book is laid
    // out again.
    ChapterScan scanChapters(const QString &rule, bool keep = false) const;
    // What a search for headings on a worker reads (scanChaptersOf): the book's bytes and
    // page shape, without waiting for the page index; null for a book in memory.
    std::shared_ptr<const BookBytes> chapterSource() const;
    // Headings found so (for rule) become the book's, as scanChapters() with keep.
    void keepChapters(const QString &rule, QList<ChapterHeading> chapters);

private:
    QList<QString> m_memory;
    std::shared_ptr<PageFile> m_file;
};

struct BookState
{
    // The page table: index 0 is the information page, 1..P the text pages, then blank
    // pages up to PageCount - 1, and at index PageCount the end marker entry.
    // After a failed layout it holds two empty entries.
    BookPageTable BookPages{QString(), QString()};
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
    // False while the page index is being built beside the reader: PageCount is then the
    // last spread that can be shown so far plus 2, and the book's total is not known yet.
    bool IndexDone = true;
};

// When the book's file has changed (its size or modification time) since it was laid out,
// lays it out again, sets PageCount and keeps the spread as close to where it was as the
// new page count allows; true when it did. Called before a spread is shown.
bool RefreshBook(BookState &state);

struct LoadResult
{
    bool ok = false;
    QString error;    // a Chinese description naming the cause and the path
    QString encoding; // "GB18030", "BIG5-HKSCS", "UTF-8", "UTF-16LE" or "UTF-16BE"
};

struct LoadOptions
{
    // The file is read and decoded in pieces of this many bytes.
    qsizetype chunkBytes = qsizetype(1) << 20;
    // Whether the layout looks for chapter headings (off only to measure what it costs).
    bool findChapters = true;
    // The reader's own heading rule for this book (a regular expression, see ChapterRule);
    // empty for the built-in detection.
    QString chapterRule;
    // A book of at least this many bytes shows its pages at once: its page index is built
    // on a worker thread (BookPageTable::complete()); smaller books, and every book when
    // negative, are laid out whole before LoadBook() returns.
    qint64 backgroundFromBytes = -1;
    // A page start known from before (the book memory's entry of the spread last shown),
    // used while the index is built when the file's size and modification time are still
    // those it was noted with and the layout is the same.
    std::optional<KnownPageStart> knownStart;
    // The headings known beforehand (an EPUB book's table of contents), used when there
    // is no chapterRule; null for the built-in detection.
    std::shared_ptr<const ChapterGuide> chapterGuide;
    // The reader's choice of encoding for this book; none: detected (a byte-order mark,
    // UTF-16 without one, or the most plausible Chinese reading).
    std::optional<TextEncoding> encoding;
    // While the index is built, the headings found so far are published this often
    // (milliseconds; BookPageTable::chapters()).
    int chaptersEveryMs = 200;
    // While the index is built, called on the worker thread after each piece and once when
    // it is done (PageIndexJob::Request::progressed); then BookPageTable::update() takes up
    // what the worker found.
    std::function<void()> indexProgressed{};
    // The 净化 rules and 段落重排 the text is shaped with before it is laid out (the file
    // stays as it is). A known page start holds only for the same cleaning.
    TextCleaning cleaning;
    // A line the information page shows after its own (the book's 净化 setting).
    QString informationNote;
};

// Lays the file at path out into state.BookPages and state.PageCount. The previous
// book is gone whatever happens; on failure the table holds two empty entries and
// PageCount is 1. CurrentPage is not touched. Shows nothing: the caller reports
// failures.
LoadResult LoadBook(BookState &state, const QString &path);

// The same with explicit reading options.
LoadResult LoadBook(BookState &state, const QString &path, const LoadOptions &options);

// Why the file at path cannot be opened as a book (missing, a folder, a FIFO, no access,
// a name too long...), in the words LoadBook() would use; empty when it opens.
QString bookFileProblem(const QString &path);

// Lays out the bytes of source as the book at path (path only names the book on the
// information page and in failure descriptions). The table keeps the source to make its
// pages from.
LoadResult LoadBookFrom(BookState &state, std::shared_ptr<ByteSource> source, const QString &path,
                        const LoadOptions &options = {});

// The information page of a book at path with pageCount pages (negative: not known yet,
// shown as "…"). A path too long for its line is shortened in the middle. A note, when
// given, follows as a line of its own.
QString informationPage(const QString &path, qint32 pageCount, const QString &note = QString());

// path within maxUnits half-width units (a wide character counts 2): as it is when it
// fits, else with folders from the middle replaced by "…" ("/home/…/小说/书名.txt"); the
// file name always whole.
QString shortenedPath(const QString &path, int maxUnits);

// The size and modification time (nanoseconds since the epoch) of the file at path, as a
// known page start is noted with; nullopt when it cannot be read.
std::optional<std::pair<qint64, qint64>> bookFileStamp(const QString &path);

// The entry stored at index PageCount, past the last page a spread can show.
QString endMarkerPage();

} // namespace Qel3
