#include "reader/openfiledialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

namespace Qel3 {

namespace {

constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// Qt's file model writes dates in the system's short format ("16 Dec 2026 16:43:40" under
// an English or C locale) and a folder's type as "Folder"; the dialog shows them as a
// Chinese user writes them.
class ChineseDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            if (index.column() == kDateColumn)
                return fileDialogDate(files->lastModified(mapToSource(index)));
            // Qt names a folder's type in English whatever the translation.
            if (index.column() == kTypeColumn && files->isDir(mapToSource(index)))
                return QStringLiteral("文件夹");
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Sizes the detail view's columns and the sidebar to what they hold, each time the rows
// of a folder have come in (the file model reads folders in the background).
class DialogFitter : public QObject
{
public:
    DialogFitter(QFileDialog *dialog, QTreeView *view, QListView *sidebar, QSplitter *splitter)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_view(view)
        , m_sidebar(sidebar)
        , m_splitter(splitter)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(30);
        connect(&m_timer, &QTimer::timeout, this, &DialogFitter::fit);
        QAbstractItemModel *model = view->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, &m_timer, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::dataChanged, &m_timer, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::layoutChanged, &m_timer, qOverload<>(&QTimer::start));
        connect(view, &QAbstractItemView::iconSizeChanged, &m_timer, qOverload<>(&QTimer::start));
        if (sidebar && sidebar->model()) {
            connect(sidebar->model(), &QAbstractItemModel::rowsInserted, &m_timer,
                    qOverload<>(&QTimer::start));
            connect(sidebar->model(), &QAbstractItemModel::dataChanged, &m_timer,
                    qOverload<>(&QTimer::start));
        }
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show)
            m_timer.start();
        return false;
    }

    void fit()
    {
        fitSidebar();
        fitColumns();
    }

private:
    void fitSidebar()
    {
        if (!m_sidebar || !m_splitter || m_splitter->count() < 2)
            return;
        // Every place whole: the widest entry with its icon, the frame and a scroll bar.
        const int wanted = m_sidebar->sizeHintForColumn(0) + 2 * m_sidebar->frameWidth()
                           + m_sidebar->verticalScrollBar()->sizeHint().width() + 4;
        QList<int> sizes = m_splitter->sizes();
        const int total = sizes.at(0) + sizes.at(1);
        if (sizes.at(0) >= wanted || total <= 0)
            return;
        const int grow = wanted - sizes.at(0);
        widenDialog(grow);
        sizes = m_splitter->sizes();
        const int room = sizes.at(0) + sizes.at(1);
        m_splitter->setSizes({wanted, qMax(0, room - wanted)});
    }

    void fitColumns()
    {
        QHeaderView *header = m_view->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            // The caption and every cell of the rows on show, in the fonts in use.
            m_view->resizeColumnToContents(column);
            header->resizeSection(column, header->sectionSize(column) + extraSpace());
            others += header->sectionSize(column);
        }
        // The names take what is left; the dialog widens (within the screen) so that the
        // names have some room, and a long name is cut only when the screen is too small.
        const int nameWanted = qMax(header->sectionSizeHint(0),
                                    static_cast<QAbstractItemView *>(m_view)->sizeHintForColumn(0))
                               + extraSpace();
        const int minimumName = qMin(nameWanted, 240);
        int room = m_view->viewport()->width() - others;
        if (room < minimumName) {
            widenDialog(minimumName - room);
            room = m_view->viewport()->width() - others;
        }
        header->resizeSection(0, qMax(qMin(nameWanted, qMax(room, minimumName)), 80));
    }

    int extraSpace() const { return m_view->fontMetrics().averageCharWidth(); }

    void widenDialog(int by)
    {
        if (by <= 0)
            return;
        const QScreen *screen = m_dialog->screen() ? m_dialog->screen()
                                                   : QGuiApplication::primaryScreen();
        const int limit = screen ? screen->availableGeometry().width() - 40
                                 : m_dialog->width() + by;
        const int width = qMin(m_dialog->width() + by, qMax(limit, m_dialog->width()));
        if (width == m_dialog->width())
            return;
        m_dialog->resize(width, m_dialog->height());
        // The layout hands the new width down at once, before the sizes are taken.
        if (QLayout *layout = m_dialog->layout())
            layout->activate();
    }

    QFileDialog *m_dialog;
    QTreeView *m_view;
    QListView *m_sidebar;
    QSplitter *m_splitter;
    QTimer m_timer;
};

} // namespace

QString fileDialogDate(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}

QFileDialog *makeBookFileDialog(QWidget *parent, const QString &folder, const QStringList &filters)
{
    auto *dialog = new QFileDialog(parent, QString(), folder);
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new ChineseDates(dialog));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    dialog->setViewMode(QFileDialog::Detail);
    // Wide enough for the file names of a novel collection and the four columns; the
    // fitter widens it when the fonts in use need more.
    dialog->resize(760, 460);
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (view)
        new DialogFitter(dialog, view, dialog->findChild<QListView *>(QStringLiteral("sidebar")),
                         dialog->findChild<QSplitter *>(QStringLiteral("splitter")));
    return dialog;
}

} // namespace Qel3
