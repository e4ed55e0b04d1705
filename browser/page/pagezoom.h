#pragma once

#include <QString>

// The arithmetic of the page-zoom commands. A window remembers the percent it last set
// (0 in a new window, read as 100); enlarging and reducing multiply that percent by
// 1.2 and 0.8, the fixed items set their own percent.

namespace Qel3 {

// The percent a window starts from: 100 where it has set none yet (0).
int effectiveZoomPercent(int pageZoomPercent);

// The new percent as text for a page-zoom item (0 enlarge, 1 reduce, 3..9 the fixed
// percents "50" .. "400"), starting from the remembered percent. Enlarging and reducing
// give the product in double precision with at most 15 significant digits and no
// trailing zeros ("172.8"). Empty for the separator (2) and unknown items.
QString pageZoomText(int item, int pageZoomPercent);

// The percent text as a whole number, rounded to the nearest ("172.8" gives 173).
int zoomPercentOf(const QString &percentText);

// The zoom factor of a percent text with two decimals: "120" gives "1.20", "172.8"
// gives "1.73".
QString zoomFactorText(const QString &percentText);

// The inline style text that a page zoom writes into the page body: "(zoom:1.20;)".
QString zoomStyleText(const QString &percentText);

} // namespace Qel3
