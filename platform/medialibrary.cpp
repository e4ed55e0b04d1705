#include "platform/medialibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace Qel3 {

QString mediaLibraryPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../")
                           + QLatin1String(QEL3_MEDIA_LIBRARY));
}

MediaLibrary::MediaLibrary(const MediaLibraryEntry *entry) : m_entry(entry), m_tried(true) {}

const MediaLibraryEntry *MediaLibrary::entry(QString *error)
{
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
        // Tried once: a library that is missing or broken stays so for the session, and
        // each page turn would otherwise look for it again.
        m_tried = true;
        // Kept loaded to the end: the players and engines it makes live that long.
        QLibrary library(mediaLibraryPath());
        using EntryFunction = const MediaLibraryEntry *(*)();
        const auto function = reinterpret_cast<EntryFunction>(
            library.resolve("qel3MediaLibraryEntry"));
        m_entry = function ? function() : nullptr;
        if (!m_entry)
            m_error = library.errorString();
    }
    if (!m_entry && error)
        *error = m_error;
    return m_entry;
}

} // namespace Qel3
