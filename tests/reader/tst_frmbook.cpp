#include "core/book.h"
#include "core/config.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readerwidgets.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

namespace {

// Records what the reader window asks of the rest of the program.
class FakeCompanions : public ReaderCompanions
{
public:
    // Succeeds exactly when trayError is empty, so a test makes the tray fail by setting that text
    // beforehand. The call is logged before the outcome is decided, and a null error pointer is
    // tolerated.
    bool installTray(QWidget *, QString *error) override
    {
        calls << QStringLiteral("installTray");
        if (!trayError.isEmpty() && error)
            *error = trayError;
        return trayError.isEmpty();
    }
    void setTrayTip(const QString &tip) override { calls << QStringLiteral("setTrayTip:") + tip; }
    // The position goes into a list of its own, because calls holds plain text; entry n of
    // menuPositions belongs to the nth popupMainMenu in calls.
    void popupMainMenu(const QPoint &pos) override
    {
        calls << QStringLiteral("popupMainMenu");
        menuPositions << pos;
    }
    // Being asked is not logged, here and in listening(), so tests can compare the whole call list
    // without counting how often the window looks at these states.
    bool voicePanelVisible() const override { return voiceVisible; }
    void voicePanelRead() override { calls << QStringLiteral("voicePanelRead"); }
    void showVoicePanel() override { calls << QStringLiteral("showVoicePanel"); }
    void showBrowser() override { calls << QStringLiteral("showBrowser"); }
    void prepareBrowser() override { calls << QStringLiteral("prepareBrowser"); }
    void showStartPageOffer() override { calls << QStringLiteral("showStartPageOffer"); }
    bool listening() const override { return listeningOn; }
    void toggleListening() override { calls << QStringLiteral("toggleListening"); }

    // Matches whole entries: a tray tip is found only as "setTrayTip:" followed by the tip itself.
    int count(const QString &call) const { return calls.count(call); }

    // In the order the calls were made; several tests compare the full list, which also proves
    // that nothing else was asked.
    QStringList calls;
    QList<QPoint> menuPositions;
    // Empty means the tray installs; other text is the failure handed back to the window.
    QString trayError;
    bool voiceVisible = false;
    bool listeningOn = false;
};

// Pixels of the blue-green mark of the sentence being spoken in rect of the window.
int spokenPixels(frmBook *book, const QRect &rect)
{
    // grab() paints the window with its children, so the labels' marks are in the picture without
    // the window having to be on screen. The rectangle is in window coordinates.
    const QImage shot = book->grab(rect).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The comparison adds 0 or 1. Black, white and grey have equal channels and do not
            // count, while a colour such as 200,230,220 does: green leads red by 30 and blue leads
            // it by 20.
            count += c.green() - c.red() > 15 && c.blue() - c.red() > 10;
        }
    }
    return count;
}

// Records the page sound; `events` is shared with the redraw spy to check the order.
class FakeSound : public SoundBackend
{
public:
    // The list is borrowed, not owned, and has to outlive this object.
    explicit FakeSound(QStringList *events) : m_events(events) {}
    void play(const QString &path) override
    {
        // The path is kept apart from the shared list, which takes a bare "sound" so that it can
        // be compared with "redraw" entries.
        paths << path;
        *m_events << QStringLiteral("sound");
    }
    QStringList paths;

private:
    QStringList *m_events;
};

// A book of pageCount pages whose page i reads "page i", shown at currentPage.
void fakeBook(frmBook *reader, qint32 pageCount, qint32 currentPage)
{
    BookState book;
    // Whatever a default BookState holds is dropped, so that page i ends up at index i.
    book.BookPages.clear();
    // The table runs from page 0 up to and including pageCount: 10 pages give 11 entries, "page 0"
    // to "page 10". The lower limit of 1 leaves two entries even for a count of 0, enough for the
    // first spread.
    for (int i = 0; i <= qMax(pageCount, 1); ++i)
        book.BookPages << QStringLiteral("page %1").arg(i);
    book.PageCount = pageCount;
    book.CurrentPage = currentPage;
    // The state is moved into the reader, so the local one must not be read after this.
    reader->book().setBook(std::move(book));
}

// Writes a GB18030 text file of `lines` short lines; 20 lines lay out into 4 pages.
QString writeBook(const QString &dir, const QString &name, int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("　　第%1行的文字。").arg(i);
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    // An unwritable file yields an empty path; a test then fails at its checks on the loaded book.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The file is opened without text mode, so the CR LF pairs reach the disk as given on any
    // platform. The last line is ended as well.
    file.write(toGb18030(text.join(QLatin1String("\r\n"))) + "\r\n");
    // The QFile closes when the function returns, so the contents are written out before the
    // caller opens the path.
    return path;
}

} // namespace

// QTest runs init() and cleanup() around each test function and around each row of its data table,
// so rows do not inherit a page, a call list or a window from one another.
class TestFrmBook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLooksLikeTheBook();
    void navigation_data();
    void navigation();
    void escapeHidesTheWindow();
    void closeBoxHidesTheWindow();
    void onePressTurnsOnce();
    void labelClicks_data();
    void labelClicks();
    void bookPictureRightPressOpensMenu();
    void draggingTheBookMovesTheWindow();
    void toolbarImages();
    void initBookShowsTheFirstSpread();
    void startUpWithMissingHelp();
    void startUpLoadsHelp();
    void startUpTrayFailure();
    void openFileCancelled();
    void openFileChosen();
    void readAloudFollowsPageTurns();
    void listeningKeyAndTheSpokenMark();
    void unloadOffersTheStartPage();
    void pageRows_data();
    void pageRows();
    void fullPageFitsTheLabel();

private:
    // The pointers up to m_dir are owned by this class without a parent: init() creates the
    // objects and cleanup() deletes them by hand.
    frmBook *m_book = nullptr;
    FakeCompanions *m_companions = nullptr;
    FakeSound *m_sound = nullptr;
    PageSound *m_pageSound = nullptr;
    QTemporaryDir *m_dir = nullptr;
    // Written by both FakeSound and the pagesShown connection; tests clear it after installing a
    // book, so that only the action under test is counted.
    QStringList m_events;
    QList<MessageBoxRequest> m_boxes;
    // Stands in for real message boxes: the request is recorded and answered with Ok at once, so
    // no box blocks the run. It writes to m_boxes and m_events through this object, which init()
    // empties beforehand.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes << request;
        // The busy pointer is gone before any box appears.
        if (QGuiApplication::overrideCursor())
            m_events << QStringLiteral("box under busy pointer");
        return QMessageBox::Ok;
    }};
};

void TestFrmBook::init()
{
    // Comes before the window is built, so that standard paths looked up from then on lead to test
    // locations and not to the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // One TestFrmBook object serves the whole run, so these two lists would otherwise carry
    // entries over from the previous test.
    m_events.clear();
    m_boxes.clear();
    m_companions = new FakeCompanions;
    m_sound = new FakeSound(&m_events);
    m_pageSound = new PageSound(m_sound);
    m_book = new frmBook(*m_companions, nullptr, m_pageSound, m_messageBoxes);
    // The temporary folder becomes the place where start-up looks for help.txt, where the page.wav
    // path points and where the open dialog begins.
    m_book->setProgramFolder(m_dir->path());
    // Connected after construction, so redraws made by the constructor are not in the list.
    connect(m_book, &frmBook::pagesShown, this, [this] { m_events << QStringLiteral("redraw"); });
}

void TestFrmBook::cleanup()
{
    // The window goes first because it was given the companions and the page sound; the page sound
    // goes before the backend it plays through. Deleting the temporary folder last also removes
    // the book files in it.
    delete m_book;
    m_book = nullptr;
    delete m_pageSound;
    delete m_sound;
    delete m_companions;
    delete m_dir;
}

void TestFrmBook::windowLooksLikeTheBook()
{
    QCOMPARE(m_book->windowTitle(), productTitle());
    QCOMPARE(m_book->size(), QSize(736, 530));
    QVERIFY(m_book->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_book->windowType(), Qt::Tool);

    auto *picture = m_book->findChild<QWidget *>(QStringLiteral("picBook"));
    QVERIFY(picture);
    // The picture reaches one pixel past the window on each side: from -1, a width of 738 ends at
    // 737 where the window ends at 736, and a height of 532 ends at 531 against 530.
    QCOMPARE(picture->geometry(), QRect(-1, -1, 738, 532));
    QCOMPARE(picture->toolTip(), QStringLiteral("右击鼠标打开主菜单"));

    // Geometry is counted from the parent widget and not from the window. As picBook starts at
    // -1,-1, a child placed directly on it at 48,39 appears at 47,38 of the window.
    const QList<QPair<QString, QRect>> places = {
        {QStringLiteral("LblPage1"), QRect(48, 39, 304, 467)},
        {QStringLiteral("LblPage2"), QRect(396, 39, 304, 467)},
        {QStringLiteral("LblPage3"), QRect(51, 504, 85, 17)},
        {QStringLiteral("LblPage4"), QRect(601, 504, 101, 17)},
        {QStringLiteral("imgOpenFile"), QRect(603, 9, 16, 16)},
        {QStringLiteral("imgOpenIE"), QRect(629, 9, 16, 16)},
        {QStringLiteral("imgVoice"), QRect(655, 9, 16, 16)},
        {QStringLiteral("imgMenu"), QRect(681, 11, 13, 13)},
    };
    for (const auto &[name, rect] : places) {
        auto *child = picture->findChild<QWidget *>(name);
        // Checked before the pointer is used, with the name in the message, since a failure inside
        // the loop would not tell which widget is missing.
        QVERIFY2(child, qPrintable(name));
        QCOMPARE(child->geometry(), rect);
    }
    const QList<QPair<QString, QString>> tips = {
        {QStringLiteral("imgOpenFile"), QStringLiteral("打开TXT小说文件")},
        {QStringLiteral("imgOpenIE"), QStringLiteral("打开电子书浏览器")},
        {QStringLiteral("imgVoice"), QStringLiteral("语音朗读")},
        {QStringLiteral("imgMenu"), QStringLiteral("主菜单")},
    };
    for (const auto &[name, tip] : tips) {
        auto *image = picture->findChild<QWidget *>(name);
        QCOMPARE(image->toolTip(), tip);
        // Qt reports this shape for a cursor made from an image, which is what gives the hot spot
        // and pixmap checks below something to look at.
        QCOMPARE(image->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(image->cursor().hotSpot(), QPoint(12, 9));
        QCOMPARE(image->cursor().pixmap().size(), QSize(32, 32));
    }
    // Before a book is loaded the right number has no total; after start-up the same spread reads
    // "- 1/1 -".
    QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- 0 -"));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1 -"));
}

void TestFrmBook::navigation_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("redraw");

    // A default-constructed flag set has no bits on, so this stands for no modifier.
    const Qt::KeyboardModifiers none;
    // key, modifiers, page, page count -> new page, page sound, redraw
    QTest::newRow("right") << int(Qt::Key_Right) << none << 2 << 10 << 4 << true << true;
    // A step of two from 8 would give 10, which is not below the count of 10, so the page stays.
    // The sound and the redraw still happen: they follow the key press, not a change of page.
    QTest::newRow("right on the last spread")
        << int(Qt::Key_Right) << none << 8 << 10 << 8 << true << true;
    QTest::newRow("right with shift")
        << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 10 << 2 << true
        << true;
    // Only Ctrl by itself changes the meaning of an arrow; together with Alt here, or with Shift
    // further down, the key turns a spread as usual.
    QTest::newRow("right with ctrl+alt")
        << int(Qt::Key_Right) << (Qt::ControlModifier | Qt::AltModifier) << 0 << 10 << 2 << true
        << true;
    QTest::newRow("right, page count 1")
        << int(Qt::Key_Right) << none << 0 << 1 << 0 << true << true;
    // Space moves forward like the right arrow but without the page sound.
    QTest::newRow("space") << int(Qt::Key_Space) << none << 0 << 10 << 2 << false << true;
    QTest::newRow("space on the last spread")
        << int(Qt::Key_Space) << none << 8 << 10 << 8 << false << true;
    QTest::newRow("space, page count 1")
        << int(Qt::Key_Space) << none << 0 << 1 << 0 << false << true;
    QTest::newRow("left") << int(Qt::Key_Left) << none << 4 << 10 << 2 << false << true;
    // The step back stops at 0 and still redraws.
    QTest::newRow("left from 0") << int(Qt::Key_Left) << none << 0 << 10 << 0 << false << true;
    // Ctrl with an arrow goes to a chapter heading: this book has none.
    QTest::newRow("left with ctrl: no chapter")
        << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier) << 4 << 10 << 4 << false
        << false;
    QTest::newRow("right with ctrl: no chapter")
        << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier) << 4 << 10 << 4 << false
        << false;
    QTest::newRow("left with ctrl+shift")
        << int(Qt::Key_Left) << (Qt::ControlModifier | Qt::ShiftModifier) << 4 << 10 << 2 << false
        << true;
    // Page Up goes back twenty pages: 10 - 20 is below zero and becomes 0, while 30 - 20 gives 10
    // in the next row.
    QTest::newRow("page up from 10")
        << int(Qt::Key_PageUp) << none << 10 << 40 << 0 << false << true;
    QTest::newRow("page up from 30")
        << int(Qt::Key_PageUp) << none << 30 << 40 << 10 << false << true;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << 2 << 40 << 22 << false << true;
    // Twenty pages forward would pass the end, so the jump lands on the last spread, which starts
    // at page 2 for a count of 4.
    QTest::newRow("page down, 4 pages")
        << int(Qt::Key_PageDown) << none << 0 << 4 << 2 << false << true;
    QTest::newRow("page down with alt")
        << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::AltModifier) << 0 << 4 << 2 << false
        << true;
    QTest::newRow("page down, page count 1")
        << int(Qt::Key_PageDown) << none << 0 << 1 << 0 << false << true;
    // Keys without a meaning leave no trace at all, neither a sound nor a redraw.
    QTest::newRow("up arrow: nothing") << int(Qt::Key_Up) << none << 4 << 10 << 4 << false << false;
    QTest::newRow("letter: nothing") << int(Qt::Key_A) << none << 4 << 10 << 4 << false << false;
    QTest::newRow("g without ctrl: nothing")
        << int(Qt::Key_G) << none << 4 << 10 << 4 << false << false;
}

void TestFrmBook::navigation()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, page);
    QFETCH(int, pageCount);
    QFETCH(int, expected);
    QFETCH(bool, sound);
    QFETCH(bool, redraw);

    // The file need not exist, because FakeSound only notes the path.
    m_pageSound->setPageSoundPath(QStringLiteral("/where/page.wav"));
    fakeBook(m_book, pageCount, page);
    m_events.clear();
    m_book->show();
    // The window has to be exposed before keys are sent, so that it handles them as it would on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_book));

    QTest::keyClick(m_book, Qt::Key(key), modifiers);

    QCOMPARE(m_book->book().state().CurrentPage, expected);
    QStringList expectedEvents;
    if (sound)
        expectedEvents << QStringLiteral("sound"); // started before the redraw
    if (redraw)
        expectedEvents << QStringLiteral("redraw");
    // Comparing the whole list checks number and order together: a second redraw or a sound after
    // the redraw would fail.
    QCOMPARE(m_events, expectedEvents);
    if (sound)
        QCOMPARE(m_sound->paths, QStringList{QStringLiteral("/where/page.wav")});
    QVERIFY(m_book->isVisible());
    // Rows without a redraw skip the labels. For page 4 of 10 the texts are "page 4" and "page 5"
    // and the numbers "- 4 -" and "- 5/10 -".
    if (redraw) {
        QCOMPARE(m_book->leftPageText(), QStringLiteral("page %1").arg(expected));
        QCOMPARE(m_book->rightPageText(), QStringLiteral("page %1").arg(expected + 1));
        QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- %1 -").arg(expected));
        QCOMPARE(m_book->rightPageNumber(),
                 QStringLiteral("- %1/%2 -").arg(expected + 1).arg(pageCount));
    }
}

void TestFrmBook::escapeHidesTheWindow()
{
    fakeBook(m_book, 10, 4);
    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    QTest::keyClick(m_book, Qt::Key_Escape);
    QVERIFY(!m_book->isVisible());
    QCOMPARE(m_book->book().state().CurrentPage, 4);
    // Hiding neither plays the page sound nor redraws the pages.
    QVERIFY(m_events.isEmpty());

    // Shown again, the same spread is there.
    m_book->show();
    QVERIFY(m_book->isVisible());
    QCOMPARE(m_book->book().state().CurrentPage, 4);
}

void TestFrmBook::closeBoxHidesTheWindow()
{
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    // close() returns false because the window refuses the close event, yet it disappears: the
    // close box only hides it, and the reader lives on.
    QVERIFY(!m_book->close());
    QVERIFY(!m_book->isVisible());
    // The offer belongs to Form_Unload(), not to hiding.
    QCOMPARE(m_companions->count(QStringLiteral("showStartPageOffer")), 0);
}

void TestFrmBook::onePressTurnsOnce()
{
    fakeBook(m_book, 20, 0);
    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));

    // Keys that reach a child (the picture, a page label) come up to the window once.
    QTest::keyClick(m_book->findChild<QWidget *>(QStringLiteral("picBook")), Qt::Key_Right);
    QCOMPARE(m_book->book().state().CurrentPage, 2);
    QTest::keyClick(m_book->LblPage(2), Qt::Key_Space);
    QCOMPARE(m_book->book().state().CurrentPage, 4);
    // One redraw for each key: if a child acted on the key and also passed it up, there would be
    // more.
    QCOMPARE(m_events.count(QStringLiteral("redraw")), 2);

    // Auto-repeat is a new press each time.
    QTest::keyPress(m_book, Qt::Key_Right);
    // The final argument marks the event as an auto-repeat. The first press and this repeat take
    // the page from 4 to 6 and then to 8.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(m_book, &repeat);
    QTest::keyRelease(m_book, Qt::Key_Right);
    QCOMPARE(m_book->book().state().CurrentPage, 8);
    // Three Right presses sound, one of them on the picture and one repeated; the Space press is
    // silent.
    QCOMPARE(m_sound->paths.size(), 3);
}

void TestFrmBook::labelClicks_data()
{
    // The number is the one LblPage() takes: 1 and 2 are the left and right page, 3 and 4 their
    // page numbers.
    QTest::addColumn<int>("label");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("menu");

    // Start: page 4 of 10.
    QTest::newRow("left on the left page") << 1 << Qt::LeftButton << 2 << false << false;
    QTest::newRow("left on the right page") << 2 << Qt::LeftButton << 6 << true << false;
    QTest::newRow("left on the left number") << 3 << Qt::LeftButton << 4 << false << false;
    QTest::newRow("left on the right number") << 4 << Qt::LeftButton << 4 << false << false;
    QTest::newRow("right on the left page") << 1 << Qt::RightButton << 4 << false << true;
    QTest::newRow("right on the right page") << 2 << Qt::RightButton << 4 << false << true;
    QTest::newRow("right on the left number") << 3 << Qt::RightButton << 4 << false << true;
    QTest::newRow("right on the right number") << 4 << Qt::RightButton << 4 << false << true;
    QTest::newRow("middle on the right page") << 2 << Qt::MiddleButton << 4 << false << false;
}

void TestFrmBook::labelClicks()
{
    QFETCH(int, label);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, expected);
    QFETCH(bool, sound);
    QFETCH(bool, menu);

    fakeBook(m_book, 10, 4);

    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    // The label's centre goes by way of screen coordinates into window coordinates, since the
    // click is sent to the window and not to the label.
    const QPoint windowPos = m_book->mapFromGlobal(
        m_book->LblPage(label)->mapToGlobal(m_book->LblPage(label)->rect().center()));
    // Through the window, as the mouse would: the label, not the picture, takes it.
    QTest::mouseClick(m_book->windowHandle(), button, Qt::NoModifier, windowPos);

    QCOMPARE(m_book->book().state().CurrentPage, expected);
    QCOMPARE(m_sound->paths.size(), sound ? 1 : 0);
    QCOMPARE(m_companions->count(QStringLiteral("popupMainMenu")), menu ? 1 : 0);
    // The position list is empty when no menu was asked for, so first() may only be read in this
    // case. The menu opens at the screen position of the pointer.
    if (menu)
        QCOMPARE(m_companions->menuPositions.first(), m_book->mapToGlobal(windowPos));
}

void TestFrmBook::bookPictureRightPressOpensMenu()
{
    fakeBook(m_book, 10, 4);
    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    const QPoint cover(300, 5); // on the cover, above the pages' labels
    QTest::mouseClick(m_book->windowHandle(), Qt::RightButton, Qt::NoModifier, cover);
    QCOMPARE(m_companions->count(QStringLiteral("popupMainMenu")), 1);
    // A left click at the same place neither opens the menu again, so the count stays at 1, nor
    // turns a page.
    QTest::mouseClick(m_book->windowHandle(), Qt::LeftButton, Qt::NoModifier, cover);
    QCOMPARE(m_companions->count(QStringLiteral("popupMainMenu")), 1);
    QCOMPARE(m_book->book().state().CurrentPage, 4);
}

void TestFrmBook::draggingTheBookMovesTheWindow()
{
    fakeBook(m_book, 10, 4);
    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    // Placement is up to the platform, so the drag is measured from where the window really is.
    const QPoint start = m_book->pos();
    // Offscreen there is no window manager to move it: the window follows the mouse itself.
    QTest::mousePress(m_book->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    // The pointer moves by 50 to the right and 30 down, and the window has to follow by the same
    // amount.
    QTest::mouseMove(m_book->windowHandle(), QPoint(350, 35));
    // Positions are relative to the window. Once it has moved by 50,30, the point 300,5 is again
    // the screen point under the pointer, so the release adds no further movement.
    QTest::mouseRelease(m_book->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    // Retried for a while, because the move may take effect only after further events are
    // processed.
    QTRY_COMPARE(m_book->pos(), start + QPoint(50, 30));
    QCOMPARE(m_book->book().state().CurrentPage, 4);
    QCOMPARE(m_companions->count(QStringLiteral("popupMainMenu")), 0);

    // A later move without the button down leaves it where it is.
    QTest::mouseMove(m_book->windowHandle(), QPoint(100, 100));
    QCOMPARE(m_book->pos(), start + QPoint(50, 30));
}

void TestFrmBook::toolbarImages()
{
    fakeBook(m_book, 10, 4);
    m_events.clear();
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    // An empty answer means cancelled; with this chooser in place no real file dialog can open and
    // hold up the run.
    m_book->setOpenFileChooser(
        [](QWidget *, const QString &, const QStringList &) { return QString(); });
    const QList<QPair<QString, QString>> images = {
        {QStringLiteral("imgOpenIE"), QStringLiteral("showBrowser")},
        {QStringLiteral("imgVoice"), QStringLiteral("showVoicePanel")},
        {QStringLiteral("imgMenu"), QStringLiteral("popupMainMenu")},
    };
    for (const auto &[name, call] : images) {
        auto *image = m_book->findChild<QWidget *>(name);
        QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, image->rect().center());
        // The count must be exactly one: press and release together make a single call.
        QVERIFY2(m_companions->count(call) == 1, qPrintable(name));
    }
    QCOMPARE(m_book->book().state().CurrentPage, 4);

    // The pointer coming onto the browser image (and only that image) lets the browser
    // start loading before the click.
    m_companions->calls.clear();
    // The pointer first goes to a spot away from the images, so that reaching one afterwards
    // counts as entering it.
    QTest::mouseMove(m_book->windowHandle(), QPoint(5, 300));
    // The browser image comes last, so a call wrongly caused by one of the other three would stand
    // in the list before the expected one.
    for (const char *name : {"imgVoice", "imgMenu", "imgOpenFile", "imgOpenIE"}) {
        auto *image = m_book->findChild<QWidget *>(QLatin1String(name));
        QTest::mouseMove(m_book->windowHandle(), image->mapTo(m_book, image->rect().center()));
    }
    // The full list is compared, which rules out a second prepareBrowser and a showBrowser without
    // a click.
    QTRY_COMPARE(m_companions->calls, QStringList{QStringLiteral("prepareBrowser")});
}

void TestFrmBook::initBookShowsTheFirstSpread()
{
    const QString path = writeBook(m_dir->path(), QStringLiteral("book.txt"), 20);
    // Starting from page 6 of another book shows that InitBook() really goes back to page 0 and
    // replaces the old page table.
    fakeBook(m_book, 10, 6);
    // With the voice panel visible a page turn would be read aloud, so the zero count below says
    // something about opening a book.
    m_companions->voiceVisible = true;
    m_book->InitBook(path);

    QCOMPARE(m_book->book().state().PageCount, 4);
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    // Page 0 is a title page with the product title and the file's path; the text of the book
    // begins on page 1.
    QCOMPARE(m_book->leftPageText(), m_book->book().state().BookPages.at(0));
    QVERIFY(m_book->leftPageText().startsWith(productTitle()));
    QVERIFY(m_book->leftPageText().contains(path));
    QCOMPARE(m_book->rightPageText(), m_book->book().state().BookPages.at(1));
    QVERIFY(m_book->rightPageText().contains(QStringLiteral("第1行的文字")));
    QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- 0 -"));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1/4 -"));
    QVERIFY(m_boxes.isEmpty());
    // Opening a book does not start reading aloud, and shows no window.
    QCOMPARE(m_companions->count(QStringLiteral("voicePanelRead")), 0);
    QVERIFY(!m_book->isVisible());
    // Override pointers are stacked, and null means the stack is empty: a busy pointer set during
    // loading has been taken back.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFrmBook::startUpWithMissingHelp()
{
    // The temporary folder holds no help.txt here, so start-up runs into the missing file.
    m_book->Form_Load();

    // These are the measures that fullPageFitsTheLabel() fills a page with: 18 lines of 23
    // characters.
    QCOMPARE(m_book->book().state().LinesPerPage, 18);
    QCOMPARE(m_book->book().state().CharsPerLine, 23);
    // The path is set although no such sound file exists.
    QCOMPARE(m_pageSound->PageSoundPath(), m_dir->path() + QStringLiteral("/page.wav"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes.first().icon, QMessageBox::Information);
    QVERIFY(!m_boxes.first().text.isEmpty());
    QVERIFY(!m_events.contains(QStringLiteral("box under busy pointer")));
    // With nothing loaded both pages are empty, but the page count is 1, hence "- 1/1 -".
    QCOMPARE(m_book->leftPageText(), QString());
    QCOMPARE(m_book->rightPageText(), QString());
    QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- 0 -"));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1/1 -"));
    QVERIFY(!QGuiApplication::overrideCursor());

    // Turning forward on the empty table stays on the first spread.
    QTest::keyClick(m_book, Qt::Key_Right);
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1/1 -"));
}

void TestFrmBook::startUpLoadsHelp()
{
    const QString help = writeBook(m_dir->path(), QStringLiteral("help.txt"), 20);
    // Pushed before start-up to show that Form_Load() removes even an override pointer it did not
    // set itself.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor); // start-up ends on the default pointer
    m_book->Form_Load();

    QVERIFY(m_boxes.isEmpty());
    // The tray has to be installed before it is given its tip, and start-up asks nothing else of
    // the companions.
    QCOMPARE(m_companions->calls, QStringList({QStringLiteral("installTray"),
                                               QStringLiteral("setTrayTip:") + productTitle()}));
    QVERIFY(m_book->leftPageText().contains(help));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1/4 -"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFrmBook::startUpTrayFailure()
{
    writeBook(m_dir->path(), QStringLiteral("help.txt"), 20);
    m_companions->trayError = QStringLiteral("no notification area");
    m_book->Form_Load();

    // The single box passes on the companion's own error text, under the product title and without
    // an icon, unlike the notice for a missing help file.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, productTitle());
    QCOMPARE(m_boxes.first().icon, QMessageBox::NoIcon);
    QCOMPARE(m_boxes.first().text, QStringLiteral("no notification area"));
    // The remaining steps do not run; the window still opens with empty pages.
    QCOMPARE(m_companions->calls, QStringList{QStringLiteral("installTray")});
    QCOMPARE(m_book->leftPageText(), QString());
    // A readable help.txt is in the folder and would give 4 pages; the count of 1 shows that
    // loading was not reached.
    QCOMPARE(m_book->book().state().PageCount, 1);
}

void TestFrmBook::openFileCancelled()
{
    // The book needs more than one spread, so that the reader can stand on page 2 and a reset to 0
    // would be noticed.
    const QString path = writeBook(m_dir->path(), QStringLiteral("book.txt"), 60);
    m_book->InitBook(path);
    QTest::keyClick(m_book, Qt::Key_Space);
    const QString left = m_book->leftPageText();
    const QString right = m_book->rightPageText();
    const QString number = m_book->rightPageNumber();

    QList<QPair<QString, QStringList>> asked;
    // The list is captured by reference and lives only in this function, so the chooser must not
    // be called after it returns.
    m_book->setOpenFileChooser(
        [&asked](QWidget *, const QString &folder, const QStringList &filters) {
            asked << qMakePair(folder, filters);
            return QString();
        });
    m_book->imgOpenFile_Click();
    // Asked a second time to show that the starting folder and the filters do not change after a
    // first use.
    m_book->imgOpenFile_Click();

    const QStringList filters{QStringLiteral("*.txt (*.txt)"), QStringLiteral("*.htm (*.htm)"),
                              QStringLiteral("*.epub (*.epub)")};
    QCOMPARE(asked.size(), 2);
    for (const auto &[folder, offered] : asked) {
        QCOMPARE(folder, m_dir->path()); // the program's folder, every time
        QCOMPARE(offered, filters);
    }
    QCOMPARE(m_book->book().state().CurrentPage, 2);
    QCOMPARE(m_book->leftPageText(), left);
    QCOMPARE(m_book->rightPageText(), right);
    QCOMPARE(m_book->rightPageNumber(), number);
    QVERIFY(m_boxes.isEmpty());
}

void TestFrmBook::openFileChosen()
{
    const QString first = writeBook(m_dir->path(), QStringLiteral("first.txt"), 60);
    // Plain text under an .htm name; its 20 lines lay out into 4 pages just as they would under
    // .txt.
    const QString second = writeBook(m_dir->path(), QStringLiteral("second.htm"), 20);
    m_book->InitBook(first);
    QTest::keyClick(m_book, Qt::Key_Space);
    QCOMPARE(m_book->book().state().CurrentPage, 2);

    m_book->setOpenFileChooser(
        [&second](QWidget *, const QString &, const QStringList &) { return second; });
    m_book->imgOpenFile_Click();
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    QVERIFY(m_book->leftPageText().contains(second));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 1/4 -"));
    QVERIFY(m_boxes.isEmpty());

    // A file that cannot be read: the layout's notice, and the book on show stays (as
    // for every other road a book comes in by).
    QTest::keyClick(m_book, Qt::Key_Space);
    // This path is given to the chooser but no file is written there, so reading it fails.
    const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));
    m_book->setOpenFileChooser(
        [&missing](QWidget *, const QString &, const QStringList &) { return missing; });
    m_book->imgOpenFile_Click();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    // The notice names the file that could not be read.
    QVERIFY(m_boxes.first().text.contains(missing));
    QVERIFY(m_book->leftPageText().contains(QStringLiteral("第")));
    // Space had moved the second book to page 2 before the failed opening, and that spread is
    // still shown.
    QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- 2 -"));
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 3/4 -"));
    QCOMPARE(m_book->book().state().PageCount, 4);
}

void TestFrmBook::readAloudFollowsPageTurns()
{
    fakeBook(m_book, 10, 4);
    m_events.clear();
    // The panel is hidden for this turn from 4 to 6, so nothing is read.
    m_book->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(m_companions->count(QStringLiteral("voicePanelRead")), 0);

    m_companions->voiceVisible = true;
    m_book->Form_KeyDown(frmBook::KeyRight, 0);
    m_book->Form_KeyDown(frmBook::KeyRight, 0); // the last spread: read again from its start
    m_book->Form_KeyDown(frmBook::KeyEscape, 0);
    m_book->Form_KeyDown(40, 0); // no code of the table
    // Two readings: the turn from 6 to 8 and the repeated press that stays on 8. Escape and the
    // unknown code 40 add none.
    QCOMPARE(m_companions->count(QStringLiteral("voicePanelRead")), 2);
    QCOMPARE(m_book->book().state().CurrentPage, 8);
}

// Ctrl+T starts and stops listening; while listening every redraw goes to the panels,
// shown or not. The sentence being spoken is marked on the pages as the two pages joined
// give it, over the page edge too, in a colour of its own, until the next redraw.
void TestFrmBook::listeningKeyAndTheSpokenMark()
{
    fakeBook(m_book, 10, 4);
    QTest::keyClick(m_book, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(m_book, Qt::Key_T);
    // Plain T does nothing, so the two presses make one call.
    QCOMPARE(m_companions->count(QStringLiteral("toggleListening")), 1);
    // The fake only logs toggleListening() and does not change its own state, so the test switches
    // it on here. The voice panel stays hidden, which leaves listening as the sole reason for the
    // read that follows.
    m_companions->listeningOn = true;
    m_book->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(m_companions->count(QStringLiteral("voicePanelRead")), 1);
    QCOMPARE(m_book->book().currentPage(), 6);

    PageLabel *left = m_book->LblPage(1);
    PageLabel *right = m_book->LblPage(2);
    // The top 60 pixels of each label are enough to hold the one short row of text; the corner is
    // mapped to the window because grab() works in its coordinates.
    const QRect leftRect(left->mapTo(m_book, QPoint(0, 0)), QSize(left->width(), 60));
    const QRect rightRect(right->mapTo(m_book, QPoint(0, 0)), QSize(right->width(), 60));
    // Without a mark the count must be zero, otherwise the counts further down would prove
    // nothing.
    QCOMPARE(spokenPixels(m_book, leftRect), 0);
    // "page 6" + "page 7": "6" and "page" of the right page.
    m_book->setSpokenMark(5, 10);
    // The end is exclusive. The joined text is "page 6page 7" and the left part has 6 characters,
    // so 5 to 10 splits into 5 to 6 on the left and, less 6, 0 to 4 on the right.
    QCOMPARE(left->spokenStart(), 5);
    QCOMPARE(left->spokenEnd(), 6);
    QCOMPARE(right->spokenStart(), 0);
    QCOMPARE(right->spokenEnd(), 4);
    QVERIFY(spokenPixels(m_book, leftRect) > 0);
    QVERIFY(spokenPixels(m_book, rightRect) > 0);
    QVERIFY(PageLabel::spokenColor() != PageLabel::highlightColor());
    // Within the right page only.
    m_book->setSpokenMark(7, 9);
    // A page outside the range reports -1 as its start. On the right, 7 to 9 less the 6 characters
    // of the left page gives 1 to 3.
    QCOMPARE(left->spokenStart(), -1);
    QCOMPARE(right->spokenStart(), 1);
    QCOMPARE(right->spokenEnd(), 3);
    m_book->Form_KeyDown(frmBook::KeyLeft, 0);
    // The turn back redraws the pages, and that drops the mark both from the label's state and
    // from what is painted.
    QCOMPARE(right->spokenStart(), -1);
    QCOMPARE(spokenPixels(m_book, rightRect), 0);
}

void TestFrmBook::unloadOffersTheStartPage()
{
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    m_book->Form_Unload();
    // Unloading hides the window like the close box does, but it also makes the offer, and asks
    // nothing more.
    QCOMPARE(m_companions->calls, QStringList{QStringLiteral("showStartPageOffer")});
    QVERIFY(!m_book->isVisible());
}

void TestFrmBook::pageRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    // Empty text has no rows at all, as opposed to one empty row.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line") << QStringLiteral("abc") << QStringList{QStringLiteral("abc")};
    // CR LF counts as one break: two pairs between a and b leave one empty row. If CR and LF broke
    // the line separately there would be three.
    QTest::newRow("lines with an empty row between")
        << QStringLiteral("a\r\n\r\nb")
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("page 1 starts with two empty rows")
        << QStringLiteral("\r\n\r\na") << QStringList{QString(), QString(), QStringLiteral("a")};
    // Either character alone also ends a row.
    QTest::newRow("lone CR and lone LF")
        << QStringLiteral("a\rb\nc")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void TestFrmBook::pageRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QCOMPARE(PageLabel::rowsOf(text), rows);
}

// A full page, 18 lines of 23 ideographs with an empty row between lines, is drawn
// whole inside the page label: 18 bands of ink, 23 glyphs in a band, nothing touching
// the label's edges (where it would be cut).
void TestFrmBook::fullPageFitsTheLabel()
{
    const QString line(23, QChar(0x56FD)); // 国: a closed box, one run of ink per glyph
    QStringList lines;
    for (int i = 0; i < 18; ++i)
        lines << line;
    PageLabel *label = m_book->LblPage(1);
    // The doubled break puts an empty row between neighbouring lines: 18 lines and 17 gaps make 35
    // rows, which leaves about 13 of the 467 pixels for each.
    label->setText(lines.join(QLatin1String("\r\n\r\n")));
    QCOMPARE(label->size(), QSize(304, 467));

    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With DrawChildren alone the window background is not painted, so the image stays transparent
    // except where the label draws, and alpha can be read as ink.
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Alpha of 64 or less is treated as blank, so the faint fringe of smoothed glyphs neither
    // joins two bands nor counts as touching an edge.
    auto inkInRow = [&image](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                return true;
        return false;
    };
    QList<QPair<int, int>> bands; // first and last row of each band of ink
    for (int y = 0; y < image.height(); ++y) {
        if (!inkInRow(y))
            continue;
        // A row directly below the last band extends it, another row opens a new one: ink in rows
        // 5, 6, 7 and 12 gives the bands 5 to 7 and 12 to 12.
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    QCOMPARE(bands.size(), 18);
    // Ink in the very first or last row of the image would be a sign that a line is cut off there.
    QVERIFY(bands.first().first > 0);
    QVERIFY2(bands.last().second < image.height() - 1,
             qPrintable(QStringLiteral("last line ends at %1").arg(bands.last().second)));

    for (const auto &band : bands) {
        int glyphs = 0;
        bool inGlyph = false;
        int lastInk = -1;
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            // Looks down one column of the band and stops at the first ink it meets.
            for (int y = band.first; y <= band.second && !ink; ++y)
                ink = qAlpha(image.pixel(x, y)) > 64;
            // A glyph is counted where ink follows a blank column. This relies on a character
            // without a blank column inside it, and two glyphs that touch would count as one and
            // miss the 23.
            if (ink && !inGlyph)
                ++glyphs;
            if (ink)
                lastInk = x;
            inGlyph = ink;
        }
        QCOMPARE(glyphs, 23);
        // The same edge check for the right side: the last column of the label must stay free of
        // ink.
        QVERIFY(lastInk < image.width() - 1);
    }
}

// Makes the QApplication the widgets need and runs the slots. The moc output is included after it
// because a Q_OBJECT class defined in a source file needs it compiled in the same place.
QTEST_MAIN(TestFrmBook)
#include "tst_frmbook.moc"
