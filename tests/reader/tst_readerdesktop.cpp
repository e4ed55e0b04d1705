#include "core/book.h"
#include "core/chapters.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/frmchapters.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readerwidgets.h"

#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace Qel3;

namespace {

class CountingSound : public SoundBackend
{
public:
    void play(const QString &) override { ++plays; }
    int plays = 0;
};

bool xdotool(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}

bool movePointer(QPoint global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y())});
}

// A book of pageCount pages, with a heading on every other spread.
void fakeBook(frmBook *reader, qint32 pageCount)
{
    BookState book;
    book.BookPages.clear();
    for (int i = 0; i <= pageCount; ++i)
        book.BookPages << QStringLiteral("第%1页").arg(i);
    for (int page = 1; page < pageCount; page += 4)
        book.Chapters.append({QStringLiteral("第%1章").arg(page / 4 + 1), page, 1});
    book.PageCount = pageCount;
    reader->book().setBook(std::move(book));
}

} // namespace

// The reader on a display of its own (tests/support/own-xvfb.sh), driven with real pointer
// and key events, checked by what the X server sees.
class TestReaderDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wheelTurnsThePages();
    void wheelOverTheChapterListScrollsIt();

private:
    std::unique_ptr<CountingSound> m_backend;
    std::unique_ptr<PageSound> m_sound;
    std::unique_ptr<frmBook> m_reader;
    ReaderCompanions m_companions;
};

void TestReaderDesktop::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
}

void TestReaderDesktop::init()
{
    m_backend = std::make_unique<CountingSound>();
    m_sound = std::make_unique<PageSound>(m_backend.get());
    m_reader = std::make_unique<frmBook>(&m_companions, nullptr, m_sound.get());
    m_reader->setProgramFolder(qEnvironmentVariable("QEL3_BIN_DIR"));
    m_reader->Form_Load();
    fakeBook(m_reader.get(), 200);
    m_reader->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_reader.get()));
}

void TestReaderDesktop::cleanup()
{
    m_reader.reset();
    m_sound.reset();
    m_backend.reset();
}

void TestReaderDesktop::wheelTurnsThePages()
{
    PageLabel *page = m_reader->LblPage(2);
    QVERIFY(movePointer(page->mapToGlobal(page->rect().center())));
    QTest::qWait(100);
    // xdotool's buttons 5 and 4 are one notch down and up.
    for (int notch = 1; notch <= 3; ++notch) {
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
        QTRY_COMPARE(m_reader->book().currentPage(), 2 * notch);
        QCOMPARE(m_backend->plays, notch);
        // Slower than the cool-down: every notch counts.
        QTest::qWait(WheelTurner::kCoolDownMs + 50);
    }
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    QTRY_COMPARE(m_reader->book().currentPage(), 4);
    QTest::qWait(WheelTurner::kCoolDownMs + 50);
    // Ten notches at once, as a wheel spun hard gives them: one turn, not ten.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("10"),
                     QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("5")}));
    QTRY_COMPARE(m_reader->book().currentPage(), 6);
    QTest::qWait(300);
    QCOMPARE(m_reader->book().currentPage(), 6);
}

void TestReaderDesktop::wheelOverTheChapterListScrollsIt()
{
    m_reader->showChapters();
    frmChapters *chapters = m_reader->chaptersWindow();
    QVERIFY(chapters);
    QVERIFY(QTest::qWaitForWindowExposed(chapters));
    // Beside the book, not over it.
    chapters->move(20, 20);
    QTRY_COMPARE(chapters->pos(), QPoint(20, 20));
    QTreeWidget *list = chapters->chapterList();
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    QVERIFY(bar->maximum() > 0);
    QVERIFY(movePointer(list->viewport()->mapToGlobal(list->viewport()->rect().center())));
    QTest::qWait(100);
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("5")}));
    QTRY_VERIFY(bar->value() > 0);
    QCOMPARE(m_reader->book().currentPage(), 0);
    QCOMPARE(m_backend->plays, 0);
}

QTEST_MAIN(TestReaderDesktop)
#include "tst_readerdesktop.moc"
