#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// A deliberately plain layout of a book, written step by step with whole strings: the
// paragraph text with its "$B$" markers, split, the line text with its "$L$" markers,
// split, packed. Slow and memory-hungry, and so simple that it serves the tests as the
// reference for the one-pass engine.

namespace Qel3::Testing {

struct LiteralBook
{
    QList<QString> pages; // indices 0 to pageCount
    qint32 pageCount = 1;
    QString encoding;
};

// Decodes a whole file the plain way: a byte-order mark, or UTF-8 when the bytes are
// well-formed UTF-8 with non-ASCII bytes (unless the codec finds the GB18030 reading of
// the head more plausible), else GB18030; bad sequences become U+FFFD.
QString literalDecode(QByteArrayView bytes, QString *encoding);

// The lines of a text: a line ends at CR LF, at CR or at LF.
QList<QString> literalLines(const QString &text);

// Lays out decoded text; pages[0] is left empty.
LiteralBook literalLayoutText(const QString &text, int linesPerPage = 18, int charsPerLine = 23);

// Decodes and lays out the bytes of a file named path, information page included.
LiteralBook literalLayout(QByteArrayView bytes, const QString &path, int linesPerPage = 18,
                          int charsPerLine = 23);

} // namespace Qel3::Testing
