#include "reader/frmsearch.h"

#include "core/booksearchjob.h"
#include "reader/frmbook.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace Qel3 {

namespace {

constexpr int kIndexRole = Qt::UserRole;

// The colours of the book, as in the table of contents.
const QColor kPaper(0xfb, 0xf5, 0xe6);
const QColor kInk(0x2a, 0x22, 0x1a);
const QColor kNumberInk(0x7a, 0x66, 0x4e);
const QColor kCover(0x7a, 0x3a, 0x24);

} // namespace

frmSearch::frmSearch(QWidget *parent) : QDialog(parent), m_job(new BookSearchJob(this))
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(caption());
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
    resize(420, 460);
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

    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("txtFind"));
    m_word->setPlaceholderText(QStringLiteral("输入要查找的文字"));
    m_word->setClearButtonEnabled(true);
    m_word->installEventFilter(this);
    // The hits belong to the word searched: a new word stops the search.
    connect(m_word, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_typed)
            stopSearch();
    });

    m_find = new QPushButton(QStringLiteral("查找"), this);
    m_find->setObjectName(QStringLiteral("cmdFind"));
    m_next = new QPushButton(QStringLiteral("下一个"), this);
    m_next->setObjectName(QStringLiteral("cmdNext"));
    m_previous = new QPushButton(QStringLiteral("上一个"), this);
    m_previous->setObjectName(QStringLiteral("cmdPrevious"));
    for (QPushButton *button : {m_find, m_next, m_previous})
        button->setAutoDefault(false);
    connect(m_find, &QPushButton::clicked, this, &frmSearch::find);
    connect(m_next, &QPushButton::clicked, this, &frmSearch::findNext);
    connect(m_previous, &QPushButton::clicked, this, &frmSearch::findPrevious);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstHits"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("页码"), QStringLiteral("内容")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { choose(item->data(0, kIndexRole).toInt()); });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_next);
    buttons->addWidget(m_previous);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(m_word);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    connect(m_job, &BookSearchJob::hitsFound, this, &frmSearch::addHits);
    connect(m_job, &BookSearchJob::finished, this, &frmSearch::searchFinished);
}

frmSearch::~frmSearch() = default;

void frmSearch::setBook(std::shared_ptr<const BookBytes> book)
{
    stopSearch();
    m_book = std::move(book);
    m_bookComing = false;
    if (std::exchange(m_findWaiting, false) && m_book)
        find();
}

bool frmSearch::isSearching() const
{
    return m_job->isRunning();
}

void frmSearch::stopSearch()
{
    m_job->stop();
    m_hits.clear();
    m_list->clear();
    m_searched.clear();
    m_typed.clear();
    m_readError = false;
    m_status->clear();
}

void frmSearch::find()
{
    stopSearch();
    m_searched = m_typed = m_word->text();
    m_triedUnshown = false;
    if (searchWord(m_searched).isEmpty()) {
        m_status->setText(QStringLiteral("请输入要查找的文字"));
        return;
    }
    if (!m_book && m_bookComing) {
        m_findWaiting = true;
        m_status->setText(QStringLiteral("正在为全书编页，编完即开始查找……"));
        return;
    }
    if (!m_book) {
        m_status->setText(QStringLiteral("没有可查找的书"));
        return;
    }
    m_job->start(m_book, m_searched);
    showStatus();
}

void frmSearch::addHits(const QList<SearchHit> &hits)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    for (const SearchHit &hit : hits) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, QString::number(hit.page));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setForeground(0, kNumberInk);
        item->setText(1, m_shown ? m_shown(hit.context) : hit.context);
        item->setData(0, kIndexRole, int(m_hits.size()));
        m_hits.append(hit);
        items.append(item);
    }
    const bool first = m_list->topLevelItemCount() == 0;
    m_list->addTopLevelItems(items);
    if (first && !items.isEmpty())
        m_list->setCurrentItem(items.first());
    showStatus();
}

void frmSearch::searchFinished(SearchResult result)
{
    m_readError = result == SearchResult::ReadError;
    if (result == SearchResult::Done && m_hits.isEmpty() && m_unshown && !m_triedUnshown) {
        // Not found as typed: the book may be in the other script than its pages show.
        m_triedUnshown = true;
        const QString other = m_unshown(m_typed);
        if (other != m_typed) {
            m_searched = other;
            m_job->start(m_book, m_searched);
        }
    }
    showStatus();
}

void frmSearch::setScriptForms(TextForm shown, TextForm unshown)
{
    m_shown = std::move(shown);
    m_unshown = std::move(unshown);
}

void frmSearch::showStatus()
{
    if (m_readError)
        m_status->setText(
            QStringLiteral("无法读取文件，查找未完成（已找到 %1 处）").arg(m_hits.size()));
    else if (m_job->isRunning())
        m_status->setText(QStringLiteral("正在查找…（已找到 %1 处）").arg(m_hits.size()));
    else if (m_hits.isEmpty())
        m_status->setText(QStringLiteral("未找到“%1”").arg(searchWord(m_typed)));
    else
        m_status->setText(QStringLiteral("共找到 %1 处").arg(m_hits.size()));
}

void frmSearch::findNext()
{
    if (m_typed.isEmpty() || m_word->text() != m_typed) {
        find();
        return;
    }
    if (m_hits.isEmpty())
        return;
    const QTreeWidgetItem *current = m_list->currentItem();
    int index = 0;
    if (current && current->isSelected()) {
        index = qMin(current->data(0, kIndexRole).toInt() + 1, int(m_hits.size()) - 1);
    } else {
        while (index + 1 < m_hits.size() && m_hits.at(index).page <= m_spread + 1)
            ++index;
    }
    choose(index);
}

void frmSearch::findPrevious()
{
    if (m_typed.isEmpty() || m_word->text() != m_typed) {
        find();
        return;
    }
    if (m_hits.isEmpty())
        return;
    const QTreeWidgetItem *current = m_list->currentItem();
    int index = int(m_hits.size()) - 1;
    if (current && current->isSelected()) {
        index = qMax(current->data(0, kIndexRole).toInt() - 1, 0);
    } else {
        while (index > 0 && m_hits.at(index).page >= m_spread)
            --index;
    }
    choose(index);
}

void frmSearch::choose(int index)
{
    if (index < 0 || index >= m_hits.size())
        return;
    QTreeWidgetItem *item = m_list->topLevelItem(index);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
    const SearchHit &hit = m_hits.at(index);
    int occurrence = 0;
    for (int i = index - 1; i >= 0 && m_hits.at(i).page == hit.page; --i)
        ++occurrence;
    emit hitChosen(hit, m_shown ? m_shown(m_searched) : m_searched, occurrence);
}

bool frmSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the box searches (or goes on to the next hit of the same word);
            // in the list it goes to the chosen hit.
            if (watched == m_word)
                findNext();
            else if (const QTreeWidgetItem *item = m_list->currentItem())
                choose(item->data(0, kIndexRole).toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSearch::setFindKeys(const QAction *next, const QAction *previous)
{
    m_nextKey = next;
    m_previousKey = previous;
    m_next->setToolTip(next->shortcut().toString(QKeySequence::PortableText));
    m_previous->setToolTip(previous->shortcut().toString(QKeySequence::PortableText));
}

void frmSearch::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & Qt::ShiftModifier, Qt::Key(event->key())));
    const auto is = [&pressed](const QAction *key) { return key && key->shortcut() == pressed; };
    if (is(m_nextKey) || is(m_previousKey)) {
        event->accept();
        if (is(m_previousKey))
            findPrevious();
        else
            findNext();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes the window
}

void frmSearch::hideEvent(QHideEvent *event)
{
    // A closed window searches no more; the hits found stay listed.
    m_job->stop();
    showStatus();
    QDialog::hideEvent(event);
}

} // namespace Qel3
