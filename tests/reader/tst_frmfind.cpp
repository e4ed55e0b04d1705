// Finding, marking and jumping in the reader window, driven by keys and clicks: the search
// window (Ctrl+F, Chinese typed through the input method, Enter, F3 and Shift+F3, a double
// click on a hit, the hit highlighted until the next turn), the ribbon and Ctrl+D, the
// bookmark list (Ctrl+B: go, rename, delete) and 跳转 (Ctrl+J).

#include "core/bookmemory.h"
#include "core/config.h"
#include "core/scriptview.h"
#include "reader/bookribbon.h"
#include "reader/frmbookmarks.h"
#include "reader/frmgoto.h"
#include "reader/frmsearch.h"
#include "reader/readerwidgets.h"
#include "support/fakesound.h"
#include "tray/trayfixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

void commitText(QWidget *widget, const QString &text)
{
    QInputMethodEvent composing(QStringLiteral("yue"), {});
    QCoreApplication::sendEvent(widget, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(widget, &commit);
}

QStringList rowsOf(QTreeWidget *list, int columns)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestFrmFind : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchDrivenByKeys();
    void firstNextFromTheReadingPlaceAndBack();
    void manyHitsListedUpToACap();
    void doubleClickGoesToTheHit();
    void wordBoxMovesInTheHits();
    void hitOverThePageTurnMarkedOnBothPages();
    void typedInTheScriptOnShow();
    void ribbonAndBookmarkList();
    void namedBookmarkIsTheUsers();
    void helpTakesNoBookmark();
    void goToPageOrPlace();
    void menuCommands();

private:
    frmBook *book() const { return m_reader->book.get(); }
    const BookState &state() const { return book()->book().state(); }

    QTemporaryDir *m_dir = nullptr;
    // The questions the reader asked, each answered with m_answer.
    QList<MessageBoxRequest> m_asked;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    const MessageBoxes m_boxes{[this](const MessageBoxRequest &box) {
        m_asked.append(box);
        return box.buttons.testFlag(m_answer) ? m_answer : QMessageBox::Ok;
    }};
    ReaderWithTray *m_reader = nullptr;
    FakeSoundBackend *m_sound = nullptr;
    BookMemory *m_memory = nullptr;
    QString m_book;
};

void TestFrmFind::init()
{
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_sound = new FakeSoundBackend;
    m_asked.clear();
    m_answer = QMessageBox::Yes;
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, &m_boxes, m_memory);
    // 200 one-line paragraphs (page 1: paragraphs 1-17, then 18 a page); 阅读 in
    // paragraphs 5, 40 and 150 (pages 1, 3 and 9), and once over a display-line break.
    QStringList lines;
    for (int d = 1; d <= 200; ++d) {
        if (d == 1)
            lines << QStringLiteral("第一章 风起");
        else if (d == 100)
            lines << QStringLiteral("第二章 云涌");
        else if (d == 5 || d == 40 || d == 150)
            lines << QStringLiteral("　　他在灯下阅读第%1段。").arg(d);
        else if (d == 120)
            lines << QString(22, u'风') + QStringLiteral("阅读");
        else
            lines << QStringLiteral("　　正文第%1段。").arg(d);
    }
    m_book = m_dir->filePath(QStringLiteral("novel.txt"));
    QVERIFY(writeTextFile(m_book, lines.join(QLatin1String("\r\n"))));
    QVERIFY(book()->openBook(m_book));
    QCOMPARE(state().PageCount, 14);
    book()->show();
    QVERIFY(QTest::qWaitForWindowExposed(book()));
    m_sound->clear();
}

void TestFrmFind::cleanup()
{
    delete m_reader;
    m_reader = nullptr;
    delete m_memory;
    delete m_sound;
    delete m_dir;
}

void TestFrmFind::searchDrivenByKeys()
{
    QTest::keyClick(book(), Qt::Key_F, Qt::ControlModifier);
    frmSearch *search = book()->searchWindow();
    QVERIFY(search);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    QCOMPARE(search->windowTitle(), QStringLiteral("查找"));
    QTRY_VERIFY(search->wordBox()->hasFocus());
    commitText(search->wordBox(), QStringLiteral("阅读"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QCOMPARE(rowsOf(search->hitList(), 2),
             (QStringList{"1|他在灯下阅读第5段。", "3|他在灯下阅读第40段。",
                          "7|风风风风风风风风阅读", "9|他在灯下阅读第150段。"}));
    QCOMPARE(search->statusLabel()->text(), QStringLiteral("共找到 4 处"));
    QCOMPARE(state().CurrentPage, 0); // finding does not move the book

    // Enter again (or F3) goes to the first hit at or after the reading place: the one on
    // the spread on show (hit 1, page 1), highlighted; then on to the next.
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QCOMPARE(state().CurrentPage, 0);
    PageLabel *right = book()->LblPage(2);
    QVERIFY(right->highlightStart() >= 0);
    QCOMPARE(search->chosenHit(), 0);
    QTest::keyClick(search->wordBox(), Qt::Key_F3);
    QCOMPARE(state().CurrentPage, 2);
    QVERIFY(right->highlightStart() >= 0);
    QCOMPARE(
        right->text().mid(right->highlightStart(), right->highlightEnd() - right->highlightStart()),
        QStringLiteral("阅读"));
    QTest::keyClick(search->hitList(), Qt::Key_F3);
    QCOMPARE(state().CurrentPage, 6);
    // Over a display-line break: highlighted across the join.
    PageLabel *left = book()->LblPage(1);
    PageLabel *marked = left->highlightStart() >= 0 ? left : right;
    QVERIFY(marked->highlightStart() >= 0);
    QCOMPARE(marked->text()
                 .mid(marked->highlightStart(), marked->highlightEnd() - marked->highlightStart())
                 .remove(QRegularExpression(QStringLiteral("[\\r\\n]"))),
             QStringLiteral("阅读"));
    QTest::keyClick(search->hitList(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(state().CurrentPage, 2);
    QVERIFY(right->highlightStart() >= 0);

    // The next turn takes the highlight away.
    book()->activateWindow();
    QTest::keyClick(book(), Qt::Key_Right);
    QCOMPARE(state().CurrentPage, 4);
    QCOMPARE(right->highlightStart(), -1);
    QCOMPARE(left->highlightStart(), -1);
    // F3 in the reader window: the hit after the one chosen last.
    QTest::keyClick(book(), Qt::Key_F3);
    QCOMPARE(state().CurrentPage, 6);

    // A new word empties the list; one not in the book says so; Esc closes the window.
    commitText(search->wordBox(), QStringLiteral("不在"));
    QCOMPARE(search->hitList()->topLevelItemCount(), 0);
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QCOMPARE(search->statusLabel()->text(), QStringLiteral("未找到“阅读不在”"));
    QTest::keyClick(search->wordBox(), Qt::Key_Escape);
    QVERIFY(!search->isVisible());
}

// As in 目录's filter box, the moving keys in the word box move in the list, and Enter in
// the list goes to the hit chosen so.
void TestFrmFind::wordBoxMovesInTheHits()
{
    book()->showSearch();
    frmSearch *search = book()->searchWindow();
    commitText(search->wordBox(), QStringLiteral("阅读"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QTreeWidget *list = search->hitList();
    QCOMPARE(list->indexOfTopLevelItem(list->currentItem()), 0);
    QTest::keyClick(search->wordBox(), Qt::Key_Down);
    QTest::keyClick(search->wordBox(), Qt::Key_Down);
    QCOMPARE(list->indexOfTopLevelItem(list->currentItem()), 2);
    QTest::keyClick(search->wordBox(), Qt::Key_Up);
    QCOMPARE(list->indexOfTopLevelItem(list->currentItem()), 1);
    QCOMPARE(state().CurrentPage, 0);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(state().CurrentPage, 2); // the hit on page 3
}

// Read up to spread 6, then 查找: the first F3 goes to the hit on the spread on show
// (page 7), not to the book's first hit; 回到原处 and Esc return to spread 6.
void TestFrmFind::firstNextFromTheReadingPlaceAndBack()
{
    book()->book().setCurrentPage(6);
    QTest::keyClick(book(), Qt::Key_F, Qt::ControlModifier);
    frmSearch *search = book()->searchWindow();
    QVERIFY(QTest::qWaitForWindowExposed(search));
    commitText(search->wordBox(), QStringLiteral("阅读"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QCOMPARE(search->hitCount(), 4);
    QCOMPARE(state().CurrentPage, 6);
    auto *back = search->findChild<QPushButton *>(QStringLiteral("cmdBack"));
    QVERIFY(back);
    QVERIFY(!back->isEnabled());

    QTest::keyClick(search->wordBox(), Qt::Key_F3);
    QCOMPARE(search->chosenHit(), 2);
    QCOMPARE(state().CurrentPage, 6);
    QTest::keyClick(search->wordBox(), Qt::Key_F3);
    QCOMPARE(state().CurrentPage, 8);
    QVERIFY(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(state().CurrentPage, 6);
    QVERIFY(search->isVisible());

    // Esc after going to hits: back where the search started, and the window goes.
    QTest::keyClick(search->wordBox(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(state().CurrentPage, 6);
    QTest::keyClick(search->wordBox(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(state().CurrentPage, 2);
    QTest::keyClick(search->wordBox(), Qt::Key_Escape);
    QCOMPARE(state().CurrentPage, 6);
    QTRY_VERIFY(!search->isVisible());
}

// A word found 1,500 times: 1,000 hits listed with their words around them, a last row
// counts the other 500, and F3 goes on past the listed ones.
void TestFrmFind::manyHitsListedUpToACap()
{
    QStringList lines;
    for (int d = 1; d <= 1500; ++d)
        lines << QStringLiteral("　　他在灯下阅读第%1段。").arg(d);
    const QString many = m_dir->filePath(QStringLiteral("many.txt"));
    QVERIFY(writeTextFile(many, lines.join(QLatin1String("\r\n"))));
    QVERIFY(book()->openBook(many));
    QTest::keyClick(book(), Qt::Key_F, Qt::ControlModifier);
    frmSearch *search = book()->searchWindow();
    QVERIFY(QTest::qWaitForWindowExposed(search));
    commitText(search->wordBox(), QStringLiteral("阅读"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QCOMPARE(search->hitCount(), 1500);
    QTreeWidget *list = search->hitList();
    QCOMPARE(list->topLevelItemCount(), frmSearch::kListedHits + 1);
    QCOMPARE(list->topLevelItem(999)->text(1), QStringLiteral("他在灯下阅读第1000段。"));
    QVERIFY2(list->topLevelItem(1000)->text(1).contains(QStringLiteral("还有 500 处没有列出")),
             qPrintable(list->topLevelItem(1000)->text(1)));
    QCOMPARE(search->statusLabel()->text(), QStringLiteral("共找到 1500 处（列出前 1000 处）"));

    search->findNext(); // the first, at the reading place
    for (int i = 0; i < 1000; ++i)
        search->findNext();
    QCOMPARE(search->chosenHit(), 1000);
    const SearchHit hit = search->hits().at(1000);
    QCOMPARE(state().CurrentPage, hit.page & ~1);
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY2(search->statusLabel()->text().startsWith(QStringLiteral("第 1001 处")),
             qPrintable(search->statusLabel()->text()));
}

void TestFrmFind::doubleClickGoesToTheHit()
{
    book()->showSearch();
    frmSearch *search = book()->searchWindow();
    commitText(search->wordBox(), QStringLiteral("第二章"));
    QTest::mouseClick(search->findChild<QPushButton *>(QStringLiteral("cmdFind")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(search->hitList()->topLevelItemCount(), 1, 20000);
    QTreeWidget *list = search->hitList();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(state().CurrentPage, 6);
    QVERIFY(book()->LblPage(1)->highlightStart() >= 0 || book()->LblPage(2)->highlightStart() >= 0);
    // Another book: the search starts afresh on it.
    QVERIFY(book()->openBook(m_dir->filePath(QStringLiteral("help.txt"))));
    QCOMPARE(list->topLevelItemCount(), 0);
}

// A word that starts at the end of the left page and goes on at the top of the right one
// is highlighted on both.
void TestFrmFind::hitOverThePageTurnMarkedOnBothPages()
{
    // Page 1 holds 17 lines of 23 characters, page 2 18 more: character 805 ends page 2.
    const QString edge = m_dir->filePath(QStringLiteral("edge.txt"));
    QVERIFY(
        writeTextFile(edge, QString(804, u'山') + QStringLiteral("林青云") + QString(300, u'山')));
    QVERIFY(book()->openBook(edge));
    QTest::keyClick(book(), Qt::Key_F, Qt::ControlModifier);
    frmSearch *search = book()->searchWindow();
    QVERIFY(search);
    QTRY_VERIFY(search->wordBox()->hasFocus());
    commitText(search->wordBox(), QStringLiteral("林青云"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QCOMPARE(state().CurrentPage, 2);
    const auto marked = [](PageLabel *label) {
        return label->highlightStart() < 0
                   ? QString()
                   : label->text().mid(label->highlightStart(),
                                       label->highlightEnd() - label->highlightStart());
    };
    QCOMPARE(marked(book()->LblPage(1)), QStringLiteral("林"));
    QCOMPARE(marked(book()->LblPage(2)), QStringLiteral("青云"));
}

// A Traditional book read through 繁体转简体: the word typed in Simplified, as the pages
// show it, is found, listed and highlighted as shown.
void TestFrmFind::typedInTheScriptOnShow()
{
    const QString traditional = m_dir->filePath(QStringLiteral("traditional.txt"));
    QVERIFY(writeTextFile(traditional, QStringLiteral("第一章\r\n他在燈下閱讀舊書。\r\n")));
    QVERIFY(book()->openBook(traditional));
    QString error;
    QVERIFY2(book()->book().setScriptView(ScriptView::ToSimplified, &error), qPrintable(error));
    QTest::keyClick(book(), Qt::Key_F, Qt::ControlModifier);
    frmSearch *search = book()->searchWindow();
    QVERIFY(search);
    QTRY_VERIFY(search->wordBox()->hasFocus());
    commitText(search->wordBox(), QStringLiteral("阅读"));
    QTest::keyClick(search->wordBox(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 20000);
    QCOMPARE(rowsOf(search->hitList(), 2), QStringList{"1|他在灯下阅读旧书。"});
    QCOMPARE(search->wordBox()->text(), QStringLiteral("阅读"));
    QTest::keyClick(search->hitList(), Qt::Key_Return);
    PageLabel *right = book()->LblPage(2);
    QVERIFY(right->highlightStart() >= 0);
    QCOMPARE(
        right->text().mid(right->highlightStart(), right->highlightEnd() - right->highlightStart()),
        QStringLiteral("阅读"));
}

void TestFrmFind::ribbonAndBookmarkList()
{
    BookRibbon *ribbon = book()->ribbon();
    QVERIFY(ribbon->isVisible());
    QVERIFY(!ribbon->isMarked());
    QTest::keyClick(book(), Qt::Key_Right);
    // The ribbon takes clicks where it hangs above the text; where it lies over the right
    // page the text is on top of it, so no character is hidden.
    QWidget *picture = ribbon->parentWidget();
    const int x = ribbon->geometry().center().x();
    QCOMPARE(picture->childAt(x, ribbon->y() + 8), ribbon);
    QCOMPARE(picture->childAt(x, ribbon->geometry().bottom() - 4), book()->LblPage(2));
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, QPoint(ribbon->width() / 2, 8));
    QVERIFY(ribbon->isMarked());
    QTest::keyClick(book(), Qt::Key_Right);
    QVERIFY(!ribbon->isMarked());
    QTest::keyClick(book(), Qt::Key_PageDown); // to spread 22: the last is 12
    QCOMPARE(state().CurrentPage, 12);
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(ribbon->isMarked());
    QTest::keyClick(book(), Qt::Key_Left);
    QTest::keyClick(book(), Qt::Key_Right);
    QVERIFY(ribbon->isMarked());
    // A second click on a marked spread unmarks it; Ctrl+D marks it again.
    QTest::mouseClick(ribbon, Qt::LeftButton);
    QVERIFY(!ribbon->isMarked());
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);

    // The first spread opens with the heading: the label names it once.
    book()->book().setCurrentPage(0);
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(m_memory->bookmarksOf(m_book, state().PageCount).at(0).label,
             QStringLiteral("第一章 风起：正文第2段。正文第3段。"));
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    book()->book().setCurrentPage(12);

    QTest::keyClick(book(), Qt::Key_B, Qt::ControlModifier);
    frmBookmarks *marks = book()->bookmarksWindow();
    QVERIFY(marks && QTest::qWaitForWindowExposed(marks));
    QTreeWidget *list = marks->bookmarkList();
    QCOMPARE(rowsOf(list, 2), (QStringList{"12|第二章 云涌：正文第197段。正文第1",
                                           "2|第一章 风起：正文第18段。正文第19"}));
    // Enter goes to the newest, selected first.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(state().CurrentPage, 2);
    QVERIFY(!marks->isVisible());

    // Rename with F2 and typing, delete with Delete.
    book()->showBookmarks();
    QVERIFY(QTest::qWaitForWindowExposed(marks));
    list->setFocus();
    QTest::mouseClick(marks->findChild<QPushButton *>(QStringLiteral("cmdRename")), Qt::LeftButton);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Finale"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The one gone to last is still selected.
    QTRY_COMPARE(m_memory->bookmarksOf(m_book, state().PageCount).at(1).label,
                 QStringLiteral("Finale"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Finale"));
    list->setFocus();
    m_asked.clear();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().text, QStringLiteral("要删除书签“Finale”吗？"));
    QCOMPARE(m_asked.first().defaultButton, QMessageBox::No);
    QCOMPARE(m_memory->bookmarksOf(m_book, state().PageCount).size(), 1);
    QCOMPARE(list->topLevelItemCount(), 1);
    QTest::keyClick(list, Qt::Key_Escape);

    // Kept in the store beside the position.
    QVERIFY(m_memory->flush());
    BookMemory again(m_dir->filePath(QStringLiteral("books.json")));
    QCOMPARE(again.bookmarksOf(m_book, state().PageCount).size(), 1);
}

// The ribbon takes away only a bookmark it made itself: one the user named is asked about
// ("否" keeps it); Delete in 书签… asks too, and "否" keeps the bookmark.
void TestFrmFind::namedBookmarkIsTheUsers()
{
    BookRibbon *ribbon = book()->ribbon();
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(ribbon->isMarked());
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, QPoint(ribbon->width() / 2, 8));
    QVERIFY(!ribbon->isMarked());
    QVERIFY(m_asked.isEmpty()); // its own mark: no question

    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    const Bookmark made = m_memory->bookmarksOf(m_book, state().PageCount).first();
    m_memory->renameBookmark(m_book, made.created, QStringLiteral("打斗高潮"));
    m_answer = QMessageBox::No;
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, QPoint(ribbon->width() / 2, 8));
    QCOMPARE(m_asked.size(), 1);
    QVERIFY2(m_asked.first().text.contains(QStringLiteral("“打斗高潮”")),
             qPrintable(m_asked.first().text));
    QCOMPARE(m_asked.first().defaultButton, QMessageBox::No);
    QVERIFY(ribbon->isMarked());
    QCOMPARE(m_memory->bookmarksOf(m_book, state().PageCount).size(), 1);
    // Named survives a restart of the memory.
    QVERIFY(m_memory->flush());
    QVERIFY(BookMemory(m_dir->filePath(QStringLiteral("books.json")))
                .bookmarksOf(m_book, state().PageCount)
                .first()
                .named);

    book()->showBookmarks();
    frmBookmarks *marks = book()->bookmarksWindow();
    QVERIFY(QTest::qWaitForWindowExposed(marks));
    marks->bookmarkList()->setFocus();
    marks->bookmarkList()->setCurrentItem(marks->bookmarkList()->topLevelItem(0));
    QTest::keyClick(marks->bookmarkList(), Qt::Key_Delete);
    QCOMPARE(m_asked.size(), 2);
    QCOMPARE(m_memory->bookmarksOf(m_book, state().PageCount).size(), 1);
    m_answer = QMessageBox::Yes;
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, QPoint(ribbon->width() / 2, 8));
    QVERIFY(!ribbon->isMarked());
    QVERIFY(m_memory->bookmarksOf(m_book, state().PageCount).isEmpty());
}

// Ctrl+D on the delivered help: nothing is marked, and the reader says why.
void TestFrmFind::helpTakesNoBookmark()
{
    delete m_reader; // a fresh start: help.txt on show
    m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, &m_boxes, m_memory);
    QVERIFY(book()->currentBookPath().isEmpty());
    QTest::keyClick(book(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(m_asked.size(), 1);
    QVERIFY2(m_asked.first().text.contains(QStringLiteral("不能加书签")),
             qPrintable(m_asked.first().text));
    QVERIFY(!book()->ribbon()->isMarked());
}

void TestFrmFind::goToPageOrPlace()
{
    QStringList seen;
    const auto typeAndGo = [&seen](const QString &text) {
        // Once the dialog is up: type, read what it says, Enter (and Esc when Enter did
        // not close it).
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&seen, text, timer] {
            auto *dialog = qobject_cast<frmGoTo *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            if (seen.isEmpty())
                seen << dialog->promptLabel()->text();
            QTest::keyClicks(dialog->placeBox(), text);
            seen << dialog->placeLabel()->text();
            QTest::keyClick(dialog->placeBox(), Qt::Key_Return);
            if (dialog->isVisible())
                QTest::keyClick(dialog->placeBox(), Qt::Key_Escape);
        });
        timer->start();
    };
    typeAndGo(QStringLiteral("50%"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(state().CurrentPage, 6);
    typeAndGo(QStringLiteral("11"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(state().CurrentPage, 10);
    typeAndGo(QStringLiteral("99"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(state().CurrentPage, 10); // no such page: Enter does nothing, Esc leaves
    // 12 text pages and a blank one that makes the count even: the last page shown, 12,
    // can be gone to (also as 100%); the blank 13 cannot.
    typeAndGo(QStringLiteral("12"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(state().CurrentPage, 12);
    typeAndGo(QStringLiteral("13"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    typeAndGo(QStringLiteral("100%"));
    QTest::keyClick(book(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(state().CurrentPage, 12);
    QCOMPARE(book()->LblPage(1)->text().isEmpty(), false);
    QCOMPARE(seen, (QStringList{"页码或位置（如 120 或 50%），共 12 页，现在在 0%：",
                                "第 6 页：第二章 云涌", "第 11 页：第二章 云涌", "没有这一页",
                                "第 12 页：第二章 云涌", "没有这一页", "第 12 页：第二章 云涌"}));
}

void TestFrmFind::menuCommands()
{
    QMenu *menu = m_reader->menu->mnuMain();
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text() + QLatin1Char('|') + action->shortcut().toString();
    for (const QString &caption :
         {QStringLiteral("查找…|Ctrl+F"), QStringLiteral("跳转…|Ctrl+J"),
          QStringLiteral("添加书签|Ctrl+D"), QStringLiteral("书签…|Ctrl+B")})
        QVERIFY2(captions.contains(caption), qPrintable(captions.join(QLatin1Char(','))));
    const auto item = [menu](const char *name) {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String(name))
                return action;
        }
        return static_cast<QAction *>(nullptr);
    };
    item("mnuAddBookmark")->trigger();
    item("mnuAddBookmark")->trigger(); // adds only
    QVERIFY(book()->ribbon()->isMarked());
    item("mnuFind")->trigger();
    QVERIFY(book()->searchWindow()->isVisible());
    item("mnuBookmarks")->trigger();
    QCOMPARE(book()->bookmarksWindow()->bookmarkList()->topLevelItemCount(), 1);
}

QTEST_MAIN(TestFrmFind)
#include "tst_frmfind.moc"
