#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Text files are GB18030 (a superset of GBK, byte-identical for every GBK character),
// decoded and encoded through glibc iconv.

namespace Qel3 {

// Encodes text as GB18030; every Unicode character has a GB18030 form, so nothing is lost.
QByteArray toGb18030(QStringView text);

// Decodes GB18030 bytes; invalid sequences become U+FFFD.
QString fromGb18030(QByteArrayView bytes);

// Writes text followed by one CR LF to path as GB18030, atomically (the old file stays
// whole until the new one is complete). On failure returns false and, when error is
// given, a Chinese description naming the cause and the path.
bool writeTextFile(const QString &path, QStringView text, QString *error = nullptr);

} // namespace Qel3
