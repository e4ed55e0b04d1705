#include "platform/medialibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

namespace Qel3 {

namespace {

QMutex g_mutex;
const MediaLibraryEntry *g_entry = nullptr;
QString g_error;
bool g_tried = false;

} // namespace

QString mediaLibraryPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../")
                           + QLatin1String(QEL3_MEDIA_LIBRARY));
}

const MediaLibraryEntry *mediaLibrary(QString *error)
{
    QMutexLocker lock(&g_mutex);
    if (!g_tried) {
        // Tried once: a library that is missing or broken stays so for the session, and
        // each page turn would otherwise look for it again.
        g_tried = true;
        // Kept loaded to the end: the players and engines it makes live that long.
        QLibrary library(mediaLibraryPath());
        using EntryFunction = const MediaLibraryEntry *(*)();
        const auto function = reinterpret_cast<EntryFunction>(
            library.resolve("qel3MediaLibraryEntry"));
        g_entry = function ? function() : nullptr;
        if (!g_entry)
            g_error = library.errorString();
    }
    if (!g_entry && error)
        *error = g_error;
    return g_entry;
}

void useMediaLibrary(const MediaLibraryEntry *entry)
{
    QMutexLocker lock(&g_mutex);
    g_entry = entry;
    g_tried = entry != nullptr;
    g_error.clear();
}

} // namespace Qel3
