/*
 * Builds the table of shelf books and the proxy that filters and sorts it. Changes to the list of
 * books or to the memory start a short timer whose timeout runs refresh; changed details go
 * straight to updateRows, which replaces single rows. Both build rows with rowFor, while reading
 * progress comes from takeMemory, run in refresh alone. Rows are only appended or the whole list
 * rebuilt, so the indices in m_rowOf stay valid in between. The model keeps the store's order;
 * ShelfFilter does the sorting and reads the rows through rowAt.
 */
#include "shelf/shelfmodel.h"

#include "core/bookmemory.h"
#include "core/localpath.h"
#include "shelf/shelf.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace Qel3 {

namespace {
constexpr int kRefreshDelayMs = 150;
constexpr qsizetype kRowsAtOnce = 1000;
} // namespace

QString shelfSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    // Adding 512 rounds to the nearest whole KB: 1536 bytes give (1536 + 512) / 1024 = 2 KB.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

ShelfModel::ShelfModel(Shelf *shelf, QObject *parent) : QAbstractTableModel(parent), m_shelf(shelf)
{
    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(kRefreshDelayMs);
    connect(&m_refreshSoon, &QTimer::timeout, this, &ShelfModel::refresh);
    // Starting a running timer sets it back to the full delay, so a burst of changes ends in one
    // refresh, once it has been quiet for 150 ms.
    connect(shelf, &Shelf::booksChanged, &m_refreshSoon, qOverload<>(&QTimer::start));
    connect(shelf, &Shelf::detailsChanged, this, &ShelfModel::updateRows);
    if (BookMemory *memory = shelf->memory())
        connect(memory, &BookMemory::recentBooksChanged, &m_refreshSoon,
                qOverload<>(&QTimer::start));
    refresh();
}

namespace {

// Whether the path holds bytes that are not UTF-8 (kept as lone surrogates).
bool hasKeptBytes(const QString &path)
{
    for (QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

} // namespace

// Fills what the store and the followed books know of the path; spread, pages and read keep their
// defaults and are left to the caller.
ShelfModel::Row ShelfModel::rowFor(const QString &path) const
{
    Row row;
    row.path = path;
    const ShelfBook *book = m_shelf->store()->book(path);
    const FollowedBook *followed = m_shelf->followed(path);
    // Only the shown text is converted. row.path keeps the path as given, since it is the key for
    // the store, the memory and m_rowOf.
    const QString shown = hasKeptBytes(path) ? displayPath(path) : path;
    const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
    const QString name = shown.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A followed book's own title wins over the file name. The last dot cuts the ending off
    // ("a.b.txt" gives "a.b"), but a dot in first place does not, or ".txt" would have an empty
    // title.
    row.title = followed && !followed->title.isEmpty() ? followed->title
                                                       : (dot > 0 ? name.left(dot) : name);
    row.folder = slash > 0 ? shown.left(slash) : QStringLiteral("/");
    // The line break keeps a typed word from matching across the end of the title and the start of
    // the folder.
    row.filterText = (row.title + QLatin1Char('\n') + row.folder).toLower();
    if (book) {
        row.size = book->size;
        row.encoding = book->encoding;
        row.newChapters = book->newChapters;
    }
    if (followed)
        row.site = followed->site;
    const QStringList places = m_shelf->placesOf(path);
    // With a single place the tip stays empty, which makes data() show the path instead.
    if (places.size() > 1) {
        row.places = int(places.size());
        QStringList shownPlaces;
        for (const QString &place : places)
            shownPlaces.append(QDir::toNativeSeparators(displayPath(place)));
        // The count is filled in before the paths are joined on, so a "%1" inside a path is left
        // as it is.
        row.placesTip = QStringLiteral("同一本书在 %1 处：\n").arg(places.size())
                        + shownPlaces.join(QLatin1Char('\n'));
    }
    return row;
}

// Sets the reading progress from the memory's entry, or clears it when known is null, so that a
// row used again does not keep old values.
void ShelfModel::takeMemory(Row &row, const RememberedBook *known, qint64 size) const
{
    row.spread = -1;
    row.pages = 0;
    row.read = 0;
    if (!known)
        return;
    // A spread and page count hold only for the file they were taken from. If 1000 bytes are
    // remembered and the file now has 1200, the book shows as unread, but still with the time it
    // was last read.
    if (known->size == size) {
        row.spread = known->spread;
        row.pages = known->pageCount;
    }
    row.read = known->read;
    // The encoding the reader was told to read the book in.
    if (!known->encoding.isEmpty() && known->size == size)
        row.encoding = known->encoding;
}

void ShelfModel::refresh()
{
    // A direct call also does the work of a pending timeout, so that one is dropped.
    m_refreshSoon.stop();
    QHash<QString, const RememberedBook *> remembered;
    // Declared outside the if because the hash holds pointers into this list, which must live as
    // long as they are used.
    QList<RememberedBook> memoryBooks;
    if (BookMemory *memory = m_shelf->memory()) {
        memoryBooks = memory->books();
        remembered.reserve(memoryBooks.size());
        for (const RememberedBook &book : std::as_const(memoryBooks))
            remembered.insert(book.path, &book);
    }
    const QList<ShelfBook> books = m_shelf->store()->books();
    QList<const ShelfBook *> shown;
    shown.reserve(books.size());
    for (const ShelfBook &book : books) {
        if (!m_shelf->isFurtherPlace(book.path))
            shown.append(&book);
    }
    // Books only added (a folder being read, a book opened): the rows there are stay,
    // the new ones come at the end, and the view keeps its place and selection.
    // The first list is made whole, sorted once.
    bool onlyAdded = !m_rows.isEmpty() && shown.size() >= m_rows.size();
    // The rows must be the exact beginning of the new list. A book removed or moved breaks the
    // match and leads to the full reset below. The size check above keeps shown.at(i) in range.
    for (qsizetype i = 0; onlyAdded && i < m_rows.size(); ++i)
        onlyAdded = m_rows.at(i).path == shown.at(i)->path;
    if (onlyAdded) {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            const Row before = row;
            takeMemory(row, remembered.value(row.path), shown.at(i)->size);
            row.size = shown.at(i)->size;
            // Announcing only rows that differ spares the views and the sorting proxy needless
            // work.
            if (row.spread != before.spread || row.pages != before.pages || row.read != before.read
                || row.size != before.size)
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
        }
        if (shown.size() == m_rows.size())
            return;
        // A few thousand at a time, so that the window answers meanwhile.
        const qsizetype end = qMin(shown.size(), m_rows.size() + kRowsAtOnce);
        // The next call comes from the event loop, finds the longer list still matching and adds
        // the next part. With 10 rows and 2510 books the table grows to 1010, 2010 and then 2510
        // rows.
        if (end < shown.size())
            QTimer::singleShot(0, this, &ShelfModel::refresh);
        // Qt wants the last new row itself, not the one after it, hence end - 1. It is never below
        // the first, as the lists of equal length have returned already.
        beginInsertRows({}, int(m_rows.size()), int(end) - 1);
        for (qsizetype i = m_rows.size(); i < end; ++i) {
            Row row = rowFor(shown.at(i)->path);
            takeMemory(row, remembered.value(row.path), shown.at(i)->size);
            // The count before appending is the index the row is about to get.
            m_rowOf.insert(row.path, int(m_rows.size()));
            m_rows.append(row);
        }
        endInsertRows();
        return;
    }
    // Whatever is not a plain addition lands here. Views lose their selection and position in a
    // reset, which is why the branch above avoids it.
    beginResetModel();
    m_rows.clear();
    m_rowOf.clear();
    m_rows.reserve(shown.size());
    for (const ShelfBook *book : std::as_const(shown)) {
        Row row = rowFor(book->path);
        takeMemory(row, remembered.value(book->path), book->size);
        m_rowOf.insert(book->path, int(m_rows.size()));
        m_rows.append(row);
    }
    endResetModel();
}

void ShelfModel::updateRows(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Paths without a row are skipped, such as a book still waiting for its part of the list
        // to be inserted.
        const int at = rowOf(path);
        if (at < 0)
            continue;
        Row fresh = rowFor(path);
        Row &row = m_rows[at];
        // rowFor leaves the progress at its defaults, so it is carried over from the old row;
        // otherwise a new title would make the book look unread.
        fresh.spread = row.spread;
        fresh.pages = row.pages;
        fresh.read = row.read;
        row = fresh;
        emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
    }
}

int ShelfModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ShelfModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ShelfModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Title:
        return QStringLiteral("书名");
    case Folder:
        return QStringLiteral("文件夹");
    case Size:
        return QStringLiteral("大小");
    case Encoding:
        return QStringLiteral("编码");
    case Progress:
        return QStringLiteral("进度");
    case LastRead:
        return QStringLiteral("最近阅读");
    case Site:
        return QStringLiteral("网站");
    case Updates:
        return QStringLiteral("更新");
    default:
        return {};
    }
}

QVariant ShelfModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == PathRole)
        return row.path;
    if (role == FilterRole)
        return row.filterText;
    // A spread is two pages, and both count as read: spread 4 of 8 pages gives 100 * 6 / 8 = 75.
    // With an odd page count the sum can pass the end (spread 6 of 7), hence the limit of 100.
    // Unread books get -1 and sort below the rest.
    const double percent = row.spread >= 0 && row.pages > 0
                               ? qMin(100.0, 100.0 * (row.spread + 2) / row.pages)
                               : -1;
    if (role == SortRole) {
        switch (index.column()) {
        case Title:
            return row.title;
        case Folder:
            return row.folder;
        case Size:
            return row.size;
        case Encoding:
            return row.encoding;
        case Progress:
            return percent;
        case LastRead:
            return row.read;
        case Site:
            return row.site;
        case Updates:
            return row.newChapters;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        if (!row.placesTip.isEmpty())
            return row.placesTip;
        return QDir::toNativeSeparators(displayPath(row.path));
    }
    if (role == Qt::TextAlignmentRole && (index.column() == Size || index.column() == Progress))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Title:
        return row.places > 1 ? QStringLiteral("%1（%2 处）").arg(row.title).arg(row.places)
                              : row.title;
    case Folder:
        return row.folder;
    case Size:
        return shelfSizeText(row.size);
    case Encoding:
        return row.encoding.isEmpty() ? QStringLiteral("…") : row.encoding;
    case Progress:
        if (percent < 0)
            return QStringLiteral("未读");
        // Spread 4 of 8 pages reads "4-5/8 页 75%"; the last percent sign has no number after it
        // and stays as text.
        return QStringLiteral("%1-%2/%3 页 %4%")
            .arg(row.spread)
            .arg(row.spread + 1)
            .arg(row.pages)
            .arg(qRound(percent));
    case LastRead:
        return row.read > 0 ? QDateTime::fromMSecsSinceEpoch(row.read).toString(
                   QStringLiteral("yyyy-MM-dd HH:mm"))
                            : QString();
    case Site:
        return row.site;
    case Updates:
        return row.newChapters > 0 ? QStringLiteral("有更新 %1 章").arg(row.newChapters)
                                   : QString();
    default:
        return {};
    }
}

ShelfFilter::ShelfFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(ShelfModel::SortRole);
    setSortLocaleAware(true);
    // Rows appended to the model are filtered and sorted into place as they arrive.
    setDynamicSortFilter(true);
}

void ShelfFilter::setWords(const QString &text)
{
    const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Extra spaces do not change the words: "Red  Fox " and "red fox" both give "red" and "fox",
    // and the rows are not filtered again.
    if (words == m_words)
        return;
    m_words = words;
    invalidateRowsFilter();
}

bool ShelfFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The cast is unchecked, so the source model must be a ShelfModel; the same holds in
    // filterAcceptsRow.
    const auto *model = static_cast<const ShelfModel *>(sourceModel());
    const ShelfModel::Row &a = model->rowAt(left.row());
    const ShelfModel::Row &b = model->rowAt(right.row());
    const auto percent = [](const ShelfModel::Row &row) {
        return row.spread >= 0 && row.pages > 0 ? double(row.spread + 2) / row.pages : -1.0;
    };
    switch (left.column()) {
    case ShelfModel::Title:
        // Titles and folders follow the user's locale, while encoding and site are compared by
        // plain character codes.
        return a.title.localeAwareCompare(b.title) < 0;
    case ShelfModel::Folder:
        return a.folder.localeAwareCompare(b.folder) < 0;
    case ShelfModel::Size:
        return a.size < b.size;
    case ShelfModel::Encoding:
        return a.encoding < b.encoding;
    case ShelfModel::Progress:
        return percent(a) < percent(b);
    case ShelfModel::LastRead:
        return a.read < b.read;
    case ShelfModel::Site:
        return a.site < b.site;
    case ShelfModel::Updates:
        return a.newChapters < b.newChapters;
    default:
        return false;
    }
}

bool ShelfFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_words.isEmpty())
        return true;
    Q_UNUSED(sourceParent)
    const QString &text =
        static_cast<const ShelfModel *>(sourceModel())->rowAt(sourceRow).filterText;
    // The words may be spread over title and folder in any order, but one that is missing hides
    // the row.
    for (const QString &word : m_words) {
        if (!text.contains(word))
            return false;
    }
    return true;
}

} // namespace Qel3
