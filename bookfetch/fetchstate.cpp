#include "bookfetch/fetchstate.h"

#include "reader/safewrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cstdio>

namespace Qel3 {

namespace {

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

// Writes a chapter file whole under a temporary name, then renames it into place (the
// rename replaces a link, never writes through one). Unlike the book, no fsync: a chapter
// lost to a crash is fetched again, and a cut one is not read back (see chapter()).
bool writeChapterFile(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData())
        != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

} // namespace

FetchState::FetchState(const QString &folder, const QUrl &tableOfContents)
    : m_folder(folder)
    , m_tableOfContents(tableOfContents.adjusted(QUrl::RemoveFragment))
{
    if (m_folder.isEmpty())
        return;
    m_key = QString::fromLatin1(digest(m_tableOfContents.toEncoded()).left(32));
    const QJsonObject record =
        QJsonDocument::fromJson(readFile(m_folder + '/' + m_key + ".json")).object();
    if (QUrl(record.value("tableOfContents").toString()) != m_tableOfContents)
        return;
    m_bookPath = record.value("book").toString();
    m_bookDigest = record.value("bookDigest").toString().toLatin1();
}

QString FetchState::chapterPath(const QUrl &url) const
{
    return m_folder + '/' + m_key + '/' + QString::fromLatin1(digest(url.toEncoded()).left(32))
           + ".txt";
}

// A chapter file: its page's heading on the first line, then one paragraph a line, UTF-8.
// Headings and paragraphs are simplified, so no line holds a line break.
std::optional<ChapterText> FetchState::chapter(const QUrl &url) const
{
    if (!isKept())
        return std::nullopt;
    bool ok = false;
    const QByteArray bytes = readFile(chapterPath(url), &ok);
    if (!ok)
        return std::nullopt;
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (lines.size() < 2 || !lines.last().isEmpty())
        return std::nullopt; // cut short
    lines.removeLast();
    ChapterText text;
    text.heading = lines.takeFirst();
    text.paragraphs = lines;
    return text;
}

bool FetchState::keepChapter(const QUrl &url, const ChapterText &text)
{
    if (!isKept())
        return true;
    if (!QDir().mkpath(m_folder + '/' + m_key))
        return false;
    QString lines = text.heading + '\n';
    for (const QString &paragraph : text.paragraphs)
        lines += paragraph + '\n';
    return writeChapterFile(chapterPath(url), lines.toUtf8());
}

QString FetchState::ownBook() const
{
    if (m_bookPath.isEmpty())
        return {};
    bool ok = false;
    const QByteArray bytes = readFile(m_bookPath, &ok);
    if (!ok || QFileInfo(m_bookPath).isSymLink() || digest(bytes) != m_bookDigest)
        return {};
    return m_bookPath;
}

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
    return replaceFile(m_folder + '/' + m_key + ".json", QJsonDocument(record).toJson());
}

void FetchState::remove()
{
    if (!isKept())
        return;
    QDir(m_folder + '/' + m_key).removeRecursively();
    QFile::remove(m_folder + '/' + m_key + ".json");
}

} // namespace Qel3
