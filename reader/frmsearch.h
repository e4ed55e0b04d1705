#pragma once

#include "core/book.h"
#include "core/booksearch.h"
#include "reader/readerlistwindow.h"

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

// The search window, "查找": a word, 查找 / 下一个 (F3) / 上一个 (Shift+F3), 回到原处, and the
// list of the hits with their pages and the words around them, filled while the search
// runs on a worker thread. Enter or a double click on a hit, and 下一个 / 上一个, go to the
// hit; the first 下一个 of a search goes to the first hit at or after the reading place.
// 回到原处, or Esc once a hit was gone to, returns to the spread the search started from. A
// new word, another book or closing the window stops the search.
//
// Each hit is kept as its place only (offset, length, page: 16 bytes); the words around
// it are made for the first kListedHits hits, the ones listed; the list ends with a row
// that counts the hits not listed, which 下一个 / 上一个 still go to.

namespace Qel3 {

class BookSearchJob;

class frmSearch : public ReaderListWindow
{
    Q_OBJECT

public:
    explicit frmSearch(QWidget *parent = nullptr);
    ~frmSearch() override;

    // The book searched (null: none); an earlier search and its hits go. A search asked
    // for while the book was on its way starts now.
    void setBook(std::shared_ptr<const BookBytes> book);
    // The book is on its way (a big book whose page index is being built): a search asked
    // for meanwhile waits, saying so, and starts when setBook() gives the book.
    void waitForBook() { m_bookComing = true; }
    bool hasBook() const { return bool(m_book); }
    using TextForm = std::function<QString(const QString &)>;
    // For a book read through the 简繁 view: shown gives a text of the book as the pages
    // show it (the contexts, the word to highlight); unshown takes a typed word back to the
    // script the book is converted from, searched when the word as typed is not found.
    void setScriptForms(TextForm shown, TextForm unshown);
    // The left-hand page of the spread on show: 下一个 without a chosen hit goes to the
    // first hit after it, 上一个 to the last one before it.
    void setCurrentSpread(qint32 spread) { m_spread = spread; }
    // The reader's keys for the next and previous hit (F3, Shift+F3: ReaderActions::findNext
    // and findPrevious, not owned): in this window they press 下一个 and 上一个, with Ctrl or
    // Alt held too.
    void setFindKeys(const QAction *next, const QAction *previous);

    // Searches the word in the box.
    void find();
    void findNext();
    void findPrevious();
    bool isSearching() const;

    QLineEdit *wordBox() const { return m_word; }
    QTreeWidget *hitList() const { return m_list; }
    QLabel *statusLabel() const { return m_status; }
    // Every hit found, without the words around it.
    QList<SearchHit> hits() const;
    qsizetype hitCount() const { return m_hits.size(); }
    // The word the hits are of.
    QString searchedWord() const { return m_searched; }

    static QString caption() { return QStringLiteral("查找"); }
    static constexpr int kListedHits = 1000;
    // The hit gone to last (an index of hits()); -1 for none since the search started.
    int chosenHit() const { return m_chosen; }
    // The spread the search started from.
    qint32 startSpread() const { return m_startSpread; }
    // Back to the spread the search started from (returnRequested), when a hit was gone to.
    void returnToStart();

signals:
    // Go to the hit, which lies at place in the text of its page (and the next).
    void hitChosen(const Qel3::SearchHit &hit, const Qel3::HitPlace &place);
    // Go back to spread, where the search started.
    void returnRequested(qint32 spread);

protected:
    void enterPressed(bool inBox) override;
    void rowActivated(QTreeWidgetItem *item, int column) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void addHits(const QList<SearchHit> &hits);
    void searchFinished(SearchResult result);
    void stopSearch();
    void choose(int index);
    void showStatus();
    void listRestRow();
    SearchHit hitAt(int index) const;

    // A hit as it is kept: where it is, nothing more.
    struct FoundHit
    {
        qint64 offset;
        qint32 bytes;
        qint32 page;
    };

    BookSearchJob *m_job;
    std::shared_ptr<const BookBytes> m_book;
    QLineEdit *m_word;
    QPushButton *m_find;
    QPushButton *m_next;
    QPushButton *m_previous;
    QPushButton *m_back;
    QTreeWidget *m_list;
    QLabel *m_status;
    QList<FoundHit> m_hits;
    QTreeWidgetItem *m_restRow = nullptr; // "还有 N 处没有列出"
    int m_chosen = -1;
    qint32 m_startSpread = 0;
    QString m_searched;
    QString m_typed;
    TextForm m_shown;
    TextForm m_unshown;
    bool m_bookComing = false;
    bool m_findWaiting = false;
    bool m_triedUnshown = false;
    qint32 m_spread = 0;
    const QAction *m_nextKey = nullptr;
    const QAction *m_previousKey = nullptr;
    bool m_readError = false;
    bool m_cut = false;
};

} // namespace Qel3
