/*
 * Turns a zoom menu item and the percent a window remembers into a new percent text, and that text
 * into the factor and style for the page. The percent travels as text and is rounded to a whole
 * number only in zoomPercentOf.
 */
#include "browser/page/pagezoom.h"

#include <algorithm>
#include <cmath>

namespace Qel3 {

namespace {

// Decimal text with at most 15 significant digits and no trailing zeros.
QString decimalText(double value)
{
    // Fifteen digits drop the binary noise of the product: 144 enlarged reads "172.8".
    return QString::number(value, 'g', 15);
}

} // namespace

int effectiveZoomPercent(int pageZoomPercent)
{
    return pageZoomPercent == 0 ? 100 : pageZoomPercent;
}

QString pageZoomText(int item, int pageZoomPercent)
{
    const double percent = effectiveZoomPercent(pageZoomPercent);
    switch (item) {
    case 0:
        return decimalText(percent * (1 + 0.2));
    case 1:
        return decimalText(percent * (1 - 0.2));
    case 3:
        return QStringLiteral("50");
    case 4:
        return QStringLiteral("75");
    case 5:
        return QStringLiteral("100");
    case 6:
        return QStringLiteral("125");
    case 7:
        return QStringLiteral("150");
    case 8:
        return QStringLiteral("200");
    case 9:
        return QStringLiteral("400");
    default:
        return QString();
    }
}

int zoomPercentOf(const QString &percentText)
{
    bool ok = false;
    const double value = percentText.toDouble(&ok);
    // Text that is no number gives 0, the value that effectiveZoomPercent reads as 100.
    if (!ok || std::isnan(value))
        return 0;
    // Far beyond any useful zoom; kept inside an int.
    constexpr double kLimit = 2e9;
    // Clamped before rounding, so infinities and huge values still fit an int.
    return int(std::lround(std::clamp(value, -kLimit, kLimit)));
}

QString zoomFactorText(const QString &percentText)
{
    // Rounds to a whole percent first: "62.7" becomes 63, then "0.63".
    return QString::number(zoomPercentOf(percentText) / 100.0, 'f', 2);
}

QString zoomStyleText(const QString &percentText)
{
    return QStringLiteral("(zoom:") + zoomFactorText(percentText) + QStringLiteral(";)");
}

} // namespace Qel3
