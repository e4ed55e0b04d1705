/*
 * Turns a dialog into a tool window in two parts: the window flags and fixed size are set at once,
 * and an event filter acts at each later showing. On a Show event the filter works out a position
 * from the parent's window and the screen that window is on, then moves the dialog there.
 */
#include "reader/tooldialog.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace Qel3 {

namespace {

// Centres its dialog on the dialog's parent window when the dialog is shown.
class CentreOnParent final : public QObject
{
public:
    explicit CentreOnParent(QDialog *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show)
            centre();
        // False passes the event on, so the dialog still handles its own showing.
        return false;
    }

private:
    void centre()
    {
        const QWidget *owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window()
                                                        : nullptr;
        if (!owner || !owner->isVisible())
            return;
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        if (const QScreen *screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            // right() is the last pixel inside: on a screen from 0 to 1919, a frame 400 wide
            // starts at 1520 at most.
            frame.moveLeft(qBound(room.left(), frame.left(), room.right() - frame.width() + 1));
            frame.moveTop(qBound(room.top(), frame.top(), room.bottom() - frame.height() + 1));
        }
        m_dialog->move(frame.topLeft());
    }

    QDialog *m_dialog;
};

} // namespace

void makeToolDialog(QDialog *dialog, int width, int height)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (width > 0 && height > 0)
        dialog->setFixedSize(width, height);
    else if (dialog->layout())
        dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The dialog is the filter's parent and deletes it.
    new CentreOnParent(dialog);
}

} // namespace Qel3
