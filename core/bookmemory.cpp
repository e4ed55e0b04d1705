/*
 * Keeps the remembered books as one list in memory and mirrors it to a JSON file. The constructor
 * reads and decodes the file once; from then on questions are answered from m_books and the file
 * is only written. A setter edits the entry it finds by path, then calls changed(), which marks
 * the list dirty and arms one timer; flush() encodes the whole list and replaces the file. Each
 * path must stay in the list once, most recent first, because lookups stop at the first match and
 * decoding keeps the first of two entries.
 */
#include "core/bookmemory.h"

#include "core/textcodec.h"

#include "core/paths.h"
#include "core/safewrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {

// These keys are the file format, shared by the encoder and the decoder: renaming one makes
// existing stores lose that field when they are next read. kSpread serves the book, its bookmarks
// and its listening place alike.
const QLatin1String kBooks("books");
const QLatin1String kPath("path");
const QLatin1String kSize("size");
const QLatin1String kSpread("spread");
const QLatin1String kPages("pages");
const QLatin1String kListed("listed");
const QLatin1String kBookmarks("bookmarks");
const QLatin1String kLabel("label");
const QLatin1String kCreated("created");
const QLatin1String kView("view");
const QLatin1String kChapterRule("chapterRule");
const QLatin1String kClean("clean");
const QLatin1String kReflow("reflow");
const QLatin1String kStart("start");
const QLatin1String kRead("read");
const QLatin1String kListening("listening");
const QLatin1String kOffset("offset");
const QLatin1String kEncoding("encoding");
constexpr int kFormatVersion = 1;

// A whole number that fits the field, or nothing.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 max)
{
    // A number written as a string, a missing key and null are all refused here, so callers need
    // no separate check of the type.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, since converting a double outside the range of qint64
    // is undefined. Written as !(...) the test also refuses NaN. With max 10000, 3.0 gives 3,
    // while 3.5 fails because it differs from its cast value 3, and 10001 and -1 fail the range.
    if (!(number >= 0 && number <= double(max)) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

// Reads a regular file of at most maxBytes without hanging on a FIFO or a device.
// nullopt when there is no file; an empty array with *unreadable set when there is
// something that cannot be the store.
std::optional<QByteArray> readStore(const QString &path, qint64 maxBytes, bool *unreadable)
{
    *unreadable = false;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK lets the open return at once on a FIFO nobody writes to, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. What was opened is judged afterwards, by
    // fstat().
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only a missing file counts as "no store yet". Other failures, such as a refused
        // permission, are reported as unreadable, so that load() does not mistake an existing
        // store for a first run.
        if (errno == ENOENT)
            return std::nullopt;
        *unreadable = true;
        return QByteArray();
    }
    struct stat info;
    // Asked of the open descriptor and not of the path, so the answer holds for the very file that
    // is read below. The size is checked before memory is taken for it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        *unreadable = true;
        return QByteArray();
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One read() may deliver less than was asked for, so the loop goes on from done until the
        // size fstat() gave is reached. An interrupted call is repeated; an error or an early end
        // of the file stops the loop.
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    // The file ended early or a read failed. The part that was read is still returned, cut to its
    // real length because the rest of the buffer was never filled, but load() does not decode it
    // once *unreadable is set.
    if (done != bytes.size())
        *unreadable = true;
    bytes.truncate(done);
    return bytes;
}

QJsonArray encodeBookmarks(const QList<Bookmark> &bookmarks)
{
    QJsonArray list;
    for (const Bookmark &mark : bookmarks) {
        QJsonObject entry{
            {kSpread, mark.spread}, {kLabel, mark.label}, {kCreated, double(mark.created)}};
        // Written only when true; decodeBookmarks() takes a missing key for false.
        if (mark.named)
            entry.insert(QLatin1String("named"), true);
        list.append(entry);
    }
    return list;
}

// The bookmarks of an entry; bad is set when any had to be left out.
QList<Bookmark> decodeBookmarks(const QJsonValue &value, bool *bad)
{
    QList<Bookmark> bookmarks;
    // encodeRememberedBooks() leaves the key out for a book without bookmarks, so a missing list
    // is normal and not damage. A value of another type is.
    if (value.isUndefined())
        return bookmarks;
    if (!value.isArray()) {
        *bad = true;
        return bookmarks;
    }
    for (const QJsonValue &entry : value.toArray()) {
        const auto spread = wholeNumber(entry.toObject().value(kSpread),
                                        std::numeric_limits<qint32>::max());
        // Up to 2^52 a double holds each whole number exactly, so the time comes back as it was
        // written. It has to: renameBookmark() and removeBookmarkMade() find a bookmark by this
        // value.
        const auto created = wholeNumber(entry.toObject().value(kCreated), qint64(1) << 52);
        const QJsonValue label = entry.toObject().value(kLabel);
        // toObject() of something that is no object gives an empty one, so the lookups above are
        // harmless and the entry is refused here. A bad bookmark costs only itself; the loop goes
        // on with the next.
        if (!entry.isObject() || !spread || !created || !label.isString()
            || label.toString().size() > BookMemory::kMaxLabelLength
            || bookmarks.size() >= BookMemory::kMaxBookmarks) {
            *bad = true;
            continue;
        }
        // Clearing the lowest bit makes the spread even: 7 becomes 6, and 6 stays 6.
        bookmarks.append({qint32(*spread) & ~1, label.toString(), *created,
                          entry.toObject().value(QLatin1String("named")).toBool(false)});
    }
    return bookmarks;
}

// A page start: {"page", "offset", "state": [8 numbers], "size", "modified" (a decimal
// string: nanoseconds do not fit a JSON number exactly), "lines", "chars", "encoding"}.
QJsonObject encodeStart(const KnownPageStart &known)
{
    // The order of the eight state numbers is part of the format: decodeStart() assigns them by
    // position, so both lists must change together.
    const PageStart &s = known.start;
    return QJsonObject{
        {QLatin1String("page"), known.page},
        {QLatin1String("offset"), double(s.offset)},
        {QLatin1String("state"), QJsonArray{s.previousIndent, s.lead, s.trailing, s.column, s.slot,
                                            s.pageNumber, int(s.heldUnit), int(s.flags)}},
        {kSize, double(known.size)},
        {QLatin1String("modified"), QString::number(known.modified)},
        {QLatin1String("lines"), known.linesPerPage},
        {QLatin1String("chars"), known.charsPerLine},
        {QLatin1String("encoding"), known.encoding},
        {QLatin1String("cleaning"), known.cleaning}};
}

// nullopt, with *bad set, for anything that is not such an entry.
std::optional<KnownPageStart> decodeStart(const QJsonValue &value, bool *bad)
{
    // No start was noted for the book, which is not damage.
    if (value.isUndefined())
        return std::nullopt;
    const QJsonObject entry = value.toObject();
    const QJsonArray state = entry.value(QLatin1String("state")).toArray();
    constexpr qint64 kInt = std::numeric_limits<qint32>::max();
    const auto page = wholeNumber(entry.value(QLatin1String("page")), kInt);
    const auto offset = wholeNumber(entry.value(QLatin1String("offset")), qint64(1) << 52);
    const auto size = wholeNumber(entry.value(kSize), qint64(1) << 52);
    const auto lines = wholeNumber(entry.value(QLatin1String("lines")), 10000);
    const auto chars = wholeNumber(entry.value(QLatin1String("chars")), 10000);
    bool modifiedOk = false;
    const qint64 modified =
        entry.value(QLatin1String("modified")).toString().toLongLong(&modifiedOk);
    std::optional<qint64> fields[8];
    // One upper limit for each state number, in the order encodeStart() writes them. The last two
    // go into 16-bit fields, so a value above 0xFFFF is refused instead of being cut off by the
    // casts below.
    const qint64 limits[8] = {kInt, kInt, kInt, kInt, kInt, kInt, 0xFFFF, 0xFFFF};
    bool fieldsOk = state.size() == 8;
    // Stops at the first number that does not fit. The fields after it stay empty, which is why
    // they may be dereferenced only once fieldsOk has been tested.
    for (int i = 0; fieldsOk && i < 8; ++i) {
        fields[i] = wholeNumber(state.at(i), limits[i]);
        fieldsOk = fields[i].has_value();
    }
    // All or nothing: a start with one wrong part would lay the page out from a wrong state, so
    // the whole entry is dropped. The "cleaning" text is not tested here; when it is missing it is
    // read as empty.
    if (!value.isObject() || !page || *page < 1 || !offset || !size || !lines || !chars
        || !modifiedOk || !fieldsOk || !entry.value(QLatin1String("encoding")).isString()) {
        *bad = true;
        return std::nullopt;
    }
    KnownPageStart known;
    known.page = qint32(*page);
    known.start.offset = *offset;
    known.start.previousIndent = qint32(*fields[0]);
    known.start.lead = qint32(*fields[1]);
    known.start.trailing = qint32(*fields[2]);
    known.start.column = qint32(*fields[3]);
    known.start.slot = qint32(*fields[4]);
    known.start.pageNumber = qint32(*fields[5]);
    known.start.heldUnit = char16_t(*fields[6]);
    known.start.flags = quint16(*fields[7]);
    known.size = *size;
    known.modified = modified;
    known.linesPerPage = int(*lines);
    known.charsPerLine = int(*chars);
    known.encoding = entry.value(QLatin1String("encoding")).toString();
    known.cleaning = entry.value(QLatin1String("cleaning")).toString();
    return known;
}

// The spread a bookmark shows in a book of pageCount pages.
qint32 clampedSpread(qint32 spread, qint32 pageCount)
{
    // Example: in a book of 10 pages a bookmark at 14 becomes min(14, 8) = 8, the last spread. In
    // a book of one page min gives -1 and qMax lifts it to 0. The bit is cleared last, so the
    // result is even whatever the page count.
    return qMax(0, qMin(spread, pageCount - 2)) & ~1;
}

} // namespace

// A field that has its default value is mostly left out, and decodeRememberedBooks() fills in that
// same default for a missing key. A new optional field needs both halves, or it is lost at the
// next start.
QByteArray encodeRememberedBooks(const QList<RememberedBook> &books)
{
    QJsonArray list;
    for (const RememberedBook &book : books) {
        QJsonObject entry{{kPath, book.path},
                          {kSize, double(book.size)},
                          {kSpread, book.spread},
                          {kPages, book.pageCount},
                          {kListed, book.listed}};
        if (!book.bookmarks.isEmpty())
            entry.insert(kBookmarks, encodeBookmarks(book.bookmarks));
        if (book.view != ScriptView::Original)
            entry.insert(kView, scriptViewKey(book.view));
        if (!book.chapterRule.isEmpty())
            entry.insert(kChapterRule, book.chapterRule);
        if (book.start)
            entry.insert(kStart, encodeStart(*book.start));
        if (book.read > 0)
            entry.insert(kRead, double(book.read));
        if (book.listening)
            entry.insert(kListening, QJsonObject{{kSpread, book.listening->spread},
                                                 {kOffset, book.listening->offset}});
        if (!book.encoding.isEmpty())
            entry.insert(kEncoding, book.encoding);
        // Tests whether a choice was made, not what it was: a chosen false must be written, since
        // a missing key means "not chosen".
        if (book.clean)
            entry.insert(kClean, *book.clean);
        if (book.reflow)
            entry.insert(kReflow, *book.reflow);
        list.append(entry);
    }
    const QJsonObject top{{QLatin1String("version"), kFormatVersion}, {kBooks, list}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

QList<RememberedBook> decodeRememberedBooks(const QByteArray &text, bool *damaged)
{
    bool bad = false;
    QList<RememberedBook> books;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // On text that did not parse, the document is empty and this is undefined, so it can be
    // fetched before the error is checked.
    const QJsonValue list = document.object().value(kBooks);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !list.isArray()) {
        bad = true;
    } else {
        QSet<QString> seen;
        for (const QJsonValue &value : list.toArray()) {
            // As with the bookmarks, a value that is no object turns into an empty one, whose
            // empty path gets it refused below.
            const QJsonObject entry = value.toObject();
            const QString path = entry.value(kPath).toString();
            const auto size = wholeNumber(entry.value(kSize),
                                          std::numeric_limits<qint64>::max() / 2);
            const auto spread = wholeNumber(entry.value(kSpread),
                                            std::numeric_limits<qint32>::max());
            const auto pages = wholeNumber(entry.value(kPages), std::numeric_limits<qint32>::max());
            const QJsonValue listed = entry.value(kListed);
            const QJsonValue rule = entry.value(kChapterRule);
            // Paths are absolute and clean; each book once, the most recent entry kept.
            if (!value.isObject() || path.isEmpty() || QDir::isRelativePath(path)
                || path.contains(QChar(0)) || seen.contains(path)
                || books.size() >= BookMemory::kMaxStoredBooks) {
                // Without a usable path there is nothing to tie the other fields to, so here the
                // whole entry goes. Of two entries for one path the first wins, which is the more
                // recent because the list is stored in that order.
                bad = true;
                continue;
            }
            // A field that cannot be read costs that field only: the book's other fields
            // (its bookmarks above all) stay. An unknown size matches no file, so the
            // spread is not taken for a book it was not noted for.
            const auto good = [&bad](bool ok) {
                // Notes the damage and passes the verdict on, so a field can be tested and given
                // its fallback in one expression. It only ever sets bad: a good field after a bad
                // one does not clear it.
                bad = bad || !ok;
                return ok;
            };
            seen.insert(path);
            RememberedBook book;
            book.path = path;
            book.size = good(size.has_value()) ? *size : -1;
            // spreads start on even pages
            book.spread = good(spread.has_value()) ? qint32(*spread) & ~1 : 0;
            book.pageCount = good(pages.has_value()) ? qint32(*pages) : 0;
            // A missing key means listed and is not damage; a value of another type also gives
            // true but is reported.
            book.listed = good(listed.isBool() || listed.isUndefined()) ? listed.toBool(true)
                                                                        : true;
            book.bookmarks = decodeBookmarks(entry.value(kBookmarks), &bad);
            // A view this program does not know (a later one's) is read as none.
            book.view =
                scriptViewFromKey(entry.value(kView).toString()).value_or(ScriptView::Original);
            if (good((rule.isString() || rule.isUndefined())
                     && rule.toString().size() <= BookMemory::kMaxRuleLength))
                book.chapterRule = rule.toString();
            book.start = decodeStart(entry.value(kStart), &bad);
            // From here on, a bad time, listening place, encoding, clean or reflow is dropped
            // without setting bad, so it does not cause the store to be put aside.
            book.read = wholeNumber(entry.value(kRead), qint64(1) << 52).value_or(0);
            // A place that makes no sense is no place; the book is kept.
            const QJsonObject listening = entry.value(kListening).toObject();
            const auto listenSpread = wholeNumber(listening.value(kSpread),
                                                  std::numeric_limits<qint32>::max());
            const auto listenOffset = wholeNumber(listening.value(kOffset),
                                                  std::numeric_limits<qint32>::max());
            // Both numbers are needed, as an offset means nothing without its spread. When the
            // spread is odd it is made even, as elsewhere.
            if (listenSpread && listenOffset)
                book.listening = ListeningPlace{qint32(*listenSpread) & ~1, qint32(*listenOffset)};
            // An encoding this program does not know is read as the detection.
            const QString encoding = entry.value(kEncoding).toString();
            if (encodingNamed(encoding))
                book.encoding = encoding;
            if (const QJsonValue clean = entry.value(kClean); clean.isBool())
                book.clean = clean.toBool();
            if (const QJsonValue reflow = entry.value(kReflow); reflow.isBool())
                book.reflow = reflow.toBool();
            books.append(book);
        }
    }
    if (damaged)
        *damaged = bad;
    return books;
}

BookMemory::BookMemory(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // Started once per batch of changes and not pushed back by later ones, so steady
    // page turning still reaches the disk within the delay.
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    // Connected before load(), which starts this timer itself when the store was damaged.
    connect(&m_writeTimer, &QTimer::timeout, this, &BookMemory::flush);
    load();
}

BookMemory::~BookMemory()
{
    // The timer dies with the object, so changes made within the last kWriteDelayMs would
    // otherwise never reach the file.
    flush();
}

QString BookMemory::defaultFilePath()
{
    return writableDataFolder() + QLatin1String("/books.json");
}

void BookMemory::load()
{
    bool unreadable = false;
    const std::optional<QByteArray> text = readStore(m_filePath, kMaxFileBytes, &unreadable);
    if (!text)
        return; // no store yet
    bool damaged = unreadable;
    // An unreadable store is not decoded: m_books stays empty, and the store written in its place
    // holds only what is remembered from then on.
    if (!unreadable)
        m_books = decodeRememberedBooks(*text, &damaged);
    if (!damaged)
        return;
    // Keep what was found for whoever wants to look at it, then write a sound store in
    // its place at once.
    // Earlier copies stay: each damage gets the next free name (".damaged", ".damaged-2",
    // ...); past kMaxDamagedCopies the last one is replaced.
    m_damaged = true;
    m_damagedCopy = keepDamagedAside(m_filePath, kMaxDamagedCopies);
    // Nothing has changed through a setter, so the flag is set by hand; without it flush() would
    // return before writing.
    m_dirty = true;
    m_writeTimer.start();
}

// The search ends at the first entry with the path, even when its size differs, because no second
// entry for that path exists.
std::optional<qint32> BookMemory::spreadOf(const QString &path, qint64 size) const
{
    for (const RememberedBook &book : m_books) {
        if (book.path == path)
            return book.size == size ? std::optional<qint32>(book.spread) : std::nullopt;
    }
    return std::nullopt;
}

void BookMemory::remember(const QString &path, qint64 size, qint32 spread, qint32 pageCount,
                          const std::optional<KnownPageStart> &start)
{
    if (path.isEmpty())
        return;
    // Built anew and not edited in place, so that it can be compared with the first entry as a
    // whole. listed is true: a book taken off the recent list returns to it once it is shown
    // again.
    RememberedBook book{path, size, qMax(0, spread) & ~1, qMax(0, pageCount), true, {}};
    book.start = start;
    // The bookmarks stay, whatever became of the file.
    if (const RememberedBook *known = find(path)) {
        book.bookmarks = known->bookmarks;
        // The old time is carried over for the comparison below, and the new one is set only after
        // it. Stamped earlier, each redraw of the same spread would look like a change and cause a
        // write.
        book.read = known->read;
        book.clean = known->clean;
        book.reflow = known->reflow;
        if (!start && known->size == size)
            book.start = known->start;
    }
    // The book's rule, view and listening place stay with it while its size does.
    book.chapterRule = chapterRuleOf(path, size);
    book.view = viewOf(path, size);
    book.listening = listeningPlaceOf(path, size);
    book.encoding = encodingOf(path, size);
    if (!m_books.isEmpty() && m_books.first() == book)
        return; // the same spread drawn again
    book.read = QDateTime::currentMSecsSinceEpoch();
    // Taking out the old entry and putting the new one in front moves the book to the top and
    // keeps its path in the list once.
    m_books.removeIf([&path](const RememberedBook &other) { return other.path == path; });
    m_books.prepend(book);
    dropOldest();
    changed();
    emit recentBooksChanged();
}

std::optional<bool> BookMemory::cleanOf(const QString &path) const
{
    const RememberedBook *book = find(path);
    return book ? book->clean : std::nullopt;
}

std::optional<bool> BookMemory::reflowOf(const QString &path) const
{
    const RememberedBook *book = find(path);
    return book ? book->reflow : std::nullopt;
}

// Does nothing for a book that is not remembered, and an equal value causes no write. Passing
// nullopt takes the choice back.
void BookMemory::setCleanOf(const QString &path, std::optional<bool> clean)
{
    for (RememberedBook &book : m_books) {
        if (book.path == path && book.clean != clean) {
            book.clean = clean;
            changed();
        }
    }
}

void BookMemory::setReflowOf(const QString &path, std::optional<bool> reflow)
{
    for (RememberedBook &book : m_books) {
        if (book.path == path && book.reflow != reflow) {
            book.reflow = reflow;
            changed();
        }
    }
}

std::optional<KnownPageStart> BookMemory::knownStartOf(const QString &path, qint64 size) const
{
    const RememberedBook *book = find(path);
    if (!book || book->size != size)
        return std::nullopt;
    return book->start;
}

ScriptView BookMemory::viewOf(const QString &path, qint64 size) const
{
    for (const RememberedBook &book : m_books) {
        if (book.path == path)
            return book.size == size ? book.view : ScriptView::Original;
    }
    return ScriptView::Original;
}

// Both path and size must match. A view chosen for a file that has since been replaced is dropped
// silently, and no entry is created.
void BookMemory::setViewOf(const QString &path, qint64 size, ScriptView view)
{
    for (RememberedBook &book : m_books) {
        if (book.path != path || book.size != size)
            continue;
        if (book.view == view)
            return;
        book.view = view;
        changed();
        return;
    }
}

std::optional<ListeningPlace> BookMemory::listeningPlaceOf(const QString &path, qint64 size) const
{
    const RememberedBook *book = find(path);
    if (!book || book->size != size)
        return std::nullopt;
    return book->listening;
}

void BookMemory::setListeningPlace(const QString &path, qint64 size, const ListeningPlace &place)
{
    RememberedBook *book = find(path);
    // An equal place ends here, so reporting the same sentence again does not cause a write. A
    // book without a place yet has an empty optional, which equals no place.
    if (!book || book->size != size || book->listening == place)
        return;
    book->listening = place;
    changed();
}

QString BookMemory::encodingOf(const QString &path, qint64 size) const
{
    const RememberedBook *book = find(path);
    return book && book->size == size ? book->encoding : QString();
}

void BookMemory::setEncodingOf(const QString &path, qint64 size, const QString &encoding)
{
    // Only an encoding that encodingNamed() knows is accepted, the same test the decoder applies,
    // so what is stored here survives the next load. Empty is let through because it means the
    // detection.
    if (path.isEmpty() || (!encoding.isEmpty() && !encodingNamed(encoding)))
        return;
    if (RememberedBook *book = find(path)) {
        if (book->size != size)
            *book = RememberedBook{path, size, 0, 0, book->listed, {}, book->bookmarks};
        if (book->encoding == encoding)
            return;
        book->encoding = encoding;
        // Laid out in another encoding, its pages start elsewhere.
        book->start.reset();
        changed();
        return;
    }
    // An unknown book is read as detected anyway, so there is nothing worth an entry.
    if (encoding.isEmpty())
        return;
    RememberedBook book{path, size, 0, 0, false};
    book.encoding = encoding;
    m_books.prepend(book);
    dropOldest();
    changed();
}

QString BookMemory::chapterRuleOf(const QString &path, qint64 size) const
{
    for (const RememberedBook &book : m_books) {
        if (book.path == path)
            return book.size == size ? book.chapterRule : QString();
    }
    return QString();
}

void BookMemory::setChapterRule(const QString &path, qint64 size, const QString &rule)
{
    // A rule that is too long is refused whole and not cut, since a regular expression cut short
    // would mean something else. The decoder has the same limit and would report a longer one as
    // damage.
    if (path.isEmpty() || rule.size() > kMaxRuleLength)
        return;
    for (RememberedBook &book : m_books) {
        if (book.path != path)
            continue;
        if (book.size != size) {
            // The file was replaced: what was remembered of its pages is gone; the bookmarks
            // stay, clamped to its pages when read.
            book = RememberedBook{path, size, 0, 0, book.listed, {}, book.bookmarks};
        }
        if (book.chapterRule == rule)
            return;
        book.chapterRule = rule;
        changed();
        return;
    }
    if (rule.isEmpty())
        return;
    m_books.prepend(RememberedBook{path, size, 0, 0, false, rule});
    dropOldest();
    changed();
}

QList<RememberedBook> BookMemory::recentBooks(int count) const
{
    QList<RememberedBook> recent;
    for (const RememberedBook &book : m_books) {
        if (recent.size() >= count)
            break;
        // Unlisted books are passed over without counting, so up to count listed ones are found
        // even when cleared books lie between them. A count of 0 or less gives an empty list.
        if (book.listed)
            recent.append(book);
    }
    return recent;
}

void BookMemory::clearRecentBooks()
{
    bool any = false;
    for (RememberedBook &book : m_books) {
        // Remembers whether the list really changes: clearing an already empty one neither writes
        // the store nor sends the signal.
        any = any || book.listed;
        book.listed = false;
    }
    if (!any)
        return;
    changed();
    emit recentBooksChanged();
}

// The pointer leads into m_books and is good only until the list changes. After a call that adds,
// moves or drops books, such as remember(), find() has to be asked again.
RememberedBook *BookMemory::find(const QString &path)
{
    for (RememberedBook &book : m_books) {
        if (book.path == path)
            return &book;
    }
    return nullptr;
}

const RememberedBook *BookMemory::find(const QString &path) const
{
    // Borrows the loop of the other overload, which changes no book; the result is const again for
    // the caller.
    return const_cast<BookMemory *>(this)->find(path);
}

QList<Bookmark> BookMemory::bookmarksOf(const QString &path, qint32 pageCount) const
{
    QList<Bookmark> marks;
    if (const RememberedBook *book = find(path)) {
        // Bookmarks are stored in the order they were made, so walking backwards gives the newest
        // first. Only the copies are clamped: the stored spreads stay, and if the file grows again
        // the marks are back at their old places.
        for (auto it = book->bookmarks.crbegin(); it != book->bookmarks.crend(); ++it) {
            Bookmark mark = *it;
            mark.spread = clampedSpread(mark.spread, pageCount);
            marks.append(mark);
        }
    }
    return marks;
}

bool BookMemory::isMarked(const QString &path, qint32 pageCount, qint32 spread) const
{
    // The marks are clamped but the spread asked for is only made even, so callers should pass a
    // spread that exists in the book.
    const QList<Bookmark> marks = bookmarksOf(path, pageCount);
    return std::any_of(marks.begin(), marks.end(),
                       [spread](const Bookmark &mark) { return mark.spread == (spread & ~1); });
}

void BookMemory::addBookmark(const QString &path, qint64 size, qint32 pageCount, qint32 spread,
                             const QString &label)
{
    if (path.isEmpty() || isMarked(path, pageCount, spread))
        return;
    RememberedBook *book = find(path);
    if (!book) {
        // Also puts the book at the top of the recent books. The list has changed, so the pointer
        // is fetched again.
        remember(path, size, spread, pageCount);
        book = find(path);
    }
    qint64 created = QDateTime::currentMSecsSinceEpoch();
    // Made at the same moment as another: the label's key stays unique.
    for (const Bookmark &mark : std::as_const(book->bookmarks))
        created = qMax(created, mark.created + 1);
    // The label is cut to the length the decoder accepts; a longer one would cost the bookmark at
    // the next load.
    book->bookmarks.append({qMax(0, spread) & ~1, label.left(kMaxLabelLength), created});
    // New marks are appended, so the oldest is at the front.
    while (book->bookmarks.size() > kMaxBookmarks)
        book->bookmarks.removeFirst();
    changed();
    emit bookmarksChanged(path);
}

bool BookMemory::removeBookmark(const QString &path, qint32 pageCount, qint32 spread)
{
    RememberedBook *book = find(path);
    if (!book)
        return false;
    // Compares clamped spreads, so it takes away what the reader sees there. In a book cut down to
    // 10 pages, marks stored at 20 and 30 both show at 8, and both go.
    const qsizetype removed = book->bookmarks.removeIf([&](const Bookmark &mark) {
        return clampedSpread(mark.spread, pageCount) == (spread & ~1);
    });
    if (removed == 0)
        return false;
    changed();
    emit bookmarksChanged(path);
    return true;
}

QList<Bookmark> BookMemory::bookmarksAt(const QString &path, qint32 pageCount, qint32 spread) const
{
    QList<Bookmark> found;
    if (const RememberedBook *book = find(path)) {
        for (const Bookmark &mark : book->bookmarks) {
            if (clampedSpread(mark.spread, pageCount) == (spread & ~1))
                found.append(mark);
        }
    }
    return found;
}

void BookMemory::renameBookmark(const QString &path, qint64 created, const QString &label)
{
    RememberedBook *book = find(path);
    if (!book)
        return;
    for (Bookmark &mark : book->bookmarks) {
        // Confirming the label unchanged still counts as naming it, so an unnamed mark passes even
        // when the text is the same.
        if (mark.created == created && (mark.label != label || !mark.named)) {
            mark.label = label.left(kMaxLabelLength);
            mark.named = true;
            changed();
            emit bookmarksChanged(path);
        }
    }
}

void BookMemory::removeBookmarkMade(const QString &path, qint64 created)
{
    RememberedBook *book = find(path);
    // The signal and the write follow only when a mark was really removed; an unknown time changes
    // nothing.
    if (book && book->bookmarks.removeIf([created](const Bookmark &mark) {
            return mark.created == created;
        }) > 0) {
        changed();
        emit bookmarksChanged(path);
    }
}

void BookMemory::dropOldest()
{
    if (m_books.size() <= kMaxBooks)
        return; // nothing to drop: the keeper is not asked
    qsizetype others = 0;
    for (auto it = m_books.begin(); it != m_books.end();) {
        // A book m_kept claims is neither dropped nor counted in others, so kept books do not use
        // up the kMaxBooks places of the rest. Without an m_kept set, each book counts.
        if (m_kept && m_kept(it->path)) {
            ++it;
        } else if (++others > kMaxBooks || m_books.size() > kMaxStoredBooks) {
            it = m_books.erase(it);
        } else {
            ++it;
        }
    }
}

void BookMemory::changed()
{
    m_dirty = true;
    // A timer with 300 ms left is not touched, so a stream of changes cannot put the write off.
    // After a failed write the timer may have 4200 ms left; a new change then shortens the wait to
    // 500.
    if (!m_writeTimer.isActive() || m_writeTimer.remainingTime() > kWriteDelayMs)
        m_writeTimer.start(kWriteDelayMs);
}

bool BookMemory::flush()
{
    // Stopped first, because a call from outside may come while the timer runs, and this write
    // covers what it was waiting for.
    m_writeTimer.stop();
    if (!m_dirty)
        return true;
    // The folder may not exist yet at the first write, and the new file is made in it before it
    // takes the store's place.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Written whole beside the store, every write and the flush to the disk checked, and
    // renamed over it: a crash or a full disk leaves the old store or the new one, never
    // half of one or an empty one.
    QString error;
    if (!replaceFile(linkedFile(m_filePath), encodeRememberedBooks(m_books), &error)) {
        // m_dirty stays set on this path, so the retry, a later change or the destructor writes
        // the whole list again.
        m_writeTimer.start(kRetryDelayMs);
        if (!m_failureReported) {
            m_failureReported = true;
            emit writeFailed(error);
        }
        return false;
    }
    // Cleared by a successful write, so that a later failure is reported anew.
    m_failureReported = false;
    m_dirty = false;
    return true;
}

} // namespace Qel3
