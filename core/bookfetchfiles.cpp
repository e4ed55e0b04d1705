/*
 * Composes paths as strings only; neither function creates a folder or checks that a file exists.
 */
#include "core/bookfetchfiles.h"

#include "core/paths.h"

#include <QFileInfo>

namespace Qel3 {

QString bookFetchStateFolder()
{
    return writableDataFolder() + QLatin1String("/bookfetch");
}

QString bookSourceFile(const QString &stateFolder, const QString &bookPath)
{
    // A relative bookPath is resolved against the current directory; symbolic links stay
    // unresolved, so a linked path is keyed separately.
    return stateFolder + QLatin1String("/sources/")
           + bookSourceKey(QFileInfo(bookPath).absoluteFilePath()) + QLatin1String(".json");
}

} // namespace Qel3
