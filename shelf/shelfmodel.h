#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QTimer>

// The shelf's books as a table: what the store and the book memory know is listed at once;
// details found in the background (encoding, titles and sites of followed books, new
// chapters) fill in as they come. A book found in several places is one row.

namespace Qel3 {

class Shelf;
struct RememberedBook;

class ShelfModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Title, Folder, Size, Encoding, Progress, LastRead, Site, Updates, ColumnCount };
    // The value a column sorts by (numbers as numbers), and the book's path.
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int PathRole = Qt::UserRole + 1;
    // Title and folder in lower case, for the filter.
    static constexpr int FilterRole = Qt::UserRole + 2;

    explicit ShelfModel(Shelf *shelf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString pathAt(int row) const { return m_rows.value(row).path; }
    int rowOf(const QString &path) const { return m_rowOf.value(path, -1); }
    // Reads the shelf again now (it does so by itself a moment after each change).
    void refresh();

    struct Row
    {
        QString path;
        QString title;
        QString folder; // for people to read
        QString filterText;
        qint64 size = 0;
        QString encoding;
        qint32 spread = -1; // -1: never read
        qint32 pages = 0;
        qint64 read = 0;
        QString site;
        int newChapters = 0;
        int places = 1;
        QString placesTip;
    };
    // The row's values, for sorting without going through QVariant.
    const Row &rowAt(int row) const { return m_rows.at(row); }

private:
    Row rowFor(const QString &path) const;
    void takeMemory(Row &row, const RememberedBook *known, qint64 size) const;
    void updateRows(const QStringList &paths);

    Shelf *m_shelf;
    QList<Row> m_rows;
    QHash<QString, int> m_rowOf;
    QTimer m_refreshSoon;
};

// Filters the shelf by words typed (each must be in the title or the folder, in any
// case) and sorts it by any column.
class ShelfFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ShelfFilter(QObject *parent = nullptr);
    void setWords(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QStringList m_words;
};

// "12.3 MB", "856 KB", "12 字节".
QString shelfSizeText(qint64 bytes);

} // namespace Qel3
