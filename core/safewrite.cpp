/*
 * Bytes first go to a randomly named file in the target's own folder, are synced and closed, and
 * only then get the target's name: by rename() in replaceFile(), by link() in createNewFile(). A
 * reader therefore finds the old state or the whole new file under that name, except on file
 * systems without hard links, where createNewFile() writes in place. Failures travel up as errno,
 * and fail() turns them into text, so the code copies errno before a cleanup call that could
 * overwrite it.
 */
#include "core/safewrite.h"

#include "core/systemerror.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {

QString cause(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有在这个文件夹里写入的权限");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EISDIR:
        return QStringLiteral("已有同名的文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ELOOP:
        return QStringLiteral("路径里的符号链接太多");
    default:
        return systemErrorText(error);
    }
}

// The result is false on every path, so a caller can report and leave in one statement.
// errorNumber arrives by value, so building the text cannot disturb it.
bool fail(const QString &path, int errorNumber, QString *error)
{
    if (error)
        *error = writeFailure(path, errorNumber);
    return false;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take fewer bytes than asked: of 10 bytes it may take 6, then data moves on by 6
    // and left becomes 4. Empty bytes skip the loop and count as success.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Writes bytes to a new file of a random name in path's folder; returns its name, or an
// empty array with errno set.
QByteArray writeTemporary(const QByteArray &path, const QByteArray &bytes)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b.txt" gives "a/", and a bare "b.txt" gives an empty folder, meaning the current
    // directory. The temporary file must sit beside its target because rename() and link() do not
    // work across file systems.
    const QByteArray folder = slash < 0 ? QByteArray() : path.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + ".qel3-"
                                + QByteArray::number(QRandomGenerator::system()->generate64(), 36)
                                + ".tmp";
        // O_EXCL refuses whatever already holds the name, a symbolic link included, so the
        // descriptor belongs to a file made here. The umask narrows 0666.
        const int fd = ::open(name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QByteArray();
        }
        // The data is synced before the file gets its final name, so that a crash cannot leave
        // that name on contents that never reached the disk.
        const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int error = errno;
        // close() stands first in the condition so that the descriptor is released even after a
        // failed write. The earliest failure is the one reported: close()'s errno counts only when
        // writing and syncing succeeded.
        if (::close(fd) != 0 || !written) {
            const int closeError = written ? errno : error;
            ::unlink(name.constData());
            errno = closeError;
            return QByteArray();
        }
        return name;
    }
    errno = EEXIST;
    return QByteArray();
}

} // namespace

QString writeFailure(const QString &path, int error)
{
    return QStringLiteral("无法写入文件：%1（%2）").arg(path, cause(error));
}

QString linkedFile(const QString &path)
{
    // A link that points nowhere still yields its target, so a store can be created there.
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

QString numberedName(const QString &path, int number)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the first character of the file name. "a.b/c" becomes "a.b/c-2" and
    // ".rc" becomes ".rc-2", while "a/b.txt" is cut before ".txt".
    const qsizetype cut = dot > slash + 1 ? dot : path.size();
    return path.left(cut) + QLatin1Char('-') + QString::number(number) + path.mid(cut);
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // The system calls take C strings, so a NUL inside the name would cut it short and address
    // another file.
    if (path.isEmpty() || name.contains('\0'))
        return fail(path, ENOENT, error);
    const QByteArray temporary = writeTemporary(name, bytes);
    if (temporary.isEmpty())
        return fail(path, errno, error);
    // rename() puts the new file in the place of whatever name path holds, a symbolic
    // link included, and fails on a folder.
    if (::rename(temporary.constData(), name.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        return fail(path, renameError, error);
    }
    return true;
}

bool createNewFile(const QString &path, const QByteArray &bytes, QString *createdPath,
                   QString *error)
{
    const QByteArray first = QFile::encodeName(path);
    if (path.isEmpty() || first.contains('\0'))
        return fail(path, ENOENT, error);
    const QByteArray temporary = writeTemporary(first, bytes);
    if (temporary.isEmpty())
        return fail(path, errno, error);
    constexpr int kMaxNumber = 10000;
    // Number 1 stands for the path as given, so the names tried are "a.txt", "a-2.txt", "a-3.txt"
    // and so on.
    for (int number = 1; number <= kMaxNumber; ++number) {
        const QString candidate = number == 1 ? path : numberedName(path, number);
        const QByteArray name = QFile::encodeName(candidate);
        // link() never replaces and never follows a link at its new name.
        if (::link(temporary.constData(), name.constData()) == 0) {
            ::unlink(temporary.constData());
            if (createdPath)
                *createdPath = candidate;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // These four errors say that this file cannot be hard-linked here, so another way is
        // tried. Any other error would meet the next number too and ends the call.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) {
            const int linkError = errno;
            ::unlink(temporary.constData());
            return fail(candidate, linkError, error);
        }
        // A file system without hard links: create the name exclusively and write it.
        ::unlink(temporary.constData());
        // Counting goes on from the current number, since the lower names were already found
        // taken. This loop always leaves the function, so the outer one never runs again with the
        // temporary file gone.
        for (; number <= kMaxNumber; ++number) {
            const QString direct = number == 1 ? path : numberedName(path, number);
            const QByteArray directName = QFile::encodeName(direct);
            const int fd = ::open(directName.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return fail(direct, errno, error);
            }
            const bool written = writeAll(fd, bytes);
            const int writeError = errno;
            // The bytes went straight under the final name, so a failure has to remove that name
            // again.
            if (::close(fd) != 0 || !written) {
                const int failure = written ? errno : writeError;
                ::unlink(directName.constData());
                return fail(direct, failure, error);
            }
            if (createdPath)
                *createdPath = direct;
            return true;
        }
        return fail(path, EEXIST, error);
    }
    ::unlink(temporary.constData());
    return fail(path, EEXIST, error);
}

QString keepDamagedAside(const QString &path, int maxCopies)
{
    const QString aside = path + QLatin1String(".damaged");
    QString copy = aside;
    // With maxCopies 20 the last name tried is ".damaged-20". If that exists too, n is 21, the
    // loop stops, and copy still names it.
    for (int n = 2; QFileInfo::exists(copy) && n <= maxCopies; ++n)
        copy = aside + QLatin1Char('-') + QString::number(n);
    // QFile::rename() does not overwrite, so a last copy in the way must go first. For a free name
    // this call does nothing.
    QFile::remove(copy);
    return QFile::rename(path, copy) ? copy : QString();
}

} // namespace Qel3
