#include "platform/trayicon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace Qel3;

// The notification area's availability on a real X display (scripts/headless.sh puts
// trayer's notification area on it).
class TestTrayAvailable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void agreesWithQtOnThisDesktop();
    void seesAnAreaComeAndGo();
};

void TestTrayAvailable::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
}

void TestTrayAvailable::agreesWithQtOnThisDesktop()
{
    QCOMPARE(systemTrayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
    QCOMPARE(x11NotificationAreaOwned(), QSystemTrayIcon::isSystemTrayAvailable());
}

// A screen number no notification area serves, so the display's own area stays as it is:
// nobody holds its selection, then a window of this test takes it, then lets it go.
void TestTrayAvailable::seesAnAreaComeAndGo()
{
    constexpr int kScreen = 7;
    QVERIFY(!x11NotificationAreaOwned(kScreen));

    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S7";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    QVERIFY(atom);
    xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
    QVERIFY(x11NotificationAreaOwned(kScreen));

    xcb_set_selection_owner(connection, XCB_WINDOW_NONE, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_destroy_window(connection, window);
    QVERIFY(!x11NotificationAreaOwned(kScreen));
}

QTEST_MAIN(TestTrayAvailable)
#include "tst_trayavailable.moc"
