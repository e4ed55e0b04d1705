#pragma once

#include <QByteArray>
#include <QString>

// File names as the system hands them over: bytes. Most are UTF-8 and become their text.
// A name that is not (GBK names from archives made on Chinese Windows) keeps its bytes:
// each byte that is not part of a UTF-8 character becomes a lone surrogate U+DC80..U+DCFF,
// so that localFileName() gives the very bytes back and the file opens.

namespace Qel3 {

QString pathFromLocalBytes(const QByteArray &bytes);
// The bytes to hand the system for a path; those of pathFromLocalBytes() come back as
// they were given, any other text as UTF-8 (QFile::encodeName()).
QByteArray localFileName(const QString &path);
// The path for people to read: each name in it that is not UTF-8 decoded as GB18030,
// as well as it can be.
QString displayPath(const QString &path);

} // namespace Qel3
