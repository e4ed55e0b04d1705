/*
 * Shows the dialogs a page's script asks for and keeps the timing that decides when to offer an
 * end to them. The caller asks the guard whether to make the offer, shows the dialog, then reports
 * the close time and the user's choice back to the guard. A stop lasts until reset().
 */
#include "browser/page/pagedialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Qel3 {

PageDialogAnswer showPageDialog(const PageDialogRequest &request)
{
    // Made on the heap: closing the window behind the dialog deletes it during exec().
    QPointer<QDialog> dialog = new QDialog(request.parent);
    dialog->setObjectName(QStringLiteral("pageDialog"));
    dialog->setWindowTitle(QStringLiteral("%1 显示").arg(request.host));
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QLabel(request.text, dialog);
    // The text comes from the page; as plain text, any markup in it is shown literally instead of
    // being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    QLineEdit *value = nullptr;
    if (request.kind == PageDialogKind::Prompt) {
        value = new QLineEdit(request.defaultValue, dialog);
        layout->addWidget(value);
    }
    QCheckBox *stop = nullptr;
    if (request.offerStop) {
        stop = new QCheckBox(QStringLiteral("禁止此网页再显示对话框"), dialog);
        stop->setObjectName(QStringLiteral("stopDialogs"));
        layout->addWidget(stop);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    if (request.kind != PageDialogKind::Alert)
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const int result = dialog->exec();
    PageDialogAnswer answer;
    // The dialog was deleted while it ran, and its child widgets with it. The default answer
    // counts as Cancel, with no value and no stop.
    if (!dialog)
        return answer;
    answer.accepted = result == QDialog::Accepted;
    answer.value = value ? value->text() : QString();
    answer.stopFurther = stop && stop->isChecked();
    delete dialog;
    return answer;
}

bool DialogLoopGuard::offersStop(qint64 nowMs) const
{
    // A dialog closed at 10000 makes one shown at 14000 offer the stop (4000 <= 5000), but not one
    // shown at 15001. The flag keeps a first dialog from being measured against the initial 0.
    return m_anyClosed && nowMs - m_lastClosedMs <= kLoopWindowMs;
}

void DialogLoopGuard::dialogClosed(qint64 nowMs, bool stopFurther)
{
    m_anyClosed = true;
    m_lastClosedMs = nowMs;
    // Once set, the stop is kept even if a later close reports false.
    m_stopped = m_stopped || stopFurther;
}

void DialogLoopGuard::reset()
{
    *this = DialogLoopGuard();
}

} // namespace Qel3
