/*
 * Finds the delivered files by probing for help.txt, first beside the binary and then in the
 * installed data folder, and creates the per-user folder on request.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Qel3 {

QString programFolder()
{
    const QString binDir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(binDir + QLatin1String("/help.txt")))
        return binDir;
    const QString installed = QDir::cleanPath(binDir + QLatin1String("/../")
                                              + QLatin1String(QEL3_DATA_SUBDIR));
    if (QFileInfo::exists(installed + QLatin1String("/help.txt")))
        return installed;
    // Neither place has help.txt: callers still get a path, but the file they ask for may not
    // exist.
    return binDir;
}

QString programFile(const QString &name)
{
    return programFolder() + QLatin1Char('/') + name;
}

QString writableDataFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QLatin1String("/.local/share/qel3reader");
    // mkpath() also succeeds when the folder already exists, so every call can repeat it.
    QDir().mkpath(dir);
    return dir;
}

} // namespace Qel3
