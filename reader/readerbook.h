#pragma once

#include "core/book.h"

#include <QObject>

// The book the reader window shows: its page table, the visible spread and which file
// it is, with the one way a book is opened.

namespace Qel3 {

class BookMemory;

class ReaderBook : public QObject
{
    Q_OBJECT

public:
    // Whether an opened book is looked up in, and written to, the book memory.
    enum class Memory { Use, Skip };

    // memory (not owned; may be null: nothing is remembered) hears of every book and
    // spread shown.
    explicit ReaderBook(BookMemory *memory = nullptr, QObject *parent = nullptr);

    const BookState &state() const { return m_state; }
    qint32 currentPage() const { return m_state.CurrentPage; }
    qint32 pageCount() const { return m_state.PageCount; }
    const QList<ChapterHeading> &chapters() const { return m_state.Chapters; }
    // Entry i of the page table; empty outside it.
    QString page(qsizetype i) const { return m_state.BookPages.value(i); }

    // The lines per page and characters per line of the books opened from now on.
    void setLayout(int linesPerPage, int charsPerLine);

    // Lays the file out aside; when that succeeds it becomes the book, shown at the spread
    // the memory has for it (clamped to its pages) or at its first, and bookChanged is
    // emitted. When it fails the book stays as it was; the result describes the failure.
    LoadResult open(const QString &path, Memory memory = Memory::Use);
    // Takes state as the book (a book in memory, never remembered); bookChanged.
    void setBook(BookState state);
    // Whether a book was opened (or set) since the start: before that the table holds two
    // empty entries and the page count is 1.
    bool hasBook() const { return m_hasBook; }

    // Shows the spread whose left page is page, kept within the table: from 0 to the last
    // spread, PageCount - 2. When the book's file changed since it was laid out it is laid
    // out again first. spreadChanged is emitted even when the spread stays the same (the
    // reader redraws it, and reading aloud starts again from its top).
    void setCurrentPage(qint32 page);

    // The book as the memory knows it (absolute path, symbolic links resolved); empty for
    // a book that is not remembered.
    QString path() const { return m_path; }
    // The file's size in bytes when the remembered book was laid out.
    qint64 size() const { return m_size; }
    BookMemory *memory() const { return m_memory; }
    void setMemory(BookMemory *memory) { m_memory = memory; }

    // The book's own heading rule ("自定义目录规则…", see ChapterRule); empty: the built-in
    // detection. A remembered book opens with the rule the memory has for it.
    QString chapterRule() const { return m_chapterRule; }
    // Looks for the book's headings by rule without changing anything (the preview).
    ChapterScan scanChapters(const QString &rule) const;
    // Makes rule the book's heading rule (empty: back to the built-in detection) and
    // remembers it with the book; chaptersChanged. False, and nothing changed, when the
    // rule cannot be used.
    bool setChapterRule(const QString &rule);

signals:
    // Another book is shown, at its first or remembered spread.
    void bookChanged();
    // The spread of the same book was set.
    void spreadChanged();
    // The same book's headings were found again by another rule.
    void chaptersChanged();

private:
    // Takes path as the book shown; returns its remembered spread, or 0.
    qint32 identify(const QString &path);
    void remember();
    // The book's headings by rule from now on; false when the rule cannot be used.
    bool applyChapterRule(const QString &rule);

    BookState m_state;
    BookMemory *m_memory;
    bool m_hasBook = false;
    QString m_path;
    qint64 m_size = -1;
    QString m_chapterRule;
};

} // namespace Qel3
