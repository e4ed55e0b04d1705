// The reader window: finding a word (查找), bookmarks (书签) and going to a page (跳转).

#include "reader/frmbook.h"

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/booksearch.h"
#include "platform/sound.h"
#include "reader/bookribbon.h"
#include "reader/frmbookmarks.h"
#include "reader/frmgoto.h"
#include "reader/frmsearch.h"
#include "reader/readerwidgets.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Qel3 {

bool frmBook::findKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers()
                                            & (Qt::ShiftModifier | Qt::ControlModifier
                                               | Qt::AltModifier);
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_F:
            showSearch();
            break;
        case Qt::Key_D:
            toggleBookmark();
            break;
        case Qt::Key_B:
            showBookmarks();
            break;
        case Qt::Key_J:
            showGoTo();
            break;
        default:
            return false;
        }
    } else if (event->key() == Qt::Key_F3 && modifiers == Qt::NoModifier) {
        findNext();
    } else if (event->key() == Qt::Key_F3 && modifiers == Qt::ShiftModifier) {
        findPrevious();
    } else {
        return false;
    }
    event->accept();
    return true;
}

// ---- search -------------------------------------------------------------------------

void frmBook::showSearch()
{
    if (!m_frmSearch) {
        m_frmSearch = new frmSearch(this);
        connect(m_frmSearch, &frmSearch::hitChosen, this, &frmBook::goToHit);
        m_frmSearch->setBook(Book().BookPages.bytes());
    }
    m_frmSearch->setCurrentSpread(Book().CurrentPage);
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

void frmBook::goToHit(const SearchHit &hit, const QString &word, int occurrence)
{
    BookState &book = Book();
    goToPage(hit.page);
    if (book.CurrentPage != Chapters::spreadOf(hit.page))
        return; // the book changed since the search
    PageLabel *label = m_lblPage[hit.page == book.CurrentPage ? 0 : 1];
    const PageTextMatch match = findInPageText(label->text(), word, occurrence, book.CharsPerLine);
    if (match.start >= 0)
        label->setHighlight(match.start, match.end);
}

void frmBook::goToPage(qint32 page)
{
    BookState &book = Book();
    book.CurrentPage = qMax(0, qMin(Chapters::spreadOf(page), book.PageCount - 2));
    PlayPageSound(PageSoundPath());
    ShowPages();
}

void frmBook::showGoTo()
{
    const BookState &book = Book();
    frmGoTo dialog(book.PageCount, book.Chapters, book.CurrentPage, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const std::optional<qint32> page = dialog.page())
        goToPage(*page);
}

// ---- bookmarks ----------------------------------------------------------------------

bool frmBook::spreadMarked() const
{
    const BookState &book = Book();
    return m_memory && !m_bookPath.isEmpty()
           && m_memory->isMarked(m_bookPath, book.PageCount, book.CurrentPage);
}

QString frmBook::bookmarkLabel() const
{
    const BookState &book = Book();
    // The first words of the spread: its first text page, without the layout's blanks.
    QString words = book.CurrentPage == 0 ? m_lblPage[1]->text() : m_lblPage[0]->text();
    words.remove(QLatin1Char('\r'));
    words.remove(QLatin1Char('\n'));
    words.remove(QChar(0x3000));
    words = words.simplified().left(12);
    const qsizetype chapter = Chapters::atSpread(book.Chapters, book.CurrentPage);
    if (chapter < 0)
        return words;
    return book.Chapters.at(chapter).title + QStringLiteral("：") + words;
}

void frmBook::toggleBookmark()
{
    if (!m_memory || m_bookPath.isEmpty())
        return;
    const BookState &book = Book();
    if (!m_memory->removeBookmark(m_bookPath, book.PageCount, book.CurrentPage))
        m_memory->addBookmark(m_bookPath, m_bookSize, book.PageCount, book.CurrentPage,
                              bookmarkLabel());
    updateFindAndMarks(false);
}

void frmBook::showBookmarks()
{
    if (!m_frmBookmarks) {
        m_frmBookmarks = new frmBookmarks(this);
        connect(m_frmBookmarks, &frmBookmarks::spreadChosen, this, &frmBook::goToPage);
        connect(m_frmBookmarks, &frmBookmarks::renameRequested, this,
                [this](qint64 created, const QString &label) {
                    if (m_memory)
                        m_memory->renameBookmark(m_bookPath, created, label);
                    updateFindAndMarks(false);
                });
        connect(m_frmBookmarks, &frmBookmarks::removeRequested, this, [this](qint64 created) {
            if (m_memory)
                m_memory->removeBookmarkMade(m_bookPath, created);
            updateFindAndMarks(false);
            if (m_memory)
                m_frmBookmarks->setBookmarks(m_memory->bookmarksOf(m_bookPath, Book().PageCount));
        });
    }
    m_frmBookmarks->setBookmarks(m_memory && !m_bookPath.isEmpty()
                                     ? m_memory->bookmarksOf(m_bookPath, Book().PageCount)
                                     : QList<Bookmark>());
    m_frmBookmarks->show();
    m_frmBookmarks->raise();
    m_frmBookmarks->activateWindow();
}

void frmBook::updateFindAndMarks(bool newBook)
{
    const BookState &book = Book();
    if (m_ribbon) {
        m_ribbon->setMarked(spreadMarked());
        m_ribbon->setVisible(m_memory && !m_bookPath.isEmpty());
    }
    if (m_frmSearch) {
        if (newBook)
            m_frmSearch->setBook(book.BookPages.bytes());
        m_frmSearch->setCurrentSpread(book.CurrentPage);
    }
    if (m_frmBookmarks && m_frmBookmarks->isVisible())
        m_frmBookmarks->setBookmarks(m_memory && !m_bookPath.isEmpty()
                                         ? m_memory->bookmarksOf(m_bookPath, book.PageCount)
                                         : QList<Bookmark>());
}

} // namespace Qel3
