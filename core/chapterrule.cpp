/*
 * Compiles the user's pattern behind its step limits, then tries lines against it until the stop
 * flag or the clock ends that. An unusable pattern leaves an error text, which makes matches()
 * refuse every line. Running out of time is final for the object, while hitting the step limit is
 * only noted.
 */
#include "core/chapterrule.h"

namespace Qel3 {

ChapterRule::ChapterRule(const QString &pattern, qint64 budgetMs)
    : m_pattern(pattern)
    , m_budgetMs(budgetMs)
{
    if (pattern.trimmed().isEmpty()) {
        m_error = QStringLiteral("规则为空。");
        return;
    }
    // Leading "(*...)" settings could lift the step limit set below.
    if (pattern.startsWith(QLatin1String("(*"))) {
        m_error = QStringLiteral("规则不能以“(*”开头。");
        return;
    }
    m_expression.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=%1)").arg(MatchLimit)
                            + pattern);
    m_expression.setPatternOptions(QRegularExpression::UseUnicodePropertiesOption);
    if (!m_expression.isValid()) {
        // The offset counts the 42 characters of limits put in front: offset 45 is the user's
        // character 4.
        m_error = QStringLiteral("规则有误（第 %1 个字符）：%2")
                      .arg(m_expression.patternErrorOffset() + 1 - m_expression.pattern().size()
                           + pattern.size())
                      .arg(m_expression.errorString());
        return;
    }
    m_expression.optimize();
}

bool ChapterRule::matches(QStringView line)
{
    if (!isValid() || m_outOfTime || line.size() > MaxLineLength)
        return false;
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        return false;
    // The clock is read only when the count of tried lines is a multiple of 64, so the budget can
    // be overrun by up to 64 lines.
    if (!m_clock.isValid())
        m_clock.start();
    else if ((m_tried & 63) == 0 && m_clock.elapsed() > m_budgetMs)
        m_outOfTime = true;
    if (m_outOfTime)
        return false;
    ++m_tried;
    const QRegularExpressionMatch match = m_expression.match(line.toString());
    if (!match.hasMatch() && !match.isValid())
        m_stepLimited = true;
    // A line that runs into the step limit is no match; the clock catches the rest.
    return match.hasMatch();
}

} // namespace Qel3
