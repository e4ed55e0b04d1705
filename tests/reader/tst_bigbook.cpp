// A big book in the reader window: shown at once, its pages turning while the page index
// is built beside it, its total and chapters filled in once the index is whole.

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/chapters.h"
#include "core/pageplace.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/frmgoto.h"
#include "reader/frmsearch.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qel3;

namespace {

// A GB18030 novel of about mb megabytes: the same chapter of 200 paragraphs again and
// again, each heading with its own number.
QString writeNovel(const QString &path, int mb)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QString paragraphs;
    for (int p = 1; p <= 200; ++p)
        paragraphs += QStringLiteral("　　第%1段，旅人走过长长的街道，又回到了那座小城的门前，"
                                     "城墙上的旗子在风里轻轻地摆动。\r\n")
                          .arg(p);
    const QByteArray body = toGb18030(paragraphs);
    for (int chapter = 1; file.size() < qint64(mb) << 20; ++chapter) {
        file.write(toGb18030(QStringLiteral("第%1章 归途\r\n").arg(chapter)));
        file.write(body);
    }
    return path;
}

} // namespace

class TestBigBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void turnsPagesWhileIndexing();
    void jumpPastTheIndexWaits_data();
    void jumpPastTheIndexWaits();
    void rememberedSpreadComesBack();
    void searchWhileIndexingWaitsForTheIndex();
    void goToWhileIndexingComesUpOnceIndexed();
    void bookmarksBeyondTheIndexKeepTheirPlace();
    void downloadedBookTurnsToItsFirstChapterOnceIndexed();
    void bookWrittenAgainWhileIndexed();
    void quickTurnsWhileTheFileGrows();

private:
    QTemporaryDir *m_dir = nullptr;
    BookMemory *m_memory = nullptr;
    ReaderCompanions *m_companions = nullptr;
    frmBook *m_window = nullptr;
    QString m_novel;
    BookState m_whole; // the novel laid out whole, the reference
    const MessageBoxes m_messageBoxes{[](const MessageBoxRequest &request) {
        qWarning("unexpected message box: %s", qPrintable(request.text));
        return QMessageBox::Ok;
    }};
};

void TestBigBook::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestBigBook::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Big enough that its index takes a visible time on any machine.
    m_novel = writeNovel(m_dir->filePath(QStringLiteral("novel.txt")), 80);
    QVERIFY(!m_novel.isEmpty());
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_companions = new ReaderCompanions;
    m_window = new frmBook(*m_companions, m_memory, nullptr, m_messageBoxes);
    m_window->setProgramFolder(m_dir->path());
    m_window->book().setLayout(18, 23);
}

void TestBigBook::cleanup()
{
    delete m_window;
    delete m_companions;
    delete m_memory;
    delete m_dir;
    m_whole = BookState();
}

void TestBigBook::turnsPagesWhileIndexing()
{
    ReaderBook &book = m_window->book();
    QSignalSpy done(&book, &ReaderBook::indexDoneChanged);
    QVERIFY(m_window->openBook(m_novel));
    QVERIFY(!book.indexDone());
    QCOMPARE(m_window->rightPageNumber(), QStringLiteral("- 1/… -"));
    QVERIFY(m_window->leftPageText().contains(QStringLiteral("总页数：…")));

    // Turned at once, before the index is done.
    for (int turn = 0; turn < 3; ++turn)
        m_window->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(book.currentPage(), 6);
    QVERIFY(!book.indexDone());
    QCOMPARE(m_window->leftPageNumber(), QStringLiteral("- 6 -"));
    QCOMPARE(m_window->rightPageNumber(), QStringLiteral("- 7/… -"));
    const QString left = m_window->leftPageText();
    const QString right = m_window->rightPageText();

    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    QCOMPARE(left, m_whole.BookPages.at(6));
    QCOMPARE(right, m_whole.BookPages.at(7));
    // The labels, the information page and the chapters once the index is whole.
    QCOMPARE(book.currentPage(), 6);
    QCOMPARE(book.pageCount(), m_whole.PageCount);
    QCOMPARE(m_window->rightPageNumber(), QStringLiteral("- 7/%1 -").arg(m_whole.PageCount));
    QCOMPARE(book.chapters(), m_whole.Chapters);
    m_window->Form_KeyDown(frmBook::KeyPageUp, 0);
    QVERIFY(m_window->leftPageText().contains(QStringLiteral("总页数：%1").arg(m_whole.PageCount)));
}

void TestBigBook::jumpPastTheIndexWaits_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the end") << QStringLiteral("end");
    QTest::newRow("a page far on") << QStringLiteral("far");
}

void TestBigBook::jumpPastTheIndexWaits()
{
    QFETCH(QString, where);
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    const qint32 target = where == QLatin1String("end") ? m_whole.PageCount - 2
                                                        : (m_whole.PageCount / 3) & ~1;
    ReaderBook &book = m_window->book();
    QSignalSpy waiting(&book, &ReaderBook::waitingChanged);
    QVERIFY(m_window->openBook(m_novel));
    QVERIFY(!book.indexDone());
    m_window->goToPage(where == QLatin1String("end") ? std::numeric_limits<qint32>::max() - 2
                                                     : target);
    // The window waits for the index, under the busy pointer, and stays live.
    QCOMPARE(book.currentPage(), 0);
    QCOMPARE(waiting.count(), 1);
    QCOMPARE(waiting.at(0).at(0).toBool(), true);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    QTRY_COMPARE_WITH_TIMEOUT(book.currentPage(), target, 60000);
    QCOMPARE(waiting.count(), 2);
    QCOMPARE(waiting.at(1).at(0).toBool(), false);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(target));
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    QCOMPARE(m_window->rightPageNumber(),
             QStringLiteral("- %1/%2 -").arg(target + 1).arg(m_whole.PageCount));
}

void TestBigBook::rememberedSpreadComesBack()
{
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    const qint32 deep = (m_whole.PageCount * 2 / 3) & ~1;
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    m_window->goToPage(deep);
    QTRY_COMPARE_WITH_TIMEOUT(book.currentPage(), deep, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);

    // Opened again: at the remembered spread at once, from the index entry the memory
    // kept for it, before the index is built again.
    QSignalSpy waiting(&book, &ReaderBook::waitingChanged);
    QVERIFY(m_window->openBook(m_novel));
    QCOMPARE(book.currentPage(), deep);
    QVERIFY(!book.indexDone());
    QCOMPARE(waiting.count(), 0);
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(deep));
    QCOMPARE(m_window->rightPageText(), m_whole.BookPages.at(deep + 1));
    QCOMPARE(m_window->rightPageNumber(), QStringLiteral("- %1/… -").arg(deep + 1));
    // A few spreads on turn at once too; back towards the index waits for it.
    m_window->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(book.currentPage(), deep + 2);
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(deep + 2));
    m_window->Form_KeyDown(frmBook::KeyLeft, 0);
    m_window->Form_KeyDown(frmBook::KeyLeft, 0);
    QTRY_COMPARE_WITH_TIMEOUT(book.currentPage(), deep - 2, 60000);
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(deep - 2));
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    QCOMPARE(m_window->rightPageNumber(),
             QStringLiteral("- %1/%2 -").arg(deep - 1).arg(m_whole.PageCount));

    // The file written again (same size, another time): the entry is not used.
    m_window->goToPage(deep);
    QFile touch(m_novel);
    QVERIFY(touch.open(QIODevice::ReadWrite));
    QVERIFY(touch.setFileTime(QDateTime::currentDateTime().addSecs(60),
                              QFileDevice::FileModificationTime));
    touch.close();
    QVERIFY(m_window->openBook(m_novel));
    QCOMPARE(book.currentPage(), 0);
    QCOMPARE(book.pendingPage(), deep);
    QTRY_COMPARE_WITH_TIMEOUT(book.currentPage(), deep, 60000);
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(deep));

    // Left before the index reached it: still remembered there.
    QVERIFY(m_window->openBook(m_novel));
    QCOMPARE(m_memory->spreadOf(m_novel, QFileInfo(m_novel).size()), deep);
}

void TestBigBook::searchWhileIndexingWaitsForTheIndex()
{
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    m_window->showSearch();
    QVERIFY(!book.indexDone());
    // A heading near the end of the book: found once the index is whole.
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    const ChapterHeading last = m_whole.Chapters.last();
    m_window->searchWindow()->wordBox()->setText(
        QStringLiteral("第%1章").arg(m_whole.Chapters.size()));
    m_window->searchWindow()->find();
    // The window stays live: the search starts once the index is whole.
    QVERIFY(!book.indexDone());
    QCOMPARE(m_window->searchWindow()->statusLabel()->text(),
             QStringLiteral("正在为全书编页，编完即开始查找……"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->searchWindow()->hits().size(), 1, 60000);
    const QList<SearchHit> hits = m_window->searchWindow()->hits();
    QCOMPARE(hits.first().page, last.page);
}

// 跳转 speaks of the whole book: asked for early, it comes up once the index is whole, and
// the window turns pages meanwhile.
void TestBigBook::goToWhileIndexingComesUpOnceIndexed()
{
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    QVERIFY(!book.indexDone());
    QStringList seen;
    auto *timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [&seen, &book, timer] {
        auto *dialog = qobject_cast<frmGoTo *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        seen << (book.indexDone() ? QStringLiteral("indexed") : QStringLiteral("early"));
        QTest::keyClicks(dialog->placeBox(), QStringLiteral("50%"));
        QTest::keyClick(dialog->placeBox(), Qt::Key_Return);
    });
    timer->start();
    QTest::keyClick(m_window, Qt::Key_J, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_J, Qt::ControlModifier); // asked twice: one dialog
    // Not up yet, and the pages still turn.
    QVERIFY(seen.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                               : Qt::ArrowCursor,
             Qt::BusyCursor);
    m_window->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(book.currentPage(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList{QStringLiteral("indexed")}, 60000);
    QTRY_COMPARE(book.currentPage(),
                 Chapters::spreadOf(*pageOfPlace(QStringLiteral("50%"), book.pageCount())));
    QVERIFY(!QGuiApplication::overrideCursor());
    QTest::qWait(200);
    QCOMPARE(seen.size(), 1);
}

void TestBigBook::bookmarksBeyondTheIndexKeepTheirPlace()
{
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    const qint32 deep = (m_whole.PageCount * 2 / 3) & ~1;
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    book.finishIndex();
    m_window->goToPage(deep);
    m_window->toggleBookmark();
    QVERIFY(m_window->spreadMarked());
    m_window->goToPage(0);

    // Opened again: the index has not reached the bookmark, which stays where it was.
    QVERIFY(m_window->openBook(m_novel));
    QVERIFY(!book.indexDone());
    const QList<Bookmark> marks = m_memory->bookmarksOf(m_novel, book.markPageCount());
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().spread, deep);
    m_window->goToPage(deep);
    QTRY_COMPARE_WITH_TIMEOUT(book.currentPage(), deep, 60000);
    QVERIFY(m_window->spreadMarked());
}

void TestBigBook::downloadedBookTurnsToItsFirstChapterOnceIndexed()
{
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    const qint32 deep = (m_whole.PageCount / 2) & ~1;
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    book.finishIndex();
    m_window->goToPage(deep);

    // Downloaded again into the same file: at the remembered spread first, then, once
    // the headings are known, at the first chapter.
    QVERIFY(m_window->openDownloadedBook(m_novel));
    QCOMPARE(book.currentPage(), deep);
    QVERIFY(!book.indexDone());
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    QCOMPARE(book.currentPage(), Chapters::spreadOf(m_whole.Chapters.first().page));
}

void TestBigBook::bookWrittenAgainWhileIndexed()
{
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    m_window->goToPage(20);
    QCOMPARE(book.currentPage(), 20);
    QVERIFY(!book.indexDone());

    // Another text written over the same file, shorter, while the worker is on it; its
    // first line differs, so every page does.
    const QString shorter = writeNovel(m_dir->filePath(QStringLiteral("new.txt")), 30);
    QFile source(shorter);
    QVERIFY(source.open(QIODevice::ReadOnly));
    {
        QFile file(m_novel);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(toGb18030(QStringLiteral("序章\r\n"))) > 0);
        QVERIFY(file.write(source.readAll()) > 0);
    }
    QVERIFY(LoadBook(m_whole, m_novel).ok);
    m_window->Form_KeyDown(frmBook::KeyRight, 0);
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    QCOMPARE(book.pageCount(), m_whole.PageCount);
    QCOMPARE(book.currentPage(), 22);
    QCOMPARE(m_window->leftPageText(), m_whole.BookPages.at(22));
    QCOMPARE(m_window->rightPageNumber(), QStringLiteral("- 23/%1 -").arg(m_whole.PageCount));
}

// The open book's file grows (a download adds to it) and the reader turns quickly
// meanwhile: every turn counts, from where the reader was going, not from the part the new
// index holds so far. Before, 75 PageDowns from spread 100 ended near the index's front.
void TestBigBook::quickTurnsWhileTheFileGrows()
{
    ReaderBook &book = m_window->book();
    QVERIFY(m_window->openBook(m_novel));
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    m_window->goToPage(100);
    QCOMPARE(book.currentPage(), 100);
    {
        QFile file(m_novel);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(toGb18030(QStringLiteral("第九九九九章 又一章\r\n　　新的一段。\r\n")))
                > 0);
    }
    for (int i = 0; i < 75; ++i) {
        m_window->Form_KeyDown(frmBook::KeyPageDown, 0);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(book.indexDone(), 60000);
    QTRY_COMPARE(book.currentPage(), 100 + 75 * 20);
}

QTEST_MAIN(TestBigBook)
#include "tst_bigbook.moc"
