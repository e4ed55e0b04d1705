#include "app/bosskey.h"
#include "core/book.h"
#include "core/chapters.h"
#include "platform/globalshortcut.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/frmchapters.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readerskin.h"
#include "reader/readerwidgets.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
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
    return xdotool(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// What the X server says of a window: its place and size, and its shape's extents.
struct ServerGeometry
{
    QRect frame;
    QRect shape; // empty when the window has no shape
    bool viewable = false;
};

ServerGeometry serverGeometry(QWidget *window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"),
                                               QString::number(window->winId())});
    process.waitForFinished(10000);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const auto number = [&out](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    ServerGeometry geometry;
    geometry.viewable = out.contains(QStringLiteral("Map State: IsViewable"));
    geometry.frame = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                           number("Width"), number("Height"));
    const QRegularExpressionMatch shape =
        QRegularExpression(
            QStringLiteral("Window shape extents:\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"))
            .match(out);
    if (shape.hasMatch())
        geometry.shape = QRect(shape.captured(3).toInt(), shape.captured(4).toInt(),
                               shape.captured(1).toInt(), shape.captured(2).toInt());
    return geometry;
}

// The screen's pixels as the X server has them.
QImage screenPixels()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The mean colour of the pixels of area, and the lightest one.
struct AreaColours
{
    QColor mean;
    QColor lightest;
};

AreaColours coloursOf(const QImage &image, const QRect &area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    QColor lightest(Qt::black);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
            if (c.lightness() > lightest.lightness())
                lightest = c;
        }
    }
    return {QColor(int(r / n), int(g / n), int(b / n)), lightest};
}

// A book of pageCount pages, with a heading on every other spread.
void fakeBook(frmBook *reader, qint32 pageCount)
{
    BookState book;
    book.BookPages.clear();
    for (int i = 0; i <= pageCount; ++i) {
        QStringList lines;
        for (int line = 0; line < 18; ++line)
            lines << QString(23, QChar(0x56FD)); // 国: a page full of ink
        book.BookPages << (i == 0 ? QStringLiteral("第%1页").arg(i)
                                  : lines.join(QStringLiteral("\r\n\r\n")));
    }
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
    void nightSkinOnTheScreen();
    void fullScreenAndBack();
    void sizes_data();
    void sizes();
    void bossKeyThroughTheXServer();

private:
    std::unique_ptr<CountingSound> m_backend;
    std::unique_ptr<PageSound> m_sound;
    // The reader's boxes: answered at once, none on screen.
    const MessageBoxes m_boxes{[](const MessageBoxRequest &) { return QMessageBox::Ok; }};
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
    m_reader = std::make_unique<frmBook>(m_companions, nullptr, m_sound.get(), m_boxes);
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

void TestReaderDesktop::nightSkinOnTheScreen()
{
    PageLabel *page = m_reader->LblPage(2);
    const QRect area(page->mapToGlobal(QPoint(0, 0)), page->size());
    QVERIFY(movePointer(area.center()));
    QTest::qWait(100);
    const AreaColours day = coloursOf(screenPixels(), area);
    QVERIFY2(day.mean.lightness() > 180, qPrintable(day.mean.name()));

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
    QTRY_VERIFY(m_reader->nightSkin());
    QTest::qWait(200);
    const QImage screen = screenPixels();
    const AreaColours night = coloursOf(screen, area);
    // Dark pages, light grey ink on them, at least 7:1 between page and ink.
    QVERIFY2(night.mean.lightness() < 70, qPrintable(night.mean.name()));
    QVERIFY2(night.lightest.lightness() > 170, qPrintable(night.lightest.name()));
    // The page itself, a margin above the text.
    const QColor paper = screen.pixelColor(area.left() + 4, area.top() - 8);
    QVERIFY2(contrastRatio(skinColours(true).pageText, paper) >= 7.0, qPrintable(paper.name()));
    QVERIFY2(paper.lightness() < 50, qPrintable(paper.name()));
    // The cover and the images are dimmed too.
    const QPoint cover = m_reader->mapToGlobal(QPoint(m_reader->width() / 2, 8));
    QVERIFY2(screen.pixelColor(cover).lightness() < 60,
             qPrintable(screen.pixelColor(cover).name()));

    // Ctrl+N again: the day book, as it was.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
    QTRY_VERIFY(!m_reader->nightSkin());
    QTest::qWait(200);
    QCOMPARE(coloursOf(screenPixels(), area).mean, day.mean);
}

void TestReaderDesktop::fullScreenAndBack()
{
    m_reader->move(100, 120);
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame.topLeft(), QPoint(100, 120));
    const ServerGeometry before = serverGeometry(m_reader.get());
    QVERIFY(movePointer(m_reader->mapToGlobal(QPoint(200, 200))));
    QTest::qWait(100);

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame, QRect(0, 0, 1920, 1080));
    // No shape: the dark screen around the book is the window's.
    QTRY_COMPARE(serverGeometry(m_reader.get()).shape, QRect());
    // The book fills the height, drawn afresh at the size: still 23 ideographs to a row
    // in a larger type, 18 lines.
    QVERIFY(m_reader->bookScale() > 1.9);
    PageLabel *page = m_reader->LblPage(2);
    QVERIFY(page->font().pixelSize() >= 24);
    QVERIFY(QFontMetricsF(page->font()).horizontalAdvance(QString(23, QChar(0x56FD)))
            <= page->width());
    QCOMPARE(page->rowCount(), 35);
    QTest::qWait(200);
    const QImage screen = screenPixels();
    QVERIFY2(screen.pixelColor(4, 540).lightness() < 40,
             qPrintable(screen.pixelColor(4, 540).name()));

    // Esc leaves full screen, not the screen: the window comes back where it was.
    QVERIFY(movePointer(QPoint(960, 540)));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame, before.frame);
    QCOMPARE(serverGeometry(m_reader.get()).shape, before.shape);
    QVERIFY(m_reader->isVisible());
    QCOMPARE(m_reader->bookScale(), 1.0);

    // F11 twice: the same.
    QVERIFY(movePointer(m_reader->mapToGlobal(QPoint(200, 200))));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame, QRect(0, 0, 1920, 1080));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame, before.frame);
    // The next Esc hides the window, as ever.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!m_reader->isVisible());
}

void TestReaderDesktop::sizes_data()
{
    QTest::addColumn<int>("percent");
    for (const int percent : frmBook::sizePercents())
        QTest::addRow("%d %%", percent) << percent;
}

void TestReaderDesktop::sizes()
{
    QFETCH(int, percent);
    const ServerGeometry normal = serverGeometry(m_reader.get());
    QCOMPARE(normal.frame.size(), QSize(736, 530));
    m_reader->setSizePercent(percent);
    const QSize expected = QSize(736, 530) * (percent / 100.0);
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame.size(), expected);
    const ServerGeometry grown = serverGeometry(m_reader.get());
    // Grown about its centre, and shaped as the book at that size.
    QVERIFY((grown.frame.center() - normal.frame.center()).manhattanLength() <= 2);
    const QRect shape = grown.shape;
    QVERIFY(qAbs(shape.width() - qRound(732 * percent / 100.0)) <= 2);
    QVERIFY(qAbs(shape.height() - qRound(526 * percent / 100.0)) <= 2);
    PageLabel *page = m_reader->LblPage(2);
    QVERIFY(QFontMetricsF(page->font()).horizontalAdvance(QString(23, QChar(0x56FD)))
            <= page->width());

    // Dragged by the book, the window follows the pointer.
    const QPoint grab = m_reader->mapToGlobal(
        QPoint(qRound(30 * percent / 100.0), m_reader->height() / 2));
    QVERIFY(movePointer(grab));
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QVERIFY(movePointer(grab + QPoint(20, 15)));
    QVERIFY(movePointer(grab + QPoint(40, 30)));
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame.topLeft(),
                 grown.frame.topLeft() + QPoint(40, 30));

    // Hidden and shown again (the tray's road): the same size and place.
    const QRect place = serverGeometry(m_reader.get()).frame;
    m_reader->hideWindow();
    QTRY_VERIFY(!m_reader->isVisible());
    m_reader->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_reader.get()));
    QTRY_COMPARE(serverGeometry(m_reader.get()).frame, place);
}

void TestReaderDesktop::bossKeyThroughTheXServer()
{
    std::unique_ptr<GlobalShortcut> shortcut = makeX11GlobalShortcut();
    QVERIFY(shortcut);
    BossKey boss(*shortcut);
    QString error;
    QVERIFY2(boss.setKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), &error), qPrintable(error));
    m_reader->showChapters();
    QWidget *chapters = m_reader->chaptersWindow();
    QVERIFY(QTest::qWaitForWindowExposed(chapters));
    chapters->move(20, 20);
    const ServerGeometry before = serverGeometry(m_reader.get());
    QVERIFY(before.viewable);
    // Another program's window has the pointer and the keys: the key is the desktop's.
    QVERIFY(movePointer(QPoint(1900, 1060)));
    QTest::qWait(100);

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}));
    QTRY_VERIFY(!serverGeometry(m_reader.get()).viewable);
    QTRY_VERIFY(!serverGeometry(chapters).viewable);
    QVERIFY(boss.hidden());

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}));
    QTRY_VERIFY(serverGeometry(m_reader.get()).viewable);
    QTRY_VERIFY(serverGeometry(chapters).viewable);
    QCOMPARE(serverGeometry(m_reader.get()).frame, before.frame);
    // Z alone, or with other modifiers, is not the boss key.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+z")}));
    QTest::qWait(200);
    QVERIFY(!boss.hidden());
    // Given up, the key does nothing more.
    QVERIFY(boss.setKey(QKeySequence(), &error));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}));
    QTest::qWait(200);
    QVERIFY(!boss.hidden());
    QVERIFY(serverGeometry(m_reader.get()).viewable);
}

QTEST_MAIN(TestReaderDesktop)
#include "tst_readerdesktop.moc"
