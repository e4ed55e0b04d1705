/*
 * Lists a book's bookmarks and turns buttons and keys into signals, without changing a stored
 * bookmark itself. setBookmarks keeps a copy of the list and builds one row per mark, and each row
 * carries its mark's creation time, by which selectedBookmark finds the mark in the copy again.
 * The reader window answers a rename or removal by updating its store and calling setBookmarks
 * with the new list.
 */
#include "reader/frmbookmarks.h"

#include "reader/frmbook.h"
#include "reader/tooldialog.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Qel3 {

namespace {

// Column 0 of each row holds the mark's creation time under this role. It identifies the row,
// since labels need not be unique.
constexpr int kCreatedRole = Qt::UserRole;

} // namespace

frmBookmarks::frmBookmarks(QWidget *parent)
    : ReaderListWindow(QStringLiteral("frmBookmarks"), caption(), parent)
{
    m_list = makeList(QStringLiteral("lstBookmarks"),
                      {QStringLiteral("页码"), QStringLiteral("书签"), QStringLiteral("添加时间")},
                      3);
    // Only the label is edited (F2 or 重命名), never the page or the time.
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // itemChanged also fires for changes made by code, so m_filling mutes it while setBookmarks
    // builds the rows. Without that, filling the list would send rename requests.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (m_filling || column != 1)
            return;
        const QString label = item->text(1).trimmed().left(BookMemory::kMaxLabelLength);
        // The reader window answers this by filling the visible list afresh, which deletes the
        // item, so nothing may use it after the signal.
        emit renameRequested(item->data(0, kCreatedRole).toLongLong(), label);
    });

    m_empty = new QLabel(QStringLiteral("没有书签。点书上的红丝带或按 Ctrl+D 添加。"), this);
    m_empty->setObjectName(QStringLiteral("lblNoBookmarks"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);

    m_go = new QPushButton(QStringLiteral("转到"), this);
    m_go->setObjectName(QStringLiteral("cmdGo"));
    m_rename = new QPushButton(QStringLiteral("重命名"), this);
    m_rename->setObjectName(QStringLiteral("cmdRename"));
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_remove->setObjectName(QStringLiteral("cmdDelete"));
    for (QPushButton *button : {m_go, m_rename, m_remove})
        button->setAutoDefault(false);
    connect(m_go, &QPushButton::clicked, this, &frmBookmarks::goToSelected);
    connect(m_rename, &QPushButton::clicked, this, &frmBookmarks::renameSelected);
    connect(m_remove, &QPushButton::clicked, this, &frmBookmarks::removeSelected);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_go);
    buttons->addWidget(m_rename);
    buttons->addWidget(m_remove);
    QVBoxLayout *layout = makeLayout();
    // List and notice have the same stretch because setBookmarks shows just one of them at a time.
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);
    layout->addLayout(buttons);
    makeToolDialog(this, 440, 380);
}

void frmBookmarks::setBookmarks(const QList<Bookmark> &bookmarks)
{
    // Read before the list is cleared, as it depends on the current row. It is 0 when nothing is
    // selected.
    const qint64 selected = selectedBookmark().created;
    m_filling = true;
    m_bookmarks = bookmarks;
    m_list->clear();
    QTreeWidgetItem *current = nullptr;
    for (const Bookmark &mark : bookmarks) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // Spread 0 is the opening one, whose text stands on page 1, so 0 is shown as 1 while 4
        // stays 4.
        setNumber(item, 0, QString::number(mark.spread == 0 ? 1 : mark.spread));
        // One line each, whatever the label holds.
        item->setText(
            1, QString(mark.label)
                   .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")));
        item->setText(2, QDateTime::fromMSecsSinceEpoch(mark.created)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        item->setForeground(2, numberInk());
        item->setData(0, kCreatedRole, mark.created);
        // The first row is the fallback, and the row selected before replaces it. With marks made
        // at 300, 200 and 100 and 200 selected, current is first 300, then 200, and 100 leaves it
        // alone.
        if (mark.created == selected || !current)
            current = item;
    }
    m_filling = false;
    const bool any = !bookmarks.isEmpty();
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    for (QPushButton *button : {m_go, m_rename, m_remove})
        button->setEnabled(any);
    if (current) {
        m_list->setCurrentItem(current);
        m_list->setFocus();
    }
}

Bookmark frmBookmarks::selectedBookmark() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return {};
    const qint64 created = item->data(0, kCreatedRole).toLongLong();
    for (const Bookmark &mark : m_bookmarks) {
        if (mark.created == created)
            return mark;
    }
    return {};
}

void frmBookmarks::goToSelected()
{
    // A copy, so it stays valid whatever closing the window or the signal's receiver does to the
    // list.
    const Bookmark mark = selectedBookmark();
    if (mark.created == 0)
        return;
    close();
    emit spreadChosen(mark.spread);
}

// Only opens the editor on the label. The finished text comes back through the itemChanged
// handler, which sends the request.
void frmBookmarks::renameSelected()
{
    if (QTreeWidgetItem *item = m_list->currentItem())
        m_list->editItem(item, 1);
}

// The row stays until setBookmarks is called again, so nothing has to be undone here if the user
// answers No to the reader window's question.
void frmBookmarks::removeSelected()
{
    const Bookmark mark = selectedBookmark();
    if (mark.created != 0)
        emit removeRequested(mark.created);
}

void frmBookmarks::enterPressed(bool)
{
    goToSelected();
}

void frmBookmarks::rowActivated(QTreeWidgetItem *, int column)
{
    // A double click on the label edits it.
    if (column != 1)
        goToSelected();
}

// Returns true for the two keys it acts on and false for the others.
bool frmBookmarks::listKeyPressed(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F2) {
        renameSelected();
        return true;
    }
    if (event->key() != Qt::Key_Delete)
        return false;
    removeSelected();
    return true;
}

} // namespace Qel3
