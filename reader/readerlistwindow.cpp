/*
 * Builds the look and the keyboard handling that the reader's list windows have in common. The
 * constructor sets palette and font on the dialog, and Qt hands them down to the child widgets; a
 * derived window then calls the make functions and fills what they return. The list and the text
 * box get the dialog as their event filter, so eventFilter() sees their key presses first. From
 * there a key goes to the derived window as enterPressed() or listKeyPressed(), from the box to
 * the list, or on to the widget itself.
 */
#include "reader/readerlistwindow.h"

#include "reader/frmbook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Qel3 {

namespace {

// The colours of the book: paper, ink, the page numbers' brown and the cover.
const QColor kPaper(0xfb, 0xf5, 0xe6);
const QColor kInk(0x2a, 0x22, 0x1a);
const QColor kNumberInk(0x7a, 0x66, 0x4e);
const QColor kCover(0x7a, 0x3a, 0x24);

} // namespace

QColor ReaderListWindow::numberInk()
{
    return kNumberInk;
}

ReaderListWindow::ReaderListWindow(const QString &objectName, const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPaper);
    pal.setColor(QPalette::Base, kPaper);
    // darker(104) divides the brightness by 1.04, so 251 becomes about 241: a faint stripe on
    // alternate rows.
    pal.setColor(QPalette::AlternateBase, kPaper.darker(104));
    pal.setColor(QPalette::WindowText, kInk);
    pal.setColor(QPalette::Text, kInk);
    pal.setColor(QPalette::Highlight, kCover);
    pal.setColor(QPalette::HighlightedText, kPaper);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font = frmBook::pageFont();
    font.setPixelSize(14);
    setFont(font);
}

QTreeWidget *ReaderListWindow::makeList(const QString &objectName, const QStringList &headers,
                                        int columns)
{
    // The dialog owns the list as its parent. eventFilter() compares against m_list and sends keys
    // to it, so it serves one list per window.
    m_list = new QTreeWidget(this);
    m_list->setObjectName(objectName);
    m_list->setColumnCount(columns);
    if (headers.isEmpty())
        m_list->setHeaderHidden(true);
    else
        m_list->setHeaderLabels(headers);
    m_list->setRootIsDecorated(false);
    // The view measures one row and takes its height for the others, so rows of different heights
    // do not fit this list.
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->installEventFilter(this);
    // The slot is virtual, so an override in the derived window receives the double click.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ReaderListWindow::rowActivated);
    return m_list;
}

QLineEdit *ReaderListWindow::makeTextBox(const QString &objectName, const QString &placeholder)
{
    m_box = new QLineEdit(this);
    m_box->setObjectName(objectName);
    m_box->setPlaceholderText(placeholder);
    m_box->setClearButtonEnabled(true);
    m_box->installEventFilter(this);
    return m_box;
}

QVBoxLayout *ReaderListWindow::makeLayout()
{
    // Passing this installs the layout on the dialog, which accepts only one, so call this once.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    return layout;
}

void ReaderListWindow::setNumber(QTreeWidgetItem *item, int column, const QString &number)
{
    item->setText(column, number);
    item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The colour is stored in the item and therefore stays when the window's palette changes.
    item->setForeground(column, kNumberInk);
}

void ReaderListWindow::rowActivated(QTreeWidgetItem *, int)
{
    enterPressed(false);
}

bool ReaderListWindow::listKeyPressed(QKeyEvent *)
{
    return false;
}

bool ReaderListWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool box = m_box && watched == m_box;
    if (event->type() != QEvent::KeyPress || (!box && watched != m_list))
        return QDialog::eventFilter(watched, event);
    // (While a row is edited its editor has the keys.)
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Returning true keeps Enter from the widget and from QDialog, which would otherwise press
        // its default button.
        enterPressed(box);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (box) {
            // The copy passes through this filter again, now with the list as the watched object,
            // so listKeyPressed() sees it before the list moves its current row. A window with a
            // text box must therefore have made its list before keys arrive.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    if (!box && listKeyPressed(key))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace Qel3
