#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A small file system of its own that a test fills up: a tmpfs of a few hundred kilobytes
// mounted on a temporary folder (as root; isValid() is false otherwise, and the test
// skips). fill() writes a filler file until the system says "no space left"; makeRoom()
// deletes it. Writes then fail as on a full disk: the data reaches the page cache, and
// the failure shows at a write or when the file is flushed and closed.
//
//   Qel3::Test::FullFileSystem disk;
//   if (!disk.isValid()) QSKIP("...");
//   ... write the store into disk.path() ... disk.fill(); ... disk.makeRoom();
namespace Qel3::Test {

class FullFileSystem
{
public:
    explicit FullFileSystem(int kilobytes = 256)
    {
        if (!m_dir.isValid() || ::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV, options.constData())
                    == 0;
    }
    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool isValid() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes the filler until the file system is full; true when it is.
    bool fill()
    {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        bool full = false;
        while (!full) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n < 0 && errno != EINTR)
                full = errno == ENOSPC;
            if (n >= 0 && n < block.size()) {
                // The last few bytes: one byte at a time until nothing fits.
                while (::write(fd, "x", 1) == 1) {
                }
                full = errno == ENOSPC;
            }
            if (n < 0 && !full && errno != EINTR)
                break;
        }
        ::close(fd);
        return full;
    }
    void makeRoom()
    {
        ::unlink(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData());
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace Qel3::Test
