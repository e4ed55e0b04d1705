/*
 * Keeps on disk what is needed to update a finished book and to resume an unfinished one.
 * BookSource is a record per book in the folder's "sources" directory, tied to the book file by
 * digests of its beginning and end, so that it is found again after a move or an edit. Around the
 * writing of a book, savePending() leaves a provisional record that finishPending() later confirms
 * or drops by comparing the digest of the whole file. FetchState belongs to a table of contents: a
 * journal of fetched chapters, one JSON object per line, and a small record of the book file
 * written from them. With an empty folder BookSource finds nothing and reports its saves as
 * successful.
 */
#include "bookfetch/fetchstate.h"

#include "core/bookfetchfiles.h"
#include "core/safewrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Qel3 {

namespace {

// The result is 64 hexadecimal characters, plain ASCII, so it passes through JSON strings and
// Latin-1 conversion unchanged.
QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An empty result can mean an empty file or one that could not be opened; ok tells the two apart.
QByteArray readFile(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

// How much of a book's beginning tells it again after a move, and how much of its end
// tells that it was not changed there.
constexpr qint64 kHeadBytes = 64 * 1024;
// Also the upper limit for a stored tail length: sourceOf() treats a larger one as no tail at all.
constexpr qint64 kTailBytes = 4 * 1024;

QJsonObject sourceRecord(const BookSource &source)
{
    QJsonArray chapters;
    // Each chapter is a pair with the address first and the text second. sourceOf() reads them by
    // position, so the order must change in both places or in neither.
    for (const PageLink &link : source.chapters)
        chapters.append(QJsonArray{QString::fromUtf8(link.url.toEncoded()), link.text});
    QJsonObject record;
    record.insert("book", source.bookPath);
    record.insert("tableOfContents", QString::fromUtf8(source.tableOfContents.toEncoded()));
    record.insert("title", source.title);
    record.insert("chapters", chapters);
    record.insert("boilerplate", QJsonArray::fromStringList(source.boilerplate));
    record.insert("headLength", double(source.headLength));
    record.insert("headDigest", QString::fromLatin1(source.headDigest));
    // Without these fields sourceOf() reads a length of 0, which stands for "no tail known".
    if (source.tailLength > 0) {
        record.insert("tailLength", double(source.tailLength));
        record.insert("tailDigest", QString::fromLatin1(source.tailDigest));
    }
    return record;
}

// The reverse of sourceRecord(). Missing fields become empty strings or 0, so a missing or
// unparsable file, which arrives here as an empty object, is rejected by the last check. A record
// of an empty book is rejected too, because its headLength is 0.
std::optional<BookSource> sourceOf(const QJsonObject &record)
{
    BookSource source;
    source.bookPath = record.value("book").toString();
    source.tableOfContents = QUrl::fromEncoded(record.value("tableOfContents").toString().toUtf8());
    source.title = record.value("title").toString();
    for (const QJsonValue &value : record.value("chapters").toArray()) {
        const QJsonArray chapter = value.toArray();
        source.chapters.append(
            {chapter.at(1).toString(), QUrl::fromEncoded(chapter.at(0).toString().toUtf8())});
    }
    for (const QJsonValue &line : record.value("boilerplate").toArray())
        source.boilerplate.append(line.toString());
    source.headLength = qint64(record.value("headLength").toDouble());
    source.headDigest = record.value("headDigest").toString().toLatin1();
    source.tailLength = qint64(record.value("tailLength").toDouble());
    source.tailDigest = record.value("tailDigest").toString().toLatin1();
    if (source.tailLength < 0 || source.tailLength > kTailBytes)
        source.tailLength = 0;
    if (source.bookPath.isEmpty() || !source.tableOfContents.isValid() || source.headLength <= 0)
        return std::nullopt;
    return source;
}

// Whether the file at path begins as the source's book did.
bool beginsAs(const QString &path, const BookSource &source)
{
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return false;
    // Only the recorded length is compared, so text appended later does no harm: a book of 10000
    // bytes that has grown to 15000 still matches on its first 10000. A file that has become
    // shorter fails the size test.
    const QByteArray head = file.read(source.headLength);
    return head.size() == source.headLength && digest(head) == source.headDigest;
}

// Whether the file at path ends as the source's book did.
bool endsAs(const QString &path, const BookSource &source)
{
    QFile file(path);
    // The size is tested before seeking, since a file of 3000 bytes with a recorded tail of 4096
    // would give a negative position.
    if (source.tailLength <= 0 || QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)
        || file.size() < source.tailLength || !file.seek(file.size() - source.tailLength))
        return false;
    const QByteArray tail = file.read(source.tailLength);
    return tail.size() == source.tailLength && digest(tail) == source.tailDigest;
}

// The added suffix keeps these files out of the "*.json" search in find().
QString pendingFileFor(const QString &folder, const QString &bookPath)
{
    return BookSource::fileFor(folder, bookPath) + QStringLiteral(".pending");
}

// A pending record left by a crash: put in place when its book was written, else dropped.
void finishPending(const QString &folder, const QString &bookPath)
{
    const QString pending = pendingFileFor(folder, bookPath);
    if (!QFileInfo::exists(pending))
        return;
    const QJsonObject record = QJsonDocument::fromJson(readFile(pending)).object();
    bool ok = false;
    // The whole book is read, because only a digest of all its bytes shows that exactly the
    // intended version was written.
    const QByteArray book = readFile(bookPath, &ok);
    const QByteArray wanted = record.value("bookDigest").toString().toLatin1();
    if (ok && !wanted.isEmpty() && digest(book) == wanted) {
        QJsonObject kept = record;
        // This field belongs to the pending form only; sourceRecord() does not write it.
        kept.remove("bookDigest");
        if (!replaceFile(BookSource::fileFor(folder, bookPath), QJsonDocument(kept).toJson()))
            return; // tried again next time
    }
    // Reached when the record was put in place, and also when the book cannot be opened or differs
    // from what was announced. In the latter cases the previous record stays in force.
    QFile::remove(pending);
}

} // namespace

QString BookSource::fileFor(const QString &folder, const QString &bookPath)
{
    return bookSourceFile(folder, bookPath);
}

// Tries three ways in turn: the record for this path with a matching beginning, the same record
// with a matching end, then any other record whose beginning matches, which means the book was
// moved or copied. The last two save a new record, so that the next call succeeds at the first
// step.
std::optional<BookSource> BookSource::find(const QString &folder, const QString &bookPath)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = QFileInfo(bookPath).absoluteFilePath();
    const auto read = [](const QString &file) {
        return sourceOf(QJsonDocument::fromJson(readFile(file)).object());
    };
    // Must come before the record is read, as it may replace that very record.
    finishPending(folder, path);
    std::optional<BookSource> source = read(fileFor(folder, path));
    if (source && source->bookPath == path && beginsAs(path, *source))
        return source;
    // The user edited the book's beginning: still known by its record and its end.
    if (source && source->bookPath == path && endsAs(path, *source)) {
        bool ok = false;
        const QByteArray bytes = readFile(path, &ok);
        // Saving takes new digests from the edited file. The source is returned even if this
        // fails, and the end is then compared again next time.
        if (ok)
            source->save(folder, bytes);
        return source;
    }
    const QDir sources(folder + QStringLiteral("/sources"));
    for (const QString &name : sources.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        source = read(sources.filePath(name));
        // A record that names this path was already tried above and is skipped here.
        if (!source || source->bookPath == path || !beginsAs(path, *source))
            continue;
        const QString oldPath = source->bookPath;
        source->bookPath = path;
        bool ok = false;
        const QByteArray bytes = readFile(path, &ok);
        // The old record goes only once the new one is written and nothing exists at the old path.
        // If the book was copied, both files keep a record of their own.
        if (ok && source->save(folder, bytes) && !QFileInfo::exists(oldPath))
            QFile::remove(sources.filePath(name));
        return source;
    }
    return std::nullopt;
}

// Expects the complete contents of the book in bytes, and updates this object's path, lengths and
// digests even when writing then fails.
bool BookSource::save(const QString &folder, const QByteArray &bytes)
{
    if (folder.isEmpty())
        return true;
    bookPath = QFileInfo(bookPath).absoluteFilePath();
    // A book of 200000 bytes gets a head of 65536 and a tail of 4096. One of 1000 bytes gets 1000
    // for both, so head and tail cover the same text. The minimum also keeps first() and last()
    // within the array.
    headLength = std::min<qint64>(bytes.size(), kHeadBytes);
    headDigest = digest(bytes.first(headLength));
    tailLength = std::min<qint64>(bytes.size(), kTailBytes);
    tailDigest = digest(bytes.last(tailLength));
    if (!QDir().mkpath(folder + QStringLiteral("/sources")))
        return false;
    if (!replaceFile(fileFor(folder, bookPath), QJsonDocument(sourceRecord(*this)).toJson()))
        return false;
    // Only after the record is in place; if writing it failed, the pending one is still there for
    // finishPending().
    dropPending(folder, bookPath);
    return true;
}

// Compares no digests: the file must exist and the record must name its path. It therefore also
// finds a book whose beginning and end have both changed, which find() does not.
std::optional<BookSource> BookSource::recordFor(const QString &folder, const QString &bookPath)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = QFileInfo(bookPath).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    finishPending(folder, path);
    std::optional<BookSource> source = sourceOf(
        QJsonDocument::fromJson(readFile(fileFor(folder, path))).object());
    if (!source || source->bookPath != path)
        return std::nullopt;
    return source;
}

// Unlike endsAs(), this counts a record without a tail as unchanged, since it has nothing to
// compare with.
bool BookSource::endsAsKept(const QString &path) const
{
    return tailLength <= 0 || endsAs(path, *this);
}

// To be called before the book file is written, with the bytes that will go into it. If the
// program stops in between, finishPending() can tell from bookDigest whether the writing took
// place. It works on a copy, so this object still describes the book as it was.
bool BookSource::savePending(const QString &folder, const QByteArray &bytes)
{
    if (folder.isEmpty())
        return true;
    BookSource pending = *this;
    pending.bookPath = QFileInfo(bookPath).absoluteFilePath();
    pending.headLength = std::min<qint64>(bytes.size(), kHeadBytes);
    pending.headDigest = digest(bytes.first(pending.headLength));
    pending.tailLength = std::min<qint64>(bytes.size(), kTailBytes);
    pending.tailDigest = digest(bytes.last(pending.tailLength));
    QJsonObject record = sourceRecord(pending);
    record.insert("bookDigest", QString::fromLatin1(digest(bytes)));
    if (!QDir().mkpath(folder + QStringLiteral("/sources")))
        return false;
    return replaceFile(pendingFileFor(folder, pending.bookPath), QJsonDocument(record).toJson());
}

// Makes the path absolute as savePending() does, so that both name the same file.
void BookSource::dropPending(const QString &folder, const QString &bookPath)
{
    if (!folder.isEmpty())
        QFile::remove(pendingFileFor(folder, QFileInfo(bookPath).absoluteFilePath()));
}

FetchState::FetchState(const QString &folder, const QUrl &tableOfContents)
    : m_folder(folder)
    , m_tableOfContents(tableOfContents.adjusted(QUrl::RemoveFragment))
{
    if (m_folder.isEmpty())
        return;
    // The first 32 of the 64 digest characters name the files, which gives names of a fixed length
    // without characters from the address.
    m_key = QString::fromLatin1(digest(m_tableOfContents.toEncoded()).left(32));
    const QJsonObject record = QJsonDocument::fromJson(readFile(path(".json"))).object();
    // The record is used only if it names this table of contents; otherwise the book path stays
    // empty and ownBook() returns nothing.
    if (QUrl(record.value("tableOfContents").toString()) == m_tableOfContents) {
        m_bookPath = record.value("book").toString();
        m_bookDigest = record.value("bookDigest").toString().toLatin1();
    }
    for (const QByteArray &line : readFile(path(".chapters")).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.contains("url") || !entry.value("paragraphs").isArray())
            continue; // an empty or cut line
        ChapterText text;
        text.heading = entry.value("heading").toString();
        for (const QJsonValue &paragraph : entry.value("paragraphs").toArray())
            text.paragraphs.append(paragraph.toString());
        // A chapter kept twice has two lines, and the later one replaces the earlier.
        m_chapters.insert(entry.value("url").toString().toUtf8(), text);
    }
}

QString FetchState::path(const char *suffix) const
{
    return m_folder + QLatin1Char('/') + m_key + QLatin1String(suffix);
}

std::optional<ChapterText> FetchState::chapter(const QUrl &url) const
{
    const auto found = m_chapters.constFind(url.toEncoded());
    if (found == m_chapters.constEnd())
        return std::nullopt;
    return *found;
}

// Appends to the journal only. chapter() answers from what the constructor read, so a chapter kept
// now is found by the next FetchState for the same table of contents.
bool FetchState::keepChapter(const QUrl &url, const ChapterText &text)
{
    if (!isKept())
        return true;
    // Opened at the first chapter and then left open. Unbuffered, so that each line is handed to
    // the system at once and is not lost with the program.
    if (!m_journal.isOpen()) {
        if (!QDir().mkpath(m_folder))
            return false;
        m_journal.setFileName(path(".chapters"));
        if (!m_journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        // A line cut short by a crash ends here, so that the next one is read whole.
        if (m_journal.size() > 0)
            m_journal.write("\n");
    }
    QJsonObject entry;
    entry.insert("url", QString::fromUtf8(url.toEncoded()));
    entry.insert("heading", text.heading);
    entry.insert("paragraphs", QJsonArray::fromStringList(text.paragraphs));
    // Compact JSON escapes line breaks inside strings, so the only raw one is the one added here,
    // and the constructor can split the file at line breaks.
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    return m_journal.write(line) == line.size();
}

// Returns the path only while the file is byte for byte what keepBook() recorded. A book that was
// edited, replaced, removed or turned into a symbolic link gives an empty string, so the caller
// does not take it for its own.
QString FetchState::ownBook() const
{
    if (m_bookPath.isEmpty() || QFileInfo(m_bookPath).isSymLink())
        return {};
    bool ok = false;
    const QByteArray bytes = readFile(m_bookPath, &ok);
    if (!ok || digest(bytes) != m_bookDigest)
        return {};
    return m_bookPath;
}

// The new path and digest hold in memory even if writing the record fails, so ownBook() can still
// answer during this run.
bool FetchState::keepBook(const QString &path, const QByteArray &bytes)
{
    m_bookPath = QFileInfo(path).absoluteFilePath();
    m_bookDigest = digest(bytes);
    return writeRecord();
}

bool FetchState::writeRecord() const
{
    if (!isKept())
        return true;
    if (!QDir().mkpath(m_folder))
        return false;
    QJsonObject record;
    record.insert("tableOfContents", QString::fromUtf8(m_tableOfContents.toEncoded()));
    record.insert("book", m_bookPath);
    record.insert("bookDigest", QString::fromLatin1(m_bookDigest));
    return replaceFile(path(".json"), QJsonDocument(record).toJson());
}

void FetchState::remove()
{
    if (!isKept())
        return;
    // Closed first, because some systems refuse to delete an open file. A later keepChapter() then
    // opens a new journal.
    m_journal.close();
    QFile::remove(path(".chapters"));
    QFile::remove(path(".json"));
}

} // namespace Qel3
