#pragma once

#include <QObject>
#include <QUrl>

// Which of a page's requests for a new window open: only those that answer a gesture of
// the user on the page (a click, a key), and at most a few per gesture. The others are
// blocked and counted; the last one blocked is kept, so that the user can open it.

namespace Qel3 {

class PopupGuard : public QObject
{
    Q_OBJECT

public:
    // Windows that one click or key may open.
    static constexpr int kWindowsPerGesture = 2;

    using QObject::QObject;

    // The user clicked or pressed a key on the page: it may open windows again.
    void userGesture() { m_openedSinceGesture = 0; }

    // Whether a request for a new window on url opens. userInitiated is the engine's
    // word that the request answers a gesture. A refused request is counted.
    bool allow(const QUrl &url, bool userInitiated);

    // A new document: nothing blocked yet, no gesture yet.
    void reset();

    int blockedCount() const { return m_blocked; }
    QUrl lastBlocked() const { return m_lastBlocked; }

signals:
    // The count or the last blocked address changed (a count of 0 after a reset).
    void blockedChanged(int count, const QUrl &last);

private:
    int m_openedSinceGesture = kWindowsPerGesture;
    int m_blocked = 0;
    QUrl m_lastBlocked;
};

} // namespace Qel3
