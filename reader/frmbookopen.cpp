// The reader window: books dropped on it.

#include "reader/frmbook.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace Qel3 {

// ---- drag and drop ------------------------------------------------------------------

QString frmBook::droppedBook(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix();
        if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

void frmBook::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedBook(event->mimeData()).isEmpty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void frmBook::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedBook(event->mimeData()).isEmpty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void frmBook::dropEvent(QDropEvent *event)
{
    const QString path = droppedBook(event->mimeData());
    if (path.isEmpty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Opened once the drop is over: the file manager is not kept waiting on the layout
    // or on a notice.
    QTimer::singleShot(0, this, [this, path] {
        if (openBook(path))
            activateWindow();
    });
}

} // namespace Qel3
