#pragma once

#include "core/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// 净化: the clean-up rules applied to a book's lines where its text is laid out, and 段落重排,
// hard-wrapped lines joined back into paragraphs. The book's file is never changed.
//
// A rule is a plain text or a regular expression and its replacement (empty: the match is
// removed); a line that its rules leave blank goes away whole. Rules are tried line by line
// on lines of at most TextCleaner::MaxLineLength UTF-16 units (longer lines are left as they
// are). Every rule names the texts one of which each of its matches must contain (a plain
// rule its text; a regular expression the literal runs it cannot match without), so a line
// whose bytes hold none of them is passed without being decoded or matched. A regular
// expression is matched with a bounded number of steps on each line: a line on which a rule
// runs away is left unmatched by that rule and counted, never searched on.

namespace Qel3 {

class PageLayout;

enum class CleanScope { AllBooks, Book, Site };

struct CleanRule
{
    QString id;   // unique in the list: "s-…" for shipped rules, "u…" for the user's
    QString name; // shown in the rule list; may be empty
    QString pattern;
    QString replacement;
    bool regex = false;
    CleanScope scope = CleanScope::AllBooks;
    QString scopeValue; // the book's absolute path, or the site's host
    bool enabled = true;
    bool shipped = false;

    bool operator==(const CleanRule &) const = default;
};

// Whether rule applies to the book at path (absolute), downloaded from sourceHost (empty
// when it was not downloaded): a site rule takes the host and its subdomains.
bool ruleAppliesTo(const CleanRule &rule, const QString &path, const QString &sourceHost);

// Why pattern cannot be used as a rule of this kind (in Chinese); empty when it can.
QString cleanRuleProblem(const QString &pattern, bool regex);

// The texts one of which every match of a regular expression contains: one per
// alternative at the top level, each the longest run of plain characters outside groups
// and classes that no quantifier makes optional. Empty when the pattern does not name one
// for every alternative (it is then tried on every line).
QStringList requiredLiterals(const QString &pattern);

enum class LineOutcome { Unchanged, Changed, Removed };

// A book's rules, compiled: immutable, shared by the threads that lay the book out.
class TextCleaner
{
public:
    static constexpr int MaxLineLength = 4096;
    // PCRE2's match and depth limits for one line.
    static constexpr int MatchLimit = 20000;
    // The most bytes a line of MaxLineLength units takes in any of the byte encodings.
    static constexpr qsizetype MaxLineBytes = 4 * qsizetype(MaxLineLength);

    // The enabled rules of rules that can be used, in their order.
    explicit TextCleaner(const QList<CleanRule> &rules);

    const QList<CleanRule> &rules() const { return m_rules; }
    bool isEmpty() const { return m_rules.isEmpty(); }
    // Changes whenever a rule that matters to the text changes.
    const QString &signature() const { return m_signature; }

    struct Compiled
    {
        QStringList literals; // empty: always tried
        QRegularExpression expression;
    };
    const std::vector<Compiled> &compiled() const { return m_compiled; }
    // Whether some rule must be tried on every line.
    bool triesEveryLine() const { return m_everyLine; }

private:
    QList<CleanRule> m_rules;
    std::vector<Compiled> m_compiled;
    QString m_signature;
    bool m_everyLine = false;
};

// A line's bytes checked for the rules' texts in one encoding: false only when no rule can
// match the line. ASCII-compatible encodings only.
class CleanPrefilter
{
public:
    CleanPrefilter(const TextCleaner &cleaner, TextEncoding encoding);
    bool mayMatch(const unsigned char *begin, const unsigned char *end) const;

private:
    static constexpr int kHashBits = 18;
    static quint32 windowHash(const unsigned char *p, int width);
    bool verify(const unsigned char *at, quint32 hash, const unsigned char *begin,
                const unsigned char *end) const;

    std::vector<QByteArray> m_patterns;
    // The hashes of each pattern's first window of m_width bytes (and, read every second
    // byte, of the window one byte on), and the patterns under each.
    std::vector<quint64> m_windows;                                         // 1 << kHashBits bits
    std::unordered_map<quint32, std::vector<std::pair<int, int>>> m_byHash; // pattern, offset
    qsizetype m_shortest = 0;
    int m_width = 1;
    int m_stride = 1;
    bool m_always = false;
};

// The rules at work on one thread (the regular expressions are its own copies), counting
// what they do.
class LineCleaner
{
public:
    explicit LineCleaner(std::shared_ptr<const TextCleaner> cleaner);

    // Applies the rules to line; when Changed, out holds the new text.
    LineOutcome clean(QStringView line, QString &out);

    struct RuleCount
    {
        qint64 lines = 0;   // lines it changed
        qint64 matches = 0; // matches replaced
        qint64 ranAway = 0; // lines on which it hit the step limit
    };
    const std::vector<RuleCount> &counts() const { return m_counts; }
    const TextCleaner &cleaner() const { return *m_cleaner; }

    // One rule alone on text: the replaced text, how many matches, whether it ran away.
    static QString applyRule(const CleanRule &rule, const TextCleaner::Compiled &compiled,
                             QStringView text, qint64 *matches, bool *ranAway);

private:
    bool mayHold(const QStringList &literals, QStringView text) const;

    std::shared_ptr<const TextCleaner> m_cleaner;
    std::vector<QRegularExpression> m_expressions; // this thread's copies
    std::vector<RuleCount> m_counts;
    QString m_work;
    // The first characters of the rules' texts, and those of them in the line at hand.
    std::bitset<65536> m_firstChars;
    std::vector<char16_t> m_seen;
};

// How a book's text is shaped before it is laid out: its rules (none: not cleaned) and
// the width (in half-width columns) of its hard-wrapped lines to join (0: not re-flowed).
struct TextCleaning
{
    std::shared_ptr<const TextCleaner> cleaner;
    int reflowWidth = 0;

    bool active() const { return (cleaner && !cleaner->isEmpty()) || reflowWidth > 0; }
    bool cleans() const { return cleaner && !cleaner->isEmpty(); }
    // Empty when inactive; otherwise changes with anything that changes the text.
    QString signature() const;
};

// 段落重排: what decides whether a line goes on in the next one.
namespace Reflow {
// Width in half-width columns: full-width and CJK characters count two.
int lineWidth(QStringView line);
// An empty or blank line, or one that begins with a space (indented): a new paragraph.
bool startsParagraph(QStringView line);
// The line's last character ends a sentence (or a quotation, a bracket).
bool endsSentence(QStringView line);
// A line that is not blank, does not end a sentence and is about width wide.
bool continues(QStringView line, int width);

struct Guess
{
    int width = 0;        // the most common width of the long lines; 0: none
    bool wrapped = false; // most lines are that wide: the book is plainly hard-wrapped
};
// From the head of a book (a few tens of KB of text).
Guess guess(QStringView head);
// From the head of the book file at path (nothing when it cannot be read).
Guess guessBook(const QString &path);
} // namespace Reflow

// What the line feeder carries from one line to the next.
struct FeedState
{
    bool pending = false;   // re-flow: the last line's end is held back (it may go on)
    bool asciiTail = false; // that line ended with a Latin letter or digit

    bool operator==(const FeedState &) const = default;
};

// Hands whole lines to a layout, cleaned and re-flowed. A removed line leaves nothing; a
// joined line's end is never fed.
class LineFeeder
{
public:
    LineFeeder(PageLayout &layout, std::shared_ptr<const TextCleaner> cleaner, int reflowWidth);

    // A whole line without its end; ended: a line end followed it (not at the end of the
    // text).
    void line(QStringView text, bool ended);
    // Before a line that goes to the layout as it is (too long to clean).
    void beforeRawLine();

    FeedState state() const { return m_state; }
    void restore(const FeedState &state) { m_state = state; }
    bool reflows() const { return m_width > 0; }
    LineCleaner *cleaner() { return m_cleaner.get(); }

private:
    void put(QStringView text);

    PageLayout &m_layout;
    std::unique_ptr<LineCleaner> m_cleaner;
    const int m_width;
    FeedState m_state;
    QString m_out;
};

// The same over decoded text in pieces of any size: splits it into lines for the feeder.
class CleanedFeed
{
public:
    CleanedFeed(PageLayout &layout, const TextCleaning &cleaning);
    // Goes on from a page start: the layout restored to its state, feed the feeder's.
    void restore(const FeedState &feed);
    void feed(const char16_t *text, qsizetype length);
    // The end of the text: the last line, when it has no line end.
    void finish();
    // The line being gathered goes to the layout as it is so far (a search placing a hit
    // inside it).
    void flushPartialLine();

private:
    PageLayout &m_layout;
    LineFeeder m_feeder;
    QString m_line;
    bool m_raw = false;    // passing a long line as it is, up to its end
    bool m_skipLf = false; // a CR ended the last line: an LF next belongs to it
    bool m_rawCr = false;  // the same in a long line: the LF goes to the layout
};

// Cleans and re-flows text (the lines of a book, any line ends) as the layout sees it:
// the result has LF line ends. For exporting and writing the cleaned text.
QString cleanText(QStringView text, const TextCleaning &cleaning);

// What the rules do to a whole book, for the rule list and the preview: per rule the
// lines it changes, its matches, the lines it ran away on, and a few lines before and
// after. Each rule is counted alone on the book's lines as they are. Stops (returns false)
// when cancel becomes true; reports progress (0 to 1000) now and then.
struct RuleHits
{
    qint64 lines = 0;
    qint64 matches = 0;
    qint64 ranAway = 0;
    QList<QPair<QString, QString>> samples; // before, after
};
class ByteSource;
bool countRuleHits(ByteSource &source, TextEncoding encoding, qint64 textStart,
                   const QList<CleanRule> &rules, QList<RuleHits> &hits,
                   const std::atomic<bool> *cancel = nullptr, int samples = 5);

} // namespace Qel3
