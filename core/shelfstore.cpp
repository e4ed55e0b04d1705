/*
 * The shelf lives in memory as a list of books, the added folders and the paths taken off by the
 * user, and is stored as one JSON file through encodeShelf() and decodeShelf(). A change sets
 * m_dirty and starts a single-shot timer that runs flush(), so a burst of changes costs one write;
 * the destructor flushes what is left. m_index maps a path to its position in m_books, so
 * reindex() must follow a removal before the next lookup. m_removed keeps replaceFolderBooks()
 * from bringing back books the user took off.
 */
#include "core/shelfstore.h"

#include "core/localpath.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

namespace Qel3 {

namespace {

const QLatin1String kBooks("books");
const QLatin1String kFolders("folders");
const QLatin1String kPath("path");
const QLatin1String kPathBytes("pathBytes");
const QLatin1String kFolder("folder");
const QLatin1String kFolderBytes("folderBytes");
const QLatin1String kSize("size");
const QLatin1String kModified("modified");
const QLatin1String kAdded("added");
const QLatin1String kNewChapters("newChapters");
const QLatin1String kLastCheck("lastCheck");
const QLatin1String kEncoding("encoding");
constexpr int kFormatVersion = 1;
// JSON numbers are read as doubles, which hold every whole number up to this limit exactly.
constexpr qint64 kMaxNumber = qint64(1) << 52;

std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested first because converting a double outside qint64 is undefined. The
    // second test refuses fractions: 3.5 converts to 3, which differs from 3.5. The negated form
    // also turns away NaN.
    if (!(number >= 0 && number <= double(max)) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

// A path whose bytes are UTF-8 is kept as its text; any other (GBK bytes) as its bytes,
// which JSON text could not carry.
void putPath(QJsonObject &entry, QLatin1String textKey, QLatin1String bytesKey, const QString &path)
{
    const QByteArray bytes = localFileName(path);
    // The test is a round trip: the text form is used only if decoding the file name's bytes as
    // UTF-8 gives the same path. An entry gets one of the two keys, never both.
    if (QString::fromUtf8(bytes) == path)
        entry.insert(textKey, path);
    else
        entry.insert(bytesKey, QString::fromLatin1(bytes.toBase64()));
}

// The path kept in entry; empty when there is none or it is not a clean absolute one.
QString takePath(const QJsonObject &entry, QLatin1String textKey, QLatin1String bytesKey)
{
    QString path;
    // The bytes win if an entry has both forms.
    if (entry.value(bytesKey).isString())
        path = pathFromLocalBytes(
            QByteArray::fromBase64(entry.value(bytesKey).toString().toLatin1()));
    else if (entry.value(textKey).isString())
        path = entry.value(textKey).toString();
    // A relative path would mean a different file with each current directory, so it is refused
    // like a missing one.
    if (path.isEmpty() || QDir::isRelativePath(path) || path.contains(QChar(0)))
        return QString();
    return path;
}

} // namespace

QByteArray encodeShelf(const QList<ShelfBook> &books, const QStringList &folders, qint64 lastCheck,
                       bool checkAtStart, const QStringList &removed)
{
    QJsonArray list;
    for (const ShelfBook &book : books) {
        QJsonObject entry{{kSize, double(book.size)},
                          {kModified, double(book.modified)},
                          {kAdded, double(book.added)}};
        putPath(entry, kPath, kPathBytes, book.path);
        // Folder, new chapters and encoding are written only when set. decodeShelf() reads a
        // missing key as the empty or zero value, so nothing is lost and a large shelf stays
        // small.
        if (!book.folder.isEmpty())
            putPath(entry, kFolder, kFolderBytes, book.folder);
        if (book.newChapters > 0)
            entry.insert(kNewChapters, book.newChapters);
        if (!book.encoding.isEmpty())
            entry.insert(kEncoding, book.encoding);
        list.append(entry);
    }
    QJsonArray folderList;
    for (const QString &folder : folders) {
        QJsonObject entry;
        putPath(entry, kPath, kPathBytes, folder);
        folderList.append(entry);
    }
    QJsonArray removedList;
    for (const QString &path : removed) {
        QJsonObject entry;
        putPath(entry, kPath, kPathBytes, path);
        removedList.append(entry);
    }
    QJsonObject top{{QLatin1String("version"), kFormatVersion},
                    {kLastCheck, double(lastCheck)},
                    {QLatin1String("checkAtStart"), checkAtStart},
                    {kFolders, folderList},
                    {kBooks, list}};
    if (!removed.isEmpty())
        top.insert(QLatin1String("removed"), removedList);
    // Compact: a shelf of a hundred thousand books is read at every start.
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Returns false only when the document as a whole is unusable; books and folders are then empty.
// Single bad entries are left out and the rest is loaded, with true returned and *damaged set, so
// a caller must look at both results.
bool decodeShelf(const QByteArray &text, QList<ShelfBook> *books, QStringList *folders,
                 qint64 *lastCheck, bool *damaged, bool *checkAtStart, QStringList *removed)
{
    bool bad = false;
    books->clear();
    folders->clear();
    *lastCheck = 0;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const QJsonObject top = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !top.value(kBooks).isArray()) {
        if (damaged)
            *damaged = true;
        return false;
    }
    *lastCheck = wholeNumber(top.value(kLastCheck), kMaxNumber).value_or(0);
    if (checkAtStart)
        *checkAtStart = top.value(QLatin1String("checkAtStart")).toBool(false);
    if (removed) {
        removed->clear();
        for (const QJsonValue &value : top.value(QLatin1String("removed")).toArray()) {
            const QString path = takePath(value.toObject(), kPath, kPathBytes);
            // Unusable or surplus paths in this list are dropped without marking the shelf
            // damaged, unlike those of folders and books.
            if (!path.isEmpty() && removed->size() < ShelfStore::kMaxBooks)
                removed->append(path);
        }
    }
    QSet<QString> seenFolders;
    for (const QJsonValue &value : top.value(kFolders).toArray()) {
        const QString folder = takePath(value.toObject(), kPath, kPathBytes);
        // A repeated folder counts as damage, and its first entry is kept.
        if (folder.isEmpty() || seenFolders.contains(folder)
            || folders->size() >= ShelfStore::kMaxFolders) {
            bad = true;
            continue;
        }
        seenFolders.insert(folder);
        folders->append(folder);
    }
    const QJsonArray list = top.value(kBooks).toArray();
    // The reservation is capped, so a file listing far more books than allowed does not claim
    // memory for entries that would be refused.
    books->reserve(qMin(list.size(), qsizetype(ShelfStore::kMaxBooks)));
    QSet<QString> seen;
    seen.reserve(qMin(list.size(), qsizetype(ShelfStore::kMaxBooks)));
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        ShelfBook book;
        book.path = takePath(entry, kPath, kPathBytes);
        const auto size = wholeNumber(entry.value(kSize), kMaxNumber);
        const auto modified = wholeNumber(entry.value(kModified), kMaxNumber);
        const auto added = wholeNumber(entry.value(kAdded), kMaxNumber);
        const QJsonValue chapters = entry.value(kNewChapters);
        // A missing count means 0, but one that is present and wrong, such as -1 or 2.5, refuses
        // the whole book. The upper limit makes the later conversion to int fit.
        const auto newChapters = chapters.isUndefined()
                                     ? std::optional<qint64>(0)
                                     : wholeNumber(chapters, std::numeric_limits<qint32>::max());
        // A folder that is present but unreadable also refuses the book. Loading it without its
        // folder would turn it into a book added singly, which remove() and removeFolder() treat
        // differently.
        const bool hasFolder = entry.contains(kFolder) || entry.contains(kFolderBytes);
        if (hasFolder)
            book.folder = takePath(entry, kFolder, kFolderBytes);
        // toObject() gives an empty object for any other kind of value, hence the test of value
        // itself. Of two entries with the same path the first is kept.
        if (!value.isObject() || book.path.isEmpty() || !size || !modified || !added || !newChapters
            || (hasFolder && book.folder.isEmpty()) || seen.contains(book.path)
            || books->size() >= ShelfStore::kMaxBooks) {
            bad = true;
            continue;
        }
        seen.insert(book.path);
        book.size = *size;
        book.modified = *modified;
        book.added = *added;
        book.newChapters = int(*newChapters);
        // A value that is not a string becomes an empty encoding, and a long one is cut to 32
        // units; neither counts as damage.
        book.encoding = entry.value(kEncoding).toString().left(32);
        books->append(book);
    }
    if (damaged)
        *damaged = bad;
    return true;
}

ShelfStore::ShelfStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // The timer is set up before load(), which starts it when the file was damaged.
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &ShelfStore::flush);
    load();
}

ShelfStore::~ShelfStore()
{
    // The timer ends with the object, so a write still waiting for it has to happen now.
    flush();
}

QString ShelfStore::defaultFilePath()
{
    return writableDataFolder() + QLatin1String("/shelf.json");
}

void ShelfStore::load()
{
    const QFileInfo info(m_filePath);
    // exists() follows links, so a link that points nowhere needs the second test. It counts as an
    // existing store and, not being a regular file, is then handled as damaged.
    if (!info.exists() && !info.isSymLink())
        return; // no shelf yet
    m_existed = true;
    // Starts as true so that a file which is too large, not regular or cannot be opened counts as
    // damaged without reaching decodeShelf().
    bool damaged = true;
    QFile file(m_filePath);
    // Only a regular file of a sensible size; never a FIFO or a device.
    if (info.isFile() && info.size() <= kMaxFileBytes && file.open(QIODevice::ReadOnly)) {
        // One byte more than the limit is asked for, so a file that grew after the size check is
        // noticed while the read stays bounded.
        const QByteArray text = file.read(kMaxFileBytes + 1);
        file.close();
        if (text.size() <= kMaxFileBytes) {
            QStringList removed;
            decodeShelf(text, &m_books, &m_folders, &m_lastCheck, &damaged, &m_checkAtStart,
                        &removed);
            m_removed = QSet<QString>(removed.begin(), removed.end());
        }
    }
    reindex();
    if (!damaged)
        return;
    qCWarning(lcCore) << "The shelf store was damaged; kept aside:" << m_filePath;
    m_damaged = true;
    // The old file is moved before the new write is scheduled, since flush() would otherwise
    // replace the only copy. The entries that could be read are still in m_books and go into the
    // new file.
    keepDamagedAside(m_filePath);
    m_dirty = true;
    m_writeTimer.start();
}

void ShelfStore::reindex()
{
    m_index.clear();
    m_index.reserve(m_books.size());
    for (int i = 0; i < m_books.size(); ++i)
        m_index.insert(m_books.at(i).path, i);
}

// The pointer leads into m_books, so it must not be kept across a call that changes the list.
const ShelfBook *ShelfStore::book(const QString &path) const
{
    const auto it = m_index.constFind(path);
    return it == m_index.cend() ? nullptr : &m_books.at(*it);
}

// Adds a book or updates the one with the same path. True means the book is on the shelf
// afterwards, even if nothing changed; false means an unusable path or a full shelf.
bool ShelfStore::add(const ShelfBook &book)
{
    if (book.path.isEmpty() || QDir::isRelativePath(book.path))
        return false;
    // A book that comes with a folder was found by reading that folder, so it does not cancel the
    // user's removal.
    if (book.folder.isEmpty())
        m_removed.remove(book.path); // put back by the user (opened again)
    const auto it = m_index.constFind(book.path);
    if (it != m_index.cend()) {
        ShelfBook &known = m_books[*it];
        ShelfBook updated = book;
        // The chapter count and the time of adding belong to the shelf, so the known values
        // outlast whatever the caller passed.
        updated.newChapters = known.newChapters;
        updated.added = known.added;
        // A known encoding holds only for the same contents. If size or modification time differs,
        // it is dropped and stays empty until set again.
        if (updated.encoding.isEmpty() && updated.size == known.size
            && updated.modified == known.modified)
            updated.encoding = known.encoding;
        // Adding a folder's book singly, without naming a folder, must not detach it from that
        // folder.
        if (updated.folder.isEmpty())
            updated.folder = known.folder;
        // Without a difference there is neither a write nor a signal.
        if (known == updated)
            return true;
        known = updated;
        touched();
        return true;
    }
    // The limit concerns new paths only; known books were already updated above, even on a full
    // shelf.
    if (m_books.size() >= kMaxBooks)
        return false;
    // The size before appending is the position the book is about to take, so the index needs no
    // rebuild.
    m_index.insert(book.path, int(m_books.size()));
    m_books.append(book);
    touched();
    return true;
}

void ShelfStore::remove(const QStringList &paths)
{
    QSet<QString> gone;
    for (const QString &path : paths) {
        // Paths not on the shelf are ignored, so a call with only such paths writes nothing.
        if (m_index.contains(path))
            gone.insert(path);
    }
    if (gone.isEmpty())
        return;
    // Books of an added folder stay off when the folder is read again.
    for (const ShelfBook &book : std::as_const(m_books)) {
        // This must run before the books are erased, because their folder is read from the
        // entries. Books without a folder are not remembered, as no folder reading would bring
        // them back.
        if (gone.contains(book.path) && !book.folder.isEmpty() && m_removed.size() < kMaxBooks)
            m_removed.insert(book.path);
    }
    m_books.removeIf([&gone](const ShelfBook &book) { return gone.contains(book.path); });
    reindex();
    touched();
}

// Brings the folder's books in line with found: those no longer present go, new or changed ones
// are added. Returns how many did not fit on the shelf.
int ShelfStore::replaceFolderBooks(const QString &folder, const QList<ShelfBook> &found)
{
    QSet<QString> present;
    present.reserve(found.size());
    for (const ShelfBook &book : found)
        present.insert(book.path);
    const qsizetype before = m_books.size();
    m_books.removeIf([&](const ShelfBook &book) {
        // Only books recorded under this very folder can go; those from elsewhere stay, even if
        // found lacks them.
        return book.folder == folder && !present.contains(book.path);
    });
    bool any = m_books.size() != before;
    // The loop below looks books up through m_index, so the positions must be right again first.
    if (any)
        reindex();
    int left = 0;
    // add() emits changed() for each book through touched(). Blocking turns a folder of thousands
    // of books into the single signal sent at the end.
    const QSignalBlocker quiet(this);
    for (ShelfBook book : found) {
        if (m_removed.contains(book.path))
            continue; // taken off by the user
        // Setting the folder also keeps add() from treating the book as one put back by the user.
        book.folder = folder;
        const ShelfBook *known = this->book(book.path);
        // add() returns true for an unchanged book as well, so without this test every reading of
        // a folder would look like a change and cause a write.
        if (known && known->size == book.size && known->modified == book.modified
            && known->folder == folder)
            continue;
        if (!add(book))
            ++left;
        else
            any = true;
    }
    if (any) {
        m_dirty = true;
        if (!m_writeTimer.isActive())
            m_writeTimer.start();
        // Signals are still blocked here, so a direct emit would be lost. The queued call runs
        // from the event loop, after the blocker has gone.
        QMetaObject::invokeMethod(this, &ShelfStore::changed, Qt::QueuedConnection);
    }
    return left;
}

bool ShelfStore::addFolder(const QString &folder)
{
    // A folder already listed gives true without a change; an empty, relative or surplus one gives
    // false.
    if (folder.isEmpty() || QDir::isRelativePath(folder) || m_folders.contains(folder)
        || m_folders.size() >= kMaxFolders)
        return m_folders.contains(folder);
    m_folders.append(folder);
    touched();
    return true;
}

void ShelfStore::removeFolder(const QString &folder)
{
    const bool had = m_folders.removeAll(folder) > 0;
    const qsizetype before = m_books.size();
    m_books.removeIf([&folder](const ShelfBook &book) { return book.folder == folder; });
    // The slash keeps a neighbour out: removing "/a/b" must not touch "/a/bc/x.txt". Forgetting
    // these paths lets the folder's books return in full if it is added again.
    m_removed.removeIf(
        [&folder](const QString &path) { return path.startsWith(folder + QLatin1Char('/')); });
    if (!had && m_books.size() == before)
        return;
    reindex();
    touched();
}

void ShelfStore::setNewChapters(const QString &path, int count)
{
    const auto it = m_index.constFind(path);
    // A negative count is taken as 0, and an unknown path or an equal count changes nothing.
    if (it == m_index.cend() || m_books.at(*it).newChapters == qMax(0, count))
        return;
    m_books[*it].newChapters = qMax(0, count);
    touched();
}

void ShelfStore::setEncoding(const QString &path, qint64 size, qint64 modified,
                             const QString &encoding)
{
    const auto it = m_index.constFind(path);
    if (it == m_index.cend())
        return;
    ShelfBook &book = m_books[*it];
    // size and modified say which state of the file the encoding was found for. If the shelf has
    // since recorded another state, the result no longer applies and is dropped.
    if (book.size != size || book.modified != modified || book.encoding == encoding)
        return;
    book.encoding = encoding;
    // Only the write is scheduled; changed() is not emitted, so listeners are not told of a new
    // encoding.
    m_dirty = true;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void ShelfStore::setLastCheck(qint64 when)
{
    if (m_lastCheck == when)
        return;
    m_lastCheck = when;
    // As with the encoding, the time is saved without emitting changed().
    m_dirty = true;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void ShelfStore::setChecksAtStart(bool check)
{
    if (m_checkAtStart == check)
        return;
    m_checkAtStart = check;
    m_dirty = true;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void ShelfStore::touched()
{
    m_dirty = true;
    // A running timer is not restarted, so steady changes cannot keep postponing the write: it
    // comes due kWriteDelayMs after the first of them.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
    emit changed();
}

// Writes the shelf at once if anything changed; true also means there was nothing to write. It
// serves the timer and the destructor, and can be called directly.
bool ShelfStore::flush()
{
    m_writeTimer.stop();
    if (!m_dirty)
        return true;
    // The data folder may not exist before the first save.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QString error;
    if (!replaceFile(
            m_filePath,
            encodeShelf(m_books, m_folders, m_lastCheck, m_checkAtStart, m_removed.values()),
            &error)) {
        qCWarning(lcCore) << error;
        // m_dirty stays set, so the change is not forgotten: the next change starts the timer
        // again, and a later flush() tries once more.
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace Qel3
