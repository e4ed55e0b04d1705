/*
 * Puts up message boxes with Chinese button captions or, when a handler is set, passes each
 * request to it and creates no widget. ask() waits for the answer and returns it, with show() as
 * its one-button form; notify() returns at once and leaves its box to delete itself.
 */
#include "platform/messagebox.h"

#include <QAbstractButton>

namespace Qel3 {

QMessageBox::StandardButton MessageBoxes::show(QWidget *parent, QMessageBox::Icon icon,
                                               const QString &title, const QString &text) const
{
    return ask(parent, icon, title, text, QMessageBox::Ok);
}

void MessageBoxes::notify(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                          const QString &text) const
{
    if (m_handler) {
        // The handler's answer is dropped: a notice returns nothing.
        m_handler({parent, icon, title, text, QMessageBox::Ok});
        return;
    }
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    // The box outlives this call, so it lives on the heap and frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    box->show();
}

QMessageBox::StandardButton MessageBoxes::ask(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) const
{
    if (m_handler)
        return m_handler({parent, icon, title, text, buttons, defaultButton});
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The buttons speak the program's language, whatever Qt translations are installed.
    const std::pair<QMessageBox::StandardButton, const char16_t *> captions[] = {
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Yes, u"是(&Y)"},
        {QMessageBox::No, u"否(&N)"},
        {QMessageBox::Cancel, u"取消"},
    };
    for (const auto &[which, caption] : captions) {
        // button() is null for a button the box lacks, so the table may list more than was asked
        // for: a Yes/No box skips the Ok and Cancel rows.
        if (QAbstractButton *button = box.button(which))
            button->setText(QString::fromUtf16(caption));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace Qel3
