// The reader window: books handed in from outside its own dialog (command line, a second
// start, drops, the recent books), and the memory of the spread each book was left at.

#include "reader/frmbook.h"

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/textsniff.h"
#include "platform/messagebox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace Qel3 {

bool frmBook::openBook(const QString &path)
{
    if (fileIsPlainlyNotText(path)) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       notTextMessage(path));
        return false;
    }
    // Laid out aside, so a file that cannot be read leaves the book on show alone.
    BookState fresh;
    fresh.LinesPerPage = Book().LinesPerPage;
    fresh.CharsPerLine = Book().CharsPerLine;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const LoadResult result = LoadBook(fresh, path);
    QGuiApplication::restoreOverrideCursor();
    if (!result.ok) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), result.error);
        return false;
    }
    Book() = std::move(fresh);
    showFirstSpread(path);
    return true;
}

qint32 frmBook::rememberedSpreadOf(const QString &bookPath)
{
    m_bookPath.clear();
    m_bookSize = -1;
    if (bookPath.isEmpty())
        return 0;
    // One book, whichever link or relative name it was reached by.
    const QFileInfo info(bookPath);
    m_bookPath = info.canonicalFilePath();
    if (m_bookPath.isEmpty())
        m_bookPath = info.absoluteFilePath();
    m_bookSize = info.size();
    if (!m_memory)
        return 0;
    const std::optional<qint32> spread = m_memory->spreadOf(m_bookPath, m_bookSize);
    if (!spread)
        return 0;
    // The same file may lay out into fewer pages now (other layout rules): the last
    // spread it has.
    return qBound(0, *spread & ~1, qMax(0, Book().PageCount - 2) & ~1);
}

void frmBook::rememberSpread()
{
    if (!m_memory || m_bookPath.isEmpty())
        return;
    const BookState &book = Book();
    m_memory->remember(m_bookPath, m_bookSize, book.CurrentPage, book.PageCount);
}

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
            || suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0)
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
