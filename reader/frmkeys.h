#pragma once

#include <QDialog>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
class QTreeWidget;
QT_END_NAMESPACE

// "快捷键": every key and mouse gesture of the reader, made from its actions, so the list
// names what the keys do now.

namespace Qel3 {

class frmKeys : public QDialog
{
    Q_OBJECT

public:
    // One line of the list: what to press or do, and what it does.
    struct Entry
    {
        QString input;
        QString command;
    };

    // The lines for actions: each action's key, then its mouse gesture, if any; then the
    // extra lines (the boss key, the window's own gestures).
    static QList<Entry> entriesOf(const QList<QAction *> &actions, const QList<Entry> &extra);
    // An action's caption as the list shows it: without its menu mnemonic.
    static QString commandName(const QAction *action);

    explicit frmKeys(const QList<Entry> &entries, QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    static QString caption() { return QStringLiteral("快捷键"); }

private:
    QTreeWidget *m_list;
};

} // namespace Qel3
