#pragma once

#include "core/chapters.h"
#include "core/pageindex.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// EPUB books read as text: the documents of the book's spine in order, their block
// elements as lines (headings as lines of their own, pictures as "［图］", ruby as its base
// text, no markup), and the book's table of contents (its navigation document, or else its
// NCX) as chapters at the lines they point to. The archive is read with libzip and bounded
// while it is read (each entry and the whole book); a protected book, a path that leaves
// the archive and a broken container are refused with a Chinese description.

namespace Qel3 {

struct EpubLimits
{
    qint64 entryBytes = qint64(64) << 20;  // the most one entry may inflate to
    qint64 totalBytes = qint64(512) << 20; // the most the entries read may inflate to
    qint64 entries = 50000;                // the most entries an archive may hold
};

struct EpubText
{
    struct Chapter
    {
        qsizetype line = 0; // the line of lines where it stands
        QString title;
        qint8 level = 1; // 0: a volume (an entry of the table of contents with entries under it)

        friend bool operator==(const Chapter &, const Chapter &) = default;
    };

    bool ok = false;
    QString error; // why the book cannot be read, in Chinese, naming the file
    QString title;
    QString language;
    QStringList lines;
    QList<Chapter> chapters; // in the order of lines

    // The text as the layout reads it: UTF-8 with its byte-order mark, lines ended by LF.
    QByteArray textBytes() const;
    // The chapters for the layout to find at their lines (their anchors).
    ChapterGuide guide() const;
};

class EpubReader;

// Whether the file at path is to be read as an EPUB book: its name ends in ".epub", or it
// is a zip archive whose first entry is "mimetype".
bool isEpubFile(const QString &path);

// The whole book read at once.
EpubText readEpub(const QString &path, const EpubLimits &limits = {});

// The book's text as the layout reads it (EpubText::textBytes()), read as far as it is
// asked for: the package and the table of contents now, each document when its bytes are
// first read, its chapters then appended to *guide (null when the book has no table of
// contents: its headings are then found as in a plain-text book). Its size() is an upper
// bound of the text's. Null and *error when the book cannot be opened; a document that
// cannot be read later is a read error whose errorString() is the whole notice.
std::shared_ptr<ByteSource> openEpubText(const QString &path, QString *error,
                                         std::shared_ptr<ChapterGuide> *guide,
                                         const EpubLimits &limits = {});

} // namespace Qel3
