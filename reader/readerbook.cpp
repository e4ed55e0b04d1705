/*
 * Lays books out, tracks the spread on show and writes the reader's place to the book memory. A
 * new layout is built in a local state and swapped in when it succeeds, after which the remembered
 * spread and view are applied and listeners told. While the page index is still being built, a
 * spread it has not reached waits in m_pendingPage; the worker's queued calls lead to pollIndex(),
 * which takes in the progress and shows that spread once it can. Changes of encoding, cleaning or
 * reflow go through open() again, so they share its failure handling and its lookups in the
 * memory.
 */
#include "reader/readerbook.h"

#include "core/bookmemory.h"
#include "core/chapterrule.h"
#include "core/cleanrules.h"
#include "core/scriptview.h"

#include <QFileInfo>

namespace Qel3 {

ReaderBook::ReaderBook(BookMemory *memory, QObject *parent) : QObject(parent), m_memory(memory)
{
    // Connected in the constructor, ahead of outside listeners, so with direct connections the
    // place is already recorded when they run. The members remember() reads must therefore be
    // final before these signals are emitted.
    connect(this, &ReaderBook::bookChanged, this, &ReaderBook::remember);
    connect(this, &ReaderBook::spreadChanged, this, &ReaderBook::remember);
    connect(this, &ReaderBook::indexDoneChanged, this, &ReaderBook::remember);
}

ReaderBook::~ReaderBook() = default;

void ReaderBook::setLayout(int linesPerPage, int charsPerLine)
{
    m_state.LinesPerPage = linesPerPage;
    m_state.CharsPerLine = charsPerLine;
}

LoadResult ReaderBook::open(const QString &path, Memory memory)
{
    // Laid out aside, so a file that cannot be read leaves the book on show alone.
    BookState fresh;
    fresh.LinesPerPage = m_state.LinesPerPage;
    fresh.CharsPerLine = m_state.CharsPerLine;
    LoadOptions options;
    options.backgroundFromBytes = m_backgroundFromBytes;
    // The worker tells of each piece with a queued call; one at a time is waiting.
    options.indexProgressed = [this, posted = m_indexPosted] {
        if (!posted->exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this, posted] {
                    *posted = false;
                    // The flag is lowered before polling: a piece finished during the poll then
                    // posts a further call. Lowered afterwards, that piece could go unnoticed
                    // until something else polled.
                    pollIndex();
                },
                Qt::QueuedConnection);
    };
    // The book's own heading rule, when it was given one, is the layout's.
    const QString known = memory == Memory::Use && m_memory ? canonicalPath(path) : QString();
    const qint64 knownSize = known.isEmpty() ? -1 : QFileInfo(known).size();
    if (!known.isEmpty()) {
        // A remembered rule that no longer parses is passed over, leaving the options' default
        // heading detection, so a bad rule does not keep the book from opening.
        const QString rule = m_memory->chapterRuleOf(known, knownSize);
        if (!rule.isEmpty() && ChapterRule(rule).isValid())
            options.chapterRule = rule;
        // Where the remembered spread starts: shown from there before the index is built.
        options.knownStart = m_memory->knownStartOf(known, knownSize);
        options.encoding = encodingNamed(m_memory->encodingOf(known, knownSize));
    }
    // Two optionals are nested here. The outer one says that setEncoding() is choosing; the inner
    // one may be empty, meaning detection, and must still override an encoding the memory holds.
    if (m_nextEncoding)
        options.encoding = *m_nextEncoding;
    // 净化 and 段落重排 as chosen for the book, else by default.
    const QString book = canonicalPath(path);
    const QString host = m_sourceHost && !book.isEmpty() ? m_sourceHost(book) : QString();
    // Three states: chosen on, chosen off, or never chosen. Only the last falls to the defaults
    // below, so a remembered "off" holds even for a downloaded book.
    const std::optional<bool> cleanChoice = known.isEmpty() ? std::nullopt
                                                            : m_memory->cleanOf(known);
    const std::optional<bool> reflowChoice = known.isEmpty() ? std::nullopt
                                                             : m_memory->reflowOf(known);
    const bool clean = cleanChoice.value_or(!host.isEmpty());
    const Reflow::Guess wrap = Reflow::guessBook(path);
    // Joining lines needs a width to measure them against, so even a remembered "on" gives no
    // reflow when the guess found no width.
    const bool reflow = reflowChoice.value_or(wrap.wrapped) && wrap.width > 0;
    if (clean) {
        if (m_rules) {
            options.cleaning.cleaner = m_rules->cleanerFor(book, host);
        } else {
            QList<CleanRule> shipped = CleanRuleStore::shippedRules();
            options.cleaning.cleaner = std::make_shared<const TextCleaner>(shipped);
        }
    }
    if (reflow)
        options.cleaning.reflowWidth = wrap.width;
    options.informationNote = QStringLiteral("净化：%1　段落重排：%2")
                                  .arg(clean ? QStringLiteral("开") : QStringLiteral("关"),
                                       reflow ? QStringLiteral("开") : QStringLiteral("关"));
    // Up to here no member describing the book has changed, so the early return on failure leaves
    // the old book, its path and its pending turn intact, and emits nothing.
    const LoadResult result = LoadBook(fresh, path, options);
    if (!result.ok)
        return result;
    m_openedPath = path;
    m_encodingChoice = options.encoding;
    setPending(-1);
    m_state = std::move(fresh);
    m_hasBook = true;
    // Must follow the move into m_state: identify() limits the remembered spread by the page count
    // and index state of the new layout, not of the old one.
    const qint32 spread = identify(memory == Memory::Use ? path : QString());
    if (m_state.BookPages.canShow(spread)) {
        m_state.CurrentPage = spread;
    } else {
        // Shown once the index reaches it.
        m_state.CurrentPage = 0;
        setPending(spread);
    }
    m_chapterRule = options.chapterRule;
    m_host = host;
    m_clean = clean;
    m_reflow = reflow;
    // Kept so that knownStart() can store with a page's start the cleaning it was laid out under.
    m_cleaning = options.cleaning.signature();
    // The book's own view; one that cannot be loaded leaves it in 不转换.
    m_viewNotice.clear();
    const ScriptView view = m_memory && !m_path.isEmpty() ? m_memory->viewOf(m_path, m_size)
                                                          : ScriptView::Original;
    // Falling back to Original cannot fail, as it loads no dictionaries. Neither call emits
    // scriptViewChanged; bookChanged below covers the view as well.
    if (!useScriptView(view, &m_viewNotice))
        useScriptView(ScriptView::Original, nullptr);
    emit bookChanged();
    return result;
}

LoadResult ReaderBook::setEncoding(std::optional<TextEncoding> encoding)
{
    if (!m_hasBook || m_openedPath.isEmpty()) {
        LoadResult result;
        result.error = QStringLiteral("这本书不是从文件打开的，无法改换编码。");
        return result;
    }
    const QString path = m_openedPath;
    const bool remembered = m_memory && !m_path.isEmpty();
    const qint32 spread = m_state.CurrentPage;
    const QString before = remembered ? m_memory->encodingOf(m_path, m_size) : QString();
    // Written ahead of the new layout, with the old name held in before, so that a failed open()
    // can be undone in the memory too.
    if (remembered)
        m_memory->setEncodingOf(m_path, m_size, encoding ? encodingName(*encoding) : QString());
    m_nextEncoding = encoding;
    const LoadResult result = open(path, remembered ? Memory::Use : Memory::Skip);
    // Cleared on success and failure alike; left set, it would force this encoding on the next
    // book opened.
    m_nextEncoding.reset();
    if (!result.ok) {
        if (remembered)
            m_memory->setEncodingOf(m_path, m_size, before);
        return result;
    }
    // A book not remembered keeps its spread too.
    if (!remembered && spread > 0)
        setCurrentPage(spread);
    return result;
}

ChapterScan ReaderBook::scanChapters(const QString &rule) const
{
    return m_state.BookPages.scanChapters(rule);
}

bool ReaderBook::setChapterRule(const QString &rule)
{
    if (!applyChapterRule(rule))
        return false;
    m_chapterRule = rule;
    if (m_memory && !m_path.isEmpty())
        m_memory->setChapterRule(m_path, m_size, rule);
    emit chaptersChanged();
    return true;
}

void ReaderBook::keepChapterRule(const QString &rule, const QList<ChapterHeading> &chapters)
{
    // The table and m_state must both get the headings: pollIndex() copies them from the table,
    // and would otherwise bring the old ones back.
    m_state.BookPages.keepChapters(rule, chapters);
    m_state.Chapters = chapters;
    m_chapterRule = rule;
    if (m_memory && !m_path.isEmpty())
        m_memory->setChapterRule(m_path, m_size, rule);
    emit chaptersChanged();
}

bool ReaderBook::applyChapterRule(const QString &rule)
{
    const ChapterScan scan = m_state.BookPages.scanChapters(rule, true);
    if (!scan.error.isEmpty())
        return false;
    m_state.Chapters = scan.chapters;
    return true;
}

void ReaderBook::setBook(BookState state)
{
    setPending(-1);
    m_state = std::move(state);
    m_hasBook = true;
    // The empty path clears m_path, which makes remember() do nothing when bookChanged is emitted
    // below.
    identify(QString());
    m_openedPath.clear();
    m_encodingChoice.reset();
    m_chapterRule.clear();
    m_viewNotice.clear();
    useScriptView(ScriptView::Original, nullptr);
    emit bookChanged();
}

void ReaderBook::setCurrentPage(qint32 page)
{
    RefreshBook(m_state); // the book's file may have changed since it was laid out
    if (!m_state.IndexDone) {
        // Spreads start at even entries, so the lowest bit is dropped: 7 becomes 6, and a negative
        // page becomes 0.
        const qint32 spread = qMax(0, page) & ~1;
        if (!m_state.BookPages.canShow(spread) || spread > m_state.PageCount - 2) {
            setPending(spread);
            // Called directly because no spreadChanged is emitted on this path.
            remember(); // where the reader is going, should it close meanwhile
            return;
        }
    }
    // The wait has to end before showSpread() emits: remember() prefers a pending page and would
    // record the abandoned target instead of the spread now shown.
    setPending(-1);
    showSpread(page);
}

// Limits first, then rounds down to even. With a PageCount of 9, page 8 is limited to 7 and shown
// as spread 6; with a PageCount of 1 the upper limit is 0.
void ReaderBook::showSpread(qint32 page)
{
    // A failed or empty table (PageCount below 2) keeps the first spread.
    m_state.CurrentPage = qBound(0, page, qMax(0, m_state.PageCount - 2)) & ~1;
    emit spreadChanged();
}

void ReaderBook::setPending(qint32 page)
{
    // Listeners hear only of waiting starting or ending. Moving the target from 40 to 60 while
    // already waiting emits nothing.
    const bool was = m_pendingPage >= 0;
    m_pendingPage = page;
    if (was != (page >= 0))
        emit waitingChanged(page >= 0);
}

void ReaderBook::finishIndex()
{
    m_state.BookPages.waitForIndex();
    pollIndex();
}

void ReaderBook::pollIndex()
{
    // Both are read before update() and RefreshBook(), which can change the state; the comparisons
    // below decide from them which signals are due.
    const bool wasDone = m_state.IndexDone;
    const qint32 shown = m_state.CurrentPage;
    const bool changed = m_state.BookPages.update();
    // RefreshBook() runs only when update() reports no change. Either one being true means the
    // copies in m_state must be taken from the table afresh.
    if (changed || RefreshBook(m_state)) {
        m_state.PageCount = m_state.BookPages.pageCount();
        m_state.IndexDone = m_state.BookPages.complete();
        m_state.Chapters = m_state.BookPages.chapters();
        if (!m_state.BookPages.canShow(m_state.CurrentPage))
            m_state.CurrentPage = 0;
    } else {
        m_state.PageCount = m_state.BookPages.pageCount();
        // The headings found so far: the table of contents fills in as the index goes.
        QList<ChapterHeading> found = m_state.BookPages.chapters();
        // The sharing test is a cheap way out: lists that still share their data are equal, so the
        // headings are compared one by one only when the data differs.
        if (!m_state.IndexDone && !found.isSharedWith(m_state.Chapters)
            && found != m_state.Chapters) {
            m_state.Chapters = std::move(found);
            emit chaptersChanged();
        }
    }
    // A book laid out again under the worker: its pages from the new bytes, and back to
    // where the reader was once the index is there again.
    if (shown != m_state.CurrentPage && m_pendingPage < 0)
        setPending(shown);
    // Once the index is done the wait ends even if the target does not exist: waiting for 400 in a
    // book with a PageCount of 120, showSpread() settles on 118.
    if (m_pendingPage >= 0
        && (m_state.IndexDone
            || (m_state.BookPages.canShow(m_pendingPage)
                && m_pendingPage <= m_state.PageCount - 2))) {
        const qint32 page = m_pendingPage;
        setPending(-1);
        showSpread(page);
    } else if (changed && shown != m_state.CurrentPage) {
        emit spreadChanged();
    }
    // Comes after the spread is settled, so the remember() it triggers stores the final page count
    // with the right place. The test on wasDone keeps later polls from repeating it.
    if (m_state.IndexDone && !wasDone)
        emit indexDoneChanged();
}

ScriptView ReaderBook::scriptView() const
{
    return m_converter ? m_converter->view() : ScriptView::Original;
}

bool ReaderBook::setScriptView(ScriptView view, QString *error)
{
    if (view == scriptView())
        return true;
    if (!useScriptView(view, error))
        return false;
    if (m_memory && !m_path.isEmpty())
        m_memory->setViewOf(m_path, m_size, view);
    emit scriptViewChanged();
    return true;
}

// Switches the converter without emitting or remembering anything, which lets open() and setBook()
// use it while the book is half changed. On failure the converter in use stays.
bool ReaderBook::useScriptView(ScriptView view, QString *error)
{
    if (view == ScriptView::Original) {
        m_converter = nullptr;
        return true;
    }
    const ScriptConverter *converter = converterFor(view, error);
    if (!converter)
        return false;
    m_converter = converter;
    return true;
}

const ScriptConverter *ReaderBook::converterFor(ScriptView view, QString *error)
{
    // Slot 0 converts to Simplified, slot 1 to Traditional. Original has no slot, so callers must
    // deal with it first. A valid converter is never dropped from its slot, which is why
    // m_converter may keep the plain pointer returned.
    std::unique_ptr<ScriptConverter> &loaded =
        m_converters[view == ScriptView::ToSimplified ? 0 : 1];
    if (!loaded)
        loaded = std::make_unique<ScriptConverter>(view);
    if (!loaded->isValid()) {
        if (error)
            *error = loaded->errorString();
        loaded.reset(); // tried again at the next choice
        return nullptr;
    }
    return loaded.get();
}

QString ReaderBook::unviewed(const QString &text)
{
    if (!m_converter)
        return text;
    const ScriptView back = m_converter->view() == ScriptView::ToSimplified
                                ? ScriptView::ToTraditional
                                : ScriptView::ToSimplified;
    // The opposite direction may be loaded here for the first time, which is why this method is
    // not const. If that fails, the text is returned as typed.
    const ScriptConverter *converter = converterFor(back, nullptr);
    return converter ? converter->convert(text) : text;
}

QString ReaderBook::viewedPage(qsizetype i) const
{
    const QString text = page(i);
    return m_converter && i >= 1 ? m_converter->convert(text) : text;
}

QList<ChapterHeading> ReaderBook::viewedChapters() const
{
    QList<ChapterHeading> chapters = m_state.Chapters;
    if (!m_converter || chapters.isEmpty())
        return chapters;
    // All headings in one conversion, a line each.
    QStringList titles;
    titles.reserve(chapters.size());
    for (const ChapterHeading &heading : chapters)
        titles.append(heading.title);
    // Relies on the conversion keeping line breaks. If the number of lines differs, titles could
    // land on the wrong headings, so the unconverted ones are returned.
    const QStringList converted = m_converter->convert(titles.join(u'\n')).split(u'\n');
    if (converted.size() == chapters.size()) {
        for (qsizetype i = 0; i < chapters.size(); ++i)
            chapters[i].title = converted.at(i);
    }
    return chapters;
}

QString ReaderBook::viewed(const QString &text) const
{
    return m_converter ? m_converter->convert(text) : text;
}

QString ReaderBook::canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist; the absolute path then serves
    // as the name.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

qint32 ReaderBook::identify(const QString &path)
{
    m_path.clear();
    m_size = -1;
    if (path.isEmpty())
        return 0;
    // One book, whichever link or relative name it was reached by.
    m_path = canonicalPath(path);
    m_size = QFileInfo(m_path).size();
    if (!m_memory)
        return 0;
    const std::optional<qint32> spread = m_memory->spreadOf(m_path, m_size);
    if (!spread)
        return 0;
    // The same file may lay out into fewer pages now (other layout rules): the last
    // spread it has (once it is known).
    if (!m_state.IndexDone)
        return qMax(0, *spread & ~1);
    // Remembered spread 300 in a layout that now has a PageCount of 251: the limit 249 is rounded
    // to 248, and 248 is returned. Before the index is done no such limit is known, hence the
    // separate return above.
    return qBound(0, *spread & ~1, qMax(0, m_state.PageCount - 2) & ~1);
}

void ReaderBook::remember()
{
    if (!m_memory || m_path.isEmpty())
        return;
    // A spread waited for is where the reader is.
    const qint32 spread = m_pendingPage >= 0 ? m_pendingPage : m_state.CurrentPage;
    m_memory->remember(m_path, m_size, spread, m_state.PageCount, knownStart(spread));
}

std::optional<KnownPageStart> ReaderBook::knownStart(qint32 spread) const
{
    // Only a book that opens before its index is built has a use for it.
    if (m_backgroundFromBytes < 0 || m_size < m_backgroundFromBytes)
        return std::nullopt;
    // Entry 0 is the information page and has no place in the text, so the first spread is noted
    // by page 1.
    const qint32 page = qMax(1, spread);
    const std::optional<PageStart> start = m_state.BookPages.startOf(page);
    const auto stamp = bookFileStamp(m_path);
    // A file whose size has changed since the book was identified gives no entry, as the start
    // found in the old layout might not fit the new bytes.
    if (!start || !stamp || stamp->first != m_size)
        return std::nullopt;
    KnownPageStart known;
    known.page = page;
    known.start = *start;
    known.size = stamp->first;
    known.modified = stamp->second;
    known.linesPerPage = m_state.LinesPerPage;
    known.charsPerLine = m_state.CharsPerLine;
    known.encoding = m_state.BookPages.encoding();
    known.cleaning = m_cleaning;
    return known;
}

QList<CleanRule> ReaderBook::allRules() const
{
    return m_rules ? m_rules->rules() : CleanRuleStore::shippedRules();
}

void ReaderBook::setCleaning(bool on)
{
    if (m_path.isEmpty() || on == m_clean)
        return;
    // Has to precede the new layout, because open() reads the choice back from the memory.
    if (m_memory)
        m_memory->setCleanOf(m_path, on);
    relayoutInPlace();
}

void ReaderBook::setReflowing(bool on)
{
    if (m_path.isEmpty() || on == m_reflow)
        return;
    if (m_memory)
        m_memory->setReflowOf(m_path, on);
    relayoutInPlace();
}

void ReaderBook::rulesChanged()
{
    // With cleaning off the rules have no part in the layout, so nothing is redone.
    if (!m_path.isEmpty() && m_clean)
        relayoutInPlace();
}

// The book laid out again; the spread shown is the one where the text shown now begins.
void ReaderBook::relayoutInPlace()
{
    const QString path = m_path;
    std::optional<qint64> offset;
    // Taken before open() replaces the table. Page numbers shift when lines are removed or joined,
    // while the offset still marks the same text.
    if (const auto start = m_state.BookPages.startOf(qMax(1, m_state.CurrentPage)))
        offset = start->offset;
    const qint32 spread = m_state.CurrentPage;
    if (!open(path, Memory::Use).ok)
        return;
    if (!offset) {
        setCurrentPage(spread);
        return;
    }
    // The search below may probe any page up to the last, so the whole index is needed; this
    // blocks until it is built.
    m_state.BookPages.waitForIndex();
    m_state.BookPages.update();
    RefreshBook(m_state);
    // The last page that starts at or before the text.
    qint32 low = 1;
    qint32 high = qMax(1, m_state.PageCount - 1);
    while (low < high) {
        // Rounds up, since low = middle would loop forever on two neighbouring pages otherwise.
        // With pages 1 to 4 starting at 0, 900, 1800 and 2700 and an offset of 2000, it tries 3
        // (fits), then 4 (too far), and ends at 3, shown as spread 2.
        const qint32 middle = low + (high - low + 1) / 2;
        const auto start = m_state.BookPages.startOf(middle);
        if (start && start->offset <= *offset)
            low = middle;
        else
            high = middle - 1;
    }
    setCurrentPage(low & ~1);
}

} // namespace Qel3
