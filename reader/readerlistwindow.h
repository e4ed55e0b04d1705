#pragma once

#include <QColor>
#include <QDialog>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
QT_END_NAMESPACE

// What the reader's list windows (目录, 书签, 查找) share: the book's paper, ink and font,
// a list of rows (one selected at a time), a text box above it when the window has one,
// whose Up, Down, Page Up and Page Down move in the list so that the user types and picks
// without leaving it, and Enter in the box or the list, or a double click on a row, going
// where the window goes. Each window adds its own columns, buttons and keys.

namespace Qel3 {

class ReaderListWindow : public QDialog
{
    Q_OBJECT

public:
    // The brown of the page numbers (and of the other quiet columns).
    static QColor numberInk();

protected:
    // The window's size is its own (a resize, or makeToolDialog() once its layout is set).
    ReaderListWindow(const QString &objectName, const QString &title, QWidget *parent);

    // The list, with columns headed by headers (none: no header row); not editable
    // unless the window makes it so.
    QTreeWidget *makeList(const QString &objectName, const QStringList &headers, int columns);
    // The box above the list.
    QLineEdit *makeTextBox(const QString &objectName, const QString &placeholder);
    // The window's layout, its margins and spacing those of every list window.
    QVBoxLayout *makeLayout();
    // A number in the quiet ink, at the right of its column.
    static void setNumber(QTreeWidgetItem *item, int column, const QString &number);

    // Enter in the text box (inBox) or on the list.
    virtual void enterPressed(bool inBox) = 0;
    // A row double-clicked; by default as Enter on the list.
    virtual void rowActivated(QTreeWidgetItem *item, int column);
    // Another key on the list (Enter, and the moving keys of the box, are taken before);
    // true when the window took it.
    virtual bool listKeyPressed(QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_list = nullptr;
    QLineEdit *m_box = nullptr;
};

} // namespace Qel3
