#pragma once

#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
QT_END_NAMESPACE

// 书架: every book the reader knows, to find one among many and open it where it was
// left, to add folders of books, and to check the followed books for new chapters.

namespace Qel3 {

class MessageBoxes;
class Shelf;
class ShelfFilter;
class ShelfModel;
class ShellLauncher;

class frmShelf : public QWidget
{
    Q_OBJECT

public:
    // shelf and shell: not owned. openBook opens a book in the reader (at its remembered
    // spread) and shows the reader.
    frmShelf(Shelf *shelf, ShellLauncher *shell, std::function<void(const QString &)> openBook,
             QWidget *parent = nullptr);
    ~frmShelf() override;

    // Replaces the folder dialog of 添加文件夹… (tests); it returns the folder or nothing.
    void setFolderChooser(std::function<QString()> chooser) { m_chooseFolder = std::move(chooser); }

    ShelfModel *model() const { return m_model; }
    ShelfFilter *filter() const { return m_filter; }
    QTableView *view() const { return m_view; }
    QLineEdit *filterBox() const { return m_filterBox; }

    // The selected books (one row may stand for several places of one content).
    QStringList selectedBooks() const;
    void openSelected();
    void removeSelected();
    void showSelectedInFileManager();
    void addFolder();
    void updateSelectedOrMarked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setStatus(const QString &text);

    Shelf *m_shelf;
    ShellLauncher *m_shell;
    std::function<void(const QString &)> m_openBook;
    std::function<QString()> m_chooseFolder;
    ShelfModel *m_model;
    ShelfFilter *m_filter;
    QLineEdit *m_filterBox;
    QTableView *m_view;
    QPushButton *m_cmdCheck;
    QPushButton *m_cmdUpdate;
    QLabel *m_status;
    QProgressBar *m_progress;
};

} // namespace Qel3
