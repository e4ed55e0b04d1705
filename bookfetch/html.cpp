/*
 * Turns the text of an HTML page into a tree of nodes, forgiving broken markup much as browsers
 * do. Document's constructor pulls tokens one at a time from a Tokenizer, which walks a single
 * position forward through the page and decodes character references in text and attribute values
 * on the way. Each start tag first closes the elements it implies are over, then becomes a node
 * under the innermost open element; end tags only shorten the stack of open elements. Nodes sit in
 * one array and refer to each other by index, with the document itself at index 0. Tag and
 * attribute names are lowercased while tokenizing, so the lookups here compare them exactly.
 */
#include "bookfetch/html.h"

#include <algorithm>
#include <vector>

namespace Qel3::Html {

namespace {

bool isAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

bool isHtmlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// Lowers A to Z alone and leaves other characters as they are. A full Unicode lowering would also
// fold characters such as the Kelvin sign to "k", and so make different tag names equal.
QString asciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

// Compares exactly, so a tag name must already be lowercase to match the lists in this code.
bool isOneOf(QStringView name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------------------------------
// Character references

struct NamedEntity
{
    QStringView name;
    char32_t codePoint;
};

// HTML 4's Latin-1 references, U+00A0 to U+00FF in order; browsers also take these
// without the closing ";".
constexpr QStringView kLatin1Names[] = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",
    u"uml",    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",
    u"deg",    u"plusmn", u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot",
    u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest",
    u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",
    u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",
    u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide",
    u"oslash", u"ugrave", u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

// Other references seen on novel sites; these need the ";".
constexpr NamedEntity kOtherNames[] = {
    {u"apos", 0x27},     {u"OElig", 0x152},   {u"oelig", 0x153},   {u"Scaron", 0x160},
    {u"scaron", 0x161},  {u"Yuml", 0x178},    {u"fnof", 0x192},    {u"circ", 0x2C6},
    {u"tilde", 0x2DC},   {u"ensp", 0x2002},   {u"emsp", 0x2003},   {u"emsp13", 0x2004},
    {u"emsp14", 0x2005}, {u"thinsp", 0x2009}, {u"zwnj", 0x200C},   {u"zwj", 0x200D},
    {u"lrm", 0x200E},    {u"rlm", 0x200F},    {u"ndash", 0x2013},  {u"mdash", 0x2014},
    {u"lsquo", 0x2018},  {u"rsquo", 0x2019},  {u"sbquo", 0x201A},  {u"ldquo", 0x201C},
    {u"rdquo", 0x201D},  {u"bdquo", 0x201E},  {u"dagger", 0x2020}, {u"Dagger", 0x2021},
    {u"bull", 0x2022},   {u"hellip", 0x2026}, {u"permil", 0x2030}, {u"prime", 0x2032},
    {u"Prime", 0x2033},  {u"lsaquo", 0x2039}, {u"rsaquo", 0x203A}, {u"oline", 0x203E},
    {u"frasl", 0x2044},  {u"euro", 0x20AC},   {u"trade", 0x2122},  {u"larr", 0x2190},
    {u"uarr", 0x2191},   {u"rarr", 0x2192},   {u"darr", 0x2193},   {u"harr", 0x2194},
    {u"lArr", 0x21D0},   {u"rArr", 0x21D2},   {u"minus", 0x2212},  {u"infin", 0x221E},
    {u"ne", 0x2260},     {u"le", 0x2264},     {u"ge", 0x2265},     {u"loz", 0x25CA},
    {u"starf", 0x2605},  {u"star", 0x2606},   {u"hearts", 0x2665}, {u"spades", 0x2660},
    {u"clubs", 0x2663},  {u"diams", 0x2666},  {u"Alpha", 0x391},   {u"alpha", 0x3B1},
    {u"beta", 0x3B2},    {u"gamma", 0x3B3},   {u"delta", 0x3B4},   {u"pi", 0x3C0},
    {u"sigma", 0x3C3},   {u"omega", 0x3C9},   {u"Omega", 0x3A9},   {u"mu", 0x3BC},
};

// Names that browsers also take without ";": the Latin-1 ones and these.
constexpr NamedEntity kLegacyNames[] = {
    {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'},   {u"quot", u'"'}, {u"AMP", u'&'},
    {u"LT", u'<'},  {u"GT", u'>'}, {u"QUOT", u'"'}, {u"COPY", 0xA9}, {u"REG", 0xAE},
};

// The three name lists merged into one, sorted for binary search. The two vectors run in parallel:
// legacy[i] says whether all[i] may also be written without its ";".
struct EntityTable
{
    std::vector<NamedEntity> all; // sorted by name
    std::vector<bool> legacy;

    EntityTable()
    {
        // The place in the list gives the code point: "copy" is at index 9, so it becomes 0xA0 + 9
        // = U+00A9. Adding, dropping or moving a name would shift those after it.
        for (size_t i = 0; i < std::size(kLatin1Names); ++i)
            all.push_back({kLatin1Names[i], char32_t(0xA0 + i)});
        // Names that need no ";" are put in first, so an index below this count marks them. This
        // must be taken before kOtherNames is added.
        const size_t legacyCount = all.size() + std::size(kLegacyNames);
        for (const NamedEntity &e : kLegacyNames)
            all.push_back(e);
        for (const NamedEntity &e : kOtherNames)
            all.push_back(e);
        // The flag travels with its name through the sort; sorting the names alone would leave the
        // flags at their old places.
        std::vector<std::pair<NamedEntity, bool>> tagged;
        for (size_t i = 0; i < all.size(); ++i)
            tagged.push_back({all[i], i < legacyCount});
        std::sort(tagged.begin(), tagged.end(),
                  [](const auto &a, const auto &b) { return a.first.name < b.first.name; });
        all.clear();
        for (const auto &[entity, isLegacy] : tagged) {
            all.push_back(entity);
            legacy.push_back(isLegacy);
        }
    }

    // Index of name, or -1.
    int find(QStringView name) const
    {
        // Needs the same order as the sort in the constructor. It goes by character code, so "AMP"
        // and "amp" are separate entries, as are "Dagger" and "dagger".
        const auto it = std::lower_bound(
            all.begin(), all.end(), name,
            [](const NamedEntity &e, QStringView n) { return e.name < n; });
        return it != all.end() && it->name == name ? int(it - all.begin()) : -1;
    }
};

const EntityTable &entityTable()
{
    // Built and sorted on the first call, then shared by later ones; C++ guarantees that threads
    // arriving together build it once.
    static const EntityTable table;
    return table;
}

// What browsers make of numeric references to the C1 controls (the Windows-1252 reading).
char32_t numericReference(quint32 value)
{
    static constexpr char16_t kC1[32] = {
        0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
        0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    // Zero, surrogates and values beyond the last Unicode code point become the replacement
    // character, so no lone surrogate gets into the text from here.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // For example, "&#128;" gives kC1[0], the euro sign U+20AC. Places with no Windows-1252
    // character, such as 0x81, keep their own value.
    if (value >= 0x80 && value <= 0x9F)
        return kC1[value - 0x80];
    return value;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // A QChar holds 16 bits, so a higher code point takes two: U+1F600 is written as D83D DE00.
    if (cp > 0xFFFF) {
        out.append(QChar::highSurrogate(cp));
        out.append(QChar::lowSurrogate(cp));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

// Reads one reference at text[pos] == '&'; appends what it stands for and returns the
// position after it, or returns pos when there is no reference there.
qsizetype readReference(QStringView text, qsizetype pos, bool inAttribute, QString &out)
{
    const qsizetype n = text.size();
    qsizetype p = pos + 1;
    if (p < n && text[p] == u'#') {
        ++p;
        const bool hex = p < n && (text[p] == u'x' || text[p] == u'X');
        if (hex)
            ++p;
        const qsizetype digitsStart = p;
        quint32 value = 0;
        bool overflow = false;
        while (p < n) {
            const char16_t u = text[p].unicode();
            int digit;
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (hex && u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            else if (hex && u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            else
                break;
            // Checked before multiplying, so value stays far below the 32-bit limit however many
            // digits come: at most 0x10FFFF * 16 + 15. The remaining digits are still stepped
            // over, so they do not end up in the text. A value that passes the limit with its last
            // digit is caught by numericReference() instead.
            if (value > 0x10FFFF)
                overflow = true;
            else
                value = value * (hex ? 16 : 10) + quint32(digit);
            ++p;
        }
        // "&#" or "&#x" with no digit after it is no reference; nothing has been appended yet, so
        // the caller can keep the "&" as text.
        if (p == digitsStart)
            return pos;
        if (p < n && text[p] == u';')
            ++p;
        appendCodePoint(out, overflow ? char32_t(0xFFFD) : numericReference(value));
        return p;
    }
    // The run of letters and digits is what either lookup below may take its name from. The cap of
    // 32 is above the longest name in the table and bounds the work on long runs.
    qsizetype end = p;
    while (end < n && end - p < 32 && isAsciiAlnum(text[end]))
        ++end;
    if (end == p)
        return pos;
    const EntityTable &table = entityTable();
    // With the ";" any name in the table counts, in attributes too. An unknown name falls through,
    // so "&notit;" is still read as "&not" followed by "it;".
    if (end < n && text[end] == u';') {
        const int index = table.find(text.mid(p, end - p));
        if (index >= 0) {
            appendCodePoint(out, table.all[size_t(index)].codePoint);
            return end + 1;
        }
    }
    // Without ";": the longest legacy name that starts the run.
    for (qsizetype len = std::min<qsizetype>(end - p, 6); len >= 2; --len) {
        // Legacy names have two to six letters, which sets the bounds of len. For "&notit" the
        // lengths 5 and 4 find nothing, then 3 finds "not": the sign is appended and "it" stays as
        // text.
        const int index = table.find(text.mid(p, len));
        if (index < 0 || !table.legacy[size_t(index)])
            continue;
        const qsizetype after = p + len;
        if (inAttribute && after < n && (text[after] == u'=' || isAsciiAlnum(text[after])))
            return pos;
        appendCodePoint(out, table.all[size_t(index)].codePoint);
        return after;
    }
    return pos;
}

} // namespace

// One pass from left to right, in which decoded output is not read again: "&amp;lt;" gives the
// text "&lt;", not "<". Each "&" is either replaced along with its reference or copied as it is.
QString decodeEntities(QStringView text, bool inAttribute)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out.append(text.mid(done, amp - done));
        const qsizetype after = readReference(text, amp, inAttribute, out);
        // An unchanged position means no reference was there. Going on just after the "&" keeps
        // the loop moving and lets what follows be copied as plain text.
        if (after == amp) {
            out.append(u'&');
            done = amp + 1;
        } else {
            done = after;
        }
        amp = text.indexOf(u'&', done);
    }
    out.append(text.mid(done));
    return out;
}

// Elements that have no content. openElement() does not put them on the stack, so what follows an
// <img> becomes its sibling and not its child.
bool isVoidElement(QStringView name)
{
    return isOneOf(name, {u"br", u"img", u"hr", u"meta", u"link", u"input", u"base", u"area",
                          u"col", u"embed", u"param", u"source", u"track", u"wbr", u"keygen"});
}

// A wider set than the one that ends an open paragraph in closeImplied(): "br", for one, counts as
// a block here but does not close a <p> there.
bool isBlockElement(QStringView name)
{
    return isOneOf(name,
                   {u"p",          u"div",      u"br",         u"li",     u"ul",       u"ol",
                    u"dl",         u"dd",       u"dt",         u"table",  u"tr",       u"td",
                    u"th",         u"tbody",    u"thead",      u"tfoot",  u"caption",  u"h1",
                    u"h2",         u"h3",       u"h4",         u"h5",     u"h6",       u"pre",
                    u"blockquote", u"section",  u"article",    u"aside",  u"header",   u"footer",
                    u"nav",        u"main",     u"hr",         u"form",   u"fieldset", u"center",
                    u"address",    u"figure",   u"figcaption", u"body",   u"html",     u"dialog",
                    u"details",    u"summary",  u"menu",       u"option", u"select",   u"textarea",
                    u"iframe",     u"noscript", u"legend",     u"hgroup"});
}

// Gives a null string when the attribute is absent. One written without a value, as in <input
// disabled>, has a null value as well, so the two cannot be told apart here. The name must be
// given in lowercase.
QString Token::attribute(QStringView attributeName) const
{
    for (const Attribute &a : attributes) {
        if (a.name == attributeName)
            return a.value;
    }
    return QString();
}

QString Node::attribute(QStringView attributeName) const
{
    for (const Attribute &a : attributes) {
        if (a.name == attributeName)
            return a.value;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------
// Tokenizer

Tokenizer::Tokenizer(QStringView html) : m_html(html) {}

// Remembers, for each kind of quote, a position from which none was found. A later search starting
// at or after it is answered at once; otherwise a page with many unclosed quotes would be scanned
// to its end again for each of them. This holds because the page does not change while it is read.
qsizetype Tokenizer::find(QChar c, qsizetype from)
{
    const int slot = c == u'"' ? 0 : c == u'\'' ? 1 : -1;
    if (slot >= 0 && m_missingFrom[slot] >= 0 && from >= m_missingFrom[slot])
        return -1;
    const qsizetype at = m_html.indexOf(c, from);
    if (at < 0 && slot >= 0)
        m_missingFrom[slot] = from;
    return at;
}

// Gives the next token, or false at the end of the page. The caller may pass the same Token again
// and may have moved its strings away, so it is reset first.
bool Tokenizer::next(Token &token)
{
    token.attributes.clear();
    token.selfClosing = false;
    token.name.clear();
    token.text.clear();
    // After a tag such as <script>, the content must be taken whole before any "<" in it could be
    // read as a tag.
    if (!m_rawTextEnd.isEmpty())
        return readRawText(token);
    const qsizetype n = m_html.size();
    while (m_pos < n) {
        if (m_html[m_pos] != u'<') {
            // Text up to the next tag; a "<" that starts no tag is text.
            qsizetype end = m_pos;
            while (true) {
                const qsizetype lt = m_html.indexOf(u'<', end);
                if (lt < 0) {
                    end = n;
                    break;
                }
                // A "<" as the very last character is followed here by a null character, which
                // matches none of the tests, so it stays text.
                const QChar c = lt + 1 < n ? m_html[lt + 1] : QChar();
                if (isAsciiAlpha(c) || c == u'/' || c == u'!' || c == u'?') {
                    end = lt;
                    break;
                }
                // Goes on past this "<" within the same token: "a < b" comes out as one piece of
                // text.
                end = lt + 1;
            }
            token.kind = Token::Text;
            token.text = decodeEntities(m_html.mid(m_pos, end - m_pos));
            m_pos = end;
            return true;
        }
        // False means that a comment or the like was skipped. readTag() has moved m_pos on in that
        // case too, so the loop ends.
        if (readTag(token))
            return true;
    }
    return false;
}

// At a "<" that may start markup. Returns true when it made a token; otherwise it skipped
// a comment or the like (or took the "<" as text, which it then returns as a token).
bool Tokenizer::readTag(Token &token)
{
    const qsizetype n = m_html.size();
    const qsizetype start = m_pos;
    const QChar c = start + 1 < n ? m_html[start + 1] : QChar();
    if (c == u'!') {
        if (m_html.mid(start, 4) == u"<!--") {
            // "<!-->" and "<!--->" are empty comments; an unclosed one runs to the end.
            if (m_html.mid(start, 5) == u"<!-->") {
                m_pos = start + 5;
            } else if (m_html.mid(start, 6) == u"<!--->") {
                m_pos = start + 6;
            } else {
                const qsizetype end = m_html.indexOf(u"-->", start + 4);
                m_pos = end < 0 ? n : end + 3;
            }
            return false;
        }
        // Ends at "]]>" and not at the first ">", which may well stand inside the section. The
        // content is dropped.
        if (m_html.mid(start, 9) == u"<![CDATA[") {
            const qsizetype end = m_html.indexOf(u"]]>", start + 9);
            m_pos = end < 0 ? n : end + 3;
            return false;
        }
        // Other "<!" markup, such as the doctype, is skipped up to its ">".
        const qsizetype end = m_html.indexOf(u'>', start);
        m_pos = end < 0 ? n : end + 1;
        return false;
    }
    if (c == u'?') {
        const qsizetype end = m_html.indexOf(u'>', start);
        m_pos = end < 0 ? n : end + 1;
        return false;
    }
    const bool endTag = c == u'/';
    qsizetype p = start + (endTag ? 2 : 1);
    if (endTag && (p >= n || !isAsciiAlpha(m_html[p]))) {
        // "</>" is dropped; "</3" and the like are bogus comments.
        const qsizetype end = m_html.indexOf(u'>', p);
        m_pos = end < 0 ? n : end + 1;
        return false;
    }
    if (p >= n || !isAsciiAlpha(m_html[p])) {
        // Just the "<" is taken, and the text after it comes as a token of its own. For "<3 you"
        // that makes "<" and "3 you", which Document joins again into one text node.
        token.kind = Token::Text;
        token.text = QStringLiteral("<");
        m_pos = start + 1;
        return true;
    }
    const qsizetype nameStart = p;
    // Stopping at "/" makes "<br/>" give the name "br" and leaves the slash to readAttributes().
    while (p < n && !isHtmlSpace(m_html[p]) && m_html[p] != u'/' && m_html[p] != u'>')
        ++p;
    token.kind = endTag ? Token::EndTag : Token::StartTag;
    token.name = asciiLower(m_html.mid(nameStart, p - nameStart));
    m_pos = p;
    // Called for end tags too, since it is what moves m_pos past the ">"; whatever attributes an
    // end tag had are then thrown away.
    readAttributes(token);
    if (endTag) {
        token.attributes.clear();
        return true;
    }
    const QStringView name = token.name;
    if (isOneOf(name, {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript",
                       u"title", u"textarea"})) {
        // From here the next call of next() goes to readRawText(), which looks for the end tag of
        // this name. A "/" before the ">" makes no difference: <script/> starts raw text as well.
        m_rawTextEnd = token.name;
        // The content of these two is text for the reader, in which references count; in a script
        // or style sheet "&" must stay as written.
        m_decodeRawText = name == u"title" || name == u"textarea";
    }
    return true;
}

// Reads from the end of the tag name through the closing ">" and leaves m_pos after it. When the
// page ends inside the tag, the attributes read so far are kept.
void Tokenizer::readAttributes(Token &token)
{
    const qsizetype n = m_html.size();
    while (m_pos < n) {
        const QChar c = m_html[m_pos];
        if (isHtmlSpace(c)) {
            ++m_pos;
            continue;
        }
        if (c == u'>') {
            ++m_pos;
            return;
        }
        // A slash counts as self-closing only directly before ">". Elsewhere it just separates, so
        // <a/b> has an attribute "b".
        if (c == u'/') {
            ++m_pos;
            if (m_pos < n && m_html[m_pos] == u'>') {
                token.selfClosing = true;
                ++m_pos;
                return;
            }
            continue;
        }
        const qsizetype nameStart = m_pos;
        ++m_pos; // the first character may be anything, even "="
        while (m_pos < n) {
            const QChar d = m_html[m_pos];
            if (isHtmlSpace(d) || d == u'/' || d == u'>' || d == u'=')
                break;
            ++m_pos;
        }
        Attribute attribute{asciiLower(m_html.mid(nameStart, m_pos - nameStart)), QString()};
        // Looks past spaces with a position of its own, so "name = value" is understood, while in
        // "disabled checked" m_pos stays put and the second word becomes a new attribute.
        qsizetype p = m_pos;
        while (p < n && isHtmlSpace(m_html[p]))
            ++p;
        if (p < n && m_html[p] == u'=') {
            m_pos = p + 1;
            while (m_pos < n && isHtmlSpace(m_html[m_pos]))
                ++m_pos;
            attribute.value = readAttributeValue();
        }
        // The first of several attributes with one name wins. The value of a repeated one has been
        // read by now all the same, as its characters must be consumed.
        const bool seen = std::any_of(token.attributes.cbegin(), token.attributes.cend(),
                                      [&](const Attribute &a) { return a.name == attribute.name; });
        if (!seen)
            token.attributes.append(std::move(attribute));
    }
}

// Expects m_pos at the first character after "=" and any spaces. It leaves a closing ">" unread
// for readAttributes() to end the tag with.
QString Tokenizer::readAttributeValue()
{
    const qsizetype n = m_html.size();
    if (m_pos >= n)
        return QString();
    const QChar quote = m_html[m_pos];
    if (quote == u'"' || quote == u'\'') {
        // The search runs through the whole rest of the page, so a quoted value may contain ">"
        // and line breaks.
        const qsizetype close = find(quote, m_pos + 1);
        if (close >= 0) {
            const QStringView raw = m_html.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            return decodeEntities(raw, true);
        }
        // A quote never closed: the value runs to the end of the tag.
        qsizetype end = m_html.indexOf(u'>', m_pos + 1);
        if (end < 0)
            end = n;
        const QStringView raw = m_html.mid(m_pos + 1, end - m_pos - 1);
        m_pos = end;
        return decodeEntities(raw, true);
    }
    const qsizetype start = m_pos;
    // Without quotes a "/" belongs to the value: in <a href=/book/> the value is "/book/" and the
    // tag is not self-closing.
    while (m_pos < n && !isHtmlSpace(m_html[m_pos]) && m_html[m_pos] != u'>')
        ++m_pos;
    return decodeEntities(m_html.mid(start, m_pos - start), true);
}

// Inside <script> and the like: everything up to the matching end tag is one token.
bool Tokenizer::readRawText(Token &token)
{
    const qsizetype n = m_html.size();
    const qsizetype start = m_pos;
    const qsizetype nameLength = m_rawTextEnd.size();
    qsizetype p = m_pos;
    qsizetype end = n;
    while (true) {
        const qsizetype lt = m_html.indexOf(u"</", p);
        if (lt < 0)
            break;
        // The name must match in full and be followed by a space, ">", "/" or the end of the page,
        // so "</scripts>" does not end a script. Without any match the content runs to the end of
        // the page.
        const qsizetype after = lt + 2 + nameLength;
        if (after <= n
            && m_html.mid(lt + 2, nameLength).compare(m_rawTextEnd, Qt::CaseInsensitive) == 0
            && (after == n || isHtmlSpace(m_html[after]) || m_html[after] == u'>'
                || m_html[after] == u'/')) {
            end = lt;
            break;
        }
        p = lt + 2;
    }
    const QString name = m_rawTextEnd;
    const bool decode = m_decodeRawText;
    // Must be cleared before next() is called again, which would otherwise come straight back
    // here.
    m_rawTextEnd.clear();
    m_decodeRawText = false;
    // Stops in front of the end tag, so the next token is that tag and the element gets closed in
    // the usual way.
    m_pos = end;
    if (end > start) {
        token.kind = decode ? Token::Text : Token::RawText;
        token.text = decode ? decodeEntities(m_html.mid(start, end - start))
                            : m_html.mid(start, end - start).toString();
        return true;
    }
    // An empty element, as in <script></script>, makes no text token; the end tag, or the end of
    // the page, is returned directly.
    return next(token);
}

// ---------------------------------------------------------------------------------------
// Tree

namespace {

// Deeper nesting than this is flattened: a page of thousands of unclosed <font> tags
// must not make every end tag search thousands of open elements.
constexpr int kMaxDepth = 512;
// End tags look this far up the open elements for their start.
constexpr int kMaxSearch = 128;

} // namespace

Document::Document(QStringView html)
{
    // An estimate of one node per 24 characters, to save regrowing the array: 2400 characters
    // reserve 116 places. A wrong guess costs only time or memory.
    m_nodes.reserve(html.size() / 24 + 16);
    Node document;
    document.tag = QStringLiteral("#document");
    // The document is node 0 and the bottom of the open stack. findOpen() does not look at that
    // entry, so it is never popped and m_open.constLast() is valid throughout.
    m_nodes.append(std::move(document));
    m_open.append(0);

    Tokenizer tokenizer(html);
    Token token;
    while (tokenizer.next(token)) {
        switch (token.kind) {
        case Token::Text: {
            const int parent = m_open.constLast();
            Node &parentNode = m_nodes[parent];
            // Text is joined to text directly before it, so "foo<!-- x -->bar" becomes a single
            // node "foobar" although it came as two tokens.
            if (parentNode.lastChild >= 0 && m_nodes[parentNode.lastChild].isText()) {
                m_nodes[parentNode.lastChild].text += token.text;
            } else {
                Node text;
                text.text = std::move(token.text);
                append(parent, std::move(text));
            }
            break;
        }
        case Token::RawText:
            // Scripts are not kept; a style sheet is, for what it hides.
            if (m_nodes[m_open.constLast()].tag == u"style") {
                Node text;
                text.text = std::move(token.text);
                append(m_open.constLast(), std::move(text));
            }
            break;
        case Token::StartTag:
            openElement(token);
            break;
        case Token::EndTag:
            if (token.name == u"br") { // "</br>" is a line break in every browser
                Token br;
                br.kind = Token::StartTag;
                br.name = QStringLiteral("br");
                openElement(br);
            } else {
                closeElement(token.name);
            }
            break;
        }
    }
}

// Links a node in as the last child of parent. Nodes are only ever added under the innermost open
// element, so their index order is the order of the page, and a parent has a lower index than its
// children.
int Document::append(int parent, Node &&node)
{
    node.parent = parent;
    const int index = int(m_nodes.size());
    m_nodes.append(std::move(node));
    // Taken after the append, which may move the whole array; a reference taken earlier could be
    // left dangling.
    Node &p = m_nodes[parent];
    if (p.lastChild >= 0)
        m_nodes[p.lastChild].nextSibling = index;
    else
        p.firstChild = index;
    p.lastChild = index;
    return index;
}

// Searches from the innermost open element outwards and returns a place in m_open, not a node
// index. The result is above 0 or is -1, which is why the callers test for > 0. An element in
// stopAt hides everything outside it.
int Document::findOpen(QStringView name, std::initializer_list<QStringView> stopAt) const
{
    const int last = int(m_open.size()) - 1;
    for (int i = last; i > 0 && last - i < kMaxSearch; --i) {
        const QStringView open = m_nodes[m_open[i]].tag;
        if (open == name)
            return i;
        if (isOneOf(open, stopAt))
            return -1;
    }
    return -1;
}

// Closes the element at stackIndex and all that is open inside it. Their nodes stay in the tree;
// they just take no more children.
void Document::popTo(int stackIndex)
{
    m_open.resize(stackIndex);
}

// The ends that a start tag implies: a block closes an open paragraph, a list item the
// previous item, a cell the previous cell...
void Document::closeImplied(QStringView name)
{
    // Boundaries that an implied end does not cross: a <div> inside a table cell leaves a <p>
    // outside the table open.
    static constexpr std::initializer_list<QStringView> kScope = {
        u"table", u"td",     u"th",     u"caption", u"html",
        u"body",  u"button", u"object", u"marquee", u"template"};
    const bool closesParagraph = isOneOf(
        name,
        {u"p",       u"div",    u"ul",         u"ol",      u"dl",      u"li",       u"dd",
         u"dt",      u"table",  u"h1",         u"h2",      u"h3",      u"h4",       u"h5",
         u"h6",      u"pre",    u"blockquote", u"section", u"article", u"aside",    u"header",
         u"footer",  u"nav",    u"main",       u"hr",      u"form",    u"fieldset", u"center",
         u"address", u"figure", u"figcaption", u"details", u"dialog",  u"menu",     u"hgroup"});
    if (closesParagraph) {
        // For "<p>one<p>two" the stack is document, p when the second tag comes. The search gives
        // 1, popTo(1) leaves the document alone, and the second paragraph becomes a sibling of the
        // first.
        const int p = findOpen(u"p", kScope);
        if (p > 0)
            popTo(p);
    }
    // A heading ends another of any level, but just when that one is the innermost open element.
    // The digit test keeps "hr" out.
    if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
        const QStringView current = m_nodes[m_open.constLast()].tag;
        if (current.size() == 2 && current[0] == u'h' && current[1] >= u'1' && current[1] <= u'6')
            popTo(int(m_open.size()) - 1);
    }
    if (name == u"li") {
        // The list elements stop the search, so in "<li>a<ul><li>b" the inner item does not close
        // the outer one.
        const int li = findOpen(u"li", {u"ul", u"ol", u"menu", u"table", u"td", u"th", u"body"});
        if (li > 0)
            popTo(li);
    } else if (name == u"dd" || name == u"dt") {
        const std::initializer_list<QStringView> stop = {u"dl", u"table", u"td", u"th", u"body"};
        const int dd = findOpen(u"dd", stop);
        const int dt = findOpen(u"dt", stop);
        // The larger place is the inner one of the two, and -1 loses to any that was found. Either
        // kind ends the other, as terms and descriptions alternate.
        const int at = std::max(dd, dt);
        if (at > 0)
            popTo(at);
    } else if (name == u"td" || name == u"th" || name == u"tr") {
        // The search stops at the nearest table, so a cell of a nested table does not close the
        // cell that holds it.
        const std::initializer_list<QStringView> stop = {u"table"};
        const int td = std::max(findOpen(u"td", stop), findOpen(u"th", stop));
        if (td > 0)
            popTo(td);
        // A new row ends the last cell and then the row: from table, tr, td the stack goes back to
        // table, and the new row is put beside the old one.
        if (name == u"tr") {
            const int tr = findOpen(u"tr", stop);
            if (tr > 0)
                popTo(tr);
        }
    } else if (name == u"option") {
        if (m_nodes[m_open.constLast()].tag == u"option")
            popTo(int(m_open.size()) - 1);
    } else if (name == u"a") {
        // Links do not nest: an unclosed <a> ends where the next one starts, so it does not
        // swallow the links after it.
        const int a = findOpen(u"a", kScope);
        if (a > 0)
            popTo(a);
    }
}

void Document::openElement(Token &token)
{
    // Has to come first, because it decides which element is innermost and so becomes the parent.
    closeImplied(token.name);
    // Asked before the name is moved out of the token below.
    const bool isVoid = isVoidElement(token.name);
    Node element;
    element.tag = std::move(token.name);
    element.attributes = std::move(token.attributes);
    const int index = append(m_open.constLast(), std::move(element));
    // Once the stack holds kMaxDepth entries, further elements still get nodes but are not opened,
    // so what follows is put beside them. The selfClosing flag plays no part: <div/> opens a div,
    // as in browsers.
    if (!isVoid && m_open.size() < kMaxDepth)
        m_open.append(index);
}

// Closes the nearest open element of this name with all that is open inside it, so "</b>" after
// "<b><i>x" ends both. An end tag with no start within reach of findOpen() is ignored.
void Document::closeElement(QStringView name)
{
    const int at = findOpen(name, {});
    if (at > 0)
        popTo(at);
}

} // namespace Qel3::Html
