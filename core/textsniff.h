#pragma once

#include <QByteArrayView>
#include <QString>

// Telling a book from a file that is plainly not text (an archive, a PDF, a picture, a
// program) by the first bytes of the file, before it is laid out as mojibake.

namespace Qel3 {

// How many bytes at the head of a file isPlainlyNotText looks at.
constexpr qsizetype kTextSniffBytes = 64 * 1024;

// True when head (the first bytes of a file, up to kTextSniffBytes) starts with the
// signature of a known binary format (zip and e-book containers, PDF, pictures, sound,
// video, compressed data, programs, databases), or when more than one byte in a hundred
// is a control byte that text does not use. A text with a stray control byte, and a
// UTF-16 text with its byte-order mark or without one (utf16WithoutMark), are text.
bool isPlainlyNotText(QByteArrayView head);

// The same for the file at path; false when it cannot be read (the layout reports that).
bool fileIsPlainlyNotText(const QString &path);

// The notice for such a file: "不是文本文件，无法打开：" and its name.
QString notTextMessage(const QString &path);

} // namespace Qel3
