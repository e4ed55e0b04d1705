#pragma once

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <atomic>

// A reader's own rule for a book's chapter headings: a regular expression that a heading
// line (trimmed) matches. The pattern comes from the user, so it is kept from running
// away: each line is tried with a bounded number of matching steps, only lines of up to
// MaxLineLength characters are tried, and a whole book gets a time budget, after which
// no more lines are tried and the rule reports that it ran out of time.

namespace Qel3 {

class ChapterRule
{
public:
    // Lines longer than this (UTF-16 units) are no headings of any rule.
    static constexpr int MaxLineLength = 200;
    // Matching steps a line may take (PCRE2's match limit).
    static constexpr int MatchLimit = 100000;
    // The time a whole book may take, in milliseconds.
    static constexpr qint64 DefaultBudgetMs = 4000;

    explicit ChapterRule(const QString &pattern, qint64 budgetMs = DefaultBudgetMs);

    QString pattern() const { return m_pattern; }
    // Whether the pattern can be used; errorText() says why not, in Chinese.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // Whether line matches. Starts the time budget at the first call.
    bool matches(QStringView line);
    // Once *stop is true no more lines are tried (a search that was called off).
    void setStopFlag(const std::atomic_bool *stop) { m_stop = stop; }
    // Whether the budget ran out, or a line hit the step limit.
    bool ranOutOfTime() const { return m_outOfTime; }
    bool hitStepLimit() const { return m_stepLimited; }
    qint64 linesTried() const { return m_tried; }

private:
    QString m_pattern;
    QString m_error;
    QRegularExpression m_expression;
    QElapsedTimer m_clock;
    qint64 m_budgetMs;
    const std::atomic_bool *m_stop = nullptr;
    qint64 m_tried = 0;
    bool m_outOfTime = false;
    bool m_stepLimited = false;
};

} // namespace Qel3
