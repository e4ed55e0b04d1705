/*
 * Shows a modal message box and returns the button pressed, unless a handler is set, which then
 * answers instead. showMessageBox() goes through askMessageBox(), so the handler gets both kinds.
 */
#include "reader/messagebox.h"

namespace Qel3 {

namespace {
MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

QMessageBox::StandardButton showMessageBox(QWidget *parent, QMessageBox::Icon icon,
                                           const QString &title, const QString &text)
{
    return askMessageBox(parent, icon, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton askMessageBox(QWidget *parent, QMessageBox::Icon icon,
                                          const QString &title, const QString &text,
                                          QMessageBox::StandardButtons buttons)
{
    if (handler())
        return handler()({parent, icon, title, text, buttons});
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void setMessageBoxHandler(MessageBoxHandler h)
{
    // An empty handler brings the real boxes back, as askMessageBox() tests it on each call.
    handler() = std::move(h);
}

} // namespace Qel3
