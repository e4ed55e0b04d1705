#pragma once

#include "platform/messagebox.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

// The notification-area icon of the program: one per process, owned by the reader
// window. A left click shows the owner window again, a right click pops up the main
// menu at the pointer.

namespace Qel3 {

// The title of the box that reports a failure inside the icon's click handler.
QString trayFailureTitle();

// Shows a window again at its place and state: restores it when minimised, raises it
// and gives it the keyboard.
void bringWindowBack(QWidget *window);

class TrayModule : public QObject
{
    Q_OBJECT

public:
    // The most bytes of tip text the icon holds (measured in GB18030, GBK's superset).
    static constexpr int MaxTipBytes = 63;

    // boxes (not owned) shows the box of a failure in the click handler.
    explicit TrayModule(const MessageBoxes &boxes, QObject *parent = nullptr);
    ~TrayModule() override;

    // Puts the icon up for the window (it shows the window's icon) with the menu for
    // right clicks. False with a description when there is no window or no icon.
    bool AddTrayIcon(QWidget *window, QMenu *menu, QString *error = nullptr);
    // Sets the icon's tip, cut to MaxTipBytes (see TrayTipText).
    void SetTrayTip(const QString &text);
    // Takes the icon away; ignores every failure. The module holds no icon afterwards.
    void RemoveTrayIcon();

    // The icon's click handler (the icon's activated signal reaches it through the event
    // loop): Trigger and DoubleClick show the owner window, Context pops up the menu at
    // the pointer and returns when it has closed; other reasons do nothing, and so does
    // every click once the icon is gone. A failure is shown in a message box and the
    // handler returns.
    void TrayWindowProc(QSystemTrayIcon::ActivationReason reason);

    // The tip as the icon holds it: the text up to its first NUL, cut to at most
    // MaxTipBytes bytes of GB18030, never inside a character.
    static QString TrayTipText(const QString &text);

    QWidget *TrayOwnerForm() const { return m_trayOwnerForm; }
    QMenu *TrayMenu() const { return m_trayMenu; }
    // The icon while it is up; nullptr before AddTrayIcon and after RemoveTrayIcon.
    QSystemTrayIcon *icon() const { return m_icon; }
    bool isInstalled() const { return m_icon != nullptr; }

signals:
    // After RemoveTrayIcon has taken the icon away.
    void iconRemoved();

private:
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

    const MessageBoxes &m_boxes;
    QPointer<QWidget> m_trayOwnerForm;
    QPointer<QMenu> m_trayMenu;
    QSystemTrayIcon *m_icon = nullptr; // a child of the module
};

} // namespace Qel3
