#pragma once

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QWebEngineDownloadRequest;
class QWebEngineProfile;
QT_END_NAMESPACE

// The browser's downloads. Each is saved into the folder of taken pages (the current
// directory) under its own name, never over anything already there ("-2", "-3"...), with
// its progress and a cancel button at the foot of its browser window. A text file then
// opens as the reader's book, as a taken page does; any other file is only saved, and
// its path told. The engine writes into a private folder beside the final place; the
// file appears under its final name only once complete, so a cancelled or failed
// download leaves nothing there.

namespace Qel3 {

class Browser;

// Whether a download is a book: of a plain-text type, or named ".txt".
bool isTextDownload(const QString &mimeType, const QString &suggestedName);

// The name to save a download under: the suggested name without any folder part or
// leading dots, "download" when nothing is left; a text download that lacks ".txt"
// gets it.
QString downloadFileName(const QString &suggestedName, bool text);

// The name with "-n" before its last suffix: "book.txt", 2 gives "book-2.txt".
QString numberedFileName(const QString &name, int n);

// Puts the complete file at source into folder under name, or under the first of
// numberedFileName(name, 2), (name, 3)... that nothing (file, folder, link, dangling or
// not) holds. It never replaces and never follows a link: a hard link where the file
// system has them, otherwise a copy into a file created exclusively. Returns the path
// placed at, or an empty string with a description in error.
QString placeFileExclusively(const QString &source, const QString &folder, const QString &name,
                             QString *error);

class BrowserDownloads : public QObject
{
    Q_OBJECT

public:
    // The keeper of the downloads of the browser's profile (the Browser makes one), a
    // child of the profile; a book downloaded opens in the reader of the browser's host.
    BrowserDownloads(QWebEngineProfile *profile, Browser &browser);

signals:
    // A download was saved at path (absolute); book when it opened in the reader.
    void saved(const QString &path, bool book);
    // A download ended without a file: cancelled, failed, or its file not placed.
    void ended(const QString &name, const QString &why);

private:
    void onDownloadRequested(QWebEngineDownloadRequest *download);

    Browser &m_browser;
};

} // namespace Qel3
