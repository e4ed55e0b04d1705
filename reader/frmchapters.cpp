#include "reader/frmchapters.h"

#include "core/config.h"
#include "reader/frmbook.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Qel3 {

namespace {

constexpr int kIndexRole = Qt::UserRole;

// The colours of the book: paper, ink, the page numbers' brown and the cover.
const QColor kPaper(0xfb, 0xf5, 0xe6);
const QColor kInk(0x2a, 0x22, 0x1a);
const QColor kNumberInk(0x7a, 0x66, 0x4e);
const QColor kCover(0x7a, 0x3a, 0x24);

} // namespace

frmChapters::frmChapters(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChapters"));
    setWindowTitle(caption());
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
    resize(340, 440);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPaper);
    pal.setColor(QPalette::Base, kPaper);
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

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtFilter"));
    m_filter->setPlaceholderText(QStringLiteral("输入文字筛选章节"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &frmChapters::applyFilter);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstChapters"));
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { choose(item); });

    m_empty = new QLabel(noChaptersText(), this);
    m_empty->setObjectName(QStringLiteral("lblNoChapters"));
    m_empty->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);
}

frmChapters::~frmChapters() = default;

void frmChapters::setChapters(const QList<ChapterHeading> &chapters, qsizetype current)
{
    const QSignalBlocker blocker(m_filter);
    m_filter->clear();
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, chapters.at(i).title);
        item->setText(1, QString::number(chapters.at(i).page));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setForeground(1, kNumberInk);
        item->setData(0, kIndexRole, qlonglong(i));
        items.append(item);
    }
    m_list->addTopLevelItems(items);

    const bool any = !chapters.isEmpty();
    m_filter->setVisible(any);
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    if (!any) {
        setFocus();
        return;
    }
    QTreeWidgetItem *selected = m_list->topLevelItem(
        int(qBound<qsizetype>(0, current, chapters.size() - 1)));
    m_list->setCurrentItem(selected);
    m_list->scrollToItem(selected, QAbstractItemView::PositionAtCenter);
    m_filter->setFocus();
}

qsizetype frmChapters::selectedChapter() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    if (!item || item->isHidden() || !item->isSelected())
        return -1;
    return qsizetype(item->data(0, kIndexRole).toLongLong());
}

int frmChapters::visibleCount() const
{
    int count = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        count += m_list->topLevelItem(i)->isHidden() ? 0 : 1;
    return count;
}

void frmChapters::applyFilter(const QString &text)
{
    const QString wanted = text.trimmed();
    QTreeWidgetItem *firstShown = nullptr;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const bool shown = item->text(0).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !firstShown)
            firstShown = item;
    }
    // The selection stays where it was while it matches, else moves to the first match.
    QTreeWidgetItem *current = m_list->currentItem();
    if (current && !current->isHidden()) {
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

bool frmChapters::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selectedChapter() >= 0)
            choose(m_list->currentItem());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The filter box passes the list's moving keys on: the user types and picks
        // without leaving it.
        if (watched == m_filter) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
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

} // namespace Qel3
