#include "bookfetch/webbook.h"

#include "bookfetch/html.h"
#include "core/chapters.h"
#include "core/textcodec.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <numeric>
#include <optional>

namespace Qel3 {

namespace {

// ---------------------------------------------------------------------------------------
// Encodings

// How far into a page a <meta> charset is looked for.
constexpr qsizetype kMetaScanBytes = 8 * 1024;

QByteArray normalizedLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    while (!label.isEmpty() && (label.front() == '"' || label.front() == '\''))
        label.remove(0, 1);
    while (!label.isEmpty() && (label.back() == '"' || label.back() == '\''))
        label.chop(1);
    return label.trimmed();
}

bool isOneOf(const QByteArray &label, std::initializer_list<const char *> labels)
{
    return std::any_of(labels.begin(), labels.end(),
                       [&](const char *l) { return label == QByteArrayView(l); });
}

std::optional<TextEncoding> codecEncoding(const QByteArray &label)
{
    if (isOneOf(label, {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                        "x-unicode20utf8"}))
        return TextEncoding::Utf8;
    // GB18030 is a superset of GBK and GB2312, byte for byte.
    if (isOneOf(label, {"gbk", "gb2312", "gb_2312", "gb_2312-80", "gb-2312", "x-gbk", "gb18030",
                        "cp936", "windows-936", "ms936", "euc-cn", "x-euc-cn", "csgb2312",
                        "chinese", "iso-ir-58", "csiso58gb231280"}))
        return TextEncoding::Gb18030;
    // Big5-HKSCS is a superset of Big5; the decoder adds code page 950's own forms.
    if (isOneOf(label, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5", "x-big5", "cp950",
                        "windows-950", "ms950"}))
        return TextEncoding::Big5;
    if (isOneOf(label, {"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2",
                        "unicodefeff"}))
        return TextEncoding::Utf16Le;
    if (isOneOf(label, {"utf-16be", "unicodefffe"}))
        return TextEncoding::Utf16Be;
    return std::nullopt;
}

// Labels that servers send by default, whatever the page is.
bool isLatin1Label(const QByteArray &label)
{
    return isOneOf(label, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "us-ascii",
                           "ascii", "windows-1252", "cp1252", "x-cp1252", "cp819", "ibm819",
                           "csisolatin1", "iso-ir-100", "ansi_x3.4-1968"});
}

QByteArray charsetParameter(const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray value = contentType.mid(at + 8);
    const qsizetype end = value.indexOf(';');
    if (end >= 0)
        value.truncate(end);
    return normalizedLabel(value);
}

bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == ':';
}

// "charset=..." inside one tag's text (lower case).
QByteArray charsetInTag(QByteArrayView tag, const char *key)
{
    const qsizetype at = tag.indexOf(key);
    if (at < 0)
        return {};
    qsizetype p = at + qsizetype(qstrlen(key));
    while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r'))
        ++p;
    if (p >= tag.size() || tag[p] != '=')
        return {};
    ++p;
    while (p < tag.size() && (tag[p] == ' ' || tag[p] == '"' || tag[p] == '\'' || tag[p] == '\t'))
        ++p;
    const qsizetype start = p;
    while (p < tag.size() && isLabelChar(tag[p]))
        ++p;
    return tag.sliced(start, p - start).toByteArray();
}

// The charset that a page names near its start: <meta charset=...>,
// <meta http-equiv="Content-Type" content="text/html; charset=...">, or an XML
// declaration. Comments are skipped.
QByteArray declaredCharset(QByteArrayView bytes)
{
    const QByteArray head =
        bytes.first(std::min(bytes.size(), kMetaScanBytes)).toByteArray().toLower();
    if (head.startsWith("<?xml")) {
        const qsizetype end = head.indexOf("?>");
        const QByteArray label = charsetInTag(
            QByteArrayView(head).first(end < 0 ? head.size() : end), "encoding");
        if (!label.isEmpty())
            return normalizedLabel(label);
    }
    qsizetype p = 0;
    while (true) {
        const qsizetype lt = head.indexOf('<', p);
        if (lt < 0)
            return {};
        if (head.mid(lt, 4) == "<!--") {
            const qsizetype end = head.indexOf("-->", lt + 4);
            if (end < 0)
                return {};
            p = end + 3;
            continue;
        }
        const qsizetype gt = head.indexOf('>', lt);
        const qsizetype tagEnd = gt < 0 ? head.size() : gt;
        if (head.mid(lt, 5) == "<meta") {
            const QByteArray label = charsetInTag(QByteArrayView(head).sliced(lt, tagEnd - lt),
                                                  "charset");
            if (!label.isEmpty())
                return normalizedLabel(label);
        }
        if (gt < 0)
            return {};
        p = lt + 1;
    }
}

// Many sites moved to UTF-8 and kept <meta charset="gb2312">, or send GBK pages under a
// UTF-8 header. When the declared reading holds U+FFFD, a reading among UTF-8, GB18030
// and Big5 that decodes cleanly and is the more plausible Chinese text is taken instead;
// a declaration that decodes cleanly is kept.
QString checkedReading(const QByteArray &bytes, QString declared)
{
    if (!declared.contains(QChar(0xFFFD)))
        return declared;
    int best = chinesePlausibility(declared);
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Big5}) {
        QString other = decodeText(bytes, encoding);
        if (other.contains(QChar(0xFFFD)))
            continue;
        if (const int score = chinesePlausibility(other); score > best) {
            best = score;
            declared = std::move(other);
        }
    }
    return declared;
}

std::optional<QString> decodeWithLabel(const QByteArray &bytes, QByteArray label, bool fromMeta)
{
    if (auto encoding = codecEncoding(label)) {
        // A page cannot name UTF-16 inside itself: its bytes so far were read as ASCII.
        if (fromMeta && (*encoding == TextEncoding::Utf16Le || *encoding == TextEncoding::Utf16Be))
            encoding = TextEncoding::Utf8;
        return decodeText(bytes, *encoding);
    }
    if (isLatin1Label(label))
        label = "windows-1252"; // what browsers read these labels as
    QStringDecoder decoder(label.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

// ---------------------------------------------------------------------------------------
// Links

struct RawLink
{
    QString href;
    QString text;
};

// One pass over a page: its links, the <option>s of its <select>s, its <base href>, its
// first <h1> and its <title>.
struct PageScan
{
    QList<RawLink> links;
    QList<RawLink> options; // value and text
    QString base;
    QString heading;
    QString title;
};

PageScan scanPage(const QString &html)
{
    PageScan scan;
    Html::Tokenizer tokenizer(html);
    Html::Token token;
    qsizetype openLink = -1;
    qsizetype openOption = -1;
    bool inSelect = false;
    int headingDepth = 0; // inside the first <h1>
    bool headingDone = false;
    bool inTitle = false;
    while (tokenizer.next(token)) {
        switch (token.kind) {
        case Html::Token::StartTag:
            if (token.name == u"a") {
                openLink = -1;
                const QString href = token.attribute(u"href");
                if (!href.isNull()) {
                    scan.links.append({href, QString()});
                    openLink = scan.links.size() - 1;
                }
            } else if (token.name == u"select") {
                inSelect = true;
            } else if (token.name == u"option") {
                openOption = -1;
                const QString value = token.attribute(u"value");
                if (inSelect && !value.isNull()) {
                    scan.options.append({value, QString()});
                    openOption = scan.options.size() - 1;
                }
            } else if (token.name == u"base") {
                if (scan.base.isEmpty())
                    scan.base = token.attribute(u"href");
            } else if (token.name == u"h1") {
                if (!headingDone)
                    ++headingDepth;
            } else if (token.name == u"title") {
                inTitle = scan.title.isEmpty();
            } else if (token.name == u"br" || Html::isBlockElement(token.name)) {
                if (openLink >= 0)
                    scan.links[openLink].text += u' ';
            }
            break;
        case Html::Token::EndTag:
            if (token.name == u"a") {
                openLink = -1;
            } else if (token.name == u"option" || token.name == u"select") {
                openOption = -1;
                inSelect = inSelect && token.name != u"select";
            } else if (token.name == u"h1" && headingDepth > 0) {
                if (--headingDepth == 0)
                    headingDone = !scan.heading.trimmed().isEmpty();
            } else if (token.name == u"title") {
                inTitle = false;
            }
            break;
        case Html::Token::Text:
            if (openLink >= 0)
                scan.links[openLink].text += token.text;
            if (openOption >= 0)
                scan.options[openOption].text += token.text;
            if (headingDepth > 0)
                scan.heading += token.text;
            if (inTitle)
                scan.title += token.text;
            break;
        case Html::Token::RawText:
            break;
        }
    }
    return scan;
}

bool isFollowedScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"file";
}

QUrl baseOf(const PageScan &scan, const QUrl &pageUrl)
{
    const QString baseHref = scan.base.trimmed();
    if (!baseHref.isEmpty()) {
        const QUrl resolved = pageUrl.resolved(QUrl(baseHref));
        if (resolved.isValid() && isFollowedScheme(resolved.scheme()))
            return resolved;
    }
    return pageUrl;
}

QList<PageLink> resolveLinks(const QList<RawLink> &rawLinks, const QUrl &base)
{
    QList<PageLink> links;
    links.reserve(rawLinks.size());
    for (const RawLink &raw : rawLinks) {
        QString href = raw.href.trimmed();
        // Browsers drop tabs and line breaks inside addresses.
        href.remove(u'\t');
        href.remove(u'\n');
        href.remove(u'\r');
        if (href.isEmpty() || href.startsWith(u'#'))
            continue; // the page itself, or a place on it
        const QUrl relative(href);
        if (!relative.isValid())
            continue;
        QUrl url = base.resolved(relative);
        if (!url.isValid() || !isFollowedScheme(url.scheme()))
            continue; // javascript:, mailto:, tel:, data: ...
        url.setFragment(QString());
        links.append({raw.text.simplified(), url});
    }
    return links;
}

QList<PageLink> resolveLinks(const PageScan &scan, const QUrl &pageUrl)
{
    return resolveLinks(scan.links, baseOf(scan, pageUrl));
}

// ---------------------------------------------------------------------------------------
// Chapter lists

// The same scheme, host and port.
bool sameServer(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort) == b.port(defaultPort);
}

// "www.site.com" and "m.site.com" are one site; an address by number is its own.
QString siteOf(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty() || host.front().isDigit() || host.contains(u':'))
        return host;
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (labels.size() <= 2)
        return host;
    // "site.com.cn", "site.net.cn": three labels.
    const QString &second = labels.at(labels.size() - 2);
    const bool countryPair = labels.back().size() == 2
                             && (second == u"com" || second == u"net" || second == u"org"
                                 || second == u"gov" || second == u"edu" || second == u"co");
    const int keep = countryPair ? 3 : 2;
    return labels.mid(labels.size() - keep).join(u'.');
}

QString addressOf(const QUrl &url)
{
    QString address = url.path();
    if (url.hasQuery())
        address += u'?' + url.query(QUrl::FullyEncoded);
    return address;
}

// The folder of a link: host and path up to its last "/".
QString folderOf(const QUrl &url)
{
    const QString path = url.path();
    return url.host().toLower() + path.left(path.lastIndexOf(u'/') + 1);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The pattern of an address: host, path and query with its last number left out, so
// that "/book/12/345.html" and "/book/12/346.html" share one; empty when the address has
// no number. Also gives that number, to tell the order of a list.
QString patternOf(const QString &host, const QString &address, qint64 *number)
{
    *number = -1;
    qsizetype end = address.size();
    while (end > 0 && !isAsciiDigit(address[end - 1]))
        --end;
    if (end == 0)
        return QString();
    qsizetype start = end;
    while (start > 0 && isAsciiDigit(address[start - 1]))
        --start;
    *number = QStringView(address)
                  .sliced(std::max(start, end - 18), std::min<qsizetype>(end - start, 18))
                  .toLongLong();
    QString pattern = host + u'|' + address;
    pattern.replace(host.size() + 1 + start, end - start, QStringLiteral("#"));
    return pattern;
}

// An address to compare: without its fragment and trailing "/".
QString keyOf(const QUrl &url)
{
    return url.toString(QUrl::RemoveFragment | QUrl::StripTrailingSlash | QUrl::FullyEncoded);
}

bool sameAddress(const QUrl &a, const QUrl &b)
{
    return keyOf(a) == keyOf(b);
}

// What the chapter-list rules ask of each link, worked out once.
struct LinkFacts
{
    QString folder;
    QString pattern;
    QString key;
    qint64 number = -1;
    bool candidate = false; // on the page's site, and not the page itself
    bool heading = false;   // its text is a chapter heading
};

QList<LinkFacts> factsOf(const QList<PageLink> &links, const QUrl &pageUrl)
{
    const QString site = siteOf(pageUrl);
    const QString pageKey = keyOf(pageUrl);
    // Chapters are served where the table is: the same site, over the same scheme and
    // port (another port of the same host is another server).
    const QString scheme = pageUrl.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = pageUrl.port(defaultPort);
    QHash<QString, bool> onSite; // by scheme, host and port
    QList<LinkFacts> facts(links.size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        const PageLink &link = links[i];
        LinkFacts &f = facts[i];
        const QString host = link.url.host().toLower();
        const QString linkScheme = link.url.scheme().toLower();
        const int linkPort = link.url.port(linkScheme == QLatin1String("https") ? 443 : 80);
        const QString origin = linkScheme + QLatin1Char(' ') + host + QLatin1Char(' ')
                               + QString::number(linkPort);
        auto known = onSite.constFind(origin);
        if (known == onSite.cend())
            known = onSite.insert(origin, siteOf(link.url) == site && linkScheme == scheme
                                              && linkPort == port);
        f.key = keyOf(link.url);
        f.candidate = *known && f.key != pageKey;
        if (!f.candidate)
            continue;
        const QString path = link.url.path();
        f.folder = host + path.left(path.lastIndexOf(u'/') + 1);
        f.pattern = patternOf(host, addressOf(link.url), &f.number);
        f.heading = !Chapters::headingOf(link.text).isNull();
    }
    return facts;
}

// A list shown newest first (mobile sites offer "倒序") is read from its end.
void putInReadingOrder(QList<qsizetype> &list, const QList<LinkFacts> &facts)
{
    int rising = 0;
    int falling = 0;
    for (qsizetype i = 1; i < list.size(); ++i) {
        rising += facts[list[i]].number > facts[list[i - 1]].number;
        falling += facts[list[i]].number < facts[list[i - 1]].number;
    }
    if (falling * 2 > list.size() - 1 && falling > 3 * rising)
        std::reverse(list.begin(), list.end());
}

int risingPairs(const QList<qsizetype> &list, const QList<LinkFacts> &facts)
{
    int rising = 0;
    for (qsizetype i = 1; i < list.size(); ++i)
        rising += facts[list[i]].number > facts[list[i - 1]].number;
    return rising;
}

// Each address once. Sites show the latest chapters before (or after) the full list;
// of keeping every address where it first or where it last appears, the reading whose
// addresses rise more often is the full list's order (the later one when both do).
QList<qsizetype> withoutDuplicates(const QList<qsizetype> &list, const QList<LinkFacts> &facts)
{
    QHash<QString, qsizetype> first;
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &key = facts[list[i]].key;
        if (!first.contains(key))
            first.insert(key, i);
        last.insert(key, i);
    }
    if (first.size() == list.size())
        return list;
    QList<qsizetype> keepFirst;
    QList<qsizetype> keepLast;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &key = facts[list[i]].key;
        if (first.value(key) == i)
            keepFirst.append(list[i]);
        if (last.value(key) == i)
            keepLast.append(list[i]);
    }
    return risingPairs(keepFirst, facts) > risingPairs(keepLast, facts) ? keepFirst : keepLast;
}

QList<PageLink> linksAt(const QList<qsizetype> &list, const QList<PageLink> &links)
{
    QList<PageLink> chosen;
    chosen.reserve(list.size());
    for (const qsizetype i : list)
        chosen.append(links[i]);
    return chosen;
}

// A list as the page shows it, in reading order and each address once.
QList<qsizetype> readingOrder(QList<qsizetype> list, const QList<LinkFacts> &facts)
{
    list = withoutDuplicates(list, facts);
    putInReadingOrder(list, facts);
    return list;
}

constexpr int kMinChapters = 3;

// "第一卷 风起", "卷三": a heading above chapters rather than one.
bool isVolumeHeading(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'卷'))
        return true;
    if (!t.startsWith(u'第'))
        return false;
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (t[i] == u'卷' || t[i] == u'部' || t[i] == u'集')
            return true;
        if (t[i] == u'章' || t[i] == u'回' || t[i] == u'节' || t[i] == u'節')
            return false;
    }
    return false;
}

// The links whose texts are chapter headings. Of several folders (other books' latest
// chapters beside this one's list), the folder with the most; then also the links of
// that folder and pattern between its first and last heading ("上架感言", "请假条").
QList<qsizetype> headingChapters(const QList<PageLink> &links, const QList<LinkFacts> &facts)
{
    QHash<QString, int> perFolder;
    QList<qsizetype> headingLinks;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (facts[i].candidate && facts[i].heading) {
            headingLinks.append(i);
            ++perFolder[facts[i].folder];
        }
    }
    if (headingLinks.size() < kMinChapters)
        return {};
    QString folder;
    int most = 0;
    for (const qsizetype i : std::as_const(headingLinks)) { // the first folder wins a tie
        const int count = perFolder.value(facts[i].folder);
        if (count > most) {
            most = count;
            folder = facts[i].folder;
        }
    }
    QHash<QString, int> patterns;
    qsizetype firstIndex = -1;
    qsizetype lastIndex = -1;
    QString mainPattern;
    for (const qsizetype i : std::as_const(headingLinks)) {
        if (facts[i].folder != folder)
            continue;
        if (++patterns[facts[i].pattern] > patterns.value(mainPattern))
            mainPattern = facts[i].pattern;
        if (firstIndex < 0)
            firstIndex = i;
        lastIndex = i;
    }
    QList<qsizetype> chapters;
    for (qsizetype i = firstIndex; i <= lastIndex; ++i) {
        const LinkFacts &f = facts[i];
        if (!f.candidate || f.folder != folder)
            continue;
        // A volume's heading may link to a page of its own ("第一卷" to "/book/7/v1.html").
        if (f.heading && f.pattern != mainPattern && isVolumeHeading(links[i].text))
            continue;
        if (f.heading || patterns.contains(f.pattern))
            chapters.append(i);
    }
    return chapters;
}

// The longest run of same-site links sharing one pattern, a few other links allowed in
// between. Runs under the page's own folder come first.
QList<qsizetype> patternChapters(const QList<PageLink> &links, const QList<LinkFacts> &facts,
                                 const QUrl &pageUrl)
{
    constexpr qsizetype kMaxGap = 2;
    const QString pageFolder = folderOf(pageUrl);
    struct Run
    {
        qsizetype start = -1;
        qsizetype last = -1;
        int count = 0;
    };
    struct Best
    {
        QString pattern;
        Run run;
        bool underPage = false;
    };
    QHash<QString, Run> runs;
    Best best;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const LinkFacts &f = facts[i];
        if (!f.candidate || f.pattern.isEmpty())
            continue;
        Run &run = runs[f.pattern];
        if (run.last >= 0 && i - run.last - 1 <= kMaxGap) {
            ++run.count;
        } else {
            run.start = i;
            run.count = 1;
        }
        run.last = i;
        // A list long enough under the page's own folder beats a longer one elsewhere.
        const bool underPage = f.folder.startsWith(pageFolder);
        const auto rank = [](const Run &r, bool under) {
            return std::pair(under && r.count >= kMinChapters, r.count);
        };
        if (rank(run, underPage) > rank(best.run, best.underPage)
            || (best.pattern == f.pattern && best.run.start == run.start)) {
            best.pattern = f.pattern;
            best.run = run;
            best.underPage = underPage;
        }
    }
    if (best.run.count < kMinChapters)
        return {};
    QList<qsizetype> chapters;
    for (qsizetype i = best.run.start; i <= best.run.last; ++i) {
        if (facts[i].candidate && facts[i].pattern == best.pattern)
            chapters.append(i);
    }
    return chapters;
}

// ---------------------------------------------------------------------------------------
// Chapter lists over several pages

// "下一页", "第2页", "[3]", "尾页": the words under a list that the site splits over pages.
bool isPageLinkText(const QString &text)
{
    QString word;
    for (const QChar c : text) {
        if (!c.isSpace() && !c.isPunct() && !c.isSymbol())
            word.append(c);
    }
    static constexpr QStringView kWords[] = {
        u"下一页", u"下页", u"下一頁",   u"上一页", u"上页", u"上一頁", u"首页",
        u"尾页",   u"末页", u"最后一页", u"最后页", u"尾頁", u"末頁",
    };
    if (std::find(std::begin(kWords), std::end(kWords), QStringView(word)) != std::end(kWords))
        return true;
    // "2", "第2页", "第 2 頁"
    QStringView number(word);
    if (number.startsWith(u'第') && (number.endsWith(u'页') || number.endsWith(u'頁')))
        number = number.sliced(1, number.size() - 2);
    return !number.isEmpty() && number.size() <= 4
           && std::all_of(number.begin(), number.end(), isAsciiDigit);
}

// The links of a page to other pages of its chapter list: page words, and the options of
// a <select> of pages; on the page's host, under the folder above the page's, never the
// page itself or one of its chapters.
QList<QUrl> listPageLinks(const QList<PageLink> &links, const QList<PageLink> &options,
                          const QUrl &pageUrl, const QSet<QString> &chapterKeys)
{
    QString area = pageUrl.path();
    while (area.endsWith(u'/'))
        area.chop(1);
    area.truncate(area.lastIndexOf(u'/') + 1);
    const QString pageKey = keyOf(pageUrl);
    QList<QUrl> pages;
    QSet<QString> seen;
    const auto take = [&](const PageLink &link) {
        const QString key = keyOf(link.url);
        if (!sameServer(link.url, pageUrl) || !link.url.path().startsWith(area) || key == pageKey
            || chapterKeys.contains(key) || seen.contains(key))
            return;
        seen.insert(key);
        pages.append(link.url);
    };
    for (const PageLink &link : links) {
        if (isPageLinkText(link.text))
            take(link);
    }
    for (const PageLink &option : options)
        take(option);
    return pages;
}

// ---------------------------------------------------------------------------------------
// Book titles

// Words that sites put after a book's name in headings and titles.
constexpr QStringView kTitleSuffixes[] = {
    u"最新章节列表", u"最新章节目录", u"最新章节全文阅读",
    u"最新章节",     u"章节列表",     u"章节目录",
    u"全文免费阅读", u"全文在线阅读", u"全文阅读",
    u"免费阅读",     u"在线阅读",     u"无弹窗",
    u"TXT下载",      u"txt下载",      u"TXT全集下载",
    u"全集下载",     u"目录",         u"列表",
    u"全文",         u"小说阅读网",   u"全本",
};

bool looksLikeSiteName(QStringView part)
{
    static constexpr QStringView kSiteWords[] = {u"网",   u"阁",   u"书屋", u"书院", u"书城",
                                                 u"中文", u"文学", u"书库", u"书吧", u".com",
                                                 u".net", u".org", u"www.", u".cc"};
    return std::any_of(std::begin(kSiteWords), std::end(kSiteWords),
                       [&](QStringView w) { return part.contains(w, Qt::CaseInsensitive); });
}

QString withoutSuffixes(QString part)
{
    part = part.simplified();
    // "斗破苍穹 作者：天蚕土豆", "斗破苍穹(作者:天蚕土豆)"
    for (const QStringView author : {u"作者", u"文/"}) {
        const qsizetype at = part.indexOf(author);
        if (at > 0 && (part[at - 1].isSpace() || part[at - 1].isPunct()))
            part.truncate(at);
    }
    while (!part.isEmpty()
           && (part.back().isSpace() || part.back() == u'(' || part.back() == u'（'))
        part.chop(1);
    bool changed = true;
    while (changed && !part.isEmpty()) {
        changed = false;
        for (const QStringView suffix : kTitleSuffixes) {
            if (part.size() > suffix.size() && part.endsWith(suffix, Qt::CaseInsensitive)) {
                part.chop(suffix.size());
                part = part.trimmed();
                changed = true;
            }
        }
        if (part.startsWith(u'《') && part.endsWith(u'》') && part.size() > 2) {
            part = part.mid(1, part.size() - 2).trimmed();
            changed = true;
        }
    }
    return part;
}

// The parts of a title: "斗破苍穹最新章节列表_斗破苍穹全文阅读_笔趣阁" gives the book's name
// first and the site's name last.
QStringList titleParts(const QString &title)
{
    QString t = title.simplified();
    for (const QStringView separator : {u" - ", u" – ", u" — ", u" | ", u"｜", u"|", u"_", u"-"})
        t.replace(separator.toString(), QStringLiteral("\x1f"));
    QStringList parts;
    for (const QString &part : t.split(u'\x1f', Qt::SkipEmptyParts)) {
        const QString cleaned = withoutSuffixes(part);
        if (!cleaned.isEmpty())
            parts.append(cleaned);
    }
    return parts;
}

QString bookTitle(const QString &heading, const QString &title)
{
    const QStringList fromTitle = titleParts(title);
    QString fromHeading;
    if (const QStringList parts = titleParts(heading); !parts.isEmpty())
        fromHeading = parts.front();
    // A heading that is the site's name (a logo) is not the book's.
    if (!fromHeading.isEmpty() && fromTitle.size() > 1 && fromHeading == fromTitle.back())
        fromHeading.clear();
    if (!fromHeading.isEmpty())
        return fromHeading;
    for (const QString &part : fromTitle) {
        if (!looksLikeSiteName(part))
            return part;
    }
    return fromTitle.isEmpty() ? QString() : fromTitle.front();
}

} // namespace

QString decodeHtml(const QByteArray &bytes, const QByteArray &contentType)
{
    if (const auto mark = byteOrderMark(bytes))
        return decodeText(QByteArrayView(bytes).sliced(mark->length), mark->encoding);
    const QByteArray fromHeader = charsetParameter(contentType);
    const QByteArray fromPage = declaredCharset(bytes);
    // A Latin-1 label in the header is most often the server's default: the page's own
    // declaration knows better.
    if (!fromHeader.isEmpty() && !(isLatin1Label(fromHeader) && !fromPage.isEmpty())) {
        if (auto text = decodeWithLabel(bytes, fromHeader, false))
            return checkedReading(bytes, std::move(*text));
    }
    if (!fromPage.isEmpty()) {
        if (auto text = decodeWithLabel(bytes, fromPage, true))
            return checkedReading(bytes, std::move(*text));
    }
    return decodeDetected(bytes);
}

QList<PageLink> pageLinks(const QString &html, const QUrl &pageUrl)
{
    return resolveLinks(scanPage(html), pageUrl);
}

QUrl chapterContinuation(const QString &html, const QUrl &pageUrl)
{
    // "/12/345.html" continues as "/12/345_2.html", "/12/345-2.html" or
    // "/12/345.html?page=2", and "/12/345_2.html" as "/12/345_3.html"; "/12/3456.html"
    // and "/12/346.html" are other chapters.
    QString stem = pageUrl.path();
    const qsizetype slash = stem.lastIndexOf(u'/');
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot > slash)
        stem.truncate(dot);
    qsizetype digits = stem.size();
    while (digits > slash + 1 && stem[digits - 1].isDigit())
        --digits;
    if (digits < stem.size() && digits > slash + 2
        && (stem[digits - 1] == u'_' || stem[digits - 1] == u'-') && stem[digits - 2].isDigit())
        stem.truncate(digits - 1);
    const bool stemEndsInDigit = !stem.isEmpty() && stem.back().isDigit();
    for (const PageLink &link : pageLinks(html, pageUrl)) {
        QString text = link.text;
        text.remove(u' ');
        const qsizetype before = text.size();
        text.remove(QStringLiteral("下一页"));
        text.remove(QStringLiteral("下一頁"));
        if (text.size() == before || !std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                return c.isPunct() || c.isSymbol();
            }))
            continue;
        const QUrl &url = link.url;
        if (!sameServer(url, pageUrl) || sameAddress(url, pageUrl))
            continue;
        const QString path = url.path();
        if (!path.startsWith(stem))
            continue;
        if (path.size() > stem.size() && stemEndsInDigit && path[stem.size()].isDigit())
            continue;
        // The same page with more in its query ("?id=345" to "?id=345&page=2"), not
        // another one ("?id=346").
        if (path == pageUrl.path() && !url.query().contains(pageUrl.query()))
            continue;
        return url;
    }
    return QUrl();
}

ChapterList findChapterList(const QString &html, const QUrl &pageUrl)
{
    const PageScan scan = scanPage(html);
    const QList<PageLink> links = resolveLinks(scan, pageUrl);
    ChapterList list;
    list.bookTitle = bookTitle(scan.heading, scan.title);
    const QList<LinkFacts> facts = factsOf(links, pageUrl);
    QList<qsizetype> listed = headingChapters(links, facts);
    QList<qsizetype> chapters = readingOrder(listed, facts);
    if (chapters.size() < kMinChapters) {
        listed = patternChapters(links, facts, pageUrl);
        chapters = readingOrder(listed, facts);
    }
    if (chapters.size() >= kMinChapters) {
        list.chapters = linksAt(chapters, links);
        list.listed = linksAt(listed, links);
    }
    QSet<QString> chapterKeys;
    for (const qsizetype i : std::as_const(listed))
        chapterKeys.insert(facts[i].key);
    list.listPages = listPageLinks(links, resolveLinks(scan.options, baseOf(scan, pageUrl)),
                                   pageUrl, chapterKeys);
    return list;
}

ChapterListPages::ChapterListPages(const QUrl &firstPage, int maxPages)
    : m_firstPage(firstPage.adjusted(QUrl::RemoveFragment))
    , m_maxPages(std::max(1, maxPages))
{
    m_seen.insert(keyOf(m_firstPage));
}

void ChapterListPages::add(const QUrl &pageUrl, const ChapterList &list)
{
    const bool first = m_pages.isEmpty();
    const QString key = keyOf(pageUrl);
    if (first) {
        // The pattern most of the first page's page links share, those in the page's
        // own folder first.
        const QString folder = folderOf(m_firstPage);
        QHash<QString, int> counts;
        std::pair<bool, int> best(false, 0);
        for (const QUrl &url : list.listPages) {
            qint64 number = -1;
            const QString pattern = patternOf(url.host().toLower(), addressOf(url), &number);
            if (pattern.isEmpty())
                continue;
            const std::pair<bool, int> rank(folderOf(url).startsWith(folder), ++counts[pattern]);
            if (rank > best) {
                best = rank;
                m_pattern = pattern;
            }
        }
    }
    m_pages.append({first ? -1 : m_numbers.value(key, 0), int(m_pages.size()), list});

    qint64 firstNumber = -1;
    const bool firstInPattern = patternOf(m_firstPage.host().toLower(), addressOf(m_firstPage),
                                          &firstNumber)
                                == m_pattern;
    for (const QUrl &url : list.listPages) {
        if (m_pattern.isEmpty() || m_pages.size() + m_waiting.size() >= m_maxPages)
            break;
        qint64 number = -1;
        if (patternOf(url.host().toLower(), addressOf(url), &number) != m_pattern)
            continue;
        // "index_1.html" beside a first page of another name is that page again.
        if (!firstInPattern && number <= 1)
            continue;
        const QString pageKey = keyOf(url);
        if (m_seen.contains(pageKey))
            continue;
        m_seen.insert(pageKey);
        m_numbers.insert(pageKey, number);
        m_waiting.append(url);
    }
}

QUrl ChapterListPages::takeNext()
{
    return m_waiting.isEmpty() ? QUrl() : m_waiting.takeFirst();
}

ChapterList ChapterListPages::joined() const
{
    if (m_pages.isEmpty())
        return {};
    if (m_pages.size() == 1)
        return m_pages.front().list;
    QList<Page> pages = m_pages;
    std::stable_sort(pages.begin(), pages.end(), [](const Page &a, const Page &b) {
        return std::pair(a.number, a.order) < std::pair(b.number, b.order);
    });

    // The block every page repeats: the longest run of addresses that all pages' lists
    // begin (or end) with.
    const auto sameAt = [&](qsizetype fromStart, qsizetype fromEnd, bool atEnd) {
        const QList<PageLink> &one = pages.front().list.listed;
        const qsizetype at = atEnd ? one.size() - 1 - fromEnd : fromStart;
        if (at < 0 || at >= one.size())
            return false;
        const QString key = keyOf(one.at(at).url);
        for (const Page &page : std::as_const(pages)) {
            const QList<PageLink> &other = page.list.listed;
            const qsizetype i = atEnd ? other.size() - 1 - fromEnd : fromStart;
            // The block and the rest of a page do not overlap.
            if (i < fromStart || i >= other.size() - fromEnd || keyOf(other.at(i).url) != key)
                return false;
        }
        return true;
    };
    qsizetype head = 0;
    while (sameAt(head, 0, false))
        ++head;
    qsizetype tail = 0;
    while (sameAt(head, tail, true))
        ++tail;

    QList<PageLink> all;
    QList<PageLink> rest;
    QStringList blockKeys;
    for (const Page &page : std::as_const(pages)) {
        const QList<PageLink> &listed = page.list.listed;
        all += listed;
        rest += listed.mid(head, listed.size() - head - tail);
    }
    const QList<PageLink> &one = pages.front().list.listed;
    for (qsizetype i = 0; i < one.size(); ++i) {
        if (i < head || i >= one.size() - tail)
            blockKeys.append(keyOf(one.at(i).url));
    }
    // Only a block of chapters listed again in their place is dropped.
    QSet<QString> restKeys;
    for (const PageLink &link : std::as_const(rest))
        restKeys.insert(keyOf(link.url));
    const bool dropBlock = std::all_of(blockKeys.cbegin(), blockKeys.cend(),
                                       [&](const QString &k) { return restKeys.contains(k); });
    const QList<PageLink> links = dropBlock ? rest : all;

    const QList<LinkFacts> facts = factsOf(links, m_firstPage);
    QList<qsizetype> list(links.size());
    std::iota(list.begin(), list.end(), qsizetype(0));
    ChapterList joined;
    joined.bookTitle = pages.front().list.bookTitle;
    joined.chapters = linksAt(readingOrder(list, facts), links);
    joined.listed = links;
    return joined;
}

} // namespace Qel3
