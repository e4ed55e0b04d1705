#pragma once

#include <QString>

// Where the whole-book downloads keep what outlives a download, named once for all who
// read or write it: the browser's "下载全书", qel3-fetchbook, and the reader, which offers
// "检查更新" on a book that has a source record.

namespace Qel3 {

// The folder of unfinished downloads and of the sources of downloaded books, in the
// program's data folder: the same for the browser and qel3-fetchbook, so that either
// completes and updates the other's books.
QString bookFetchStateFolder();

// The name, without its folder and ending, of the source record of the book at
// absolutePath: a digest of the path.
QString bookSourceKey(const QString &absolutePath);

// The source record of the book at bookPath in the state folder stateFolder:
// "<stateFolder>/sources/<key>.json", the key made from the book's absolute path.
QString bookSourceFile(const QString &stateFolder, const QString &bookPath);

} // namespace Qel3
