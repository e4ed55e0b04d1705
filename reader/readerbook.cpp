#include "reader/readerbook.h"

#include "core/bookmemory.h"
#include "core/scriptview.h"

#include <QFileInfo>

namespace Qel3 {

ReaderBook::ReaderBook(BookMemory *memory, QObject *parent) : QObject(parent), m_memory(memory)
{
    connect(this, &ReaderBook::bookChanged, this, &ReaderBook::remember);
    connect(this, &ReaderBook::spreadChanged, this, &ReaderBook::remember);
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
    const LoadResult result = LoadBook(fresh, path);
    if (!result.ok)
        return result;
    m_state = std::move(fresh);
    m_hasBook = true;
    m_state.CurrentPage = identify(memory == Memory::Use ? path : QString());
    m_chapterRule.clear();
    if (m_memory && !m_path.isEmpty()) {
        // The book's own rule, when it was given one.
        const QString rule = m_memory->chapterRuleOf(m_path, m_size);
        if (!rule.isEmpty() && applyChapterRule(rule))
            m_chapterRule = rule;
    }
    // The book's own view; one that cannot be loaded leaves it in 不转换.
    m_viewNotice.clear();
    const ScriptView view = m_memory && !m_path.isEmpty() ? m_memory->viewOf(m_path, m_size)
                                                          : ScriptView::Original;
    if (!useScriptView(view, &m_viewNotice))
        useScriptView(ScriptView::Original, nullptr);
    emit bookChanged();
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
    m_state = std::move(state);
    m_hasBook = true;
    identify(QString());
    m_chapterRule.clear();
    m_viewNotice.clear();
    useScriptView(ScriptView::Original, nullptr);
    emit bookChanged();
}

void ReaderBook::setCurrentPage(qint32 page)
{
    RefreshBook(m_state); // the book's file may have changed since it was laid out
    // A failed or empty table (PageCount below 2) keeps the first spread.
    m_state.CurrentPage = qBound(0, page, qMax(0, m_state.PageCount - 2));
    emit spreadChanged();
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

qint32 ReaderBook::identify(const QString &path)
{
    m_path.clear();
    m_size = -1;
    if (path.isEmpty())
        return 0;
    // One book, whichever link or relative name it was reached by.
    const QFileInfo info(path);
    m_path = info.canonicalFilePath();
    if (m_path.isEmpty())
        m_path = info.absoluteFilePath();
    m_size = info.size();
    if (!m_memory)
        return 0;
    const std::optional<qint32> spread = m_memory->spreadOf(m_path, m_size);
    if (!spread)
        return 0;
    // The same file may lay out into fewer pages now (other layout rules): the last
    // spread it has.
    return qBound(0, *spread & ~1, qMax(0, m_state.PageCount - 2) & ~1);
}

void ReaderBook::remember()
{
    if (m_memory && !m_path.isEmpty())
        m_memory->remember(m_path, m_size, m_state.CurrentPage, m_state.PageCount);
}

} // namespace Qel3
