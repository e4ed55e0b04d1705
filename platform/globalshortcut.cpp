/*
 * Picks the way this desktop offers a global key and holds the X11 way in full. The factory at the
 * end tries the X server, then the portal, and falls back to an object that refuses each key with
 * a notice. On X11, setKey() turns the Qt key into a keysym, the keysym into the keycodes of the
 * current keyboard, and grabs those on the root window. The grabbed presses then arrive through
 * Qt's native event filter, which compares them with the stored keycodes and modifiers and emits
 * activated().
 */
#include "platform/globalshortcut.h"

#include "platform/globalshortcutportal.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace Qel3 {

QString globalShortcutUnavailableText()
{
    return QStringLiteral("这个桌面不提供全局快捷键，老板键无法使用；阅读器里仍可按 Esc 隐藏。");
}

namespace {

// The X keysym of a Qt key: letters, digits, function keys and a few others.
xcb_keysym_t keysymOf(int key)
{
    // X names a letter key by its lower-case symbol, while Qt's key codes are the upper-case
    // letters, hence the shift to 'a'. Function keys run on in the same way: F5 is 0xffbe + 4 =
    // 0xffc2. A key outside these ranges and the switch gives 0, which setKey() refuses because no
    // keycode is found for it.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Minus:
        return 0x2d;
    case Qt::Key_Equal:
        return 0x3d;
    case Qt::Key_Comma:
        return 0x2c;
    case Qt::Key_Period:
        return 0x2e;
    case Qt::Key_Slash:
        return 0x2f;
    case Qt::Key_Semicolon:
        return 0x3b;
    case Qt::Key_Apostrophe:
        return 0x27;
    case Qt::Key_BracketLeft:
        return 0x5b;
    case Qt::Key_BracketRight:
        return 0x5d;
    case Qt::Key_Backslash:
        return 0x5c;
    case Qt::Key_QuoteLeft:
        return 0x60;
    default:
        return 0;
    }
}

// Alt is taken to be Mod1 and Meta to be Mod4, the usual X modifier map. Ctrl+Alt gives 4 | 8 =
// 12. Other Qt modifiers, such as the keypad flag, are dropped.
uint16_t modifierMaskOf(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Caps Lock and Num Lock change nothing: the key is grabbed with and without them.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The lock bits that nativeEventFilter() strips from an event's state. They must cover the bits
// used in kLockMasks, or a press grabbed with a lock on would not match.
constexpr uint16_t kIgnoredMasks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

class X11GlobalShortcut : public GlobalShortcut, public QAbstractNativeEventFilter
{
public:
    // The connection belongs to Qt and is only borrowed here. The application object must already
    // exist, since the event filter is installed on it.
    X11GlobalShortcut(xcb_connection_t *connection, xcb_window_t root, QObject *parent)
        : GlobalShortcut(parent)
        , m_connection(connection)
        , m_root(root)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // The filter goes first, so no event reaches an object being torn down. Both steps need the
    // application and its X connection to be alive still.
    ~X11GlobalShortcut() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrab();
    }

    bool available(QString *) const override { return true; }
    QKeySequence key() const override { return m_key; }

    bool setKey(const QKeySequence &key, QString *error) override
    {
        if (key.isEmpty()) {
            ungrab();
            m_key = QKeySequence();
            return true;
        }
        const QKeyCombination combination = key[0];
        const xcb_keysym_t keysym = keysymOf(combination.key());
        const uint16_t modifiers = modifierMaskOf(combination.keyboardModifiers());
        const std::vector<xcb_keycode_t> codes = keycodesOf(keysym);
        // A sequence of several strokes, a key the keyboard lacks and a key without modifiers are
        // all refused before any grab is touched. A bare letter grabbed on the root window would
        // be lost to typing in every program.
        if (key.count() != 1 || codes.empty() || modifiers == 0) {
            if (error)
                *error = QStringLiteral(
                             "“%1”不能用作全局快捷键：请用 Ctrl、Alt 或 Shift 加一个键。")
                             .arg(key.toString(QKeySequence::NativeText));
            return false;
        }
        // The old key is given up only once the new one is held.
        const std::vector<Grab> old = m_grabs;
        m_grabs.clear();
        for (const xcb_keycode_t code : codes) {
            for (const uint16_t lock : kLockMasks) {
                // The X server matches modifiers exactly, so each keycode takes four grabs: Ctrl
                // alone is 4, and the lock variants are 6, 20 and 22.
                const xcb_void_cookie_t cookie = xcb_grab_key_checked(
                    m_connection, 1, m_root, modifiers | lock, code, XCB_GRAB_MODE_ASYNC,
                    XCB_GRAB_MODE_ASYNC);
                // The check waits for the server's verdict, which is null on success. The error
                // block comes from malloc inside xcb, so the caller frees it.
                if (xcb_generic_error_t *failure = xcb_request_check(m_connection, cookie)) {
                    std::free(failure);
                    // By now m_grabs lists just the new combinations taken so far, so ungrab()
                    // gives up those before the old list is put back.
                    ungrab();
                    m_grabs = old;
                    if (error)
                        *error = QStringLiteral("“%1”已被别的程序占用，请换一个键。")
                                     .arg(key.toString(QKeySequence::NativeText));
                    return false;
                }
                m_grabs.push_back({code, uint16_t(modifiers | lock)});
            }
        }
        std::vector<Grab> taken = m_grabs;
        m_grabs = old;
        ungrab();
        m_grabs = taken;
        m_keycodes = codes;
        m_modifiers = modifiers;
        m_key = QKeySequence(combination);
        xcb_flush(m_connection);
        return true;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // An empty m_grabs is the sign that no key is held. Giving up the key leaves m_keycodes
        // filled, so this test must come before the comparison.
        if (type != "xcb_generic_event_t" || m_grabs.empty())
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // The top bit only marks events sent by another client; it is masked off to leave the
        // event type.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        // Press and release events share one layout in xcb, so this cast serves both.
        auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        bool ours = false;
        for (const xcb_keycode_t code : m_keycodes)
            ours = ours || press->detail == code;
        if (!ours)
            return false;
        // The key let go, whatever modifiers are still down (they are often let go first).
        if (kind == XCB_KEY_RELEASE) {
            // A release is swallowed only when its press was taken here; otherwise it goes on to
            // Qt, which saw the press.
            const bool wasDown = m_down;
            m_down = false;
            return wasDown;
        }
        // The mask 0xff drops mouse buttons and the keyboard group, which sit in the higher bits.
        // Ctrl with Num Lock on is 0x14; without the lock bits 0x12 it is 0x04, the stored Ctrl.
        if ((press->state & ~kIgnoredMasks & 0xff) != m_modifiers)
            return false;
        // A held key repeats its presses: one activation until it is let go.
        if (!m_down) {
            m_down = true;
            emit activated();
        }
        return true;
    }

private:
    struct Grab
    {
        xcb_keycode_t code;
        uint16_t modifiers;
    };

    // Looks the keysym up in the server's keyboard table and returns each keycode that carries it.
    // The result is empty for keysym 0 or when the table cannot be read, and setKey() then refuses
    // the key.
    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> codes;
        if (keysym == 0)
            return codes;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const xcb_keycode_t first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, first, uint8_t(count)), nullptr);
        if (!mapping)
            return codes;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        for (int i = 0; i < count; ++i) {
            // The key's plain and shifted symbols.
            for (int level = 0; level < qMin(perCode, 2); ++level) {
                // The table has perCode symbols for each keycode. With 7 symbols and a first
                // keycode of 8, row 44 starts at index 308 and stands for keycode 52. The break
                // keeps a keycode from being listed twice when both levels match.
                if (syms[i * perCode + level] == keysym) {
                    codes.push_back(xcb_keycode_t(first + i));
                    break;
                }
            }
        }
        std::free(mapping);
        return codes;
    }

    void ungrab()
    {
        for (const Grab &grab : m_grabs)
            xcb_ungrab_key(m_connection, grab.code, m_root, grab.modifiers);
        m_grabs.clear();
        // xcb buffers requests; without the flush the key could stay grabbed until something else
        // is sent.
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    std::vector<Grab> m_grabs;
    std::vector<xcb_keycode_t> m_keycodes;
    // Kept without the lock bits, in the form the event filter compares with.
    uint16_t m_modifiers = 0;
    QKeySequence m_key;
    // True from the press that emitted activated() until its release.
    bool m_down = false;
};

class UnavailableGlobalShortcut : public GlobalShortcut
{
public:
    using GlobalShortcut::GlobalShortcut;
    bool setKey(const QKeySequence &key, QString *error) override
    {
        // Giving up a key succeeds even here, as none is ever held.
        if (key.isEmpty())
            return true;
        if (error)
            *error = globalShortcutUnavailableText();
        return false;
    }
    QKeySequence key() const override { return {}; }
    bool available(QString *why) const override
    {
        if (why)
            *why = globalShortcutUnavailableText();
        return false;
    }
};

} // namespace

std::unique_ptr<GlobalShortcut> makeX11GlobalShortcut(QObject *parent)
{
    // The native interface is null when Qt runs on another platform than X11, so this also serves
    // as the test for an X display.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return nullptr;
    // Grabs are made on the root window of the first screen.
    return std::make_unique<X11GlobalShortcut>(connection, screens.data->root, parent);
}

// Never returns null, so callers need no check; they can ask available() whether a key can be had.
std::unique_ptr<GlobalShortcut> makeDesktopGlobalShortcut(QObject *parent)
{
    if (auto x11 = makeX11GlobalShortcut(parent))
        return x11;
    if (auto portal = makePortalGlobalShortcut(parent))
        return portal;
    return std::make_unique<UnavailableGlobalShortcut>(parent);
}

} // namespace Qel3
