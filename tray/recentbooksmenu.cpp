/*
 * Turns the reader's book memory into menu items and carries out their commands. The items are
 * thrown away and rebuilt at construction, before each opening and after clearing, so none
 * outlives the list it came from. The reader is held by a guarded pointer: once it is gone, the
 * menu shows the empty list.
 */
#include "tray/recentbooksmenu.h"

#include "core/bookmemory.h"
#include "reader/frmbook.h"
#include "tray/traymodule.h"

#include <QAction>
#include <QFileInfo>

namespace Qel3 {

RecentBooksMenu::RecentBooksMenu(frmBook *book, QWidget *parent)
    : QMenu(caption(), parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("mnuRecent"));
    // The entry in the parent menu is a QAction of its own, so it is named separately.
    menuAction()->setObjectName(QStringLiteral("mnuRecent"));
    // QMenu shows no action tips by default, and the full path is only in the tip.
    setToolTipsVisible(true);
    connect(this, &QMenu::aboutToShow, this, &RecentBooksMenu::refresh);
    refresh();
}

QString RecentBooksMenu::itemCaption(int index, const RememberedBook &book)
{
    // An ampersand in a file name is a letter, not an access key; a tab would split the
    // caption.
    QString name = QFileInfo(book.path).fileName();
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Index and spread count from 0: index 9 at spread 4 of 30 pages gives "&0 name", a tab and
    // "第5/30页", the tenth book taking key 0.
    return QStringLiteral("&%1 %2\t第%3/%4页")
        .arg((index + 1) % 10)
        .arg(name)
        .arg(book.spread + 1)
        .arg(book.pageCount);
}

void RecentBooksMenu::refresh()
{
    clear();
    BookMemory *memory = m_book ? m_book->bookMemory() : nullptr;
    const QList<RememberedBook> books = memory ? memory->recentBooks() : QList<RememberedBook>();
    if (books.isEmpty()) {
        QAction *none = addAction(emptyCaption());
        none->setObjectName(QStringLiteral("mnuRecentNone"));
        none->setEnabled(false);
    }
    for (int i = 0; i < books.size(); ++i) {
        const QString path = books.at(i).path;
        QAction *item = addAction(itemCaption(i, books.at(i)));
        item->setObjectName(QStringLiteral("mnuRecentBook%1").arg(i + 1));
        item->setToolTip(path);
        item->setEnabled(QFileInfo(path).isFile());
        // The path is captured by value, since the list is local to this call.
        connect(item, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    addSeparator()->setObjectName(QStringLiteral("mnuLineRecent"));
    QAction *clearItem = addAction(clearCaption());
    clearItem->setObjectName(QStringLiteral("mnuRecentClear"));
    clearItem->setEnabled(!books.isEmpty());
    connect(clearItem, &QAction::triggered, this, &RecentBooksMenu::clearList);
}

void RecentBooksMenu::openRecent(const QString &path)
{
    // Chosen from the icon's menu while the reader is hidden: the book is shown.
    if (m_book && m_book->openBook(path))
        bringWindowBack(m_book);
}

void RecentBooksMenu::clearList()
{
    if (BookMemory *memory = m_book ? m_book->bookMemory() : nullptr)
        memory->clearRecentBooks();
    refresh();
}

} // namespace Qel3
