/*
 * Lists keys and mouse gestures with what they do. entriesOf() turns actions into lines, using
 * commandName() for their captions, and the constructor shows such lines in a two-column list. The
 * list is filled once, so a shortcut changed later shows up when a new dialog is made.
 */
#include "reader/frmkeys.h"

#include "reader/readeractions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Qel3 {

// Takes out the whole "(&G)" before any lone ampersand; the other way round, 目录(&G) would end as
// 目录(G). A caption such as "&Find" becomes "Find".
QString frmKeys::commandName(const QAction *action)
{
    QString name = action->text();
    // "目录(&G)" is 目录; "打开(&O)" is 打开.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    name.remove(mnemonic);
    name.remove(QLatin1Char('&'));
    return name.trimmed();
}

QList<frmKeys::Entry> frmKeys::entriesOf(const QList<QAction *> &actions, const QList<Entry> &extra)
{
    QList<Entry> entries;
    for (const QAction *action : actions) {
        // An action with both a key and a gesture gives two lines, one with neither gives none.
        // shortcut() is the action's first key, so further ones are not listed.
        if (!action->shortcut().isEmpty())
            entries.append(
                {action->shortcut().toString(QKeySequence::NativeText), commandName(action)});
        const QString gesture = ReaderActions::gestureOf(action);
        if (!gesture.isEmpty())
            entries.append({gesture, commandName(action)});
    }
    entries.append(extra);
    return entries;
}

frmKeys::frmKeys(const QList<Entry> &entries, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKeys"));
    setWindowTitle(caption());
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstKeys"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("按键或鼠标"), QStringLiteral("作用")});
    m_list->setAlternatingRowColors(true);
    // Each item is created with the list as its parent, which adds the row and makes the list its
    // owner.
    for (const Entry &entry : entries)
        new QTreeWidgetItem(m_list, {entry.input, entry.command});
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // Qt gives the Close button the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(480, 720);
}

} // namespace Qel3
