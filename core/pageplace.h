#pragma once

#include <QStringView>

#include <optional>

// Where "跳转" goes: a page number ("120") or a place in the book as a percentage ("50%");
// full-width digits and "％" are read as well.

namespace Qel3 {

// The page text names in a book of pageCount pages, within 1 and pageCount - 1 (0 for a
// book without text pages); none when it names no page.
std::optional<qint32> pageOfPlace(QStringView text, qint32 pageCount);

// The place of a spread in the book as a whole percentage: 0 at the first spread, 100 at
// the last.
int percentOfSpread(qint32 spread, qint32 pageCount);

} // namespace Qel3
