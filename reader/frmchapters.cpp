/*
 * Fills and filters the list of headings and reports the one the reader picks. setChapters makes a
 * row per heading, stores the heading's index in it and keeps the rows in m_items by that index,
 * whatever their place in the tree. Typing hides rows through applyFilter instead of removing
 * them, so the indexes stay valid. updateChapters rebuilds the list through setChapters, then puts
 * back filter, selection, scroll position and focus. Enter and an activated row both end in
 * choose, which closes the window before it emits the index.
 */
#include "reader/frmchapters.h"

#include "core/config.h"
#include "reader/frmbook.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Qel3 {

namespace {

constexpr int kIndexRole = Qt::UserRole;

// A volume's row: grey ink on a greyer paper.
const QColor kVolumeInk(0x6b, 0x66, 0x5e);
const QColor kVolumeRow(0xe9, 0xe4, 0xd8);

} // namespace

frmChapters::frmChapters(QWidget *parent)
    : ReaderListWindow(QStringLiteral("frmChapters"), caption(), parent)
{
    resize(340, 440);
    m_filter = makeTextBox(QStringLiteral("txtFilter"), QStringLiteral("输入文字筛选章节"));
    // textChanged, unlike textEdited, also fires for setText, which is how updateChapters gets the
    // filter applied to the new rows.
    connect(m_filter, &QLineEdit::textChanged, this, &frmChapters::applyFilter);

    m_list = makeList(QStringLiteral("lstChapters"), {}, 2);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    m_empty = new QLabel(noChaptersText(), this);
    m_empty->setObjectName(QStringLiteral("lblNoChapters"));
    m_empty->setAlignment(Qt::AlignCenter);

    m_rule = new QPushButton(ruleCaption(), this);
    m_rule->setObjectName(QStringLiteral("cmdChapterRule"));
    m_rule->setAutoDefault(false);
    connect(m_rule, &QPushButton::clicked, this, &frmChapters::ruleRequested);

    QVBoxLayout *layout = makeLayout();
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_rule, 0, Qt::AlignRight);
}

frmChapters::~frmChapters() = default;

void frmChapters::setChapters(const QList<ChapterHeading> &chapters, qsizetype current)
{
    const QSignalBlocker blocker(m_filter);
    m_filter->clear();
    m_list->clear();
    m_items.clear();
    m_items.reserve(chapters.size());
    // Volumes and chapters: each chapter under the volume before it.
    const bool twoLevels = Chapters::hasTwoLevels(chapters);
    m_list->setRootIsDecorated(twoLevels);
    QList<QTreeWidgetItem *> topLevel;
    QTreeWidgetItem *volume = nullptr;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const ChapterHeading &heading = chapters.at(i);
        auto *item = new QTreeWidgetItem;
        item->setText(0, heading.title);
        setNumber(item, 1, QString::number(heading.page));
        item->setData(0, kIndexRole, qlonglong(i));
        m_items.append(item);
        // With levels 0, 1, 1, 0, 1 the top level gets rows 0 and 3, while m_items still holds all
        // five in heading order. A chapter before the first volume has no parent to go under and
        // stays at the top level.
        if (twoLevels && heading.level == 0) {
            item->setForeground(0, kVolumeInk);
            item->setBackground(0, kVolumeRow);
            item->setBackground(1, kVolumeRow);
            volume = item;
            topLevel.append(item);
        } else if (twoLevels && volume) {
            volume->addChild(item);
        } else {
            topLevel.append(item);
        }
    }
    m_list->addTopLevelItems(topLevel);
    m_list->expandAll();

    const bool any = !chapters.isEmpty();
    m_filter->setVisible(any);
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    if (!any) {
        // The list and the filter box are hidden, so the window takes the focus itself and
        // keyPressEvent sees the keys.
        setFocus();
        return;
    }
    // The list is not empty here, so the upper bound is valid: of 12 headings, -1 gives index 0
    // and 40 gives 11.
    QTreeWidgetItem *selected = m_items.at(qBound<qsizetype>(0, current, chapters.size() - 1));
    m_list->setCurrentItem(selected);
    m_list->scrollToItem(selected, QAbstractItemView::PositionAtCenter);
    m_filter->setFocus();
}

void frmChapters::updateChapters(const QList<ChapterHeading> &chapters)
{
    // What is to be put back is read first, since setChapters empties the filter, deletes the rows
    // and moves the focus.
    const QString filter = m_filter->text();
    const bool filterFocused = m_filter->hasFocus();
    const qsizetype selected = selectedChapter();
    const QTreeWidgetItem *current = m_list->currentItem();
    const qsizetype currentIndex = current ? qsizetype(current->data(0, kIndexRole).toLongLong())
                                           : 0;
    const int scrolled = m_list->verticalScrollBar()->value();
    const QWidget *focused = QApplication::focusWidget();
    setChapters(chapters, currentIndex);
    m_filter->setText(filter); // applies it
    // Restored by index: this is the same heading as long as the new list keeps the earlier ones
    // in their places. Where nothing was selected, the selection made by setChapters is taken away
    // again.
    if (QTreeWidgetItem *item = selected >= 0 ? m_items.value(selected) : nullptr)
        m_list->setCurrentItem(item);
    else if (selected < 0)
        m_list->clearSelection();
    // Done after the selection, because making a row current can scroll the list.
    m_list->verticalScrollBar()->setValue(scrolled);
    if (!filterFocused && focused == m_list)
        m_list->setFocus();
}

qsizetype frmChapters::selectedChapter() const
{
    // A row can stay current when the filter hides it or the selection is cleared, so being
    // current is not enough to count as selected.
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item || item->isHidden() || !item->isSelected())
        return -1;
    return qsizetype(item->data(0, kIndexRole).toLongLong());
}

int frmChapters::visibleCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [](const QTreeWidgetItem *item) { return !item->isHidden(); }));
}

void frmChapters::applyFilter(const QString &text)
{
    // Spaces at the ends do not matter, and blank text shows every row, as each title contains the
    // empty string.
    const QString wanted = text.trimmed();
    QTreeWidgetItem *firstShown = nullptr;
    for (QTreeWidgetItem *item : std::as_const(m_items)) {
        const bool shown = item->text(0).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        // Taken before volumes are brought back, so when only a chapter matches, the selection can
        // move to that chapter and not to its volume.
        if (shown && !firstShown)
            firstShown = item;
    }
    // A volume stays in sight while one of its chapters matches.
    for (QTreeWidgetItem *item : std::as_const(m_items)) {
        if (item->parent() && !item->isHidden())
            item->parent()->setHidden(false);
    }
    // The selection stays where it was while it matches, else moves to the first match.
    QTreeWidgetItem *current = m_list->currentItem();
    if (current && !current->isHidden()) {
        // A filter without matches clears the selection but can leave the row current; once
        // visible again, the row is selected again.
        current->setSelected(true);
        m_list->scrollToItem(current);
    } else if (firstShown) {
        m_list->setCurrentItem(firstShown);
    } else {
        m_list->clearSelection();
    }
}

void frmChapters::choose(QTreeWidgetItem *item)
{
    if (!item || item->isHidden())
        return;
    const qsizetype index = qsizetype(item->data(0, kIndexRole).toLongLong());
    close();
    emit chapterChosen(index);
}

void frmChapters::enterPressed(bool)
{
    // After a filter that matches nothing there is no selection, and Enter leaves the window open.
    if (selectedChapter() >= 0)
        choose(m_list->currentItem());
}

void frmChapters::rowActivated(QTreeWidgetItem *item, int)
{
    choose(item);
}

void frmChapters::keyPressEvent(QKeyEvent *event)
{
    // Enter reaches the window itself only where the list and the filter box are hidden:
    // a book without headings has nothing to choose.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes the window
}

void frmChapters::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Scrolled again now that the list has its size: before, the middle of an empty view
    // would hide the volume above the first chapter.
    if (QTreeWidgetItem *current = m_list->currentItem())
        m_list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

} // namespace Qel3
