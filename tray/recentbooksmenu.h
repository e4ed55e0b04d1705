#pragma once

#include <QMenu>
#include <QPointer>

// The main menu's list of the books read lately, "最近阅读": the last ten books, most
// recent first, each with the page it was left at and its full path as the tip; a book
// that is gone is shown disabled; one item clears the list.

namespace Qel3 {

class frmBook;
struct RememberedBook;

class RecentBooksMenu : public QMenu
{
    Q_OBJECT

public:
    // book (not owned) is asked for its book memory each time the menu opens.
    explicit RecentBooksMenu(frmBook *book, QWidget *parent = nullptr);

    static QString caption() { return QStringLiteral("最近阅读(&L)"); }
    static QString clearCaption() { return QStringLiteral("清除列表(&C)"); }
    static QString emptyCaption() { return QStringLiteral("（无）"); }
    // "&1 name.txt<tab>第121/800页": the access key, the file name, the page reached.
    static QString itemCaption(int index, const RememberedBook &book);

    // Rebuilds the items from the book memory (done each time the menu opens).
    void refresh();

private:
    void openRecent(const QString &path);
    void clearList();

    QPointer<frmBook> m_book;
};

} // namespace Qel3
