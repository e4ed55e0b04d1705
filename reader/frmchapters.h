#pragma once

#include "core/chapters.h"
#include "reader/readerlistwindow.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

// The table of contents, "目录": the book's chapter headings with their page numbers and a
// filter box that narrows the list as the user types. A book with volumes and chapters
// shows each volume as a grey row with its chapters under it. Enter or a double click
// chooses a heading and closes the window; Esc closes it. A book without headings shows
// "未找到章节" in place of the list. "自定义目录规则…" asks for the reader's own rule.

namespace Qel3 {

class frmChapters : public ReaderListWindow
{
    Q_OBJECT

public:
    explicit frmChapters(QWidget *parent = nullptr);
    ~frmChapters() override;

    // Fills the list afresh, empties the filter and selects the heading at index current
    // (the first one when current is -1).
    void setChapters(const QList<ChapterHeading> &chapters, qsizetype current);
    // More headings of the same book (found while its index is built): the list shows
    // them, keeping the filter typed, the selected heading and the scroll position.
    void updateChapters(const QList<ChapterHeading> &chapters);

    // The index of the selected heading in the list given to setChapters; -1 for none.
    qsizetype selectedChapter() const;
    // How many headings the filter lets through.
    int visibleCount() const;

    QLineEdit *filterBox() const { return m_filter; }
    QTreeWidget *chapterList() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *ruleButton() const { return m_rule; }
    // The row of the heading at index of the list given to setChapters.
    QTreeWidgetItem *itemOf(qsizetype index) const { return m_items.value(index); }

    static QString caption() { return QStringLiteral("目录"); }
    static QString noChaptersText() { return QStringLiteral("未找到章节"); }
    static QString ruleCaption() { return QStringLiteral("自定义目录规则…"); }

signals:
    // The user chose the heading at this index; the window has closed.
    void chapterChosen(qsizetype index);
    // "自定义目录规则…" was clicked.
    void ruleRequested();

protected:
    void enterPressed(bool inBox) override;
    void rowActivated(QTreeWidgetItem *item, int column) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFilter(const QString &text);
    void choose(QTreeWidgetItem *item);

    QLineEdit *m_filter;
    QTreeWidget *m_list;
    QLabel *m_empty;
    QPushButton *m_rule;
    QList<QTreeWidgetItem *> m_items; // by heading index
};

} // namespace Qel3
