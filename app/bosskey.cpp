/*
 * Switches the program's windows between hidden and shown each time the shortcut fires. m_hidden
 * picks the direction: one call records and hides the visible top-level windows, the next shows
 * the recorded ones again and empties the list. A refused key leaves its reason in m_problem.
 */
#include "app/bosskey.h"

#include "platform/globalshortcut.h"

#include <QApplication>

namespace Qel3 {

BossKey::BossKey(GlobalShortcut &shortcut, QObject *parent) : QObject(parent), m_shortcut(shortcut)
{
    connect(&m_shortcut, &GlobalShortcut::activated, this, &BossKey::toggle);
    m_shortcut.available(&m_problem);
}

BossKey::~BossKey() = default;

bool BossKey::setKey(const QKeySequence &key, QString *error)
{
    QString why;
    const bool ok = m_shortcut.setKey(key, &why);
    m_problem = ok ? QString() : why;
    if (error)
        *error = why;
    return ok;
}

QKeySequence BossKey::key() const
{
    return m_shortcut.key();
}

void BossKey::toggle()
{
    if (m_hidden) {
        m_hidden = false;
        const QList<Hidden> windows = std::exchange(m_windows, {});
        QWidget *active = nullptr;
        for (const Hidden &hidden : windows) {
            // The QPointer is null if the window was destroyed while hidden.
            if (!hidden.window)
                continue;
            if (hidden.minimised)
                hidden.window->showMinimized();
            else
                hidden.window->show();
            if (hidden.active)
                active = hidden.window;
        }
        // Done after the loop, so that windows shown later do not end up over the active one.
        if (active) {
            active->raise();
            active->activateWindow();
        }
        emit restored();
        return;
    }
    // A menu that is up goes first; then every window on the screen, at once.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    emit hiding();
    m_windows.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup
            || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Desktop)
            continue;
        m_windows.append({window, window->isMinimized(), window->isActiveWindow()});
    }
    // A separate pass: hiding one window can activate another, which would spoil the active flags
    // still to be recorded.
    for (const Hidden &hidden : std::as_const(m_windows))
        hidden.window->hide();
    m_hidden = true;
}

} // namespace Qel3
