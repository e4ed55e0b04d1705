#pragma once

#include "core/book.h"
#include "core/textcleaner.h"

#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

// The book the reader window shows: its page table, the visible spread and which file
// it is, with the one way a book is opened.

namespace Qel3 {

class BookMemory;
class CleanRuleStore;
class ScriptConverter;
enum class ScriptView;

class ReaderBook : public QObject
{
    Q_OBJECT

public:
    // Whether an opened book is looked up in, and written to, the book memory.
    enum class Memory { Use, Skip };

    // memory (not owned; may be null: nothing is remembered) hears of every book and
    // spread shown.
    explicit ReaderBook(BookMemory *memory = nullptr, QObject *parent = nullptr);
    ~ReaderBook() override;

    const BookState &state() const { return m_state; }
    qint32 currentPage() const { return m_state.CurrentPage; }
    qint32 pageCount() const { return m_state.PageCount; }
    const QList<ChapterHeading> &chapters() const { return m_state.Chapters; }
    // Entry i of the page table; empty outside it.
    QString page(qsizetype i) const { return m_state.BookPages.value(i); }

    // The lines per page and characters per line of the books opened from now on.
    void setLayout(int linesPerPage, int charsPerLine);
    // Books of at least this many bytes open at once and have their page index built
    // beside the reader (negative: every book is laid out whole before it is shown).
    static constexpr qint64 kBackgroundIndexBytes = qint64(2) << 20;
    void setBackgroundIndexFrom(qint64 bytes) { m_backgroundFromBytes = bytes; }
    // Whether the page index is whole: until then the total page count is not known
    // (pageCount() is the last spread that can be shown so far plus 2) and chapters() are
    // those of the part indexed so far (chaptersChanged as more are found).
    bool indexDone() const { return m_state.IndexDone; }
    // The page count bookmarks are kept within: the book's once it is known, else no
    // limit (a bookmark beyond the pages indexed so far stays where it is).
    qint32 markPageCount() const
    {
        return m_state.IndexDone ? m_state.PageCount : std::numeric_limits<qint32>::max();
    }
    // The spread a turn is waiting for (beyond the pages indexed so far); -1 for none.
    qint32 pendingPage() const { return m_pendingPage; }
    // Where the reader is: the spread waited for when there is one, else the one on show.
    // Turns count from here, so none is lost while the book is laid out again.
    qint32 targetPage() const { return m_pendingPage >= 0 ? m_pendingPage : m_state.CurrentPage; }
    // Waits (without events) for the whole page index and takes it in; indexDone.
    void finishIndex();

    // Lays the file out aside; when that succeeds it becomes the book, shown at the spread
    // the memory has for it (clamped to its pages) or at its first, in the 简繁 view the
    // memory has for it (else 不转换), and bookChanged is emitted. When it fails the book
    // stays as it was; the result describes the failure.
    LoadResult open(const QString &path, Memory memory = Memory::Use);
    // Why the last open() showed the book in 不转换 rather than in its remembered view (the
    // view could not be loaded); empty when it did not.
    QString viewNotice() const { return m_viewNotice; }
    // Takes state as the book (a book in memory, never remembered, in 不转换); bookChanged.
    void setBook(BookState state);
    // Whether a book was opened (or set) since the start: before that the table holds two
    // empty entries and the page count is 1.
    bool hasBook() const { return m_hasBook; }

    // Shows the spread whose left page is page, kept within the table: from 0 to the last
    // spread, PageCount - 2. When the book's file changed since it was laid out it is laid
    // out again first. spreadChanged is emitted even when the spread stays the same (the
    // reader redraws it, and reading aloud starts again from its top). A spread the page
    // index has not reached yet is shown once it has (waitingChanged meanwhile).
    void setCurrentPage(qint32 page);

    // The book as the memory knows it (absolute path, symbolic links resolved); empty for
    // a book that is not remembered.
    QString path() const { return m_path; }
    // The file's size in bytes when the remembered book was laid out.
    qint64 size() const { return m_size; }
    BookMemory *memory() const { return m_memory; }

    // The book's own heading rule ("自定义目录规则…", see ChapterRule); empty: the built-in
    // detection. A remembered book opens with the rule the memory has for it.
    QString chapterRule() const { return m_chapterRule; }
    // Looks for the book's headings by rule without changing anything (the preview).
    ChapterScan scanChapters(const QString &rule) const;
    // Makes rule the book's heading rule (empty: back to the built-in detection) and
    // remembers it with the book; chaptersChanged. False, and nothing changed, when the
    // rule cannot be used.
    bool setChapterRule(const QString &rule);
    // The same with the headings already found by rule on a worker (ChapterScanJob over
    // chapterSource()): nothing is looked for again.
    void keepChapterRule(const QString &rule, const QList<ChapterHeading> &chapters);
    // What a search for headings reads; null without a book from a file.
    std::shared_ptr<const BookBytes> chapterSource() const
    {
        return m_state.BookPages.chapterSource();
    }

    // The 简繁 view: the text pages and the headings converted between Simplified and
    // Traditional. The page table and chapters() stay the book's own (a converted page is
    // as long as the original, so the layout holds). Each direction's dictionaries are
    // loaded once, at its first use.
    ScriptView scriptView() const;
    // Shows the book in view from now on and remembers the view with the book;
    // scriptViewChanged. False, with the reason in *error, when the view cannot be loaded:
    // the view stays as it was.
    bool setScriptView(ScriptView view, QString *error = nullptr);

    // The reader's choice of encoding for the book on show ("编码"; none: 自动, the
    // detection): the book is laid out again in it, at its spread as far as its pages go,
    // and a remembered book keeps the choice (the index entry the memory noted for it goes:
    // its pages start elsewhere now). On failure the book stays as it was, the choice too.
    LoadResult setEncoding(std::optional<TextEncoding> encoding);
    // The choice the book on show was laid out with; none when it was detected.
    std::optional<TextEncoding> encodingChoice() const { return m_encodingChoice; }
    // Entry i of the page table as the view shows it: the information page (entry 0)
    // names the file and the program and is shown as it is.
    QString viewedPage(qsizetype i) const;
    // The book's headings as the view shows them.
    QList<ChapterHeading> viewedChapters() const;
    // Any text of the book (a heading) as the view shows it.
    QString viewed(const QString &text) const;
    // Text as the view shows it, taken back to the script the book is converted from (a
    // word typed while reading 繁体转简体 in Traditional); the text itself with no view.
    QString unviewed(const QString &text);

    // 净化: the clean-up rules applied where the book is laid out (its file stays as it
    // is), on by default for a book downloaded from a site, and 段落重排, hard-wrapped
    // lines joined, on by default for a book that is plainly hard-wrapped. Both are
    // remembered per book and shown on the information page. The rules come from store (not
    // owned; null: the shipped rules alone); lookup names the site a book was downloaded
    // from (empty: not downloaded).
    void setCleanRules(CleanRuleStore *store) { m_rules = store; }
    void setSourceHostLookup(std::function<QString(const QString &path)> lookup)
    {
        m_sourceHost = std::move(lookup);
    }
    CleanRuleStore *cleanRules() const { return m_rules; }
    bool cleaning() const { return m_clean; }
    bool reflowing() const { return m_reflow; }
    // The site the book on show was downloaded from; empty when it was not.
    QString sourceHost() const { return m_host; }
    // The rules as they apply to the book on show (every rule, for the rule list).
    QList<CleanRule> allRules() const;
    // Lays the book out again with 净化 / 段落重排 on or off, at the same place; remembered.
    void setCleaning(bool on);
    void setReflowing(bool on);
    // The rules changed: the book is laid out again with them, at the same place.
    void rulesChanged();

signals:
    // Another book is shown, at its first or remembered spread.
    void bookChanged();
    // The spread of the same book was set.
    void spreadChanged();
    // The same book's headings were found again by another rule.
    void chaptersChanged();
    // The same book is shown in another 简繁 view.
    void scriptViewChanged();
    // The book's page index is whole: the page count is known and the chapters found.
    void indexDoneChanged();
    // A turn waits for the page index to reach its spread (true), or no longer (false).
    void waitingChanged(bool waiting);

private:
    // The book at path as the memory knows it.
    static QString canonicalPath(const QString &path);
    // Takes path as the book shown; returns its remembered spread, or 0.
    qint32 identify(const QString &path);
    void remember();
    // The index entry of the spread's left page (page 1 for the first), for the memory;
    // none while the index has not reached it.
    std::optional<KnownPageStart> knownStart(qint32 spread) const;
    // The book's headings by rule from now on; false when the rule cannot be used.
    bool applyChapterRule(const QString &rule);
    // Takes view for the pages shown from now on; false when it cannot be loaded.
    bool useScriptView(ScriptView view, QString *error);
    const ScriptConverter *converterFor(ScriptView view, QString *error);
    // The worker's progress: a turn that waited, the whole index.
    void pollIndex();
    // Shows page now (it can be shown); spreadChanged.
    void showSpread(qint32 page);
    void setPending(qint32 page);

    BookState m_state;
    BookMemory *m_memory;
    bool m_hasBook = false;
    QString m_path;
    qint64 m_size = -1;
    QString m_openedPath; // the file of the book on show, remembered or not
    std::optional<TextEncoding> m_encodingChoice;
    // setEncoding(): the choice open() lays the book out with, instead of the memory's.
    std::optional<std::optional<TextEncoding>> m_nextEncoding;
    QString m_chapterRule;
    // The converter of the view; null for 不转换. Each direction is loaded once.
    const ScriptConverter *m_converter = nullptr;
    std::array<std::unique_ptr<ScriptConverter>, 2> m_converters;
    QString m_viewNotice;
    qint64 m_backgroundFromBytes = kBackgroundIndexBytes;
    qint32 m_pendingPage = -1;
    // A call to pollIndex() is on its way from the worker (LoadOptions::indexProgressed).
    std::shared_ptr<std::atomic_bool> m_indexPosted = std::make_shared<std::atomic_bool>(false);
    // 净化 and 段落重排.
    void relayoutInPlace();
    CleanRuleStore *m_rules = nullptr;
    std::function<QString(const QString &)> m_sourceHost;
    QString m_host;
    bool m_clean = false;
    bool m_reflow = false;
    QString m_cleaning; // the signature of the layout's cleaning
};

} // namespace Qel3
