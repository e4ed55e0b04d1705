#pragma once

#include "core/chapters.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

// The table of contents, "目录": the book's chapter headings with their page numbers and a
// filter box that narrows the list as the user types. Enter or a double click chooses a
// heading and closes the window; Esc closes it. A book without headings shows
// "未找到章节" and nothing else.

namespace Qel3 {

class frmChapters : public QDialog
{
    Q_OBJECT

public:
    explicit frmChapters(QWidget *parent = nullptr);
    ~frmChapters() override;

    // Fills the list afresh, empties the filter and selects the heading at index current
    // (the first one when current is -1).
    void setChapters(const QList<ChapterHeading> &chapters, qsizetype current);

    // The index of the selected heading in the list given to setChapters; -1 for none.
    qsizetype selectedChapter() const;
    // How many headings the filter lets through.
    int visibleCount() const;

    QLineEdit *filterBox() const { return m_filter; }
    QTreeWidget *chapterList() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }

    static QString caption() { return QStringLiteral("目录"); }
    static QString noChaptersText() { return QStringLiteral("未找到章节"); }

signals:
    // The user chose the heading at this index; the window has closed.
    void chapterChosen(qsizetype index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyFilter(const QString &text);
    void choose(QTreeWidgetItem *item);

    QLineEdit *m_filter;
    QTreeWidget *m_list;
    QLabel *m_empty;
};

} // namespace Qel3
