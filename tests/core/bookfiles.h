/*
 * Gives a test a folder of its own to write book files into, and tells whether the build runs
 * under AddressSanitizer. The folder and its files vanish with the BookFiles object, so returned
 * paths must not outlive it.
 */
#pragma once

#include "core/book.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Book files written into a test's own temporary folder.
class BookFiles
{
public:
    BookFiles() { QVERIFY(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QFile out(file);
        // A short write counts as a failure too, and ends the whole test program.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(bytes) != bytes.size())
            qFatal("cannot write test file %s", qPrintable(file));
        return file;
    }

    // The text as GB18030, as the books the reader is made for are.
    QString writeGbk(const QString &name, const QString &text) const
    {
        return write(name, Qel3::toGb18030(text));
    }

    QStringList entries() const
    {
        // Hidden entries are listed as well, so stray dot files show up.
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

inline bool isSanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}
