#pragma once

#include "bookfetch/webbook.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the book fetcher keeps of an unfinished book, so that a download started again
// on the same table of contents fetches only what is missing. In the state folder, per
// table of contents: "<key>.json" (its address, the book file written so far and a
// digest of what was written there) and "<key>.chapters" (one JSON line per chapter done:
// its address, heading and paragraphs; appended as each chapter comes, so a line cut
// short by a crash is simply not read back and that chapter is fetched again).

namespace Qel3 {

class FetchState
{
public:
    // No folder: nothing is kept on disk; the book written is still known while this lives.
    FetchState(const QString &folder, const QUrl &tableOfContents);

    bool isKept() const { return !m_folder.isEmpty(); }

    // The text of a chapter done in an earlier run, if there is one.
    std::optional<ChapterText> chapter(const QUrl &url) const;
    // Appends a chapter done now (read back by the next run, not by this one).
    bool keepChapter(const QUrl &url, const ChapterText &text);
    void forgetEarlierChapters() { m_chapters.clear(); }

    // The book written last, if it still holds exactly what was written then (the user
    // may have replaced or changed it since: then it is not ours to replace).
    QString ownBook() const;
    bool keepBook(const QString &path, const QByteArray &bytes);

    void remove(); // the book is complete

private:
    QString path(const char *suffix) const;
    bool writeRecord() const;

    QString m_folder;
    QString m_key;
    QUrl m_tableOfContents;
    QString m_bookPath;
    QByteArray m_bookDigest;
    QHash<QByteArray, ChapterText> m_chapters; // of earlier runs, by encoded address
    QFile m_journal;
};

// Where a finished book came from, kept so that it can be updated later: its table of
// contents, the chapters it holds (address and heading, in book order), the lines found
// to be the site's in its chapters, and a digest of its first bytes, by which it is
// known again after it was moved or renamed. In the state folder,
// "sources/<key>.json", the key made from the book's path.
struct BookSource
{
    QString bookPath; // absolute
    QUrl tableOfContents;
    QString title;
    QList<PageLink> chapters;
    QStringList boilerplate; // as removeBoilerplate() gives them
    qint64 headLength = 0;
    QByteArray headDigest;
    // The book's last bytes when it was written (none in records of older versions), by
    // which a book whose beginning the user edited is still known, and a book whose end
    // changed since (cut, or added to) is not appended to.
    qint64 tailLength = 0;
    QByteArray tailDigest;

    // The source of the book at bookPath: the one kept for that path while the book still
    // begins as it did then, else one kept for a book that began so (the book was moved
    // or renamed: the source is then kept for the new path as well, and forgotten for the
    // old one when no book is there any more).
    static std::optional<BookSource> find(const QString &folder, const QString &bookPath);
    // The record kept for the book at bookPath, whatever the file holds now.
    static std::optional<BookSource> recordFor(const QString &folder, const QString &bookPath);
    // Keeps this for the book at bookPath, as bytes is its whole content now.
    bool save(const QString &folder, const QByteArray &bytes);
    // Whether the book at path still ends as it did when this was kept (true for a
    // record that does not know its book's end).
    bool endsAsKept(const QString &path) const;

    // Replacing a book and its record is two steps; a crash between them must not leave a
    // record that describes the old book beside the new one. Before the book is replaced,
    // the record it will have is kept as pending ("sources/<key>.json.pending", with a
    // digest of the whole new book); save() then puts it in place. find() finishes what a
    // crash interrupted: a pending record whose book is there becomes the record, one
    // whose book never came is dropped.
    bool savePending(const QString &folder, const QByteArray &bytes);
    static void dropPending(const QString &folder, const QString &bookPath);
    static QString fileFor(const QString &folder, const QString &bookPath);
};

} // namespace Qel3
