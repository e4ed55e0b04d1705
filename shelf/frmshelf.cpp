/*
 * Builds the 书架 window and turns clicks, keys and menu choices into calls on Shelf. ShelfModel
 * lists the books, ShelfFilter narrows and sorts them, and the table shows the filter, so its rows
 * are the filter's and a book is known by the path under PathRole. Answers come back as Shelf
 * signals, which the constructor's lambdas turn into text in the one status label. That label also
 * carries the book count, which gives way while a scan or a check runs. Shelf does the scanning,
 * checking and updating; the window keeps no list of books of its own.
 */
#include "shelf/frmshelf.h"

#include "core/localpath.h"
#include "platform/shell.h"
#include "shelf/shelf.h"
#include "shelf/shelfmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace Qel3 {

frmShelf::frmShelf(Shelf *shelf, ShellLauncher *shell,
                   std::function<void(const QString &)> openBook, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_shelf(shelf)
    , m_shell(shell)
    , m_openBook(std::move(openBook))
    , m_model(new ShelfModel(shelf, this))
    , m_filter(new ShelfFilter(this))
{
    setObjectName(QStringLiteral("frmShelf"));
    setWindowTitle(QStringLiteral("书架"));
    resize(1120, 600);

    m_filterBox = new QLineEdit(this);
    m_filterBox->setObjectName(QStringLiteral("txtFilter"));
    m_filterBox->setPlaceholderText(QStringLiteral("筛选：书名或文件夹"));
    m_filterBox->setClearButtonEnabled(true);
    auto *cmdAddFolder = new QPushButton(QStringLiteral("添加文件夹…"), this);
    cmdAddFolder->setObjectName(QStringLiteral("cmdAddFolder"));
    m_cmdCheck = new QPushButton(QStringLiteral("全部检查更新"), this);
    m_cmdCheck->setObjectName(QStringLiteral("cmdCheckAll"));
    m_cmdUpdate = new QPushButton(QStringLiteral("更新"), this);
    m_cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    m_cmdUpdate->setToolTip(QStringLiteral("下载选中的书（或所有有更新的书）的新章节"));
    auto *cmdRemove = new QPushButton(QStringLiteral("移出书架"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setToolTip(QStringLiteral("从书架上拿掉选中的书，文件还在"));
    auto *cmdShow = new QPushButton(QStringLiteral("打开所在文件夹"), this);
    cmdShow->setObjectName(QStringLiteral("cmdShowFolder"));

    // The filter sits between model and view, so the view's indexes belong to the filter and must
    // not be handed to m_model without mapping them.
    m_filter->setSourceModel(m_model);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lstBooks"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    // Turning sorting on sorts at once by whatever column the header has set, so the wanted order,
    // last read first, is given after it.
    m_view->sortByColumn(ShelfModel::LastRead, Qt::DescendingOrder);
    m_view->setWordWrap(false);
    // Cutting the middle keeps both ends of a long path or title in sight.
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured over ten thousand rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height follows the window's font: a font 16 pixels high gives rows of 22.
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // One width for each column, in ShelfModel's column order. The loop below reads up to
    // ColumnCount, so a new column needs its width here, at the same position. The last section
    // stretches over what is left, so its number does not decide what is seen.
    const int widths[] = {190, 250, 70, 90, 140, 120, 140, 90};
    for (int column = 0; column < ShelfModel::ColumnCount; ++column)
        m_view->setColumnWidth(column, widths[column]);
    // Without this policy the view does not send customContextMenuRequested, and the menu made
    // below would not open.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Puts eventFilter before the table's own key handling, for the Delete key.
    m_view->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("barCheck"));
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    auto *chkAtStart = new QCheckBox(QStringLiteral("启动时检查更新（每天最多一次）"), this);
    chkAtStart->setObjectName(QStringLiteral("chkCheckAtStart"));
    // Set before toggled is connected, so that showing the stored choice does not write it back to
    // the store.
    chkAtStart->setChecked(m_shelf->store()->checksAtStart());
    connect(chkAtStart, &QCheckBox::toggled, m_shelf->store(), &ShelfStore::setChecksAtStart);

    auto *top = new QHBoxLayout;
    top->addWidget(m_filterBox, 1);
    top->addWidget(cmdAddFolder);
    top->addWidget(m_cmdCheck);
    top->addWidget(m_cmdUpdate);
    top->addWidget(cmdRemove);
    top->addWidget(cmdShow);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(chkAtStart);
    bottom->addWidget(m_progress);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);

    connect(m_filterBox, &QLineEdit::textChanged, m_filter, &ShelfFilter::setWords);
    connect(m_filterBox, &QLineEdit::returnPressed, this, [this] {
        // Return in the filter box opens the first row that passed the filter when no row is
        // current, so a book can be found and opened without leaving the box. When a row is
        // current already, that one is opened.
        if (!m_view->currentIndex().isValid() && m_filter->rowCount() > 0)
            m_view->setCurrentIndex(m_filter->index(0, 0));
        openSelected();
    });
    connect(m_view, &QAbstractItemView::activated, this, &frmShelf::openSelected);
    connect(cmdAddFolder, &QPushButton::clicked, this, &frmShelf::addFolder);
    connect(m_cmdCheck, &QPushButton::clicked, this, [this] {
        // One button starts and stops the check, going by the real state of the check and not by
        // its label. The label turns to 停止检查 with the first checkProgress and back with
        // checkFinished.
        if (m_shelf->isChecking())
            m_shelf->cancelCheck();
        else
            m_shelf->checkAll();
    });
    connect(m_cmdUpdate, &QPushButton::clicked, this, &frmShelf::updateSelectedOrMarked);
    connect(cmdRemove, &QPushButton::clicked, this, &frmShelf::removeSelected);
    connect(cmdShow, &QPushButton::clicked, this, &frmShelf::showSelectedInFileManager);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu lives on the stack: exec returns only once it is closed, and the chosen action
        // has run by then.
        QMenu menu(this);
        menu.addAction(QStringLiteral("打开"), this, &frmShelf::openSelected);
        menu.addAction(QStringLiteral("更新"), this, &frmShelf::updateSelectedOrMarked);
        menu.addAction(QStringLiteral("打开所在文件夹"), this,
                       &frmShelf::showSelectedInFileManager);
        menu.addSeparator();
        menu.addAction(QStringLiteral("移出书架"), this, &frmShelf::removeSelected);
        // A scrolling view reports the position in its viewport's coordinates, which leave out the
        // header, so the viewport does the mapping.
        menu.exec(m_view->viewport()->mapToGlobal(at));
    });

    connect(m_shelf, &Shelf::scanProgress, this, [this](const QString &folder, int found) {
        setStatus(QStringLiteral("正在读取 %1：已找到 %2 本书")
                      .arg(QDir::toNativeSeparators(displayPath(folder)))
                      .arg(found));
    });
    connect(m_shelf, &Shelf::scanFinished, this,
            [this](const QString &folder, int books, int unreadable) {
                QString text = QStringLiteral("%1：%2 本书")
                                   .arg(QDir::toNativeSeparators(displayPath(folder)))
                                   .arg(books);
                // The part about unreadable files and folders is added only when there are some,
                // so a scan without trouble ends in the plain book count.
                if (unreadable > 0)
                    text += QStringLiteral("，%1 个文件或文件夹无法读取").arg(unreadable);
                setStatus(text);
            });
    connect(m_shelf, &Shelf::checkProgress, this, [this](int done, int total) {
        // At least 1 as the maximum, because a range of 0 to 0 turns a QProgressBar into a busy
        // indicator with no value.
        m_progress->setRange(0, qMax(1, total));
        m_progress->setValue(done);
        m_progress->show();
        m_cmdCheck->setText(QStringLiteral("停止检查"));
        setStatus(QStringLiteral("正在检查更新：%1/%2").arg(done).arg(total));
    });
    connect(m_shelf, &Shelf::checkFinished, this, [this](int checked, int withNew, int failed) {
        m_progress->hide();
        auto *chkAtStart = new QCheckBox(QStringLiteral("启动时检查更新（每天最多一次）"), this);
        chkAtStart->setObjectName(QStringLiteral("chkCheckAtStart"));
        chkAtStart->setChecked(m_shelf->store()->checksAtStart());
        connect(chkAtStart, &QCheckBox::toggled, m_shelf->store(), &ShelfStore::setChecksAtStart);
        m_cmdCheck->setText(QStringLiteral("全部检查更新"));
        // Two cases with nothing checked are told apart: with no followed book at all the text
        // says so, while followed books that could not be checked still give the counts.
        QString text =
            m_shelf->followedPaths().isEmpty()
                ? QStringLiteral("书架上没有下载的书可以检查更新。")
                : QStringLiteral("检查了 %1 本书，%2 本有更新").arg(checked).arg(withNew);
        if (failed > 0)
            text += QStringLiteral("，%1 本没能检查").arg(failed);
        setStatus(text);
    });
    // Writes the number of books into the status label. It stays silent during a scan or check,
    // whose rows come and go while their own progress stands in the same label.
    const auto count = [this] {
        if (m_shelf->isScanning() || m_shelf->isChecking())
            return;
        const int shown = m_filter->rowCount();
        const int all = m_model->rowCount();
        // With 120 books and a filter that passes 7, the text names both numbers; when all 120
        // pass, only the total.
        setStatus(shown == all ? QStringLiteral("共 %1 本书").arg(all)
                               : QStringLiteral("共 %1 本书，筛选出 %2 本").arg(all).arg(shown));
    };
    // The filter's signals are used, not the model's, because they cover both a change in the
    // books and a change in the filter words.
    connect(m_filter, &QAbstractItemModel::modelReset, this, count);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, count);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, count);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, count);
    // The first count is asked for by hand, since the rows loaded before these connections sent
    // their signals to nobody here.
    count();
}

frmShelf::~frmShelf() = default;

void frmShelf::setStatus(const QString &text)
{
    m_status->setText(text);
}

// Gives one path for each selected row, or the current row's path when nothing is selected, and an
// empty list when there is neither. Callers must handle the empty list.
QStringList frmShelf::selectedBooks() const
{
    QStringList paths;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    for (const QModelIndex &row : rows)
        paths.append(row.data(ShelfModel::PathRole).toString());
    if (paths.isEmpty() && m_view->currentIndex().isValid())
        paths.append(m_view->currentIndex().data(ShelfModel::PathRole).toString());
    return paths;
}

void frmShelf::openSelected()
{
    // The current row wins over the selection: with five rows selected, only the one with the
    // focus is opened. Without a current row, value(0) gives the first selected path, or an empty
    // string that ends the call.
    const QString path = m_view->currentIndex().isValid()
                             ? m_view->currentIndex().data(ShelfModel::PathRole).toString()
                             : selectedBooks().value(0);
    if (path.isEmpty())
        return;
    // The file may have gone since the last scan. The user is told, and the book stays on the
    // shelf.
    if (!QFileInfo::exists(path)) {
        setStatus(
            QStringLiteral("找不到这本书：%1").arg(QDir::toNativeSeparators(displayPath(path))));
        return;
    }
    if (m_openBook)
        m_openBook(path);
}

void frmShelf::removeSelected()
{
    const QStringList paths = selectedBooks();
    if (paths.isEmpty())
        return;
    m_shelf->remove(paths);
    m_model->refresh();
    // Written last, because a change of rows in the filter puts the book count into the same
    // label. The number is that of the rows taken, so a row standing for three places counts as
    // one.
    setStatus(QStringLiteral("已从书架上拿掉 %1 本书（文件还在）").arg(paths.size()));
}

void frmShelf::showSelectedInFileManager()
{
    // Only the first selected book's folder is opened, however many rows are selected.
    const QString path = selectedBooks().value(0);
    if (path.isEmpty() || !m_shell)
        return;
    // The desktop's opener shows a folder in the file manager.
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_shell->openUrl(QUrl::fromLocalFile(folder)))
        setStatus(QStringLiteral("无法打开文件夹：%1")
                      .arg(QDir::toNativeSeparators(displayPath(folder))));
}

void frmShelf::addFolder()
{
    // A chooser that was set replaces the dialog altogether. Both give an empty string when
    // nothing is chosen, and then nothing is added.
    const QString folder = m_chooseFolder ? m_chooseFolder()
                                          : QFileDialog::getExistingDirectory(
                                              this, QStringLiteral("添加文件夹"), QDir::homePath());
    if (folder.isEmpty())
        return;
    m_shelf->addFolder(folder);
    setStatus(QStringLiteral("正在读取 %1…").arg(QDir::toNativeSeparators(displayPath(folder))));
}

// Sends the followed books of the selection to updateMarked. When none of the selected books is
// followed, the list stays empty, and updateMarked then takes every followed book marked with new
// chapters.
void frmShelf::updateSelectedOrMarked()
{
    QStringList followed;
    for (const QString &path : selectedBooks()) {
        if (m_shelf->followed(path))
            followed.append(path);
    }
    const int queued = m_shelf->updateMarked(followed);
    setStatus(queued > 0 ? QStringLiteral("已加入下载队列：%1 本书").arg(queued)
                         : QStringLiteral("没有要更新的书：先“全部检查更新”，或选中下载的书。"));
}

bool frmShelf::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the list takes the selected books off the shelf.
    if (watched == m_view && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        // True ends the event here, so the table does not handle the key as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmShelf::keyPressEvent(QKeyEvent *event)
{
    // Key presses arrive here when the focused child has not used them, so a child that handles
    // Escape itself keeps the window open.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Qel3
