#pragma once

#include <QByteArray>
#include <QString>

// Writing files in folders that others may share (the current directory, the data folder)
// without being led elsewhere by what lies there: a file is written whole under a
// temporary name beside its target first, then put in place. Neither function ever
// writes through a symbolic link.

namespace Qel3 {

// Replaces path with a file holding bytes. A symbolic link at path is replaced itself;
// its target stays as it was. A folder at path is not replaced. On failure returns false
// and, when error is given, a Chinese description naming the path and the cause.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Creates a new file holding bytes under path, or, when anything at all holds that name
// (a file, a folder, a symbolic link, even one that points nowhere), under the next free
// name of "<stem>-2<suffix>", "<stem>-3<suffix>", ... where suffix is path's last
// ".xxx" (or nothing). Nothing present is replaced or written through. *createdPath
// receives the name used, in the form path was given (relative stays relative).
bool createNewFile(const QString &path, const QByteArray &bytes, QString *createdPath,
                   QString *error = nullptr);

// Where a store of the user's own is written: the file a symbolic link at path leads to
// (the user linked it into a synced folder, say), else path itself.
QString linkedFile(const QString &path);

// Moves a damaged store at path aside for whoever wants to look at it, under the first
// free name of path + ".damaged", ".damaged-2", ... so earlier copies stay; past maxCopies
// the last one is replaced. Returns the copy's path, empty when nothing could be moved.
QString keepDamagedAside(const QString &path, int maxCopies = 20);

// The next name of the row above: numberedName("a/b.txt", 3) is "a/b-3.txt".
QString numberedName(const QString &path, int number);

// "无法写入文件：<path>（<cause>）", the cause in Chinese for the common errors.
QString writeFailure(const QString &path, int error);

} // namespace Qel3
