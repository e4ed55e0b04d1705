/*
 * Keeps a newest-first address list in memory and mirrors it to one text file. The constructor
 * loads that file once; from then on the list in memory leads. A change emits changed() before the
 * file is written, so listeners see the new list even when the write fails. A list that becomes
 * empty removes the file, or empties a link's target, instead of being saved.
 */
#include "platform/urlhistory.h"

#include "core/safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {

bool isRecordable(const QString &text)
{
    // A line break inside an address would split it into two lines of the file and so into two
    // entries at the next load.
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return false;
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
           || scheme == QLatin1String("ftp") || scheme == QLatin1String("file");
}

} // namespace

UrlHistory::UrlHistory(const QString &filePath, int capacity, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_capacity(qMax(1, capacity))
{
    load();
}

void UrlHistory::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The file is newest first, so stopping at the capacity leaves out the oldest addresses.
    while (!file.atEnd() && m_urls.size() < m_capacity) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (isRecordable(line) && !m_urls.contains(line))
            m_urls.append(line);
    }
}

bool UrlHistory::save() const
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QByteArray bytes;
    for (const QString &url : m_urls)
        bytes += url.toUtf8() + '\n';
    return replaceFile(linkedFile(m_filePath), bytes);
}

bool UrlHistory::add(const QString &url)
{
    if (!isRecordable(url))
        return true;
    // Already at the front: the order stays, so neither a signal nor a write is needed.
    if (!m_urls.isEmpty() && m_urls.first() == url)
        return true;
    m_urls.removeAll(url);
    m_urls.prepend(url);
    while (m_urls.size() > m_capacity)
        m_urls.removeLast();
    emit changed();
    return save();
}

bool UrlHistory::remove(const QString &url)
{
    if (!m_urls.removeAll(url))
        return true;
    emit changed();
    if (m_urls.isEmpty())
        return removeFile();
    return save();
}

bool UrlHistory::clear()
{
    m_urls.clear();
    emit changed();
    return removeFile();
}

bool UrlHistory::removeFile() const
{
    const QFileInfo info(m_filePath);
    if (!info.isSymLink())
        return !info.exists() || QFile::remove(m_filePath);
    // The user's own link (the data folder is private): the addresses live in its target,
    // which the list is saved into too. Empty that; a link that points nowhere holds
    // nothing, and one to anything but a file cannot be cleared.
    const QByteArray name = QFile::encodeName(m_filePath);
    struct stat target;
    if (::stat(name.constData(), &target) != 0)
        return errno == ENOENT;
    if (!S_ISREG(target.st_mode))
        return false;
    // O_TRUNC empties the file in the open itself, and O_NONBLOCK keeps the open from waiting
    // should the name lead to a FIFO by now.
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    return ::close(fd) == 0 && regular;
}

} // namespace Qel3
