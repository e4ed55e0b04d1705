/*
 * Turns typed text into a page number, and a spread into a percentage, from the counts passed in
 * alone.
 */
#include "core/pageplace.h"

#include "core/booksearch.h"

#include <QString>

#include <cmath>

namespace Qel3 {

std::optional<qint32> pageOfPlace(QStringView text, qint32 pageCount)
{
    QString folded;
    for (const QChar c : text.trimmed()) {
        if (c == QChar(0xFF05))
            folded.append(QLatin1Char('%'));
        else if (c != QLatin1Char(' '))
            folded.append(QChar(char16_t(foldForSearch(c.unicode()))));
    }
    const bool percent = folded.endsWith(QLatin1Char('%'));
    if (percent)
        folded.chop(1);
    bool ok = false;
    const double number = folded.toDouble(&ok);
    if (!ok || folded.isEmpty() || !std::isfinite(number) || number < 0
        || folded.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return std::nullopt;
    const qint32 last = qMax(0, pageCount - 1);
    if (percent) {
        if (number > 100)
            return std::nullopt;
        // With 201 pages, "50%" gives 0.5 * 200 = page 100; "0%" is raised to page 1, or stays 0
        // when last is 0.
        return qBound(qMin(1, last), qint32(std::lround(number / 100.0 * last)), last);
    }
    if (number != std::floor(number) || number < 1 || number > last)
        return std::nullopt;
    return qint32(number);
}

int percentOfSpread(qint32 spread, qint32 pageCount)
{
    const qint32 lastSpread = qMax(0, pageCount - 2);
    // One spread or none counts as the end, which also avoids dividing by zero.
    if (lastSpread == 0)
        return 100;
    return int(std::lround(100.0 * qBound(0, spread, lastSpread) / lastSpread));
}

} // namespace Qel3
