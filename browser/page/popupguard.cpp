/*
 * Weighs new-window requests against an allowance that a user gesture refills, and signals each
 * refusal.
 */
#include "browser/page/popupguard.h"

namespace Qel3 {

bool PopupGuard::allow(const QUrl &url, bool userInitiated)
{
    if (userInitiated && m_openedSinceGesture < kWindowsPerGesture) {
        ++m_openedSinceGesture;
        return true;
    }
    ++m_blocked;
    m_lastBlocked = url;
    emit blockedChanged(m_blocked, m_lastBlocked);
    return false;
}

void PopupGuard::reset()
{
    // The allowance starts used up: nothing opens before the first gesture.
    m_openedSinceGesture = kWindowsPerGesture;
    if (m_blocked == 0 && m_lastBlocked.isEmpty())
        return;
    m_blocked = 0;
    m_lastBlocked.clear();
    emit blockedChanged(0, QUrl());
}

} // namespace Qel3
