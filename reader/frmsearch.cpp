/*
 * Searches the book for a typed word, lists the hits as they arrive and steps through them. find()
 * starts m_job, which reports through addHits() and searchFinished(); picking a hit goes through
 * choose(), which emits hitChosen for the reader to follow. m_hits holds every hit reported while
 * the list shows the first kListedHits, and row i of the list is hit i. stopSearch() clears this
 * shared state and must run before the word or the book is replaced, since hits are offsets into
 * one book.
 */
#include "reader/frmsearch.h"

#include "core/booksearchjob.h"
#include "reader/frmbook.h"
#include "reader/tooldialog.h"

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

// Column 0 of a hit's row stores under this role the hit's index in m_hits. The rest row has no
// such value.
constexpr int kIndexRole = Qt::UserRole;

} // namespace

frmSearch::frmSearch(QWidget *parent)
    : ReaderListWindow(QStringLiteral("frmSearch"), caption(), parent)
    , m_job(new BookSearchJob(this))
{
    m_word = makeTextBox(QStringLiteral("txtFind"), QStringLiteral("输入要查找的文字"));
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
    m_back = new QPushButton(QStringLiteral("回到原处"), this);
    m_back->setObjectName(QStringLiteral("cmdBack"));
    m_back->setToolTip(QStringLiteral("回到开始查找时的那一页（Esc）"));
    m_back->setEnabled(false);
    // In a QDialog, Enter would otherwise press an auto-default button; here it is left to
    // enterPressed().
    for (QPushButton *button : {m_find, m_next, m_previous, m_back})
        button->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &frmSearch::returnToStart);
    connect(m_find, &QPushButton::clicked, this, &frmSearch::find);
    connect(m_next, &QPushButton::clicked, this, &frmSearch::findNext);
    connect(m_previous, &QPushButton::clicked, this, &frmSearch::findPrevious);

    m_list = makeList(QStringLiteral("lstHits"), {QStringLiteral("页码"), QStringLiteral("内容")},
                      2);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A hit picked in the list is where 下一个 and 上一个 go on from.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // An empty selection leaves m_chosen alone, which choose() relies on when it clears the
        // selection for a hit that has no row.
        const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
        if (!selected.isEmpty() && selected.first() != m_restRow)
            m_chosen = selected.first()->data(0, kIndexRole).toInt();
    });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_next);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_back);
    QVBoxLayout *layout = makeLayout();
    layout->addWidget(m_word);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    makeToolDialog(this, 420, 460);
    connect(m_job, &BookSearchJob::hitsFound, this, &frmSearch::addHits);
    connect(m_job, &BookSearchJob::finished, this, &frmSearch::searchFinished);
}

frmSearch::~frmSearch() = default;

// Drops the old book's hits before the new one comes in. A search asked for while the book was
// still coming starts now, with whatever the box holds by this time.
void frmSearch::setBook(std::shared_ptr<const BookBytes> book)
{
    stopSearch();
    m_book = std::move(book);
    m_bookComing = false;
    // exchange() comes first in the test so that the waiting request is used up even when no book
    // arrived.
    if (std::exchange(m_findWaiting, false) && m_book)
        find();
}

bool frmSearch::isSearching() const
{
    return m_job->isRunning();
}

// Puts the window back to "nothing searched". The start spread and the 回到原处 button are left as
// they are, so typing another word does not take away the way back.
void frmSearch::stopSearch()
{
    m_job->stop();
    m_hits.clear();
    // clear() can keep the memory reserved; after a search with very many hits, squeeze() gives it
    // back.
    m_hits.squeeze();
    m_list->clear();
    // clear() on the list has deleted this row, so the pointer must go too, or listRestRow() would
    // write to a dead item.
    m_restRow = nullptr;
    m_chosen = -1;
    m_searched.clear();
    m_typed.clear();
    m_readError = false;
    m_cut = false;
    m_status->clear();
}

void frmSearch::find()
{
    stopSearch();
    // Set after stopSearch(), which empties both. m_typed stays equal to the box, while m_searched
    // may later become the word in the other script.
    m_searched = m_typed = m_word->text();
    m_triedUnshown = false;
    // The place 回到原处 leads to. The button stays off until choose() has gone to a hit.
    m_startSpread = m_spread;
    m_back->setEnabled(false);
    if (searchWord(m_searched).isEmpty()) {
        m_status->setText(QStringLiteral("请输入要查找的文字"));
        return;
    }
    // The pages are still being made, so the request is remembered and setBook() carries it out.
    if (!m_book && m_bookComing) {
        m_findWaiting = true;
        m_status->setText(QStringLiteral("正在为全书编页，编完即开始查找……"));
        return;
    }
    if (!m_book) {
        m_status->setText(QStringLiteral("没有可查找的书"));
        return;
    }
    SearchOptions options;
    // Rows past kListedHits are not shown, so no more contexts than that are asked for.
    options.contextLimit = kListedHits;
    m_job->start(m_book, m_searched, options);
    showStatus();
}

QList<SearchHit> frmSearch::hits() const
{
    QList<SearchHit> all;
    all.reserve(m_hits.size());
    for (int i = 0; i < m_hits.size(); ++i)
        all.append(hitAt(i));
    return all;
}

// Rebuilds a hit from the few fields kept for it; its context is left empty, as that text went
// into the list row. The index must be within m_hits.
SearchHit frmSearch::hitAt(int index) const
{
    const FoundHit &found = m_hits.at(index);
    SearchHit hit;
    hit.offset = found.offset;
    hit.bytes = found.bytes;
    hit.page = found.page;
    return hit;
}

// Keeps one last row telling how many hits have no row of their own: 30 hits beyond kListedHits
// read as 30. It is made once, then just its text changes.
void frmSearch::listRestRow()
{
    const qsizetype rest = m_hits.size() - kListedHits;
    if (rest <= 0)
        return;
    if (!m_restRow) {
        m_restRow = new QTreeWidgetItem;
        m_restRow->setForeground(1, numberInk());
        // Enabled but not selectable, so it cannot become the chosen hit.
        m_restRow->setFlags(Qt::ItemIsEnabled);
        m_list->addTopLevelItem(m_restRow);
    }
    m_restRow->setText(1, QStringLiteral("……还有 %1 处没有列出（按 F3 接着看）").arg(rest));
}

// Called for each batch of hits. Every hit goes into m_hits, so the count is right and 下一个 can go
// past the listed ones; rows are made while there are fewer than kListedHits.
void frmSearch::addHits(const QList<SearchHit> &hits)
{
    QList<QTreeWidgetItem *> items;
    for (const SearchHit &hit : hits) {
        if (m_hits.size() < kListedHits) {
            auto *item = new QTreeWidgetItem;
            setNumber(item, 0, QString::number(hit.page));
            item->setText(1, m_shown ? m_shown(hit.context) : hit.context);
            // Read before the hit is appended, so the size is this hit's own index: 0 for the
            // first.
            item->setData(0, kIndexRole, int(m_hits.size()));
            items.append(item);
        }
        m_hits.append({hit.offset, hit.bytes, hit.page});
    }
    // Asked before the new rows go in. NoUpdate makes the first row current without selecting it,
    // so m_chosen stays -1 and findNext() still starts from the reading place.
    const bool first = m_list->topLevelItemCount() == 0;
    m_list->addTopLevelItems(items);
    // The first row is where the keys start in the list; it is not gone to until asked.
    if (first && !items.isEmpty())
        m_list->setCurrentItem(items.first(), 0, QItemSelectionModel::NoUpdate);
    // Comes after the new rows, so the rest row stands last; once it exists the list is full and
    // no hit rows follow it.
    listRestRow();
    showStatus();
}

void frmSearch::searchFinished(SearchResult result)
{
    m_readError = result == SearchResult::ReadError;
    m_cut = result == SearchResult::Cut;
    // Just a complete search with no hits earns a second try; after a read error or a cut the word
    // may still be in the unread part. m_triedUnshown is set first, so a second empty result ends
    // here.
    if (result == SearchResult::Done && m_hits.isEmpty() && m_unshown && !m_triedUnshown) {
        // Not found as typed: the book may be in the other script than its pages show.
        m_triedUnshown = true;
        const QString other = m_unshown(m_typed);
        // If the conversion changes nothing, the same search would fail again. Otherwise
        // m_searched alone changes: m_typed must keep matching the box, or findNext() would take
        // it for a new word.
        if (other != m_typed) {
            m_searched = other;
            SearchOptions options;
            options.contextLimit = kListedHits;
            m_job->start(m_book, m_searched, options);
        }
    }
    showStatus();
}

// shown turns a hit's context into the script of the pages, unshown turns the typed word into the
// other one. Either may be empty, which skips that step. Rows already listed are not converted
// again.
void frmSearch::setScriptForms(TextForm shown, TextForm unshown)
{
    m_shown = std::move(shown);
    m_unshown = std::move(unshown);
}

void frmSearch::showStatus()
{
    // The order of the tests matters: a broken-off search is told before its hits are counted as a
    // full result, and a running one before "not found", since no hits so far proves nothing.
    if (m_cut)
        m_status->setText(QStringLiteral("书的文件在查找时变短了，查找未完成（已找到 %1 处）")
                              .arg(m_hits.size()));
    else if (m_readError)
        m_status->setText(
            QStringLiteral("无法读取文件，查找未完成（已找到 %1 处）").arg(m_hits.size()));
    else if (m_job->isRunning())
        m_status->setText(QStringLiteral("正在查找…（已找到 %1 处）").arg(m_hits.size()));
    else if (m_hits.isEmpty())
        m_status->setText(QStringLiteral("未找到“%1”").arg(searchWord(m_typed)));
    else if (m_hits.size() > kListedHits)
        m_status->setText(
            QStringLiteral("共找到 %1 处（列出前 %2 处）").arg(m_hits.size()).arg(kListedHits));
    else
        m_status->setText(QStringLiteral("共找到 %1 处").arg(m_hits.size()));
}

// Starts a search when the box no longer matches the last one, without going to a hit; on the same
// word it moves one hit on.
void frmSearch::findNext()
{
    if (m_typed.isEmpty() || m_word->text() != m_typed) {
        find();
        return;
    }
    if (m_hits.isEmpty())
        return;
    // With a hit chosen it goes one further and stops at the last: of 5 hits, index 4 stays 4.
    // With none chosen, hits on pages 3, 8 and 12 and the spread at 8 give index 1; a spread past
    // them all gives the last.
    int index = 0;
    if (m_chosen >= 0) {
        index = qMin(m_chosen + 1, int(m_hits.size()) - 1);
    } else {
        // The first hit at or after the reading place (the spread on show).
        while (index + 1 < m_hits.size() && m_hits.at(index).page < m_spread)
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
    // The mirror of findNext(): with none chosen it walks back to the last hit before the spread.
    // Pages 3, 8 and 12 with the spread at 8 give index 0, as page 8 is not before it. If no hit
    // lies before, the first is taken.
    int index = int(m_hits.size()) - 1;
    if (m_chosen >= 0) {
        index = qMax(m_chosen - 1, 0);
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
    m_chosen = index;
    // Rows and hits share their index up to kListedHits. Selecting the row sets m_chosen again to
    // the same value. A later hit has no row, so the status line tells its number instead.
    if (QTreeWidgetItem *item = index < kListedHits ? m_list->topLevelItem(index) : nullptr) {
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    } else {
        m_list->clearSelection();
        m_status->setText(QStringLiteral("第 %1 处，共 %2 处（列出前 %3 处）")
                              .arg(index + 1)
                              .arg(m_hits.size())
                              .arg(kListedHits));
    }
    const SearchHit hit = hitAt(index);
    m_back->setEnabled(true);
    // Placed in the bytes and the index it was found in.
    emit hitChosen(hit, m_book ? placeHit(*m_book->source, m_book->index, hit) : HitPlace());
}

// The button's enabled state doubles as the note that a hit was gone to. It is switched off before
// the signal, so a second call does nothing until another hit is chosen.
void frmSearch::returnToStart()
{
    if (!m_back->isEnabled())
        return;
    m_back->setEnabled(false);
    emit returnRequested(m_startSpread);
}

// Enter in the box searches (or goes on to the next hit of the same word); in the list it
// goes to the chosen hit.
void frmSearch::enterPressed(bool inBox)
{
    if (inBox)
        findNext();
    else if (const QTreeWidgetItem *item = m_list->currentItem(); item && item != m_restRow)
        choose(item->data(0, kIndexRole).toInt());
}

void frmSearch::rowActivated(QTreeWidgetItem *item, int)
{
    // The rest row has no stored index; it would read as 0 and lead to the first hit.
    if (item != m_restRow)
        choose(item->data(0, kIndexRole).toInt());
}

// Neither action may be null. The window keeps the pointers without owning them, so the actions
// must stay alive as long as it handles keys. The key comparison reads their shortcuts afresh,
// while the tooltips are set here once.
void frmSearch::setFindKeys(const QAction *next, const QAction *previous)
{
    m_nextKey = next;
    m_previousKey = previous;
    m_next->setToolTip(next->shortcut().toString(QKeySequence::PortableText));
    m_previous->setToolTip(previous->shortcut().toString(QKeySequence::PortableText));
}

void frmSearch::keyPressEvent(QKeyEvent *event)
{
    // Of the modifiers just Shift is kept, which tells F3 from Shift+F3; Ctrl or a keypad flag
    // does not stop a match.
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
    // Esc closes the window, back at the spread the search started from once a hit was
    // gone to.
    if (event->key() == Qt::Key_Escape)
        returnToStart();
    // Esc goes on to QDialog after returnToStart(), and there it rejects the dialog.
    QDialog::keyPressEvent(event);
}

void frmSearch::hideEvent(QHideEvent *event)
{
    // A closed window searches no more; the hits found stay listed.
    m_job->stop();
    // Redone after the stop, so the line no longer speaks of a search under way.
    showStatus();
    QDialog::hideEvent(event);
}

} // namespace Qel3
