/*
 * Drives a TrayModule through the reader that the base class sets up, and checks what clicks,
 * tips, adding and removing lead to. init() builds a reader for each run and cleanup() takes it
 * down, so a test may destroy the window or the menu. Clicks go through clickIcon(), which emits
 * the icon's signal and then delivers the call queued for the module. The effects are read from
 * the window, the menu, and the message boxes, sounds and events recorded in the fixture. A menu
 * that pops up holds clickIcon() until it closes, so its closing must be arranged before the
 * click.
 */
#include "trayfixture.h"

#include "core/config.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "support/fakesound.h"

#include <QApplication>
#include <QCursor>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

// The notification-area icon: what its clicks do, its tip, its failures. There is no
// tray offscreen, so the clicks are the icon's activated signal, emitted here.

namespace {
// A click on the icon: the signal, then the event loop's turn that delivers it.
void clickIcon(TrayModule &tray, QSystemTrayIcon *icon, QSystemTrayIcon::ActivationReason reason)
{
    // The emit alone changes nothing yet, as the module's handler is queued. Sending only the
    // MetaCall events of the module runs that handler here and leaves other pending work, such as
    // a deferred deletion, for the real event loop.
    emit icon->activated(reason);
    QCoreApplication::sendPostedEvents(&tray, QEvent::MetaCall);
}
} // namespace
class TestTrayModule : public TrayTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconIsUpWithTheProductTip();
    void tipIsCut_data();
    void tipIsCut();
    void activation_data();
    void activation();
    void rightClickWhileHiddenThenShow();
    void clickIsHandledFromTheEventLoop();
    void exitFromTheIconsMenu();
    void failureInTheHandler_data();
    void failureInTheHandler();
    void addWithoutWindowOrIcon();
    void removeTakesTheIconAway();
};

void TestTrayModule::init()
{
    // A failed check inside setUpReader() returns only from that function, so the result is asked
    // for before m_reader is used.
    setUpReader();
    if (QTest::currentTestFailed())
        return;
    m_reader->book->show();
}

void TestTrayModule::cleanup()
{
    tearDownReader();
}

void TestTrayModule::iconIsUpWithTheProductTip()
{
    TrayModule &tray = m_reader->tray;
    QVERIFY(tray.isInstalled());
    QVERIFY(tray.icon()->isVisible());
    QCOMPARE(tray.icon()->toolTip(), QStringLiteral("栎舟电子书下载阅读器"));
    QVERIFY(!tray.icon()->icon().isNull());
    QCOMPARE(tray.TrayOwnerForm(), m_reader->book.get());
    QCOMPARE(tray.TrayMenu(), m_reader->menu->mnuMain());
    // The tray pops the menu up itself; the platform's own context menu is not used.
    QVERIFY(!tray.icon()->contextMenu());
}

void TestTrayModule::tipIsCut_data()
{
    // The limit counts GB18030 bytes, not characters: an ASCII letter takes one, the ideographs
    // used here two. So 62 letters and an ideograph make 64 bytes, and the whole ideograph is
    // dropped, leaving 62; after 61 letters it ends at byte 63 and stays. 32 ideographs are 64
    // bytes and are cut to 31.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");

    const QString a62(62, QLatin1Char('a'));
    const QString smile = QString::fromUcs4(U"\U0001F600"); // four bytes in GB18030
    QTest::newRow("product title, 20 bytes") << productTitle() << productTitle();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("exactly 63 bytes") << a62 + "a" << a62 + "a";
    QTest::newRow("64 bytes") << a62 + "aa" << a62 + "a";
    QTest::newRow("ideograph ends at byte 63") << a62.left(61) + "栎" << a62.left(61) + "栎";
    QTest::newRow("ideograph straddles byte 63") << a62 + "栎" << a62;
    QTest::newRow("ideographs only, 32 of them")
        << QString(32, QChar(0x821F)) << QString(31, QChar(0x821F));
    QTest::newRow("four-byte character straddles") << a62.left(60) + smile << a62.left(60);
    QTest::newRow("four-byte character fits") << a62.left(59) + smile << a62.left(59) + smile;
    QTest::newRow("ends at a NUL")
        << QStringLiteral("栎舟") + QChar(0) + "more" << QStringLiteral("栎舟");
}

void TestTrayModule::tipIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);
    // The same text is checked twice, through the static function and on the installed icon, so
    // SetTrayTip() has to apply the same cut.
    QCOMPARE(TrayModule::TrayTipText(text), tip);
    QVERIFY(toGb18030(TrayModule::TrayTipText(text)).size() <= TrayModule::MaxTipBytes);
    m_reader->tray.SetTrayTip(text);
    QCOMPARE(m_reader->tray.icon()->toolTip(), tip);
}

void TestTrayModule::activation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("hiddenBefore");
    QTest::addColumn<bool>("visibleAfter");
    QTest::addColumn<int>("menusShown");

    // A left click shows the window and never toggles it: the row that starts visible ends
    // visible. A right click leaves the window as it was and only adds the menu.
    QTest::newRow("left click, hidden") << int(QSystemTrayIcon::Trigger) << true << true << 0;
    QTest::newRow("left click, visible") << int(QSystemTrayIcon::Trigger) << false << true << 0;
    QTest::newRow("double click, hidden") << int(QSystemTrayIcon::DoubleClick) << true << true << 0;
    QTest::newRow("middle click, hidden")
        << int(QSystemTrayIcon::MiddleClick) << true << false << 0;
    QTest::newRow("unknown, hidden") << int(QSystemTrayIcon::Unknown) << true << false << 0;
    QTest::newRow("right click, hidden") << int(QSystemTrayIcon::Context) << true << false << 1;
    QTest::newRow("right click, visible") << int(QSystemTrayIcon::Context) << false << true << 1;
}

void TestTrayModule::activation()
{
    QFETCH(int, reason);
    QFETCH(bool, hiddenBefore);
    QFETCH(bool, visibleAfter);
    QFETCH(int, menusShown);
    frmBook *book = m_reader->book.get();
    // From page 6 the space key turns to 8, a spread that a reset to the beginning could not
    // produce by chance. The sounds are cleared after this turn, so that only later ones count.
    m_reader->book->book().setCurrentPage(6);
    book->Form_KeyDown(frmBook::KeySpace, 0); // spread 8 on the labels
    m_sound->clear();
    if (hiddenBefore)
        book->Form_KeyDown(frmBook::KeyEscape, 0);
    QCOMPARE(book->isVisible(), !hiddenBefore);
    MenuCloser closer(m_reader->menu->mnuMain());
    // Created after the page turn and the hiding, so the count covers the click alone.
    QSignalSpy redraws(book, &frmBook::pagesShown);
    // A known pointer position gives the menu's place something to be compared with; two pixels
    // are allowed on each side.
    QCursor::setPos(300, 200);

    clickIcon(m_reader->tray, m_reader->tray.icon(), QSystemTrayIcon::ActivationReason(reason));

    QCOMPARE(book->isVisible(), visibleAfter);
    QCOMPARE(closer.shown, menusShown);
    if (menusShown)
        QVERIFY(closer.geometries.first().adjusted(-2, -2, 2, 2).contains(QCursor::pos()));
    // The spread where it was; nothing turned, redrawn or sounded.
    QCOMPARE(m_reader->book->book().state().CurrentPage, 8);
    QCOMPARE(book->leftPageNumber(), QStringLiteral("- 8 -"));
    QCOMPARE(redraws.count(), 0);
    QVERIFY(m_sound->played().isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_reader->events.isEmpty());
    QVERIFY(m_reader->tray.isInstalled());
}

void TestTrayModule::rightClickWhileHiddenThenShow()
{
    frmBook *book = m_reader->book.get();
    book->Form_KeyDown(frmBook::KeyEscape, 0);
    QMenu *menu = m_reader->menu->mnuMain();
    // Choose "显示(&S)" in the menu that popped up, as the user would.
    bool chosen = false;
    // aboutToShow comes before the menu is on screen. The zero timer fires in the menu's own loop,
    // when it can take the key. The flag is a captured local, so the menu must pop up only while
    // this function runs.
    connect(menu, &QMenu::aboutToShow, this, [&] {
        QTimer::singleShot(0, menu, [&] {
            chosen = true;
            QTest::keyClick(menu, Qt::Key_S);
        });
    });

    clickIcon(m_reader->tray, m_reader->tray.icon(), QSystemTrayIcon::Context);

    QVERIFY(chosen);
    QVERIFY(!menu->isVisible());
    QVERIFY(book->isVisible());
}

void TestTrayModule::clickIsHandledFromTheEventLoop()
{
    // The platform icon emits from inside its own mouse handler; the exit command can
    // take the icon away, so the handler runs only once that has returned.
    m_reader->book->hide();
    // Emitted directly, since clickIcon() would deliver the queued call at once. The window must
    // still be hidden right after the emit and appear only when QTRY_VERIFY runs the event loop.
    emit m_reader->tray.icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!m_reader->book->isVisible());
    QTRY_VERIFY(m_reader->book->isVisible());
}

void TestTrayModule::exitFromTheIconsMenu()
{
    QMenu *menu = m_reader->menu->mnuMain();
    // Set before the click, because the question is asked and answered before clickIcon() returns.
    m_answer = QMessageBox::Yes;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The exit command is triggered from inside the menu's loop, while the click handler that
        // opened the menu is still on the call stack. The icon is therefore removed during its own
        // click's handling, and the handler must still return normally.
        QTimer::singleShot(0, menu, [this, menu] {
            menu->close();
            m_reader->item(QStringLiteral("mnuExit"))->trigger();
        });
    });

    clickIcon(m_reader->tray, m_reader->tray.icon(), QSystemTrayIcon::Context);

    QCOMPARE(m_boxes.size(), 1);
    // Speech is silenced while the question is up; the icon goes first once it is answered.
    QCOMPARE(m_reader->events.first(), QStringLiteral("silenceReadAloud"));
    QCOMPARE(m_reader->events.value(1), QStringLiteral("RemoveTrayIcon"));
    QCOMPARE(m_reader->events.last(), QStringLiteral("endProcess"));
    QVERIFY(!m_reader->tray.isInstalled());
    QVERIFY(!m_reader->book->isVisible());
}

void TestTrayModule::failureInTheHandler_data()
{
    QTest::addColumn<int>("reason");
    QTest::newRow("left click, owner window gone") << int(QSystemTrayIcon::Trigger);
    QTest::newRow("right click, menu gone") << int(QSystemTrayIcon::Context);
}

void TestTrayModule::failureInTheHandler()
{
    QFETCH(int, reason);
    QSystemTrayIcon *icon = m_reader->tray.icon();
    // The module outlives what it points at: the handler reports and returns.
    m_reader->menu.reset();
    m_reader->book.reset();

    clickIcon(m_reader->tray, icon, QSystemTrayIcon::ActivationReason(reason));

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("岚石媒体播放器"));
    QCOMPARE(m_boxes.first().icon, QMessageBox::Information);
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Ok);
    QVERIFY(!m_boxes.first().text.isEmpty());
    QVERIFY(m_reader->tray.isInstalled());
}

void TestTrayModule::addWithoutWindowOrIcon()
{
    TestServices services;
    // A separate module with no icon yet, since the fixture's own is already installed.
    TrayModule tray(services.boxes);
    QString error;
    QVERIFY(!tray.AddTrayIcon(nullptr, nullptr, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!tray.isInstalled());

    // A window without an icon borrows the application's; with neither there is none.
    const QIcon appIcon = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    QWidget window;
    // Emptied so that the text checked below can only come from the second attempt.
    error.clear();
    const bool added = tray.AddTrayIcon(&window, nullptr, &error);
    // Restored before the checks: a failing QVERIFY returns at once and would leave the later
    // tests without an application icon.
    QApplication::setWindowIcon(appIcon);
    QVERIFY(!added);
    QVERIFY(!error.isEmpty());
    QVERIFY(!tray.isInstalled());
}

void TestTrayModule::removeTakesTheIconAway()
{
    TrayModule &tray = m_reader->tray;
    // Removal hides the icon at once but deletes it later from the event loop. Until then the
    // pointer stays valid for the visibility check and the late click; afterwards it turns null by
    // itself.
    QPointer<QSystemTrayIcon> icon = tray.icon();
    QSignalSpy removed(&tray, &TrayModule::iconRemoved);

    tray.RemoveTrayIcon();
    QCOMPARE(removed.count(), 1);
    QVERIFY(!tray.isInstalled());
    QVERIFY(!icon->isVisible());
    // A click already on its way does nothing any more.
    m_reader->book->hide();
    clickIcon(tray, icon, QSystemTrayIcon::Trigger);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!m_reader->book->isVisible());
    QTRY_VERIFY(!icon);

    tray.RemoveTrayIcon(); // a second removal is harmless
    // With no icon installed, setting a tip must be accepted quietly, and iconRemoved must not be
    // emitted a second time.
    tray.SetTrayTip(QStringLiteral("x"));
    QCOMPARE(removed.count(), 1);
}

QTEST_MAIN(TestTrayModule)
#include "tst_traymodule.moc"
