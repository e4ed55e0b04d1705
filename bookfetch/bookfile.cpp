#include "bookfetch/bookfetcher.h"

#include <QDir>
#include <QFileInfo>

namespace Qel3 {

namespace {

// A title as a file name: no folder separators or characters other systems refuse, no
// leading dot (a hidden file), short enough for the name limit with "-NN.txt" added.
QString fileStem(const QString &title)
{
    QString stem;
    for (const QChar c : title.simplified()) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            stem += '_';
        else
            stem += c;
    }
    while (stem.startsWith('.') || stem.startsWith(' '))
        stem.remove(0, 1);
    while (stem.toUtf8().size() > 200 || (!stem.isEmpty() && stem.back().isHighSurrogate()))
        stem.chop(1);
    stem = stem.trimmed();
    return stem.isEmpty() ? QStringLiteral("未命名") : stem;
}

} // namespace

QString uniqueBookPath(const QString &folder, const QString &title)
{
    const QString stem = QDir(folder).filePath(fileStem(title));
    QString path = stem + QStringLiteral(".txt");
    for (int number = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = stem + QStringLiteral("-%1.txt").arg(number);
    return path;
}

} // namespace Qel3
