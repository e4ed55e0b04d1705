#include "bookfetch/webbook.h"

#include "bookfetch/html.h"
#include "core/chapters.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

// The text of a chapter page, found the way reading modes find an article: every run of
// text (between block boundaries and <br>s) counts for the element that holds its
// paragraphs, links and hidden or scripted parts not at all; the element with the most
// text is the chapter.

namespace Qel3 {

namespace {

using Html::Node;

bool isHeadingTag(QStringView tag)
{
    return tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6';
}

// Elements whose content is never chapter text.
bool isSkippedTag(QStringView tag)
{
    static constexpr QStringView kSkipped[] = {
        u"script", u"style",  u"noscript", u"template", u"iframe",   u"select",
        u"option", u"button", u"textarea", u"input",    u"head",     u"title",
        u"svg",    u"object", u"embed",    u"noembed",  u"noframes", u"xmp",
        u"canvas", u"audio",  u"video",    u"map"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), tag) != std::end(kSkipped);
}

bool hidesElements(QStringView declarations)
{
    QString d = declarations.toString().toLower();
    d.remove(u' ');
    d.remove(u'\t');
    d.remove(u'\n');
    d.remove(u'\r');
    return d.contains(u"display:none") || d.contains(u"visibility:hidden");
}

// The classes that a page's style sheets hide (".x{display:none}", "span.y, .z {...}"):
// some sites hide words inside the text that only copies show.
QSet<QString> hiddenClasses(const QList<Node> &nodes)
{
    QSet<QString> hidden;
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        if (nodes[i].tag != u"style" || nodes[i].firstChild < 0)
            continue;
        const QString &css = nodes[nodes[i].firstChild].text;
        qsizetype p = 0;
        while (true) {
            const qsizetype open = css.indexOf(u'{', p);
            if (open < 0)
                break;
            const qsizetype close = css.indexOf(u'}', open);
            const qsizetype end = close < 0 ? css.size() : close;
            if (hidesElements(QStringView(css).sliced(open + 1, end - open - 1))) {
                const QStringView selectors = QStringView(css).sliced(p, open - p);
                for (QStringView selector : selectors.split(u',')) {
                    selector = selector.trimmed();
                    const qsizetype dot = selector.indexOf(u'.');
                    const QStringView name = dot < 0 ? QStringView() : selector.sliced(dot + 1);
                    const bool simple = !name.isEmpty()
                                        && std::all_of(name.begin(), name.end(),
                                                       [](QChar c) {
                                                           return c.isLetterOrNumber() || c == u'-'
                                                                  || c == u'_';
                                                       })
                                        && std::all_of(selector.begin(), selector.begin() + dot,
                                                       [](QChar c) { return c.isLetter(); });
                    if (simple)
                        hidden.insert(name.toString());
                }
            }
            if (close < 0)
                break;
            p = close + 1;
        }
    }
    return hidden;
}

// <pre>, or a style that keeps the text's own line breaks.
bool keepsLineBreaks(const Node &node)
{
    if (node.tag == u"pre" || node.tag == u"textarea")
        return true;
    QString style = node.attribute(u"style").toLower();
    style.remove(u' ');
    return style.contains(u"white-space:pre");
}

bool isHidden(const Node &node, const QSet<QString> &hiddenClasses)
{
    for (const Html::Attribute &a : node.attributes) {
        if (a.name == u"hidden")
            return true;
        if (a.name == u"class" && !hiddenClasses.isEmpty()) {
            for (const QStringView name : QStringView(a.value).split(u' ', Qt::SkipEmptyParts)) {
                if (hiddenClasses.contains(name.toString()))
                    return true;
            }
        }
        if (a.name == u"style") {
            if (hidesElements(a.value))
                return true;
        }
    }
    return false;
}

// The words of an element's class and id ("chapter-content", "footer ad").
QStringList hintWords(const Node &node)
{
    QString hints = node.attribute(u"class") + u' ' + node.attribute(u"id");
    hints = hints.toLower();
    for (QChar &c : hints) {
        if (c == u'-' || c == u'_')
            c = u' ';
    }
    return hints.split(u' ', Qt::SkipEmptyParts);
}

// Classes and ids that sites give to what is not the text: footers, navigation bars,
// comments, advertisements.
bool hasNegativeHint(const Node &node)
{
    static const QStringList kWords = {
        QStringLiteral("footer"),     QStringLiteral("foot"),     QStringLiteral("header"),
        QStringLiteral("nav"),        QStringLiteral("navbar"),   QStringLiteral("menu"),
        QStringLiteral("comment"),    QStringLiteral("comments"), QStringLiteral("sidebar"),
        QStringLiteral("copyright"),  QStringLiteral("ad"),       QStringLiteral("ads"),
        QStringLiteral("advert"),     QStringLiteral("banner"),   QStringLiteral("share"),
        QStringLiteral("breadcrumb"), QStringLiteral("related"),  QStringLiteral("recommend"),
        QStringLiteral("login"),      QStringLiteral("search"),   QStringLiteral("gg")};
    const QStringList words = hintWords(node);
    return std::any_of(words.cbegin(), words.cend(),
                       [](const QString &w) { return kWords.contains(w); });
}

// Classes and ids that sites give to the text.
bool hasPositiveHint(const Node &node)
{
    static constexpr QStringView kParts[] = {u"content", u"chapter", u"text",
                                             u"txt",     u"article", u"read"};
    const QString hints = (node.attribute(u"class") + u' ' + node.attribute(u"id")).toLower();
    return std::any_of(std::begin(kParts), std::end(kParts),
                       [&](QStringView p) { return hints.contains(p); });
}

bool isBlankChar(QChar c)
{
    return c.isSpace() || c.unicode() == 0x200B || c.unicode() == 0xFEFF || c.unicode() == 0x2060
           || c.unicode() == 0x200C || c.unicode() == 0x200D;
}

int visibleLength(QStringView text)
{
    int n = 0;
    for (const QChar c : text)
        n += !isBlankChar(c);
    return n;
}

// A paragraph as the book holds it: zero-width characters gone, runs of ASCII white
// space and no-break spaces made one space, indentation and trailing blanks removed.
QString cleanLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    bool space = false;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == 0x200B || u == 0xFEFF || u == 0x2060 || u == 0x200C || u == 0x200D)
            continue;
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == 0xA0) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out.append(u' ');
        space = false;
        out.append(c);
    }
    qsizetype first = 0;
    while (first < out.size() && out[first].isSpace())
        ++first;
    qsizetype last = out.size();
    while (last > first && out[last - 1].isSpace())
        --last;
    return out.mid(first, last - first);
}

// The line without any blank, to compare lines.
QString compactLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (!isBlankChar(c))
            out.append(c);
    }
    return out;
}

// What navigation lines are made of.
constexpr QStringView kNavigationWords[] = {
    u"上一章",   u"下一章",   u"上一页",   u"下一页",   u"上一节",   u"下一节",   u"上一篇",
    u"下一篇",   u"返回目录", u"章节目录", u"回目录",   u"目录",     u"返回书页", u"返回书架",
    u"返回列表", u"返回首页", u"返回顶部", u"回到顶部", u"加入书签", u"添加书签", u"加入书架",
    u"投推荐票", u"推荐本书", u"投月票",   u"章节报错", u"章节错误", u"举报",     u"快捷键",
    u"左右键",   u"回车键",   u"回车",     u"键盘",     u"翻页",     u"返回",     u"书页",
    u"书签",     u"书架",     u"首页",     u"列表",     u"本章未完", u"请点击",   u"点击",
    u"继续阅读"};

// What sites show in place of text that a script loads later.
constexpr QStringView kPlaceholderWords[] = {u"正在加载中", u"内容加载中", u"加载中", u"正在加载",
                                             u"内容加载",   u"请稍候",     u"请稍后", u"loading"};

// A line made only of the given words (longer ones first), punctuation, symbols and blanks (and,
// once a word was found, page numbers such as "1/3").
bool isMadeOf(QStringView line, const QStringView *words, size_t wordCount)
{
    // Navigation bars are short; a paragraph of the story is not searched word by word.
    constexpr qsizetype kLongestNavigationLine = 80;
    if (line.size() > kLongestNavigationLine)
        return false;
    QString rest = line.toString().toLower();
    // Most lines have a letter that no word has: tell them at once.
    for (const QChar c : std::as_const(rest)) {
        if (!c.isLetter())
            continue;
        const bool inWords = std::any_of(words, words + wordCount,
                                         [c](QStringView word) { return word.contains(c); });
        if (!inWords)
            return false;
    }
    bool found = false;
    for (size_t i = 0; i < wordCount; ++i) {
        if (rest.contains(words[i])) {
            rest.remove(words[i].toString());
            found = true;
        }
    }
    if (!found)
        return false;
    return std::all_of(rest.cbegin(), rest.cend(), [](QChar c) {
        return isBlankChar(c) || c.isPunct() || c.isSymbol() || c.isDigit();
    });
}

// Dialogue ("“返回？”") is never a navigation line.
bool isQuoted(QStringView line)
{
    static constexpr QStringView kQuotes = u"“”‘’「」『』\"";
    return std::any_of(line.begin(), line.end(), [](QChar c) { return kQuotes.contains(c); });
}

bool isNavigationLine(QStringView line)
{
    return !isQuoted(line) && isMadeOf(line, kNavigationWords, std::size(kNavigationWords));
}

bool isPlaceholderLine(QStringView line)
{
    return isMadeOf(line, kPlaceholderWords, std::size(kPlaceholderWords))
           || isNavigationLine(line);
}

struct Line
{
    QString text;
    int chars = 0;
    int linkChars = 0;
};

class Extractor
{
public:
    explicit Extractor(const QString &html) : m_doc(html), m_nodes(m_doc.nodes()) {}

    ChapterText run();

private:
    void markNodes();
    int bestElement() const;
    void collectLines(int root);
    void flush();
    QString chooseHeading(int root) const;
    QString titleHeading() const;
    QList<int> textParts(int best) const;
    QString textOf(int element) const;

    Html::Document m_doc;
    const QList<Node> &m_nodes;
    std::vector<char> m_skipped;  // not text of the page
    std::vector<char> m_inLink;   // inside an <a>
    std::vector<int> m_block;     // the nearest block element, the node itself included
    std::vector<char> m_breaks;   // an element holding blocks or <br>s
    std::vector<int> m_chars;     // visible characters below, links included
    std::vector<int> m_linkChars; // of those, in links
    std::vector<char> m_negative; // a block named as not text (footer, ad...)
    std::vector<char> m_pre;      // line breaks in the source are kept
    std::vector<double> m_score;
    QList<Line> m_lines;
    Line m_line;
};

void Extractor::markNodes()
{
    const qsizetype n = m_nodes.size();
    m_skipped.assign(size_t(n), 0);
    m_inLink.assign(size_t(n), 0);
    m_block.assign(size_t(n), 0);
    m_breaks.assign(size_t(n), 0);
    m_chars.assign(size_t(n), 0);
    m_linkChars.assign(size_t(n), 0);
    m_negative.assign(size_t(n), 0);
    m_pre.assign(size_t(n), 0);
    m_score.assign(size_t(n), 0);
    const QSet<QString> hidden = hiddenClasses(m_nodes);
    // Parents come before their children.
    for (qsizetype i = 1; i < n; ++i) {
        const Node &node = m_nodes[i];
        const size_t p = size_t(node.parent);
        m_skipped[size_t(i)] = m_skipped[p]
                               || (!node.isText()
                                   && (isSkippedTag(node.tag) || isHidden(node, hidden)));
        m_inLink[size_t(i)] = m_inLink[p] || node.tag == u"a";
        const bool block = !node.isText() && Html::isBlockElement(node.tag);
        m_block[size_t(i)] = block && node.tag != u"br" ? int(i) : m_block[p];
        m_negative[size_t(i)] = !node.isText() && hasNegativeHint(node);
        m_pre[size_t(i)] = m_pre[p] || (!node.isText() && keepsLineBreaks(node));
        if (block || (node.isText() && m_pre[size_t(i)] && node.text.contains(u'\n')))
            m_breaks[size_t(m_block[p])] = 1;
    }
    // Children come after their parents: sum up from the end.
    for (qsizetype i = n - 1; i >= 1; --i) {
        const Node &node = m_nodes[i];
        if (m_skipped[size_t(i)])
            continue;
        if (node.isText()) {
            const int chars = visibleLength(node.text);
            m_chars[size_t(i)] = chars;
            if (m_inLink[size_t(i)])
                m_linkChars[size_t(i)] = chars;
            else if (chars > 0) {
                // A paragraph of its own (a <p>, a block without breaks) counts for the
                // element that holds the paragraphs; runs between <br>s for their block.
                // Text in a footer, an advertisement... counts for nobody.
                const int block = m_block[size_t(i)];
                int holder = block;
                if (holder > 0 && (m_nodes[holder].tag == u"p" || !m_breaks[size_t(holder)]))
                    holder = m_block[size_t(m_nodes[holder].parent)];
                if (!m_negative[size_t(block)] && !m_negative[size_t(holder)]) {
                    m_score[size_t(holder)] += chars;
                    if (holder > 0)
                        m_score[size_t(m_block[size_t(m_nodes[holder].parent)])] += chars / 2.0;
                }
            }
        }
        m_chars[size_t(node.parent)] += m_chars[size_t(i)];
        m_linkChars[size_t(node.parent)] += m_linkChars[size_t(i)];
    }
}

int Extractor::bestElement() const
{
    int best = -1;
    double bestScore = 0;
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        double score = m_score[size_t(i)];
        if (score <= 0)
            continue;
        if (m_negative[size_t(i)])
            score *= 0.3;
        else if (hasPositiveHint(m_nodes[i]))
            score *= 1.5;
        if (score > bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

void Extractor::flush()
{
    if (!m_line.text.isEmpty())
        m_lines.append(std::move(m_line));
    m_line = Line();
}

// The lines of an element: a new line at each block and <br>; blocks that are mostly
// links (a navigation bar inside the text) are left out.
void Extractor::collectLines(int root)
{
    struct Frame
    {
        int node;
        bool leaving;
    };
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const Node &node = m_nodes[frame.node];
        const size_t i = size_t(frame.node);
        if (frame.leaving) {
            flush();
            continue;
        }
        if (m_skipped[i])
            continue;
        if (node.isText()) {
            // In <pre>, a line break of the source is one of the page.
            const QStringList pieces = m_pre[i] ? node.text.split(u'\n') : QStringList{node.text};
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                if (k > 0)
                    flush();
                const int chars = pieces.size() == 1 ? m_chars[i] : visibleLength(pieces[k]);
                m_line.text += pieces[k];
                m_line.chars += chars;
                if (m_inLink[i])
                    m_line.linkChars += chars;
            }
            continue;
        }
        const bool block = Html::isBlockElement(node.tag);
        if (block) {
            flush();
            if (frame.node != root
                && (m_negative[i] || (m_chars[i] > 0 && m_linkChars[i] * 2 > m_chars[i])))
                continue;
            if (node.tag == u"br")
                continue;
            stack.push_back({frame.node, true});
        }
        // Children in document order: push them last first.
        std::vector<int> children;
        for (int c = node.firstChild; c >= 0; c = m_nodes[c].nextSibling)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, false});
    }
    flush();
}

QString Extractor::textOf(int element) const
{
    QString text;
    const int end = m_nodes[element].nextSibling;
    // The subtree is the run of nodes after the element up to its next sibling or, when
    // it has none, up to the first node outside it.
    for (qsizetype i = element + 1; i < m_nodes.size() && i != end; ++i) {
        int up = m_nodes[i].parent;
        while (up > element)
            up = m_nodes[up].parent;
        if (up != element)
            break;
        if (m_nodes[i].isText() && !m_skipped[size_t(i)])
            text += m_nodes[i].text;
    }
    return cleanLine(text);
}

// The chapter's heading: the first <h1>-<h3> that reads as a chapter heading, else the
// title's, else the page's first <h1>, else the first heading inside the text block.
QString Extractor::chooseHeading(int root) const
{
    QString firstH1;
    QString firstInBlock;
    for (qsizetype i = 1; i < m_nodes.size(); ++i) {
        const Node &node = m_nodes[i];
        if (m_skipped[size_t(i)] || !isHeadingTag(node.tag) || node.tag[1] > u'3')
            continue;
        const QString text = textOf(int(i));
        if (text.isEmpty())
            continue;
        if (!Chapters::headingOf(text).isNull())
            return text;
        if (firstH1.isEmpty() && node.tag == u"h1")
            firstH1 = text;
        if (firstInBlock.isEmpty() && root >= 0) {
            int up = node.parent;
            while (up > root)
                up = m_nodes[up].parent;
            if (up == root)
                firstInBlock = text;
        }
    }
    if (const QString fromTitle = titleHeading(); !fromTitle.isEmpty())
        return fromTitle;
    return !firstH1.isEmpty() ? firstH1 : firstInBlock;
}

// The first part of the page's <title> ("第一章 陨落的天才_斗破苍穹_笔趣阁") when it reads
// as a chapter heading.
QString Extractor::titleHeading() const
{
    for (qsizetype i = 1; i < m_nodes.size(); ++i) {
        if (m_nodes[i].tag != u"title")
            continue;
        const int text = m_nodes[i].firstChild;
        if (text < 0 || !m_nodes[text].isText())
            return QString();
        QString title = cleanLine(m_nodes[text].text);
        for (const QStringView separator : {u"_", u" - ", u"|", u"｜", u"-"}) {
            const qsizetype at = title.indexOf(separator);
            if (at > 0)
                title.truncate(at);
        }
        title = cleanLine(title);
        return Chapters::headingOf(title).isNull() ? QString() : title;
    }
    return QString();
}

// The text block, and its siblings of the same kind and class that hold a good part of
// its text: sites cut a chapter in two around an advertisement.
QList<int> Extractor::textParts(int best) const
{
    const Node &node = m_nodes[best];
    const QString kind = node.attribute(u"class");
    if (best == 0 || node.parent < 0 || kind.isEmpty())
        return {best};
    const auto plainText = [this](int n) { return m_chars[size_t(n)] - m_linkChars[size_t(n)]; };
    QList<int> parts;
    for (int c = m_nodes[node.parent].firstChild; c >= 0; c = m_nodes[c].nextSibling) {
        const Node &sibling = m_nodes[c];
        if (c == best
            || (sibling.tag == node.tag && sibling.attribute(u"class") == kind
                && !m_skipped[size_t(c)] && plainText(c) * 5 >= plainText(best)))
            parts.append(c);
    }
    return parts;
}

ChapterText Extractor::run()
{
    markNodes();
    const int best = bestElement();
    ChapterText chapter;
    chapter.heading = chooseHeading(best);
    if (best < 0)
        return chapter;
    for (const int part : textParts(best))
        collectLines(part);
    const QString heading = compactLine(chapter.heading);
    for (const Line &line : std::as_const(m_lines)) {
        if (line.linkChars * 2 > line.chars)
            continue;
        const QString text = cleanLine(line.text);
        if (text.isEmpty() || isNavigationLine(text))
            continue;
        // The heading repeated at the top of the text.
        if (chapter.paragraphs.size() < 2 && !heading.isEmpty() && compactLine(text) == heading)
            continue;
        chapter.paragraphs.append(text);
    }
    // "正在加载……" alone is no text: the page's script brings it.
    if (chapter.paragraphs.size() <= 2
        && std::all_of(chapter.paragraphs.cbegin(), chapter.paragraphs.cend(),
                       [](const QString &p) { return isPlaceholderLine(p); }))
        chapter.paragraphs.clear();
    return chapter;
}

// Boilerplate is at least this many letters; "……" and "嗯。" recur in novels.
constexpr int kMinBoilerplateLetters = 5;

int letterCount(QStringView text)
{
    return int(
        std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }));
}

} // namespace

ChapterText extractChapterText(const QString &html)
{
    return Extractor(html).run();
}

QStringList removeBoilerplate(QList<ChapterText> &chapters, const QStringList &known)
{
    QSet<QString> boilerplate(known.cbegin(), known.cend());
    if (chapters.size() >= 3) {
        QHash<QString, int> chaptersWith;
        for (const ChapterText &chapter : std::as_const(chapters)) {
            QSet<QString> seen;
            for (const QString &paragraph : chapter.paragraphs) {
                const QString key = compactLine(paragraph);
                if (letterCount(key) >= kMinBoilerplateLetters && !seen.contains(key)) {
                    seen.insert(key);
                    ++chaptersWith[key];
                }
            }
        }
        const int most = int(chapters.size() / 2); // more than half
        for (auto it = chaptersWith.cbegin(); it != chaptersWith.cend(); ++it) {
            if (it.value() > most)
                boilerplate.insert(it.key());
        }
    }
    if (!boilerplate.isEmpty()) {
        for (ChapterText &chapter : chapters) {
            chapter.paragraphs.removeIf([&](const QString &paragraph) {
                return boilerplate.contains(compactLine(paragraph));
            });
        }
    }
    QStringList lines(boilerplate.cbegin(), boilerplate.cend());
    lines.sort();
    return lines;
}

QString formatChapter(const QString &heading, const QStringList &paragraphs)
{
    const auto oneLine = [](const QString &text) {
        QString line = text;
        line.replace(u'\r', u' ');
        line.replace(u'\n', u' ');
        return cleanLine(line);
    };
    QString out;
    const QString head = oneLine(heading);
    if (!head.isEmpty())
        out += head + QStringLiteral("\r\n");
    for (const QString &paragraph : paragraphs) {
        const QString line = oneLine(paragraph);
        if (line.isEmpty())
            continue;
        out += QStringLiteral("\u3000\u3000") + line + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace Qel3
