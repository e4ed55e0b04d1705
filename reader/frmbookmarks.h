#pragma once

#include "core/bookmemory.h"
#include "reader/readerlistwindow.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
QT_END_NAMESPACE

// The bookmarks of the book, "书签": page, label and when each was made, newest first.
// 转到 (or Enter, or a double click) goes to the bookmark's spread and closes the window;
// 重命名 edits the label in the list (F2 too); 删除 (or Delete) takes the bookmark away.

namespace Qel3 {

class frmBookmarks : public ReaderListWindow
{
    Q_OBJECT

public:
    explicit frmBookmarks(QWidget *parent = nullptr);

    // The list afresh, newest first; the selection stays on the same bookmark if it is
    // still there.
    void setBookmarks(const QList<Bookmark> &bookmarks);

    QTreeWidget *bookmarkList() const { return m_list; }
    // The bookmark selected; created 0 for none.
    Bookmark selectedBookmark() const;

    void goToSelected();
    void renameSelected();
    void removeSelected();

    static QString caption() { return QStringLiteral("书签"); }

signals:
    void spreadChosen(qint32 spread);
    void renameRequested(qint64 created, const QString &label);
    void removeRequested(qint64 created);

protected:
    void enterPressed(bool inBox) override;
    void rowActivated(QTreeWidgetItem *item, int column) override;
    bool listKeyPressed(QKeyEvent *event) override;

private:
    QList<Bookmark> m_bookmarks;
    QTreeWidget *m_list;
    QLabel *m_empty;
    QPushButton *m_go;
    QPushButton *m_rename;
    QPushButton *m_remove;
    bool m_filling = false;
};

} // namespace Qel3
