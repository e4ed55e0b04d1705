// The reader window: finding a word (查找), bookmarks (书签), going to a page (跳转) and
// exporting the book (导出).

#include "reader/frmbook.h"
#include "reader/readerskin.h"

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/booksearch.h"
#include "core/cleanrules.h"
#include "reader/bookribbon.h"
#include "reader/frmbookmarks.h"
#include "reader/frmexport.h"
#include "reader/frmgoto.h"
#include "reader/frmsearch.h"
#include "reader/readerbook.h"
#include "reader/readerwidgets.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace Qel3 {

// ---- search -------------------------------------------------------------------------

void frmBook::showSearch()
{
    if (!m_frmSearch) {
        m_frmSearch = new frmSearch(this);
        followSkin(m_frmSearch, m_night);
        m_frmSearch->setFindKeys(m_actions.findNext, m_actions.findPrevious);
        connect(m_frmSearch, &frmSearch::hitChosen, this, &frmBook::goToHit);
        connect(m_frmSearch, &frmSearch::returnRequested, this, &frmBook::goToPage);
        m_frmSearch->setScriptForms([this](const QString &text) { return m_book->viewed(text); },
                                    [this](const QString &text) { return m_book->unviewed(text); });
        searchBookChanged();
    }
    m_frmSearch->setCurrentSpread(m_book->currentPage());
    m_frmSearch->show();
    m_frmSearch->raise();
    m_frmSearch->activateWindow();
    m_frmSearch->wordBox()->setFocus();
    m_frmSearch->wordBox()->selectAll();
}

void frmBook::findNext()
{
    if (!m_frmSearch || m_frmSearch->wordBox()->text().isEmpty()) {
        showSearch();
        return;
    }
    m_frmSearch->findNext();
}

void frmBook::findPrevious()
{
    if (!m_frmSearch || m_frmSearch->wordBox()->text().isEmpty()) {
        showSearch();
        return;
    }
    m_frmSearch->findPrevious();
}

void frmBook::goToHit(const SearchHit &hit, const HitPlace &place)
{
    goToPage(hit.page);
    const BookState &book = m_book->state();
    if (book.CurrentPage != Chapters::spreadOf(hit.page) || place.start < 0)
        return; // the book changed since the search
    // The 简繁 view changes characters, not their number: the place holds on its pages.
    const auto mark = [](PageLabel *label, qsizetype start, qsizetype end) {
        label->setHighlight(start, std::min(end, label->text().size()));
    };
    const bool onLeft = hit.page == book.CurrentPage;
    mark(m_lblPage[onLeft ? 0 : 1], place.start, place.end);
    // The rest of a word that runs off the left page opens the right page.
    if (onLeft && place.nextStart >= 0)
        mark(m_lblPage[1], place.nextStart, place.nextEnd);
}

void frmBook::goToPage(qint32 page)
{
    // The reader keeps the spread within the book.
    m_book->setCurrentPage(Chapters::spreadOf(page));
    playPageSound();
}

void frmBook::showGoTo()
{
    // The dialog speaks of the whole book (its page count, the place in per cent): asked
    // for before the index is whole, it comes up once it is, the window live meanwhile.
    if (!m_book->indexDone()) {
        if (m_goToWaiting)
            return;
        m_goToWaiting = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        auto done = std::make_shared<QMetaObject::Connection>();
        auto other = std::make_shared<QMetaObject::Connection>();
        const auto stopWaiting = [this, done, other] {
            QObject::disconnect(*done);
            QObject::disconnect(*other);
            m_goToWaiting = false;
            QGuiApplication::restoreOverrideCursor();
        };
        *done = connect(m_book, &ReaderBook::indexDoneChanged, this, [this, stopWaiting] {
            if (!m_book->indexDone())
                return;
            stopWaiting();
            // Out of the book's signal: the dialog runs an event loop of its own.
            QTimer::singleShot(0, this, &frmBook::showGoTo);
        });
        // Another book opened meanwhile: the question was about the one before.
        *other = connect(m_book, &ReaderBook::bookChanged, this,
                         [this, path = m_book->path(), stopWaiting] {
                             if (m_book->path() != path)
                                 stopWaiting();
                         });
        return;
    }
    const BookState &book = m_book->state();
    // The blank page that makes the count even (after the last text page) is no page to go
    // to: the labels never number it.
    qint32 textPages = qMax(0, book.PageCount - 1);
    if (textPages > 1 && book.BookPages.at(textPages).isEmpty())
        --textPages;
    frmGoTo dialog(book.PageCount, textPages, book.Chapters, book.CurrentPage, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const std::optional<qint32> page = dialog.page())
        goToPage(*page);
}

// ---- bookmarks ----------------------------------------------------------------------

bool frmBook::spreadMarked() const
{
    BookMemory *memory = m_book->memory();
    return memory && !m_book->path().isEmpty()
           && memory->isMarked(m_book->path(), m_book->markPageCount(), m_book->currentPage());
}

QString frmBook::bookmarkLabel() const
{
    const BookState &book = m_book->state();
    // The first words of the spread: its first text page, without the layout's blanks.
    QString words = book.CurrentPage == 0 ? m_lblPage[1]->text() : m_lblPage[0]->text();
    words.remove(QLatin1Char('\r'));
    words.remove(QLatin1Char('\n'));
    words.remove(QChar(0x3000));
    words = words.simplified();
    const qsizetype chapter = Chapters::atSpread(book.Chapters, book.CurrentPage);
    if (chapter < 0)
        return words.left(12);
    // A spread that opens with its chapter's heading is named by it once.
    const QString title = m_book->viewed(book.Chapters.at(chapter).title);
    if (words.startsWith(title))
        words = words.mid(title.size()).trimmed();
    return title + QStringLiteral("：") + words.left(12);
}

void frmBook::toggleBookmark()
{
    BookMemory *memory = m_book->memory();
    const QString path = m_book->path();
    if (!memory)
        return;
    if (path.isEmpty()) {
        // The delivered help (and a book not from a file) is not remembered.
        m_boxes.show(this, QMessageBox::Information, QStringLiteral("书签"),
                     QStringLiteral("这是程序自带的说明，不记阅读位置，也不能加书签。"
                                    "打开一本书后就可以加书签了。"));
        return;
    }
    const qint32 pages = m_book->markPageCount();
    const qint32 spread = m_book->currentPage();
    const QList<Bookmark> here = memory->bookmarksAt(path, pages, spread);
    if (here.isEmpty()) {
        memory->addBookmark(path, m_book->size(), pages, spread, bookmarkLabel());
    } else {
        // The ribbon takes away the mark it made itself; one the user named is the user's,
        // and goes only when the user says so.
        QStringList named;
        for (const Bookmark &mark : here) {
            if (mark.named)
                named.append(QStringLiteral("“%1”").arg(mark.label));
        }
        if (!named.isEmpty()
            && m_boxes.ask(this, QMessageBox::Question, QStringLiteral("删除书签"),
                           QStringLiteral("这一页有你命名的书签%1，要删除吗？")
                               .arg(named.join(QStringLiteral("、"))),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        memory->removeBookmark(path, pages, spread);
    }
    updateFindAndMarks(false);
}

void frmBook::showBookmarks()
{
    if (!m_frmBookmarks) {
        m_frmBookmarks = new frmBookmarks(this);
        followSkin(m_frmBookmarks, m_night);
        connect(m_frmBookmarks, &frmBookmarks::spreadChosen, this, &frmBook::goToPage);
        connect(m_frmBookmarks, &frmBookmarks::renameRequested, this,
                [this](qint64 created, const QString &label) {
                    if (BookMemory *memory = m_book->memory())
                        memory->renameBookmark(m_book->path(), created, label);
                    updateFindAndMarks(false);
                });
        connect(m_frmBookmarks, &frmBookmarks::removeRequested, this, [this](qint64 created) {
            BookMemory *memory = m_book->memory();
            if (!memory)
                return;
            QString label;
            for (const Bookmark &mark : bookmarksOfBook()) {
                if (mark.created == created)
                    label = mark.label;
            }
            if (m_boxes.ask(m_frmBookmarks, QMessageBox::Question, QStringLiteral("删除书签"),
                            QStringLiteral("要删除书签“%1”吗？").arg(label),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
                return;
            memory->removeBookmarkMade(m_book->path(), created);
            updateFindAndMarks(false);
            m_frmBookmarks->setBookmarks(bookmarksOfBook());
        });
    }
    m_frmBookmarks->setBookmarks(bookmarksOfBook());
    m_frmBookmarks->show();
    m_frmBookmarks->raise();
    m_frmBookmarks->activateWindow();
}

void frmBook::searchBookChanged()
{
    // A big book's bytes go to the search once its index is whole; a search asked for
    // before waits for them (the window stays live).
    if (m_book->indexDone()) {
        m_frmSearch->setBook(m_book->state().BookPages.bytes());
        return;
    }
    m_frmSearch->setBook(nullptr);
    m_frmSearch->waitForBook();
}

void frmBook::showExport()
{
    if (!m_frmExport)
        m_frmExport = new frmExport(this, m_boxes);
    m_frmExport->setBook(exportSubject());
    m_frmExport->show();
    m_frmExport->raise();
    m_frmExport->activateWindow();
}

frmExport::Book frmBook::exportSubject()
{
    // The chapter range counts every chapter: a big book's index is finished first.
    if (!m_book->indexDone()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_book->finishIndex();
        QGuiApplication::restoreOverrideCursor();
    }
    frmExport::Book book;
    book.path = m_book->path().isEmpty() ? currentBookPath() : m_book->path();
    book.chapters = m_book->state().Chapters;
    book.view = m_book->scriptView();
    book.chapterRule = m_book->chapterRule();
    book.encoding = m_book->encodingChoice();
    const QString absolute = QFileInfo(book.path).absoluteFilePath();
    if (CleanRuleStore *store = m_book->cleanRules())
        book.rules = store->cleanerFor(absolute, m_book->sourceHost());
    else
        book.rules = std::make_shared<const TextCleaner>(CleanRuleStore::shippedRules());
    book.cleanOn = m_book->cleaning();
    if (m_book->reflowing())
        book.reflowWidth = Reflow::guessBook(book.path).width;
    const QList<ChapterHeading> chapters = m_book->viewedChapters();
    for (const Bookmark &mark : bookmarksOfBook()) {
        const qint32 page = std::max(1, mark.spread);
        // The first line of text at the mark.
        QString line;
        for (const QString &piece : m_book->viewedPage(page).split(QStringLiteral("\r\n\r\n"))) {
            line = piece.trimmed();
            while (line.startsWith(QChar(0x3000)))
                line.remove(0, 1);
            if (!line.isEmpty())
                break;
        }
        const qsizetype chapter = Chapters::atSpread(chapters, mark.spread);
        book.bookmarks.append(
            BookmarkLine{chapter < 0 ? QString() : Chapters::fullTitle(chapters, chapter), page,
                         mark.label, line});
    }
    return book;
}

QList<Bookmark> frmBook::bookmarksOfBook() const
{
    BookMemory *memory = m_book->memory();
    if (!memory || m_book->path().isEmpty())
        return {};
    return memory->bookmarksOf(m_book->path(), m_book->markPageCount());
}

void frmBook::updateFindAndMarks(bool newBook)
{
    if (m_ribbon) {
        m_ribbon->setMarked(spreadMarked());
        m_ribbon->setVisible(m_book->memory() && !m_book->path().isEmpty());
    }
    if (m_frmSearch) {
        // Another book: the search starts again on its bytes (or is cleared).
        if (newBook)
            searchBookChanged();
        m_frmSearch->setCurrentSpread(m_book->currentPage());
    }
    if (m_frmBookmarks && m_frmBookmarks->isVisible())
        m_frmBookmarks->setBookmarks(bookmarksOfBook());
    // An open export window exports the book on show.
    if (newBook && m_frmExport && m_frmExport->isVisible())
        m_frmExport->setBook(exportSubject());
}

} // namespace Qel3
