#pragma once

#include <QByteArray>
#include <QString>

// The page-source file holds the markup in the character set that the markup itself
// declares, so that a browser or an editor reading the file by that declaration shows it
// as written.

namespace Qel3 {

// The character set named by the markup's first meta element that names one
// (<meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=...">),
// in lower case; empty when there is none.
QString declaredCharset(const QString &markup);

// The markup followed by CR LF, encoded in its declared character set; UTF-8 when it
// declares none, or one that cannot hold the text byte for byte as a file (UTF-16, an
// unknown name). encoding receives the name used.
QByteArray encodePageSource(const QString &markup, QString *encoding = nullptr);

} // namespace Qel3
