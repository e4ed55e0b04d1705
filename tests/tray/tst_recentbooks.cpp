/*
 * Plays a user's reading against a real reader window and checks what the recent-books submenu
 * then shows and does. init() builds a fresh reader with memory for every test function and
 * cleanup() takes it down, so no list carries over. A test usually makes books on disk through
 * read(), which pages each to a known spread, then looks at the submenu through bookItems().
 * Spreads count from 0 while captions count from 1, so a book left at spread 6 is captioned as
 * page 7.
 */
#include "trayfixture.h"

#include "core/bookmemory.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "support/fakesound.h"
#include "tray/recentbooksmenu.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

// The main menu's "最近阅读": the books read lately, the page each was left at, the
// books that are gone, clearing the list, and choosing a book with keys alone.
class TestRecentBooks : public TrayTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheLastTenBooks();
    void captions_data();
    void captions();
    void choosingABookOpensItWhereItWasLeft();
    void clearingTheList();
    void chosenWithKeysAlone();

private:
    // Opens a book of `lines` lines named name and leaves it at spread.
    QString read(const QString &name, int lines, int spread);
    QList<QAction *> bookItems() const;
};

void TestRecentBooks::init()
{
    setUpReader();
    // A failed check inside setUpReader() returns only from that function, so the failure has to
    // be looked for here before the reader is used.
    if (QTest::currentTestFailed())
        return;
    rebuildReaderWithMemory();
    m_reader->book->show();
}

void TestRecentBooks::cleanup()
{
    tearDownReader();
}

QString TestRecentBooks::read(const QString &name, int lines, int spread)
{
    // The result is the book's path, or an empty string when the file can't be written, the book
    // doesn't open or the spread isn't reached.
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("%1的第%2行。").arg(name).arg(i);
    const QString path = m_dir->filePath(name);
    if (!writeTextFile(path, text.join(QLatin1String("\r\n"))) || !m_reader->book->openBook(path))
        return QString();
    // Space turns forward only. The cap of 1000 turns ends the loop for a book too short to reach
    // the spread; one that opens beyond it fails the check below.
    for (int turns = 0; turns < 1000 && m_reader->book->book().state().CurrentPage < spread;
         ++turns)
        m_reader->book->Form_KeyDown(frmBook::KeySpace, 0);
    if (m_reader->book->book().state().CurrentPage != spread)
        return QString();
    return path;
}

QList<QAction *> TestRecentBooks::bookItems() const
{
    RecentBooksMenu *menu = m_reader->menu->mnuRecent();
    // Refreshed first, so the items reflect what has been read or cleared since the last call. The
    // name prefix then leaves out the submenu's other entries, such as the one that clears it.
    menu->refresh();
    QList<QAction *> items;
    for (QAction *action : menu->actions()) {
        if (action->objectName().startsWith(QLatin1String("mnuRecentBook")))
            items << action;
    }
    return items;
}

void TestRecentBooks::listsTheLastTenBooks()
{
    QStringList paths;
    // Book i is left at spread 2 * i, so each caption tells which book it belongs to: book 11
    // stops at 22 and shows 23.
    for (int i = 1; i <= 12; ++i)
        paths << read(QStringLiteral("书%1.txt").arg(i), 1000, 2 * i);
    QVERIFY(!paths.contains(QString()));
    QVERIFY(!read(QStringLiteral("书3.txt"), 1000, 6).isEmpty()); // read again: at the top
    // Taken from book 3 but also expected for books 11 and 4, which works because all have 1000
    // lines of nearly the same text.
    const int pages = m_reader->book->book().state().PageCount;
    QVERIFY(QFile::remove(paths.at(11))); // gone since

    // Newest first, the order is 3, 12, 11, 10 and so on down to 4; books 1 and 2 have dropped
    // out. Book 12 keeps its second place though its file is gone, but can't be chosen.
    const QList<QAction *> items = bookItems();
    QCOMPARE(items.size(), 10);
    QCOMPARE(items.at(0)->text(), QStringLiteral("&1 书3.txt\t第7/%1页").arg(pages));
    QCOMPARE(items.at(0)->toolTip(), paths.at(2));
    QVERIFY(items.at(0)->isEnabled());
    QCOMPARE(items.at(1)->toolTip(), paths.at(11));
    QVERIFY(!items.at(1)->isEnabled());
    QCOMPARE(items.at(2)->text(), QStringLiteral("&3 书11.txt\t第23/%1页").arg(pages));
    QCOMPARE(items.at(9)->text(), QStringLiteral("&0 书4.txt\t第9/%1页").arg(pages));
    QVERIFY(m_reader->menu->mnuRecent()->toolTipsVisible());
    QVERIFY(m_reader->menu->mnuRecent()
                ->findChild<QAction *>(QStringLiteral("mnuRecentClear"))
                ->isEnabled());
}

void TestRecentBooks::captions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("first") << "/a/三体.txt" << 0 << "&1 三体.txt\t第1/800页";
    QTest::newRow("tenth") << "/a/b.htm" << 9 << "&0 b.htm\t第1/800页";
    // Qt menus read a single & as the mark of a shortcut letter and a tab as the start of the
    // right-hand column, so neither may reach the caption unchanged from a file name.
    QTest::newRow("ampersand is a letter") << "/a/R&D.txt" << 1 << "&2 R&&D.txt\t第1/800页";
    QTest::newRow("tab is a space") << "/a/x\ty.txt" << 2 << "&3 x y.txt\t第1/800页";
}

void TestRecentBooks::captions()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, caption);
    QCOMPARE(RecentBooksMenu::itemCaption(index, RememberedBook{path, 1, 0, 800, true}), caption);
}

void TestRecentBooks::choosingABookOpensItWhereItWasLeft()
{
    const QString first = read(QStringLiteral("甲.txt"), 400, 10);
    read(QStringLiteral("乙.txt"), 400, 4);
    // Hidden first, so that the visibility check after the choice proves something.
    m_reader->item(QStringLiteral("mnuHide"))->trigger();
    QVERIFY(!m_reader->book->isVisible());

    const QList<QAction *> items = bookItems();
    QCOMPARE(items.at(1)->toolTip(), first);
    items.at(1)->trigger();
    QCOMPARE(m_reader->book->currentBookPath(), first);
    QCOMPARE(m_reader->book->book().state().CurrentPage, 10);
    QVERIFY(m_reader->book->isVisible()); // chosen from the icon's menu: shown
    QVERIFY(m_boxes.isEmpty());
    // Choosing the book counts as reading it: it moves from second place to the top.
    QCOMPARE(bookItems().first()->toolTip(), first);
}

void TestRecentBooks::clearingTheList()
{
    const QString book = read(QStringLiteral("甲.txt"), 400, 10);
    RecentBooksMenu *menu = m_reader->menu->mnuRecent();
    // Called only for its refresh: trigger() does nothing on a disabled action, so the clear entry
    // must be up to date first.
    bookItems();
    menu->findChild<QAction *>(QStringLiteral("mnuRecentClear"))->trigger();
    QVERIFY(bookItems().isEmpty());
    QAction *none = menu->findChild<QAction *>(QStringLiteral("mnuRecentNone"));
    QVERIFY(none && !none->isEnabled());
    QVERIFY(!menu->findChild<QAction *>(QStringLiteral("mnuRecentClear"))->isEnabled());
    // The spread is still remembered; read again, the book is listed again.
    QVERIFY(m_reader->book->openBook(book));
    // openBook() is called directly because read() would turn the pages itself; here 10 can come
    // only from memory.
    QCOMPARE(m_reader->book->book().state().CurrentPage, 10);
    QCOMPARE(bookItems().size(), 1);
}

void TestRecentBooks::chosenWithKeysAlone()
{
    const QString first = read(QStringLiteral("甲.txt"), 400, 8);
    read(QStringLiteral("乙.txt"), 400, 2);
    QVERIFY(QTest::qWaitForWindowExposed(m_reader->book.get()));
    m_reader->book->activateWindow();
    QTRY_VERIFY(m_reader->book->isActiveWindow());

    // The menu key opens the main menu; L opens the recent books; 2 chooses the second.
    QStringList typed;
    QTimer typist;
    // Keys are sent from a timer so that they still arrive if the menu runs an event loop of its
    // own and the keyClick() that opened it hasn't returned. Each popup gets one key, and its name
    // is noted before the key goes out, so a later tick doesn't type into it again.
    connect(&typist, &QTimer::timeout, this, [&typed] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup || !popup->isVisible())
            return;
        const QString name = popup->objectName();
        if (typed.contains(name))
            return;
        typed << name;
        QTest::keyClick(popup, name == QLatin1String("mnuMain") ? Qt::Key_L : Qt::Key_2);
    });
    typist.start(50);
    QTest::keyClick(m_reader->book.get(), Qt::Key_Menu);
    // The second book is open until now, so this waits for a real change of book.
    QTRY_COMPARE(m_reader->book->currentBookPath(), first);
    QCOMPARE(typed, QStringList({QStringLiteral("mnuMain"), QStringLiteral("mnuRecent")}));
    QCOMPARE(m_reader->book->book().state().CurrentPage, 8);
}

QTEST_MAIN(TestRecentBooks)
#include "tst_recentbooks.moc"
