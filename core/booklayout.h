#pragma once

#include "core/book.h"
#include "core/pageindex.h"
#include "core/textcodec.h"

// The steps of laying a book's bytes out that the book and its page file share: the
// encoding, the whole page index and the page count, and their failure texts.

namespace Qel3 {

QString outOfMemory(const QString &path);
QString readError(const QString &path, const ByteSource &source);

// Checks the page shape, stamps source and detects its encoding; on failure returns the
// description. With utf8Unchecked, a book whose first piece is well-formed UTF-8 is taken
// for UTF-8 without reading the rest, and *utf8Unchecked says whether that happened.
LoadResult detect(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, ByteOrderMark &mark,
                  bool *utf8Unchecked = nullptr);

// The page count of a whole index, or why it has none.
LoadResult countPages(const PageIndex &index, const QString &path, qint32 &pageCount);

// Detects the encoding of source and builds its page index: the whole layout but for the
// text. On failure returns the description.
LoadResult layOut(ByteSource &source, const QString &path, const LoadOptions &options,
                  int linesPerPage, int charsPerLine, PageIndex &index, qint32 &pageCount);

} // namespace Qel3
