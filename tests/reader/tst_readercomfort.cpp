#include "core/book.h"
#include "core/chapters.h"
#include "reader/autoturn.h"
#include "reader/frmbook.h"
#include "reader/frmchapters.h"
#include "reader/frmkeys.h"
#include "reader/frmsearch.h"
#include "reader/readeractions.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readersettings.h"
#include "reader/readerskin.h"
#include "reader/readerwidgets.h"
#include "support/tempregistry.h"
#include "support/testservices.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace Qel3;

namespace {

// A timer the test fires: it records what it was asked for.
class FakeTimer : public TurnTimer
{
public:
    explicit FakeTimer(QList<int> *requests) : m_requests(requests) {}
    void start(int ms) override
    {
        m_requests->append(ms);
        m_running = true;
    }
    void stop() override { m_running = false; }
    int remaining() const override { return m_running ? m_requests->constLast() : -1; }
    bool running() const { return m_running; }
    // Time has come.
    void fire()
    {
        QVERIFY(m_running);
        m_running = false;
        fired();
    }

private:
    QList<int> *m_requests;
    bool m_running = false;
};

// A book of spreads of given character counts, turned by the auto-turn.
struct FakeSpreads
{
    QList<int> characters; // per spread
    int spread = 0;
    AutoTurner::Book book()
    {
        return {[this] { return characters.at(spread); },
                [this] { return spread == characters.size() - 1; }, [this] { ++spread; }};
    }
};

class Companions : public ReaderCompanions
{
public:
    explicit Companions(Registry *registry) : m_registry(registry) {}
    Registry *registry() override { return m_registry; }

private:
    Registry *m_registry;
};

// A book of pageCount pages, each of charsPerPage ideographs.
void fakeBook(frmBook *reader, qint32 pageCount, int charsPerPage)
{
    BookState book;
    book.BookPages.clear();
    for (int i = 0; i <= pageCount; ++i)
        book.BookPages << QString(charsPerPage, QChar(0x56FD));
    for (int page = 1; page < pageCount; page += 4)
        book.Chapters.append({QStringLiteral("第%1章").arg(page / 4 + 1), page, 1});
    book.PageCount = pageCount;
    reader->book().setBook(std::move(book));
}

// The start-up, with the delivered help.txt as the first book.
void load(frmBook &reader)
{
    reader.setProgramFolder(qEnvironmentVariable("QEL3_BIN_DIR"));
    reader.Form_Load();
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(window, key, modifiers);
}

} // namespace

class TestReaderComfort : public QObject
{
    Q_OBJECT

private slots:
    void autoTurnTimes_data();
    void autoTurnTimes();
    void autoTurnStopsAtTheEnd();
    void pauseAndPace();
    void handTurnsTakeOver();

    void autoTurnKeysAndClicks();
    void settingsAreRemembered();
    void listsFollowTheSkin();
    void nightInkHasContrast();
    void largerBooksKeepTheGrid_data();
    void largerBooksKeepTheGrid();
    void keysListNamesEveryAction();
};

void TestReaderComfort::autoTurnTimes_data()
{
    QTest::addColumn<bool>("byCharacters");
    QTest::addColumn<int>("pace");
    QTest::addColumn<QList<int>>("characters");
    QTest::addColumn<QList<int>>("times");

    // Every N seconds, whatever the spread holds.
    QTest::newRow("every 20 s") << false << 20 << QList<int>{800, 800, 100}
                                << QList<int>{20000, 20000, 20000};
    QTest::newRow("every 5 s") << false << 5 << QList<int>{800, 10} << QList<int>{5000, 5000};
    // At 400 characters a minute, 800 characters take two minutes; a short last spread
    // turns sooner, an empty one after the shortest time.
    QTest::newRow("400 a minute") << true << 400 << QList<int>{800, 400, 100, 0}
                                  << QList<int>{120000, 60000, 15000, 1500};
    QTest::newRow("1000 a minute")
        << true << 1000 << QList<int>{750, 750} << QList<int>{45000, 45000};
    // Out of range paces are held to the range.
    QTest::newRow("1 s is 2 s") << false << 1 << QList<int>{1} << QList<int>{2000};
    QTest::newRow("10 a minute is 60") << true << 10 << QList<int>{60} << QList<int>{60000};
}

void TestReaderComfort::autoTurnTimes()
{
    QFETCH(bool, byCharacters);
    QFETCH(int, pace);
    QFETCH(QList<int>, characters);
    QFETCH(QList<int>, times);

    FakeSpreads spreads{characters};
    QList<int> requests;
    auto *timer = new FakeTimer(&requests);
    AutoTurner turner(spreads.book(), std::unique_ptr<TurnTimer>(timer));
    if (byCharacters) {
        turner.setPace(AutoTurner::Pace::CharactersPerMinute);
        turner.setCharactersPerMinute(pace);
    } else {
        turner.setSeconds(pace);
    }
    turner.start();
    // Each spread gets its time, then turns.
    for (int i = 0; i < characters.size(); ++i) {
        QCOMPARE(requests.size(), i + 1);
        QCOMPARE(requests.at(i), times.at(i));
        QCOMPARE(spreads.spread, i);
        timer->fire();
    }
    // The last spread had its time: no turn beyond the book.
    QCOMPARE(spreads.spread, characters.size() - 1);
    QVERIFY(!turner.running());
}

void TestReaderComfort::autoTurnStopsAtTheEnd()
{
    FakeSpreads spreads{{500, 500}};
    QList<int> requests;
    auto *timer = new FakeTimer(&requests);
    AutoTurner turner(spreads.book(), std::unique_ptr<TurnTimer>(timer));
    QSignalSpy stopped(&turner, &AutoTurner::stopped);
    turner.start();
    timer->fire();
    QCOMPARE(spreads.spread, 1);
    QVERIFY(turner.running());
    timer->fire();
    QVERIFY(!turner.running());
    QVERIFY(!timer->running());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.at(0).at(0).value<AutoTurner::StopReason>(),
             AutoTurner::StopReason::EndOfBook);
}

void TestReaderComfort::pauseAndPace()
{
    FakeSpreads spreads{{600, 600, 600, 600}};
    QList<int> requests;
    auto *timer = new FakeTimer(&requests);
    AutoTurner turner(spreads.book(), std::unique_ptr<TurnTimer>(timer));
    turner.setSeconds(10);
    turner.start();
    QCOMPARE(requests, QList<int>{10000});
    // Paused: nothing is pending; going on gives the spread its whole time again.
    turner.setPaused(true);
    QVERIFY(!timer->running());
    QVERIFY(turner.paceText().contains(QStringLiteral("已暂停")));
    turner.setPaused(false);
    QCOMPARE(requests.constLast(), 10000);
    // Faster and slower while it runs: the spread on show takes the new pace.
    turner.faster();
    QCOMPARE(requests.constLast(), 9000);
    turner.slower();
    turner.slower();
    QCOMPARE(requests.constLast(), 11000);
    QCOMPARE(turner.paceText(), QStringLiteral("每 11 秒一页"));
    // Switched to characters a minute: 600 at 400 a minute.
    turner.setPace(AutoTurner::Pace::CharactersPerMinute);
    QCOMPARE(requests.constLast(), 90000);
    turner.faster(); // 420 a minute
    QCOMPARE(requests.constLast(), 600 * 60000 / 420);
    // A pace changed while paused waits for the going on.
    turner.setPaused(true);
    const qsizetype asked = requests.size();
    turner.slower();
    QCOMPARE(requests.size(), asked);
    QVERIFY(!timer->running());
    QCOMPARE(spreads.spread, 0);
}

void TestReaderComfort::handTurnsTakeOver()
{
    FakeSpreads spreads{{300, 300, 300, 300, 300, 300}};
    QList<int> requests;
    auto *timer = new FakeTimer(&requests);
    AutoTurner turner(spreads.book(), std::unique_ptr<TurnTimer>(timer));
    QSignalSpy stopped(&turner, &AutoTurner::stopped);
    turner.start();
    // A turn by hand restarts the spread's time; an automatic turn between two hand
    // turns counts them afresh.
    turner.handTurned();
    turner.handTurned();
    QCOMPARE(requests.size(), 3);
    timer->fire();
    turner.handTurned();
    turner.handTurned();
    QVERIFY(turner.running());
    // The third in a row: the reader turns by hand now.
    turner.handTurned();
    QVERIFY(!turner.running());
    QCOMPARE(stopped.at(0).at(0).value<AutoTurner::StopReason>(),
             AutoTurner::StopReason::TurnedByHand);
}

void TestReaderComfort::autoTurnKeysAndClicks()
{
    Test::TestServices desktop1;
    frmBook reader(desktop1.companions, nullptr, nullptr, desktop1.boxes);
    load(reader);
    fakeBook(&reader, 8, 200);
    QList<int> requests;
    auto *timer = new FakeTimer(&requests);
    reader.autoTurner().setTimer(std::unique_ptr<TurnTimer>(timer));
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));

    press(&reader, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(reader.autoTurner().running());
    QVERIFY(reader.autoTurnLabel()->isVisible());
    QVERIFY(reader.autoTurnLabel()->text().contains(QStringLiteral("自动翻页")));
    timer->fire();
    QCOMPARE(reader.book().currentPage(), 2);
    // Space pauses instead of turning, and goes on.
    press(&reader, Qt::Key_Space);
    QVERIFY(reader.autoTurner().paused());
    QCOMPARE(reader.book().currentPage(), 2);
    press(&reader, Qt::Key_Space);
    QVERIFY(!reader.autoTurner().paused());
    // A click on a page pauses too.
    QTest::mouseClick(reader.LblPage(2), Qt::LeftButton);
    QVERIFY(reader.autoTurner().paused());
    QCOMPARE(reader.book().currentPage(), 2);
    QTest::mouseClick(reader.LblPage(2), Qt::LeftButton);
    QVERIFY(!reader.autoTurner().paused());
    // + and - change the pace live.
    const int seconds = reader.autoTurner().seconds();
    press(&reader, Qt::Key_Minus);
    QCOMPARE(reader.autoTurner().seconds(), seconds + 1);
    QCOMPARE(requests.constLast(), (seconds + 1) * 1000);
    press(&reader, Qt::Key_Plus);
    QCOMPARE(reader.autoTurner().seconds(), seconds);
    // To the end: the last spread has its time, then it stops there.
    timer->fire();
    timer->fire();
    QCOMPARE(reader.book().currentPage(), 6);
    timer->fire();
    QVERIFY(!reader.autoTurner().running());
    QCOMPARE(reader.book().currentPage(), 6);
    QVERIFY(!reader.autoTurnLabel()->isVisible());
    // Off, Space turns again.
    reader.book().setCurrentPage(0);
    press(&reader, Qt::Key_Space);
    QCOMPARE(reader.book().currentPage(), 2);
    // Another book stops it.
    press(&reader, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(reader.autoTurner().running());
    fakeBook(&reader, 8, 100);
    QVERIFY(!reader.autoTurner().running());
}

void TestReaderComfort::settingsAreRemembered()
{
    Test::TempRegistry registry;
    Companions companions(&registry.registry());
    {
        Test::TestServices desktop2;
        frmBook reader(companions, nullptr, nullptr, desktop2.boxes);
        load(reader);
        QVERIFY(!reader.nightSkin());
        QCOMPARE(reader.sizePercent(), 100);
        reader.setNightSkin(true);
        reader.setSizePercent(150);
        reader.autoTurner().setPace(AutoTurner::Pace::CharactersPerMinute);
        reader.autoTurner().setCharactersPerMinute(520);
        reader.autoTurner().setSeconds(7);
    }
    Test::TestServices desktop3;
    frmBook reader(companions, nullptr, nullptr, desktop3.boxes);
    load(reader);
    QVERIFY(reader.nightSkin());
    QCOMPARE(reader.sizePercent(), 150);
    QCOMPARE(reader.size(), QSize(1104, 795));
    QCOMPARE(reader.autoTurner().pace(), AutoTurner::Pace::CharactersPerMinute);
    QCOMPARE(reader.autoTurner().charactersPerMinute(), 520);
    QCOMPARE(reader.autoTurner().seconds(), 7);
    // What the reader starts with is not written back: the store is left as it was (a
    // write replaces the file, a new one in its place).
    const auto inode = [&registry] {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(registry.path(HKEY_CURRENT_USER)).constData(), &info) == 0
                   ? info.st_ino
                   : ino_t(0);
    };
    const QByteArray stored = registry.content(HKEY_CURRENT_USER);
    const ino_t file = inode();
    QVERIFY(file != 0);
    {
        Test::TestServices desktop4;
        frmBook again(companions, nullptr, nullptr, desktop4.boxes);
        load(again);
        again.autoTurner().start();
        again.autoTurner().setPaused(true);
        again.autoTurner().stop();
    }
    QCOMPARE(registry.content(HKEY_CURRENT_USER), stored);
    QCOMPARE(inode(), file);
    // A size the reader does not offer reads as 100 %.
    registry.registry().WriteRegistryString(HKEY_CURRENT_USER, ReaderSettings::key(),
                                            QStringLiteral("Size Percent"), QStringLiteral("333"));
    QCOMPARE(ReaderSettings(&registry.registry()).sizePercent(), 100);
}

void TestReaderComfort::listsFollowTheSkin()
{
    Test::TestServices desktop5;
    frmBook reader(desktop5.companions, nullptr, nullptr, desktop5.boxes);
    load(reader);
    fakeBook(&reader, 40, 100);
    reader.showChapters();
    frmChapters *chapters = reader.chaptersWindow();
    QVERIFY(chapters);
    const QColor dayBase = chapters->chapterList()->palette().color(QPalette::Base);
    QVERIFY(dayBase.lightness() > 200);
    reader.setNightSkin(true);
    const QPalette night = chapters->chapterList()->palette();
    QVERIFY(night.color(QPalette::Base).lightness() < 60);
    QVERIFY(contrastRatio(night.color(QPalette::Text), night.color(QPalette::Base)) >= 7.0);
    // Opened at night, the search window is dark from the start.
    reader.showSearch();
    QVERIFY(reader.searchWindow()->palette().color(QPalette::Window).lightness() < 60);
    reader.setNightSkin(false);
    QCOMPARE(chapters->chapterList()->palette().color(QPalette::Base), dayBase);
    QVERIFY(reader.searchWindow()->palette().color(QPalette::Window).lightness() > 150);
}

void TestReaderComfort::nightInkHasContrast()
{
    // The ink against the night book's pages where the text lies, as drawn from the SVG.
    Test::TestServices desktop6;
    frmBook reader(desktop6.companions, nullptr, nullptr, desktop6.boxes);
    load(reader);
    reader.setNightSkin(true);
    const QImage book = reader.grab().toImage();
    PageLabel *left = reader.LblPage(1);
    PageLabel *right = reader.LblPage(2);
    for (PageLabel *page : {left, right}) {
        const QRect area(page->mapTo(&reader, QPoint(0, 0)), page->size());
        for (const QPoint &at : {area.topLeft(), area.center(), area.bottomRight()}) {
            const QColor paper = book.pixelColor(at);
            QVERIFY2(contrastRatio(skinColours(true).pageText, paper) >= 7.0,
                     qPrintable(paper.name()));
        }
    }
    // A found word stays readable on its highlight.
    const QColor mark = skinColours(true).highlight;
    const QColor paper = book.pixelColor(
        QRect(left->mapTo(&reader, QPoint(0, 0)), left->size()).center());
    const auto over = [](const QColor &top, const QColor &under) {
        const qreal a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                                top.greenF() * a + under.greenF() * (1 - a),
                                top.blueF() * a + under.blueF() * (1 - a));
    };
    QVERIFY(contrastRatio(skinColours(true).pageText, over(mark, paper)) >= 4.5);
    QCOMPARE(left->highlightColour(), mark);
    // The day book's ink and highlight are as they were.
    QCOMPARE(skinColours(false).pageText, QColor(0x2a, 0x22, 0x1a));
    QCOMPARE(skinColours(false).highlight, QColor(0xf2, 0xc9, 0x4c, 200));
}

void TestReaderComfort::largerBooksKeepTheGrid_data()
{
    QTest::addColumn<int>("percent");
    for (const int percent : frmBook::sizePercents())
        QTest::addRow("%d %%", percent) << percent;
}

void TestReaderComfort::largerBooksKeepTheGrid()
{
    QFETCH(int, percent);
    Test::TestServices desktop7;
    frmBook reader(desktop7.companions, nullptr, nullptr, desktop7.boxes);
    load(reader);
    reader.setSizePercent(percent);
    const qreal scale = percent / 100.0;
    QCOMPARE(reader.size(), (QSizeF(736, 530) * scale).toSize());
    for (int i = 1; i <= 2; ++i) {
        PageLabel *page = reader.LblPage(i);
        QCOMPARE(page->rowCount(), 35);
        // 23 ideographs to a row, in a type grown with the book.
        const QFontMetricsF metrics(page->font());
        QVERIFY(metrics.horizontalAdvance(QString(23, QChar(0x56FD))) <= page->width());
        QVERIFY(page->font().pixelSize() >= qFloor(12 * scale));
    }
    // The picture is drawn at the size (not a stretched copy), the shape follows.
    QVERIFY(!reader.mask().isEmpty());
    QVERIFY(qAbs(reader.mask().boundingRect().width() - 732 * scale) <= 2);
}

void TestReaderComfort::keysListNamesEveryAction()
{
    Test::TestServices desktop8;
    frmBook reader(desktop8.companions, nullptr, nullptr, desktop8.boxes);
    load(reader);
    reader.show();
    QTest::keyClick(&reader, Qt::Key_F1);
    frmKeys *keys = reader.findChild<frmKeys *>();
    QVERIFY(keys);
    QTRY_VERIFY(keys->isVisible());
    QHash<QString, QStringList> rows; // what to press: what it does
    for (int i = 0; i < keys->list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = keys->list()->topLevelItem(i);
        rows[row->text(0)] << row->text(1);
    }
    // Every action with a key is there under its key, without its menu mnemonic.
    int withKeys = 0;
    for (const QAction *action : reader.actions().all()) {
        // 添加书签 shows Ctrl+D in the menu; the key is 添加或取消书签's, listed once.
        if (action == reader.actions().addBookmark) {
            QVERIFY(!rows.value(QStringLiteral("Ctrl+D")).contains(frmKeys::commandName(action)));
            continue;
        }
        const QString gesture = ReaderActions::gestureOf(action);
        if (!gesture.isEmpty())
            QVERIFY2(rows.value(gesture).contains(frmKeys::commandName(action)),
                     qPrintable(gesture));
        if (action->shortcut().isEmpty())
            continue;
        ++withKeys;
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        QVERIFY2(rows.value(key).contains(frmKeys::commandName(action)),
                 qPrintable(key + QLatin1Char(' ') + action->text()));
    }
    QVERIFY(withKeys >= 20);
    QCOMPARE(rows.value(QStringLiteral("Ctrl+G")), QStringList{QStringLiteral("目录")});
    QVERIFY(
        rows.value(QStringLiteral("单击右页、滚轮向下")).contains(QStringLiteral("向后1页 -->")));
    // The boss key as the settings have it, and the window's own gestures.
    QVERIFY(
        rows.value(QStringLiteral("Ctrl+Alt+Z")).constFirst().contains(QStringLiteral("老板键")));
    for (const auto &[input, command] : frmBook::windowGestures())
        QVERIFY(rows.value(input).contains(command));
}

QTEST_MAIN(TestReaderComfort)
#include "tst_readercomfort.moc"
