// Chapters in the reader window: the table of contents driven by keys (Chinese typed into
// its filter box through the input method), the next and previous chapter keys, the
// chapter in the notification-area icon's tip, and the 简繁 view of pages, table and tip.
// The reader runs with a real tray module and main menu.

#include "core/bookmemory.h"
#include "core/config.h"
#include "core/scriptview.h"
#include "reader/frmchapterrule.h"
#include "reader/frmchapters.h"
#include "support/fakesound.h"
#include "tray/trayfixture.h"

#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// A book of short paragraphs, one display line each, with headings on the given display
// lines. Page 1 shows display lines 1-17 (its first slot is empty), every further page 18:
// display line d is on page d / 18 + 1.
QString writeBook(const QString &path, const QMap<int, QString> &headings, int lineCount)
{
    QStringList lines;
    for (int d = 1; d <= lineCount; ++d)
        lines << headings.value(d, QStringLiteral("　　正文第%1段。").arg(d));
    return writeTextFile(path, lines.join(QLatin1String("\r\n"))) ? path : QString();
}

// Headings on pages 1, 4, 6, 6 and 10 of a book of 14 pages.
const QMap<int, QString> kHeadings = {
    {1, QStringLiteral("第一章 风起")},   {54, QStringLiteral("第二章 云涌")},
    {90, QStringLiteral("第三章 风雨")},  {91, QStringLiteral("第四章 夜归")},
    {162, QStringLiteral("第五章 风停")},
};

// Types text as an input method commits it (a QTest key click cannot carry Chinese).
void commitText(QWidget *widget, const QString &text)
{
    QInputMethodEvent composing(QStringLiteral("feng"), {});
    QCoreApplication::sendEvent(widget, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(widget, &commit);
}

} // namespace

class TestFrmChapters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chapterKeys();
    void chapterKeysWithoutHeadings();
    void tableDrivenByKeys();
    void doubleClickGoesToTheChapter();
    void tableWithoutHeadings();
    void tableFollowsTheBookOpened();
    void chapterInTheTrayTip();
    void longChapterCutInTheTrayTip();
    void chapterStartingMidSpread();
    void scriptViewFromTheMenu();
    void volumesAndChapters();
    void ownChapterRule();
    void ruleSearchLeavesTheDialogFree();
    void tableGrowsUnderTheFilter();

private:
    frmBook *book() const { return m_reader->book.get(); }
    frmChapters *openTable();
    QString tip() const { return m_reader->tray.icon()->toolTip(); }

    QTemporaryDir *m_dir = nullptr;
    ReaderWithTray *m_reader = nullptr;
    BookMemory *m_memory = nullptr; // see rememberBooks()
    // The reader made afresh, shown, with a book memory in the test's folder.
    void rememberBooks();
    FakeSoundBackend *m_sound = nullptr;
    QString m_book;
    QString m_plainBook;
};

void TestFrmChapters::init()
{
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_sound = new FakeSoundBackend;
    m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound());
    QVERIFY(m_reader->tray.isInstalled());
    m_book = writeBook(m_dir->filePath(QStringLiteral("novel.txt")), kHeadings, 200);
    m_plainBook = writeBook(m_dir->filePath(QStringLiteral("plain.txt")), {}, 100);
    QVERIFY(!m_book.isEmpty() && !m_plainBook.isEmpty());
    book()->InitBook(m_book);
    QCOMPARE(book()->book().state().PageCount, 14);
    QCOMPARE(book()->book().state().Chapters.size(), 5);
    book()->show();
    QVERIFY(QTest::qWaitForWindowExposed(book()));
    m_sound->clear();
}

void TestFrmChapters::rememberBooks()
{
    delete m_reader;
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, nullptr, m_memory);
    book()->show();
    QVERIFY(QTest::qWaitForWindowExposed(book()));
}

void TestFrmChapters::cleanup()
{
    // The reader goes before the memory it writes to.
    delete m_reader;
    m_reader = nullptr;
    delete m_memory;
    m_memory = nullptr;
    delete m_sound;
    delete m_dir;
}

frmChapters *TestFrmChapters::openTable()
{
    QTest::keyClick(book(), Qt::Key_G, Qt::ControlModifier);
    frmChapters *table = book()->chaptersWindow();
    if (table && !QTest::qWaitForWindowExposed(table))
        return nullptr;
    return table;
}

// Ctrl+Right and Ctrl+Left go from spread to spread of the headings, with the page sound
// before each redraw; at either end they do nothing.
void TestFrmChapters::chapterKeys()
{
    QStringList events;
    connect(book(), &frmBook::pagesShown, this, [&] {
        events << QStringLiteral("redraw %1 sounds %2")
                      .arg(book()->book().state().CurrentPage)
                      .arg(m_sound->played().size());
    });
    const auto press = [&](Qt::Key key) { QTest::keyClick(book(), key, Qt::ControlModifier); };

    press(Qt::Key_Right); // page 4
    press(Qt::Key_Right); // page 6: both headings there
    QCOMPARE(book()->currentChapter(), 3);
    press(Qt::Key_Right); // page 10
    press(Qt::Key_Right); // no heading after the spread of page 10
    QCOMPARE(book()->book().state().CurrentPage, 10);
    press(Qt::Key_Left); // the fourth chapter, page 6
    QCOMPARE(book()->currentChapter(), 3);
    press(Qt::Key_Left); // page 4
    press(Qt::Key_Left); // page 1, the first spread
    press(Qt::Key_Left); // nothing before
    QCOMPARE(events, (QStringList{"redraw 4 sounds 1", "redraw 6 sounds 2", "redraw 10 sounds 3",
                                  "redraw 6 sounds 4", "redraw 4 sounds 5", "redraw 0 sounds 6"}));
    QCOMPARE(m_sound->played(), QStringList(6, m_sound->pageSoundPath()));
    QCOMPARE(book()->leftPageNumber(), QStringLiteral("- 0 -"));

    // Inside a chapter, Ctrl+Left goes back to its own heading.
    QTest::keyClick(book(), Qt::Key_PageDown); // page 20 is past the end: the last spread
    QCOMPARE(book()->book().state().CurrentPage, 12);
    press(Qt::Key_Left);
    QCOMPARE(book()->book().state().CurrentPage, 10);
    // The arrows without Ctrl still turn one spread.
    QTest::keyClick(book(), Qt::Key_Left);
    QCOMPARE(book()->book().state().CurrentPage, 8);
}

void TestFrmChapters::chapterKeysWithoutHeadings()
{
    book()->InitBook(m_plainBook);
    QVERIFY(book()->book().state().Chapters.isEmpty());
    QSignalSpy redraws(book(), &frmBook::pagesShown);
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(book(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(book()->book().state().CurrentPage, 0);
    QCOMPARE(redraws.count(), 0);
    QVERIFY(m_sound->played().isEmpty());
}

void TestFrmChapters::tableDrivenByKeys()
{
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(book()->book().state().CurrentPage, 6);
    m_sound->clear();

    frmChapters *table = openTable();
    QVERIFY(table);
    QCOMPARE(table->windowTitle(), QStringLiteral("目录"));
    QVERIFY(!table->emptyLabel()->isVisible());
    QTreeWidget *list = table->chapterList();
    QCOMPARE(list->topLevelItemCount(), 5);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    QCOMPARE(rows, (QStringList{"第一章 风起|1", "第二章 云涌|4", "第三章 风雨|6", "第四章 夜归|6",
                                "第五章 风停|10"}));
    // The spread of page 6 shows the third and fourth chapters: it is in the fourth.
    QCOMPARE(table->selectedChapter(), 3);
    QTRY_VERIFY(table->filterBox()->hasFocus());

    // Typing narrows the list; what is still being composed does not.
    QInputMethodEvent composing(QStringLiteral("feng"), {});
    QCoreApplication::sendEvent(table->filterBox(), &composing);
    QCOMPARE(table->visibleCount(), 5);
    commitText(table->filterBox(), QStringLiteral("风"));
    QCOMPARE(table->filterBox()->text(), QStringLiteral("风"));
    QCOMPARE(table->visibleCount(), 3);
    QCOMPARE(table->selectedChapter(), 0); // the selected heading went: the first match
    // Down and Up in the filter box move through the matches.
    QTest::keyClick(table->filterBox(), Qt::Key_Down);
    QCOMPARE(table->selectedChapter(), 2);
    QTest::keyClick(table->filterBox(), Qt::Key_Down);
    QCOMPARE(table->selectedChapter(), 4);
    QTest::keyClick(table->filterBox(), Qt::Key_Up);
    QCOMPARE(table->selectedChapter(), 2);
    QTest::keyClick(table->filterBox(), Qt::Key_Down);

    // Enter goes to the spread with that heading's page and closes the table.
    QTest::keyClick(table->filterBox(), Qt::Key_Return);
    QVERIFY(!table->isVisible());
    QCOMPARE(book()->book().state().CurrentPage, 10);
    QCOMPARE(book()->rightPageText(), book()->book().state().BookPages.at(11));
    QVERIFY(book()->leftPageText().contains(QStringLiteral("第五章 风停")));
    QCOMPARE(m_sound->played().size(), 1);

    // Opened again: the whole list, the new place selected; Enter in the list works too.
    QCOMPARE(openTable(), table);
    QVERIFY(table->filterBox()->text().isEmpty());
    QCOMPARE(table->visibleCount(), 5);
    QCOMPARE(table->selectedChapter(), 4);
    table->chapterList()->setFocus();
    QTest::keyClick(table->chapterList(), Qt::Key_Up);
    QTest::keyClick(table->chapterList(), Qt::Key_Enter);
    QVERIFY(!table->isVisible());
    QCOMPARE(book()->book().state().CurrentPage, 6);

    // With nothing matching, Enter does nothing; Esc closes without moving.
    openTable();
    commitText(table->filterBox(), QStringLiteral("不存在"));
    QCOMPARE(table->visibleCount(), 0);
    QCOMPARE(table->selectedChapter(), -1);
    QTest::keyClick(table->filterBox(), Qt::Key_Return);
    QVERIFY(table->isVisible());
    QTest::keyClick(table->filterBox(), Qt::Key_Escape);
    QVERIFY(!table->isVisible());
    QCOMPARE(book()->book().state().CurrentPage, 6);
    QCOMPARE(m_sound->played().size(), 2);
}

void TestFrmChapters::doubleClickGoesToTheChapter()
{
    frmChapters *table = openTable();
    QVERIFY(table);
    QCOMPARE(table->selectedChapter(), 0);
    QTreeWidget *list = table->chapterList();
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QVERIFY(row.isValid());
    // A double click as the system delivers it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(table->isVisible()); // one click only selects
    QCOMPARE(table->selectedChapter(), 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_VERIFY(!table->isVisible());
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QCOMPARE(m_sound->played(), QStringList{m_sound->pageSoundPath()});
}

void TestFrmChapters::tableWithoutHeadings()
{
    book()->InitBook(m_plainBook);
    frmChapters *table = openTable();
    QVERIFY(table);
    QVERIFY(table->emptyLabel()->isVisible());
    QCOMPARE(table->emptyLabel()->text(), QStringLiteral("未找到章节"));
    QVERIFY(!table->filterBox()->isVisible());
    QVERIFY(!table->chapterList()->isVisible());
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(table->isVisible());
    QCOMPARE(book()->book().state().CurrentPage, 0);
    QTest::keyClick(table, Qt::Key_Escape);
    QVERIFY(!table->isVisible());
    QVERIFY(m_sound->played().isEmpty());
}

// A book opened while the table is up replaces the list: no heading of the book before
// can be chosen.
void TestFrmChapters::tableFollowsTheBookOpened()
{
    frmChapters *table = openTable();
    QVERIFY(table);
    commitText(table->filterBox(), QStringLiteral("第五章"));
    QCOMPARE(table->selectedChapter(), 4);
    book()->InitBook(m_plainBook);
    QVERIFY(table->isVisible());
    QVERIFY(table->emptyLabel()->isVisible());
    QCOMPARE(table->chapterList()->topLevelItemCount(), 0);
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(book()->book().state().CurrentPage, 0);

    book()->InitBook(m_book);
    QVERIFY(!table->emptyLabel()->isVisible());
    QVERIFY(table->filterBox()->text().isEmpty());
    QCOMPARE(table->visibleCount(), 5);
    QCOMPARE(table->selectedChapter(), 0);
}

// The icon's tip names the chapter of the visible spread after the product title.
void TestFrmChapters::chapterInTheTrayTip()
{
    const QString title = productTitle();
    QCOMPARE(tip(), title + QStringLiteral(" - 第一章 风起"));
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(tip(), title + QStringLiteral(" - 第二章 云涌"));
    // A page turn inside the chapter keeps it; the next spread opens with the third
    // chapter's heading and the fourth's right under it, with no text between: the fourth.
    QTest::keyClick(book(), Qt::Key_Right);
    QCOMPARE(tip(), title + QStringLiteral(" - 第四章 夜归"));
    QTest::keyClick(book(), Qt::Key_Left);
    QCOMPARE(tip(), title + QStringLiteral(" - 第二章 云涌"));
    // A book without headings: the title alone.
    book()->InitBook(m_plainBook);
    QCOMPARE(tip(), title);
}

// Chapters that start half-way down a spread: the spread is still in the chapter its first
// line is in (tip, 目录), and Ctrl+→ goes to the heading further down without skipping it.
void TestFrmChapters::chapterStartingMidSpread()
{
    // Pages 1, 4 (sixth line), 7 (the right-hand page of spread 6) and 10.
    const QMap<int, QString> headings = {
        {1, QStringLiteral("第一章 甲")},
        {60, QStringLiteral("第二章 乙")},
        {120, QStringLiteral("第三章 丙")},
        {170, QStringLiteral("第四章 丁")},
    };
    const QString path = writeBook(m_dir->filePath(QStringLiteral("mid.txt")), headings, 220);
    book()->InitBook(path);
    QCOMPARE(book()->book().state().Chapters.at(1).page, 4);
    QCOMPARE(book()->book().state().Chapters.at(2).page, 7);
    const QString title = productTitle() + QStringLiteral(" - ");
    book()->Form_KeyDown(frmBook::KeyRight, 0);
    book()->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QCOMPARE(tip(), title + QStringLiteral("第一章 甲"));
    frmChapters *table = openTable();
    QVERIFY(table);
    QCOMPARE(table->selectedChapter(), 0);
    table->hide();

    m_sound->clear();
    book()->activateWindow();
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier); // 第二章, on this spread
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QVERIFY(m_sound->played().isEmpty());
    QCOMPARE(tip(), title + QStringLiteral("第二章 乙"));
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier); // 第三章, page 7
    QCOMPARE(book()->book().state().CurrentPage, 6);
    QCOMPARE(m_sound->played().size(), 1);
    QCOMPARE(tip(), title + QStringLiteral("第三章 丙"));
    QTest::keyClick(book(), Qt::Key_Right); // spread 8 begins in 第三章
    QCOMPARE(tip(), title + QStringLiteral("第三章 丙"));
    QTest::keyClick(book(), Qt::Key_Left); // spread 6 begins in 第二章
    QCOMPARE(tip(), title + QStringLiteral("第二章 乙"));
    table = openTable();
    QVERIFY(table);
    QCOMPARE(table->selectedChapter(), 1);
}

// The tip holds 63 bytes of GB18030: a long heading is cut before the first character
// that does not fit whole, here a 4-byte one.
void TestFrmChapters::longChapterCutInTheTrayTip()
{
    const QString fits = QStringLiteral("第五章 ") + QString(16, u'字'); // 7 + 32 bytes
    const QString heading = fits + QStringLiteral("\U00020000尾");
    const QString path = writeBook(m_dir->filePath(QStringLiteral("long.txt")), {{1, heading}}, 20);
    book()->InitBook(path);
    QCOMPARE(book()->book().state().Chapters.value(0).title, heading);
    const QString expected = productTitle() + QStringLiteral(" - ") + fits; // 20 + 3 + 39 bytes
    QCOMPARE(tip(), expected);
    QCOMPARE(toGb18030(tip()).size(), 62);
}

// 简繁转换 in the main menu: the pages shown (what read-aloud reads), the table of
// contents and the tip follow the view, each page as long as the book's own; the view is
// remembered per book.
void TestFrmChapters::scriptViewFromTheMenu()
{
    rememberBooks();
    BookMemory &memory = *m_memory;
    book()->InitBook(m_book);
    QMenu *views = m_reader->menu->mnuScript();
    QCOMPARE(views->title(), QStringLiteral("简繁转换"));
    const auto choose = [&](const char *name) {
        QAction *action = views->findChild<QAction *>(QLatin1String(name));
        QVERIFY(action);
        action->trigger();
    };
    const auto checked = [&] {
        emit views->aboutToShow();
        for (QAction *action : views->actions()) {
            if (action->isChecked())
                return action->text();
        }
        return QString();
    };
    QCOMPARE(checked(), QStringLiteral("不转换"));

    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier); // page 4: 第二章 云涌
    const qint32 pages = book()->book().state().PageCount;
    choose("mnuScriptTraditional");
    QCOMPARE(checked(), QStringLiteral("简体转繁体"));
    QCOMPARE(book()->book().state().PageCount, pages);
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QVERIFY(book()->leftPageText().contains(QStringLiteral("第二章 雲湧")));
    QVERIFY(book()->leftPageText().contains(QStringLiteral("正文第55段。")));
    QCOMPARE(book()->leftPageText().size(), book()->book().state().BookPages.at(4).size());
    QCOMPARE(book()->rightPageText().size(), book()->book().state().BookPages.at(5).size());
    QVERIFY(book()->book().state().BookPages.at(4).contains(
        QStringLiteral("第二章 云涌"))); // the book's own
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第二章 雲湧"));
    frmChapters *table = openTable();
    QVERIFY(table);
    QCOMPARE(table->chapterList()->topLevelItem(4)->text(0), QStringLiteral("第五章 風停"));
    commitText(table->filterBox(), QStringLiteral("風"));
    QCOMPARE(table->visibleCount(), 3);
    QTest::keyClick(table->filterBox(), Qt::Key_Escape);
    // Page turns keep the view.
    QTest::keyClick(book(), Qt::Key_Right);
    QVERIFY(book()->leftPageText().contains(QStringLiteral("第三章 風雨")));

    // Another book opens in its own view; the first comes back in the one it was left in.
    book()->InitBook(m_plainBook);
    QCOMPARE(book()->scriptView(), ScriptView::Original);
    book()->InitBook(m_book);
    QCOMPARE(book()->scriptView(), ScriptView::ToTraditional);
    QCOMPARE(book()->book().state().CurrentPage, 6); // at the spread it was left at
    QVERIFY(book()->leftPageText().contains(QStringLiteral("第三章 風雨")));
    QCOMPARE(memory.viewOf(QFileInfo(m_book).canonicalFilePath(), QFileInfo(m_book).size()),
             ScriptView::ToTraditional);

    choose("mnuScriptSimplified");
    QVERIFY(book()->leftPageText().contains(QStringLiteral("第三章 风雨")));
    choose("mnuScriptNone");
    QCOMPARE(book()->leftPageText(), book()->book().state().BookPages.at(6));
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第四章 夜归"));

    // Volumes: the tree of 目录 and the tip (volume · chapter) follow the view.
    const QString volumes = writeBook(m_dir->filePath(QStringLiteral("volumes.txt")),
                                      {{1, QStringLiteral("第一卷 风起")},
                                       {2, QStringLiteral("第一章 少年")},
                                       {80, QStringLiteral("第三卷 江湖 第十二章 归来")}},
                                      120);
    book()->InitBook(volumes);
    choose("mnuScriptTraditional");
    table = openTable();
    QVERIFY(table);
    QTreeWidget *list = table->chapterList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("第一卷 風起"));
    QCOMPARE(list->topLevelItem(1)->child(0)->text(0), QStringLiteral("第十二章 歸來"));
    QTest::keyClick(book(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第三卷 · 第十二章 歸來"));
}

// Volumes with their chapters under them; the tip names both.
void TestFrmChapters::volumesAndChapters()
{
    const QMap<int, QString> headings = {
        {1, QStringLiteral("第一卷 风起")},     {2, QStringLiteral("第一章 少年")},
        {40, QStringLiteral("第二章 出山")},    {80, QStringLiteral("第三卷 江湖 第十二章 归来")},
        {120, QStringLiteral("第十三章 论剑")},
    };
    const QString path = writeBook(m_dir->filePath(QStringLiteral("volumes.txt")), headings, 160);
    book()->InitBook(path);
    QCOMPARE(book()->book().state().Chapters.size(), 6);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第一卷 · 第一章 少年"));

    frmChapters *table = openTable();
    QVERIFY(table);
    QTreeWidget *list = table->chapterList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QTreeWidgetItem *first = list->topLevelItem(0);
    QTreeWidgetItem *third = list->topLevelItem(1);
    QCOMPARE(first->text(0), QStringLiteral("第一卷 风起"));
    QCOMPARE(third->text(0), QStringLiteral("第三卷 江湖"));
    QCOMPARE(first->childCount(), 2);
    QCOMPARE(third->childCount(), 2);
    QCOMPARE(third->child(0)->text(0), QStringLiteral("第十二章 归来"));
    QCOMPARE(third->child(0)->text(1), QStringLiteral("5"));
    QVERIFY(third->isExpanded());
    // The volume's row is set apart from its chapters'.
    QVERIFY(first->background(0) != first->child(0)->background(0));
    QVERIFY(first->foreground(0) != first->child(0)->foreground(0));
    QCOMPARE(table->selectedChapter(), 1);

    // A chapter found by the filter keeps its volume in sight.
    commitText(table->filterBox(), QStringLiteral("论剑"));
    QCOMPARE(table->visibleCount(), 2);
    QVERIFY(!third->isHidden());
    QVERIFY(first->isHidden());
    QCOMPARE(table->selectedChapter(), 5);
    QTest::keyClick(table->filterBox(), Qt::Key_Return);
    QCOMPARE(book()->book().state().CurrentPage, 6);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第三卷 · 第十三章 论剑"));

    // Ctrl+Left steps back by heading: the volume and its first chapter share a spread.
    QTest::keyClick(book(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(book()->book().state().CurrentPage, 4);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第三卷 · 第十二章 归来"));
    QTest::keyClick(book(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(book()->book().state().CurrentPage, 2);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 第一卷 · 第二章 出山"));
}

// "自定义目录规则…": a rule with a preview, applied to the book and remembered with it;
// "恢复默认" goes back to the built-in headings.
void TestFrmChapters::ownChapterRule()
{
    rememberBooks();
    BookMemory &memory = *m_memory;
    const QString path = writeBook(m_dir->filePath(QStringLiteral("brackets.txt")),
                                   {{1, QStringLiteral("【一】 风起")},
                                    {50, QStringLiteral("【二】 云涌")},
                                    {100, QStringLiteral("【三】 雷鸣")}},
                                   140);
    book()->InitBook(path);
    QVERIFY(book()->book().state().Chapters.isEmpty());
    frmChapters *table = openTable();
    QVERIFY(table);
    QVERIFY(table->ruleButton()->isVisible());
    QCOMPARE(table->ruleButton()->text(), QStringLiteral("自定义目录规则…"));

    table->ruleButton()->click();
    QPointer<frmChapterRule> dialog = table->findChild<frmChapterRule *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("自定义目录规则"));
    QVERIFY(!dialog->okButton()->isEnabled());

    // A broken rule says what is wrong and cannot be kept.
    commitText(dialog->ruleBox(), QStringLiteral("【("));
    dialog->preview();
    QVERIFY2(dialog->summaryLabel()->text().startsWith(QStringLiteral("规则有误")),
             qPrintable(dialog->summaryLabel()->text()));
    QVERIFY(!dialog->okButton()->isEnabled());

    dialog->ruleBox()->clear();
    commitText(dialog->ruleBox(), QStringLiteral("^【.】"));
    // The preview runs a moment after the typing.
    QTRY_VERIFY(dialog->okButton()->isEnabled());
    QCOMPARE(dialog->summaryLabel()->text(), QStringLiteral("与规则相符的行：3"));
    QCOMPARE(dialog->previewList()->count(), 3);
    QCOMPARE(dialog->previewList()->item(2)->text(), QStringLiteral("【三】 雷鸣　（第 6 页）"));
    QVERIFY(book()->book().state().Chapters.isEmpty()); // nothing changes before "确定"
    dialog->okButton()->click();
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(book()->book().state().Chapters.size(), 3);
    QCOMPARE(table->visibleCount(), 3);
    QCOMPARE(tip(), productTitle() + QStringLiteral(" - 【一】 风起"));
    const qint64 size = QFileInfo(path).size();
    QCOMPARE(memory.chapterRuleOf(book()->currentBookPath(), size), QStringLiteral("^【.】"));

    // The book keeps its rule when it is opened again; other books do not get it.
    book()->InitBook(m_book);
    QCOMPARE(book()->book().state().Chapters.size(), 5);
    book()->InitBook(path);
    QCOMPARE(book()->book().state().Chapters.size(), 3);

    table->ruleButton()->click();
    dialog = table->findChild<frmChapterRule *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->ruleBox()->text(), QStringLiteral("^【.】"));
    dialog->defaultButton()->click();
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(book()->book().state().Chapters.isEmpty());
    QVERIFY(table->emptyLabel()->isVisible());
    QVERIFY(memory.chapterRuleOf(book()->currentBookPath(), size).isEmpty());
}

// A slow rule on a big book: the book is searched on a worker, so a key that comes while
// it runs is the dialog's at once (handled by the event loop during the search, not queued
// behind it), the too-slow rule is stopped and said so, and 取消 closes the dialog in the
// middle of a search.
void TestFrmChapters::ruleSearchLeavesTheDialogFree()
{
    // About 100 MB of short paragraphs with a heading now and then.
    const QString path = m_dir->filePath(QStringLiteral("big.txt"));
    {
        QByteArray block;
        for (int i = 0; i < 8000; ++i)
            block += toGb18030(i % 1000 == 0
                                   ? QStringLiteral("第%1章 风起\r\n").arg(i / 1000 + 1)
                                   : QStringLiteral("　　他走了很远的路，看见那条河。\r\n"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        while (file.size() < 100 * 1024 * 1024)
            QVERIFY(file.write(block) == block.size());
    }
    book()->InitBook(path);
    book()->editChapterRule();
    QPointer<frmChapterRule> dialog = book()->findChild<frmChapterRule *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    // Backtracks to its step limit on every line.
    dialog->ruleBox()->setText(QStringLiteral("^(.|..)*[!?]$"));
    dialog->preview();
    QVERIFY(dialog->isSearching());
    QCOMPARE(dialog->summaryLabel()->text(), QStringLiteral("正在查找…"));
    QVERIFY(!dialog->okButton()->isEnabled());

    bool keyHandledDuringSearch = false;
    QTimer::singleShot(20, dialog, [&] {
        QCoreApplication::postEvent(dialog->ruleBox(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier));
        QCoreApplication::postEvent(dialog, new QEvent(QEvent::User));
    });
    class Probe : public QObject
    {
    public:
        std::function<void()> seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::User)
                seen();
            return false;
        }
    } probe;
    probe.seen = [&] {
        // The key before this event has been handled, the search still runs.
        keyHandledDuringSearch = dialog->ruleBox()->cursorPosition() == 0 && dialog->isSearching();
    };
    dialog->installEventFilter(&probe);
    QTRY_VERIFY_WITH_TIMEOUT(keyHandledDuringSearch, 2000);
    dialog->removeEventFilter(&probe);

    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSearching(), 30000);
    QVERIFY2(dialog->summaryLabel()->text().contains(QStringLiteral("规则太慢")),
             qPrintable(dialog->summaryLabel()->text()));

    // 取消 in the middle of a search closes the dialog at once.
    dialog->ruleBox()->setText(QStringLiteral("^(.|..|...)*[!?]$"));
    dialog->preview();
    QVERIFY(dialog->isSearching());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdRuleCancel")),
                      Qt::LeftButton);
    QVERIFY(dialog.isNull() || !dialog->isVisible());
    QVERIFY(book()->book().chapterRule().isEmpty()); // nothing kept
}

// Headings that come in while a big book is laid out: the list grows, the filter typed
// and the heading chosen stay.
void TestFrmChapters::tableGrowsUnderTheFilter()
{
    QList<ChapterHeading> headings;
    for (int i = 1; i <= 40; ++i)
        headings.append({QStringLiteral("第%1章 归途").arg(i), 30 * i, 1});
    frmChapters table;
    table.setChapters(headings.first(12), 0);
    auto *filter = table.findChild<QLineEdit *>(QStringLiteral("txtFilter"));
    QVERIFY(filter);
    filter->setText(QStringLiteral("第1"));
    QCOMPARE(table.visibleCount(), 4); // 1, 10, 11, 12
    table.chapterList()->setCurrentItem(table.itemOf(10));
    QCOMPARE(table.selectedChapter(), 10);

    table.updateChapters(headings);
    QCOMPARE(filter->text(), QStringLiteral("第1"));
    QCOMPARE(table.visibleCount(), 11); // 1 and 10 to 19
    QCOMPARE(table.selectedChapter(), 10);
    QCOMPARE(table.itemOf(39)->text(0), QStringLiteral("第40章 归途"));
}

QTEST_MAIN(TestFrmChapters)
#include "tst_frmchapters.moc"
