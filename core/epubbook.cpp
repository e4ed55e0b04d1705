/*
 * Unpacks an EPUB archive and turns its XHTML documents, in reading order, into plain-text lines,
 * with the chapters given as line numbers. EpubReader::open checks the archive, reads the package
 * and the table of contents and queues the documents; after it has succeeded, each call of next
 * converts one document through DocumentText and places its chapters. readEpub loops over next to
 * the end, while EpubSource calls it from readAt when bytes not yet made are asked for, under a
 * mutex. All entries are read through Archive, whose running total bounds what one book may
 * inflate to.
 */
#include "core/epubbook.h"

#include "core/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamEntityResolver>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

namespace {

const QString kOpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");

// Uses the blank test of Chapters instead of QString::trimmed, so that this code and the chapter
// code agree on what a blank is. A line of blanks alone gives an empty string.
QString trimmedBlanks(QStringView line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && Chapters::isBlank(line[first].unicode()))
        ++first;
    while (last > first && Chapters::isBlank(line[last - 1].unicode()))
        --last;
    return line.mid(first, last - first).toString();
}

// The named entities of HTML that books use without declaring them.
class HtmlEntities final : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        // The XML reader asks here for names it does not know itself; amp, lt, gt, quot and apos
        // are built into XML and so are not in the table. An unknown name gives a null string and
        // stays undeclared.
        static const QHash<QString, QString> entities{
            {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
            {QStringLiteral("ensp"), QStringLiteral("\u2002")},
            {QStringLiteral("emsp"), QStringLiteral("\u2003")},
            {QStringLiteral("thinsp"), QStringLiteral("\u2009")},
            {QStringLiteral("mdash"), QStringLiteral("\u2014")},
            {QStringLiteral("ndash"), QStringLiteral("\u2013")},
            {QStringLiteral("hellip"), QStringLiteral("\u2026")},
            {QStringLiteral("middot"), QStringLiteral("\u00B7")},
            {QStringLiteral("lsquo"), QStringLiteral("\u2018")},
            {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
            {QStringLiteral("ldquo"), QStringLiteral("\u201C")},
            {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
            {QStringLiteral("laquo"), QStringLiteral("\u00AB")},
            {QStringLiteral("raquo"), QStringLiteral("\u00BB")},
            {QStringLiteral("copy"), QStringLiteral("\u00A9")},
            {QStringLiteral("reg"), QStringLiteral("\u00AE")},
            {QStringLiteral("times"), QStringLiteral("\u00D7")},
            {QStringLiteral("deg"), QStringLiteral("\u00B0")},
            {QStringLiteral("bull"), QStringLiteral("\u2022")},
            {QStringLiteral("zwj"), QStringLiteral("\u200D")},
            {QStringLiteral("zwnj"), QStringLiteral("\u200C")},
        };
        return entities.value(name);
    }
};

// The archive, read with bounds.
class Archive
{
public:
    Archive(const EpubLimits &limits, QString shownName) : m_limits(limits), m_name(shownName) {}
    // Closes the archive without writing anything back. m_zip is null when open failed or was not
    // called.
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    // A copy would discard the same handle a second time.
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool open(const QString &path, QString *error)
    {
        int code = 0;
        m_zip = zip_open(localFileName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            *error =
                code == ZIP_ER_OPEN || code == ZIP_ER_READ
                    ? QStringLiteral("无法读取 EPUB 文件：%1").arg(m_name)
                    : QStringLiteral("EPUB 文件已损坏（不是有效的 zip 压缩包）：%1").arg(m_name);
            return false;
        }
        // Checked before EpubReader::open walks through the names and before anything is inflated.
        // After a refusal the destructor still closes the archive.
        if (zip_get_num_entries(m_zip, 0) > m_limits.entries) {
            *error = QStringLiteral("EPUB 文件中的条目太多，无法打开：%1").arg(m_name);
            return false;
        }
        return true;
    }

    qint64 entryCount() const { return zip_get_num_entries(m_zip, 0); }
    QString nameAt(qint64 index) const
    {
        const char *name = zip_get_name(m_zip, zip_uint64_t(index), 0);
        return name ? QString::fromUtf8(name) : QString();
    }
    bool has(const QString &name) const { return locate(name) >= 0; }

    // An entry by its name; a book whose references differ from its names in case only is
    // still read.
    zip_int64_t locate(const QString &name) const
    {
        const QByteArray utf8 = name.toUtf8();
        // The exact name goes first, so an archive holding both "a.xhtml" and "A.xhtml" still
        // gives the one asked for. The result is negative when both searches fail.
        const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), 0);
        return index >= 0 ? index : zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE);
    }

    // The size the archive states for an entry (not trusted for reading), or -1 when it
    // is missing.
    qint64 sizeOf(const QString &name) const
    {
        const zip_int64_t index = locate(name);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (index < 0 || zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0)
            return -1;
        // An entry that is there but states no size gives 0, which keeps it apart from a missing
        // one (-1); EpubReader::open fails on the latter.
        return (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
    }

    // The entry's bytes; nullopt and *error when it is missing, cannot be read, or
    // inflates beyond the bounds.
    std::optional<QByteArray> read(const QString &name, QString *error)
    {
        const zip_int64_t index = locate(name);
        if (index < 0) {
            *error = QStringLiteral("EPUB 文件不完整，缺少“%1”：%2").arg(name, m_name);
            return std::nullopt;
        }
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file) {
            // These codes mean that the entry needs a password or an encryption the library cannot
            // undo. They get a message of their own, because such a file is not damaged.
            const int code = zip_error_code_zip(zip_get_error(m_zip));
            *error =
                code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP
                    ? QStringLiteral("这本 EPUB 书已加密（受版权保护），无法打开：%1").arg(m_name)
                    : QStringLiteral("EPUB 文件已损坏，无法读取“%1”：%2").arg(name, m_name);
            return std::nullopt;
        }
        // Closes the entry on each of the returns below.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(file, zip_fclose);
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                *error = QStringLiteral("EPUB 文件已损坏，无法读取“%1”：%2").arg(name, m_name);
                return std::nullopt;
            }
            if (n == 0)
                break;
            // Counted as it inflates: the sizes the archive states are not trusted.
            m_total += n;
            // Tested before the append, so bytes stays within entryBytes; a read stops at most one
            // buffer (65536 bytes) past a bound.
            if (bytes.size() + n > m_limits.entryBytes || m_total > m_limits.totalBytes) {
                *error = QStringLiteral("EPUB 文件解压后过大（可能是恶意文件），无法打开：%1")
                             .arg(m_name);
                return std::nullopt;
            }
            bytes.append(buffer, qsizetype(n));
        }
        return bytes;
    }

private:
    const EpubLimits m_limits;
    const QString m_name;
    zip_t *m_zip = nullptr;
    // Inflated bytes of all reads together, not reset between entries: many entries that are each
    // within entryBytes still run into totalBytes.
    qint64 m_total = 0;
};

// A reference inside the archive resolved against the folder of the file it is in:
// "Text/ch1.xhtml#p3" from "OEBPS/nav.xhtml" is "OEBPS/Text/ch1.xhtml" and "p3".
struct Target
{
    // Empty when escapes or remote is set.
    QString path;
    QString fragment;
    bool escapes = false; // leaves the archive
    bool remote = false;  // a web address, not in the archive
};

// Works on names alone and does not ask whether the target exists. The order of the steps matters:
// fragment, scheme, decoding, then the walk over the parts.
Target resolve(const QString &base, const QString &href)
{
    Target target;
    QString reference = href.trimmed();
    // The "#" is looked for before decoding, so an encoded one stays in the name: "a%23b.xhtml#p1"
    // gives the file "a#b.xhtml" and the fragment "p1".
    const qsizetype hash = reference.indexOf(u'#');
    if (hash >= 0) {
        target.fragment = QUrl::fromPercentEncoding(reference.mid(hash + 1).toUtf8());
        reference.truncate(hash);
    }
    const QUrl url(reference);
    // A one-letter scheme is taken as part of a path, not as a web address.
    if (!url.scheme().isEmpty() && url.scheme().size() > 1) {
        target.remote = true;
        return target;
    }
    reference = QUrl::fromPercentEncoding(reference.toUtf8());
    // Tested after decoding, so that a slash written as "%2F" is seen too.
    if (reference.startsWith(u'/') || reference.startsWith(u'\\')) {
        target.escapes = true;
        return target;
    }
    QStringList parts;
    if (!reference.isEmpty()) {
        const qsizetype slash = base.lastIndexOf(u'/');
        if (slash >= 0)
            parts = base.left(slash).split(u'/', Qt::SkipEmptyParts);
    } else {
        parts = base.split(u'/', Qt::SkipEmptyParts); // "#id": the same file
    }
    for (const QString &part : reference.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // From "OEBPS/Text/ch1.xhtml", "../Images/a.png" drops "Text" and gives
        // "OEBPS/Images/a.png". Three ".." from there find nothing left to drop at the third and
        // mark the target as escaping.
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) {
                target.escapes = true;
                return target;
            }
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // With "." and ".." worked out and single slashes between the parts, two references to one
    // file give the same string; EpubReader::open compares paths that way.
    target.path = parts.join(u'/');
    return target;
}

// Names are expected in lower case without a prefix; readLoosely converts its tags to that. Table
// cells count as blocks, so each cell becomes a line of its own.
bool isBlockElement(QStringView name)
{
    static const QSet<QString> blocks{
        QStringLiteral("p"),          QStringLiteral("div"),    QStringLiteral("li"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),    QStringLiteral("tr"),
        QStringLiteral("dt"),         QStringLiteral("dd"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("aside"),      QStringLiteral("figure"), QStringLiteral("figcaption"),
        QStringLiteral("table"),      QStringLiteral("ul"),     QStringLiteral("ol"),
        QStringLiteral("dl"),         QStringLiteral("hr"),     QStringLiteral("nav"),
        QStringLiteral("main"),       QStringLiteral("body"),   QStringLiteral("address"),
        QStringLiteral("caption"),    QStringLiteral("center"), QStringLiteral("td"),
        QStringLiteral("th"),         QStringLiteral("h1"),     QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),     QStringLiteral("h5"),
        QStringLiteral("h6"),         QStringLiteral("hgroup"), QStringLiteral("details"),
        QStringLiteral("summary"),
    };
    return blocks.contains(name.toString());
}

// "hr" also has two letters starting with h, but its "r" lies outside '1' to '6'.
bool isHeading(QStringView name)
{
    return name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6';
}

// rt and rp hold the reading printed beside ruby characters; kept, it would land in the middle of
// the sentence.
bool isSkipped(QStringView name)
{
    return name == u"head" || name == u"script" || name == u"style" || name == u"rt"
           || name == u"rp" || name == u"noscript" || name == u"template" || name == u"title";
}

// The text of one XHTML document, appended to lines; ids gives where each element with an
// id begins (a line of lines).
class DocumentText
{
public:
    // Both containers belong to the caller and must outlive this object. The line numbers put in
    // ids count from the start of lines, including what it held before.
    DocumentText(QStringList &lines, QHash<QString, qsizetype> &ids) : m_lines(lines), m_ids(ids) {}

    // Reads the document as XHTML; one that is not well-formed XML (HTML written loosely)
    // is read again tag by tag from the start, so that no text after the fault is lost.
    void read(const QByteArray &bytes)
    {
        // Marks where this document begins, so that a second pass can undo the first without
        // touching earlier lines.
        const qsizetype firstLine = m_lines.size();
        QXmlStreamReader xml(bytes);
        HtmlEntities entities;
        xml.setEntityResolver(&entities);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                // name() comes without its namespace prefix, so "svg:svg" and "svg" are treated
                // alike; readLoosely cuts prefixes off to match.
                startElement(xml.name(), xml.attributes().value(QLatin1String("id")));
                break;
            case QXmlStreamReader::EndElement:
                endElement(xml.name());
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                characters(xml.text());
                break;
            default:
                break;
            }
        }
        // Text after the last block tag is still in m_line; this also saves what stood before a
        // fault from being carried into the second pass.
        flush();
        if (!xml.hasError())
            return;
        // The second pass starts at the first byte again, so the lines and ids of the first must
        // go; otherwise the text before the fault would appear twice.
        while (m_lines.size() > firstLine)
            m_lines.removeLast();
        for (auto it = m_ids.begin(); it != m_ids.end();)
            it = it.value() >= firstLine ? m_ids.erase(it) : std::next(it);
        // The first pass may have stopped deep inside elements. A leftover m_skipDepth would
        // silence the second pass, and a leftover heading flag would take the indent from
        // paragraphs.
        m_skipDepth = m_headingDepth = m_preDepth = 0;
        m_heading = false;
        readLoosely(QString::fromUtf8(bytes));
        flush();
    }

private:
    void startElement(QStringView name, QStringView id)
    {
        // Inside a left-out element each start adds one and each end takes one off, whatever the
        // names: an svg with one g inside counts 1, 2, 1, 0, and text is taken again at 0.
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        if (isSkipped(name)) {
            m_skipDepth = 1;
            return;
        }
        // Ends the line gathered so far, so that text standing before a block does not run into
        // it.
        if (isBlockElement(name) || name == u"br")
            flush();
        // Recorded after the flush, so the number is that of the line this element's text will go
        // to: with 5 lines done, a paragraph's id maps to 5. An id inside a running paragraph maps
        // to that paragraph. A repeated id keeps its last place.
        if (!id.isEmpty())
            m_ids.insert(id.toString(), m_lines.size());
        if (name == u"img" || name == u"image") {
            m_line.append(QStringLiteral("［图］"));
        } else if (name == u"svg") {
            // The drawing is shown by a mark in the text, and its content is left out. The end tag
            // brings the depth back to 0.
            m_line.append(QStringLiteral("［图］"));
            m_skipDepth = 1;
        } else if (isHeading(name)) {
            ++m_headingDepth;
            m_heading = true;
        } else if (name == u"pre") {
            ++m_preDepth;
        }
    }

    void endElement(QStringView name)
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        // Must come before the heading flag is cleared: flush reads m_heading to decide whether
        // the line is indented.
        if (isBlockElement(name))
            flush();
        // readLoosely can pass on an end tag that had no start, so the counters are not let below
        // zero. With nested headings the flag lasts until the outermost one ends.
        if (isHeading(name) && m_headingDepth > 0 && --m_headingDepth == 0)
            m_heading = false;
        if (name == u"pre" && m_preDepth > 0)
            --m_preDepth;
    }

    void characters(QStringView text)
    {
        if (m_skipDepth == 0)
            addText(text, m_preDepth > 0);
    }

    // HTML as it comes: tags by their names (elements without an end, such as <br> and
    // <img>, end at once), entities by the table, comments and declarations left out.
    void readLoosely(const QString &html)
    {
        static const QRegularExpression idAttribute(
            QStringLiteral("\\bid\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
            QRegularExpression::CaseInsensitiveOption);
        HtmlEntities entities;
        qsizetype i = 0;
        QString text;
        // The text gathered so far must be handed over before a tag acts, since the tag may end
        // the line or start a left-out element.
        const auto flushText = [&] {
            characters(text);
            text.clear();
        };
        while (i < html.size()) {
            const QChar c = html.at(i);
            if (c == u'<') {
                flushText();
                if (html.mid(i, 4) == QLatin1String("<!--")) {
                    const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
                    // A comment that is not closed takes in the rest of the document.
                    i = close < 0 ? html.size() : close + 3;
                    continue;
                }
                const qsizetype close = html.indexOf(u'>', i + 1);
                if (close < 0)
                    break;
                const QStringView tag = QStringView(html).mid(i + 1, close - i - 1);
                i = close + 1;
                if (tag.isEmpty() || tag.front() == u'!' || tag.front() == u'?')
                    continue;
                const bool closing = tag.front() == u'/';
                qsizetype nameEnd = closing ? 1 : 0;
                // The name ends at a blank or a slash: "br/" gives "br", and "/p" is a closing tag
                // named "p".
                while (nameEnd < tag.size() && !tag.at(nameEnd).isSpace()
                       && tag.at(nameEnd) != u'/')
                    ++nameEnd;
                QString name =
                    tag.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toString().toLower();
                if (const qsizetype colon = name.indexOf(u':'); colon >= 0)
                    name = name.mid(colon + 1);
                if (closing) {
                    endElement(name);
                    continue;
                }
                const auto match = idAttribute.match(tag);
                // One of the three alternatives matches and the other captures are empty, so
                // joining them gives the value whichever way it was quoted.
                const QString id = match.hasMatch()
                                       ? match.captured(1) + match.captured(2) + match.captured(3)
                                       : QString();
                startElement(name, id);
                // These elements get their end at once to keep the counters balanced. A meta
                // inside head raises m_skipDepth from 1 to 2; without its end the depth would not
                // return to 0 at the end of head, and the text after it would be dropped.
                if (tag.endsWith(u'/') || name == u"br" || name == u"img" || name == u"hr"
                    || name == u"meta" || name == u"link" || name == u"image" || name == u"input")
                    endElement(name);
                continue;
            }
            if (c == u'&') {
                const qsizetype semicolon = html.indexOf(u';', i + 1);
                // Takes names of 1 to 9 characters: "&;" is refused, and a bare "&" in a sentence
                // does not pair up with a semicolon far behind it.
                if (semicolon > i + 1 && semicolon - i <= 10) {
                    const QString entity = html.mid(i + 1, semicolon - i - 1);
                    QString replacement;
                    if (entity.startsWith(u'#')) {
                        bool ok = false;
                        const uint code = entity.startsWith(QLatin1String("#x"),
                                                            Qt::CaseInsensitive)
                                              ? entity.mid(2).toUInt(&ok, 16)
                                              : entity.mid(1).toUInt(&ok, 10);
                        // Zero, surrogates and values above Unicode's last code leave replacement
                        // empty. "#x4E2D" is read from its third character as hexadecimal,
                        // "#20013" from its second as decimal; both give the same character.
                        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                            replacement = QString::fromUcs4(
                                reinterpret_cast<const char32_t *>(&code), 1);
                    } else if (entity == u"amp") {
                        replacement = QStringLiteral("&");
                    } else if (entity == u"lt") {
                        replacement = QStringLiteral("<");
                    } else if (entity == u"gt") {
                        replacement = QStringLiteral(">");
                    } else if (entity == u"quot") {
                        replacement = QStringLiteral("\"");
                    } else if (entity == u"apos") {
                        replacement = QStringLiteral("'");
                    } else {
                        replacement = entities.resolveUndeclaredEntity(entity);
                    }
                    // Decoded characters go straight into text and are not scanned again, so a
                    // decoded "<" does not start a tag. An unknown reference falls through and
                    // stays in the text as written, beginning with its "&".
                    if (!replacement.isEmpty()) {
                        text.append(replacement);
                        i = semicolon + 1;
                        continue;
                    }
                }
            }
            text.append(c);
            ++i;
        }
        flushText();
    }

    // Collapses runs of blanks to one space and drops them at the start of a line. m_line lives on
    // between calls, so a run split over two pieces of text still becomes one space. With pre, a
    // newline ends the line; other blanks collapse as usual.
    void addText(QStringView text, bool pre)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'\n' || u == u'\r' || u == u'\t' || u == u' ') {
                if (pre && u == u'\n') {
                    flush();
                    continue;
                }
                if (!m_line.isEmpty() && !m_line.endsWith(u' '))
                    m_line.append(u' ');
                // Stays set until the next visible character, which may come in a later call.
                m_brokenLine = m_brokenLine || u == u'\n' || u == u'\r';
                continue;
            }
            // A line break of the source between two Chinese characters is no space.
            if (m_brokenLine && m_line.size() >= 2 && m_line.endsWith(u' ')
                && isWide(m_line.at(m_line.size() - 2).unicode()) && isWide(u))
                m_line.chop(1);
            m_brokenLine = false;
            m_line.append(c);
        }
    }

    // Decides whether a source line break disappears. "中", a line break and "文" first give "中 ";
    // both neighbours are wide, so the space is cut again and "中文" remains, while "end" and "of"
    // keep theirs. Half-width forms are excepted. Surrogate halves fall in the range, so
    // characters outside the basic plane count as wide too.
    static bool isWide(char16_t u) { return u >= 0x2E80 && !(u >= 0xFF61 && u <= 0xFFDC); }

    void flush()
    {
        // A line of blanks adds nothing to m_lines, so an id recorded before it points to the next
        // line that has text.
        QString line = trimmedBlanks(m_line);
        m_line.clear();
        if (line.isEmpty())
            return;
        // A paragraph of a novel is indented as in a plain-text book; a heading is not.
        if (!m_heading && !Chapters::isBlank(line.at(0).unicode()))
            line.prepend(QStringLiteral("\u3000\u3000"));
        m_lines.append(line);
    }

    QStringList &m_lines;
    QHash<QString, qsizetype> &m_ids;
    // The line being gathered; it reaches m_lines through flush.
    QString m_line;
    bool m_brokenLine = false; // the space at the end of m_line stands for a line break
    bool m_heading = false;
    int m_skipDepth = 0; // inside an element left out
    int m_headingDepth = 0;
    int m_preDepth = 0;
};

struct TocEntry
{
    int depth = 1;
    QString title;
    Target target;
};

// The entries of a navigation document's "toc" nav, and the cover named by its landmarks.
void readNav(const QByteArray &bytes, const QString &navPath, QList<TocEntry> &entries,
             QString *coverPath)
{
    QXmlStreamReader xml(bytes);
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    enum class Kind { None, Toc, Landmarks } kind = Kind::None;
    // Counts the open elements of the nav, itself included, so its end is recognised when the
    // count falls to 0, even with other elements nested inside.
    int navDepth = 0;
    int listDepth = 0;
    // Counts the open elements of a label from its a or span inward; text belongs to the title
    // while it is above 0.
    int labelDepth = 0;
    qsizetype open = -1; // the entry whose label is being read
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (kind == Kind::None) {
                if (name == u"nav") {
                    // The attribute is looked up by its namespace, so the prefix a book declares
                    // for it does not matter. Its value is a list of words separated by spaces.
                    const QStringList types = xml.attributes()
                                                  .value(kOpsNamespace, QLatin1String("type"))
                                                  .toString()
                                                  .split(u' ', Qt::SkipEmptyParts);
                    if (types.contains(QLatin1String("toc")))
                        kind = Kind::Toc;
                    else if (types.contains(QLatin1String("landmarks")))
                        kind = Kind::Landmarks;
                    // A nav of another type leaves kind at None, and its content is passed over.
                    navDepth = kind == Kind::None ? 0 : 1;
                }
                continue;
            }
            ++navDepth;
            if (kind == Kind::Landmarks) {
                if (name == u"a") {
                    const QStringList types = xml.attributes()
                                                  .value(kOpsNamespace, QLatin1String("type"))
                                                  .toString()
                                                  .split(u' ', Qt::SkipEmptyParts);
                    if (types.contains(QLatin1String("cover")))
                        *coverPath = resolve(
                                         navPath,
                                         xml.attributes().value(QLatin1String("href")).toString())
                                         .path;
                }
                continue;
            }
            if (name == u"ol") {
                ++listDepth;
            } else if (name == u"li") {
                // Added when the li opens, so a parent stands before its children. The depth is
                // the number of ol elements around it: 1 in the outer list, 2 in a list within one
                // of its items.
                entries.append(TocEntry{listDepth, QString(), Target()});
                open = entries.size() - 1;
                labelDepth = 0;
            } else if ((name == u"a" || name == u"span") && open >= 0 && labelDepth == 0
                       && entries.at(open).title.isEmpty()) {
                // The first a or span of an item is its label. A span leads nowhere: its target
                // stays empty, and EpubReader::open passes the entry over.
                labelDepth = 1;
                if (name == u"a")
                    entries[open].target = resolve(
                        navPath, xml.attributes().value(QLatin1String("href")).toString());
            } else if (labelDepth > 0) {
                // Markup inside the label is counted so that its end is not taken for the end of
                // the label: a link with bold text inside goes 1, 2, 1, 0.
                ++labelDepth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (kind == Kind::None)
                continue;
            // The nav is over; a later one, such as the landmarks after the contents, can now be
            // picked up.
            if (--navDepth == 0) {
                kind = Kind::None;
                continue;
            }
            if (kind != Kind::Toc)
                continue;
            const QStringView name = xml.name();
            // With the label closed, further text of the same item no longer goes into the title.
            if (labelDepth > 0 && --labelDepth == 0)
                open = -1;
            if (name == u"ol")
                --listDepth;
        } else if (token == QXmlStreamReader::Characters && kind == Kind::Toc && labelDepth > 0
                   && open >= 0) {
            // Appended because one label can arrive in several pieces; EpubReader::open tidies the
            // blanks later.
            entries[open].title.append(xml.text());
        }
    }
}

// The entries of an NCX's navMap.
void readNcx(const QByteArray &bytes, const QString &ncxPath, QList<TocEntry> &entries)
{
    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool inLabel = false;
    // The navPoints not yet ended, innermost last. Indexes rather than pointers, because entries
    // grows while they are held.
    QList<qsizetype> open;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"navPoint") {
                ++depth;
                entries.append(TocEntry{depth, QString(), Target()});
                open.append(entries.size() - 1);
            } else if (name == u"text" && !open.isEmpty()) {
                // Text outside a navPoint, such as the title of the whole NCX, is not a label and
                // finds the stack empty.
                inLabel = true;
            } else if (name == u"content" && !open.isEmpty()
                       && entries.at(open.last()).target.path.isEmpty()) {
                // The first content element that gives a path wins; later ones of the same
                // navPoint are ignored.
                entries[open.last()].target = resolve(
                    ncxPath, xml.attributes().value(QLatin1String("src")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == u"navPoint") {
                --depth;
                if (!open.isEmpty())
                    open.removeLast();
            } else if (name == u"text") {
                inLabel = false;
            }
        } else if (token == QXmlStreamReader::Characters && inLabel && !open.isEmpty()
                   && !xml.isWhitespace()) {
            entries[open.last()].title.append(xml.text());
        }
    }
}

struct ManifestItem
{
    // Resolved against the package's folder. An escaping item keeps its href as written, for the
    // error message; a remote one has an empty path.
    QString path;
    QString mediaType;
    QStringList properties;
    bool escapes = false;
    bool remote = false;
};

// An entry of the table of contents, waiting for its document.
struct PendingChapter
{
    // Decides between chapters that begin on the same line.
    qsizetype order = 0; // in the table of contents
    QString fragment;
    QString title;
    // 0 for a top entry with entries below it, 1 for the others.
    qint8 level = 1;
};

} // namespace

// The book opened: its package and table of contents read, its documents read as text one
// at a time.
class EpubReader
{
public:
    // m_archive is built from m_shown, so m_shown must stay declared before it.
    EpubReader(const QString &path, const EpubLimits &limits)
        : m_path(path)
        , m_shown(displayPath(path))
        , m_archive(limits, m_shown)
    {
    }

    bool open(QString *error);
    bool atEnd() const { return m_next >= m_documents.size(); }
    // Reads the next document of the spine: its lines appended to lines, its chapters to
    // chapters (at their lines of lines). False and *error when it cannot be read.
    bool next(QStringList &lines, QList<EpubText::Chapter> &chapters, QString *error);
    // The most bytes the text can take as textBytes() writes it.
    qint64 textBound() const { return m_textBound; }
    // Whether the table of contents points into the documents read.
    bool hasChapters() const { return m_hasChapters; }

    QString title;
    QString language;

private:
    const QString m_path;
    const QString m_shown;
    Archive m_archive;
    QStringList m_documents;                          // the spine's documents to read, in order
    // Keyed by path; next takes a document's list out when it reads the document.
    QHash<QString, QList<PendingChapter>> m_chapters; // by document
    qsizetype m_next = 0;
    // Starts with the three bytes of the byte order mark that precedes the text.
    qint64 m_textBound = 3;
    bool m_hasChapters = false;
};

bool EpubReader::open(QString *error)
{
    const QString &shown = m_shown;
    Archive &archive = m_archive;
    const auto fail = [error](const QString &why) {
        *error = why;
        return false;
    };
    // Asked first, so that a missing file is not reported as an unreadable one.
    if (!QFileInfo::exists(m_path))
        return fail(QStringLiteral("找不到文件：%1").arg(shown));
    if (!archive.open(m_path, error))
        return false;

    // The container: "mimetype" says what it is.
    const auto mimetype = archive.read(QStringLiteral("mimetype"), error);
    // Replaces the message of Archive::read: without this entry the file counts as no EPUB rather
    // than as a damaged one.
    if (!mimetype)
        return fail(QStringLiteral("不是 EPUB 文件（缺少 mimetype）：%1").arg(shown));
    if (mimetype->trimmed() != "application/epub+zip")
        return fail(
            QStringLiteral("不是 EPUB 文件（mimetype 不是 application/epub+zip）：%1").arg(shown));
    // One bad name refuses the whole book, even if nothing refers to it. ".." counts as a whole
    // part alone: "a..b.xhtml" passes, "x/../y" does not.
    for (qint64 i = 0; i < archive.entryCount(); ++i) {
        const QString name = archive.nameAt(i);
        if (name.startsWith(u'/') || name.split(u'/').contains(QLatin1String("..")))
            return fail(
                QStringLiteral("EPUB 文件中有越出压缩包的路径“%1”，无法打开：%2").arg(name, shown));
    }

    // Protected content: anything encrypted but the obfuscated fonts.
    if (archive.has(QStringLiteral("META-INF/encryption.xml"))) {
        const auto encryption = archive.read(QStringLiteral("META-INF/encryption.xml"), error);
        if (!encryption)
            return false;
        // Books that merely scramble their fonts go on, as fonts are not read here; one entry with
        // another algorithm is enough to refuse the book.
        QXmlStreamReader xml(*encryption);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement
                && xml.name() == u"EncryptionMethod") {
                const QStringView algorithm = xml.attributes().value(QLatin1String("Algorithm"));
                if (algorithm != u"http://www.idpf.org/2008/embedding"
                    && algorithm != u"http://ns.adobe.com/pdf/enc#RC")
                    return fail(QStringLiteral("这本 EPUB 书受数字版权保护（DRM），无法打开：%1")
                                    .arg(shown));
            }
        }
    }

    const auto container = archive.read(QStringLiteral("META-INF/container.xml"), error);
    if (!container)
        return false;
    QString opfPath;
    {
        QXmlStreamReader xml(*container);
        // Stops at the first rootfile that names a path; further ones are ignored.
        while (!xml.atEnd() && opfPath.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"rootfile")
                opfPath = xml.attributes().value(QLatin1String("full-path")).toString();
        }
    }
    if (opfPath.isEmpty())
        return fail(
            QStringLiteral("EPUB 文件已损坏（container.xml 没有指明内容文件）：%1").arg(shown));
    // The empty base makes the path count from the root of the archive.
    const Target opfTarget = resolve(QString(), opfPath);
    if (opfTarget.escapes || opfTarget.remote)
        return fail(
            QStringLiteral("EPUB 文件中有越出压缩包的路径“%1”，无法打开：%2").arg(opfPath, shown));
    opfPath = opfTarget.path;
    const auto opf = archive.read(opfPath, error);
    if (!opf)
        return false;

    // The package: title, language, manifest, spine.
    QHash<QString, ManifestItem> manifest;
    QList<std::pair<QString, bool>> spine; // item id, linear
    QString ncxId;
    QString guideCover;
    {
        QXmlStreamReader xml(*opf);
        bool inMetadata = false;
        while (!xml.atEnd()) {
            // One token per round serves both tests. readElementText below runs to the end of its
            // element, so the next round goes on behind it.
            if (xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"metadata")
                inMetadata = false;
            if (!xml.isStartElement())
                continue;
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"metadata") {
                inMetadata = true;
            } else if (inMetadata && name == u"title" && title.isEmpty()) {
                // Child elements are read as text; without that option markup inside the title
                // would raise an error. A blank title leaves the field empty, so a later one can
                // still fill it.
                title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (inMetadata && name == u"language" && language.isEmpty()) {
                language = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (name == u"item") {
                const QString href = attributes.value(QLatin1String("href")).toString();
                const Target target = resolve(opfPath, href);
                // An escaping or remote item is just noted here. It fails the book, or is passed
                // over, when the spine or the table of contents comes to use it.
                manifest.insert(
                    attributes.value(QLatin1String("id")).toString(),
                    ManifestItem{target.escapes ? href : target.path,
                                 attributes.value(QLatin1String("media-type")).toString(),
                                 attributes.value(QLatin1String("properties"))
                                     .toString()
                                     .split(u' ', Qt::SkipEmptyParts),
                                 target.escapes, target.remote});
            } else if (name == u"spine") {
                ncxId = attributes.value(QLatin1String("toc")).toString();
            } else if (name == u"itemref") {
                // A missing linear attribute counts as linear, since its empty value differs from
                // "no".
                spine.append({attributes.value(QLatin1String("idref")).toString(),
                              attributes.value(QLatin1String("linear")) != u"no"});
            } else if (name == u"reference"
                       && attributes.value(QLatin1String("type")) == u"cover") {
                guideCover =
                    resolve(opfPath, attributes.value(QLatin1String("href")).toString()).path;
            }
        }
        // A fault further down, with spine items already read, is tolerated, and the book opens
        // with what was found.
        if (xml.hasError() && spine.isEmpty())
            return fail(QStringLiteral("EPUB 文件已损坏（内容文件“%1”无法解析：%2）：%3")
                            .arg(opfPath, xml.errorString(), shown));
    }
    if (spine.isEmpty())
        return fail(QStringLiteral("EPUB 文件中没有正文：%1").arg(shown));

    // The table of contents: the navigation document, or else the NCX.
    QList<TocEntry> toc;
    QString navPath;
    // The older guide entry is the fallback; a cover named by the landmarks replaces it below.
    QString coverPath = guideCover;
    for (const ManifestItem &item : std::as_const(manifest)) {
        if (item.properties.contains(QLatin1String("nav")) && !item.escapes && !item.remote)
            navPath = item.path;
    }
    if (!navPath.isEmpty() && archive.has(navPath)) {
        const auto nav = archive.read(navPath, error);
        if (!nav)
            return false;
        QString landmarkCover;
        readNav(*nav, navPath, toc, &landmarkCover);
        if (!landmarkCover.isEmpty())
            coverPath = landmarkCover;
    }
    if (toc.isEmpty()) {
        // An unknown or missing id gives an empty item, and the NCX is then looked for by its
        // media type. A nav that yields no entries leads here as well.
        ManifestItem ncx = manifest.value(ncxId);
        if (ncx.path.isEmpty()) {
            for (const ManifestItem &item : std::as_const(manifest)) {
                if (item.mediaType == u"application/x-dtbncx+xml")
                    ncx = item;
            }
        }
        // An NCX that is not in the archive just leaves the book without contents; one that is
        // there but cannot be read fails it.
        if (!ncx.path.isEmpty() && !ncx.escapes && !ncx.remote && archive.has(ncx.path)) {
            const auto bytes = archive.read(ncx.path, error);
            if (!bytes)
                return false;
            readNcx(*bytes, ncx.path, toc);
        }
    }

    // The documents to read, each there; left out: pages outside the reading order, the
    // cover, the table of contents (目录 lists it) and what is not in the archive.
    for (const auto &[id, linear] : std::as_const(spine)) {
        const auto found = manifest.constFind(id);
        if (found == manifest.constEnd())
            return fail(
                QStringLiteral("EPUB 文件已损坏（目录顺序中的“%1”不在清单中）：%2").arg(id, shown));
        const ManifestItem &item = *found;
        if (item.escapes)
            return fail(QStringLiteral("EPUB 文件中有越出压缩包的路径“%1”，无法打开：%2")
                            .arg(item.path, shown));
        // A document listed twice in the spine is read once, at its first place.
        if (!linear || item.remote || item.path == coverPath || item.path == navPath
            || m_documents.contains(item.path))
            continue;
        const qint64 size = archive.sizeOf(item.path);
        if (size < 0)
            return fail(QStringLiteral("EPUB 文件不完整，缺少“%1”：%2").arg(item.path, shown));
        m_documents.append(item.path);
        // Text can outgrow its markup: "<p>a" is 4 bytes and becomes a line of 8, made of two
        // ideographic spaces of 3 bytes each, the letter and the newline. Doubling the size covers
        // that.
        m_textBound += 2 * size + 16;
    }
    for (qsizetype i = 0; i < toc.size(); ++i) {
        const TocEntry &entry = toc.at(i);
        const QString heading = trimmedBlanks(entry.title.simplified());
        // Entries without a title, or pointing to a document that was left out, get no chapter,
        // though they still count as neighbours in the test for children.
        if (heading.isEmpty() || !m_documents.contains(entry.target.path))
            continue;
        // With the depths 1, 2, 2, 1 the first entry is followed by a deeper one and gets level 0;
        // the other three get 1. Below the top, having children changes nothing.
        const bool hasChildren = i + 1 < toc.size() && toc.at(i + 1).depth > entry.depth;
        m_chapters[entry.target.path].append(PendingChapter{
            i, entry.target.fragment, heading, qint8(entry.depth == 1 && hasChildren ? 0 : 1)});
        // next may add the title as a line of its own: UTF-8 needs at most 3 bytes for each UTF-16
        // unit, so 4 is ample, and 1 is for the newline.
        m_textBound += 4 * heading.size() + 1;
        m_hasChapters = true;
    }
    if (title.isEmpty())
        title = QFileInfo(m_path).completeBaseName();
    return true;
}

// Converts into a local list first, since ids and chapter places count within the document, and
// then moves the lines over while fixing the final numbers. At the end it returns true and adds
// nothing, so callers test atEnd.
bool EpubReader::next(QStringList &lines, QList<EpubText::Chapter> &chapters, QString *error)
{
    if (atEnd())
        return true;
    // Moved on before the read, so a document that failed is not tried again.
    const QString path = m_documents.at(m_next++);
    const auto bytes = m_archive.read(path, error);
    if (!bytes)
        return false;
    QStringList text;
    QHash<QString, qsizetype> ids;
    DocumentText(text, ids).read(*bytes);

    // The chapters at their lines; one pointing at a long line or at no line at all (an
    // empty document) gets its title as a heading line of its own there.
    struct Placed
    {
        qsizetype line;
        qsizetype order;
        QString title;
        qint8 level;
    };
    QList<Placed> placed;
    for (const PendingChapter &chapter : m_chapters.take(path))
        placed.append(
            Placed{ids.value(chapter.fragment, 0), chapter.order, chapter.title, chapter.level});
    // The table of contents need not follow the order of the text, but the lines below are moved
    // in one forward pass.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.line != b.line ? a.line < b.line : a.order < b.order;
    });
    constexpr qsizetype kLongestAnchor = 100;
    qsizetype next = 0;
    qsizetype previousLine = -1;
    for (const Placed &chapter : std::as_const(placed)) {
        // An id behind the last text has a line number equal to text.size(), so this stops at the
        // end at the latest.
        while (next < chapter.line)
            lines.append(std::move(text[next++]));
        // Two entries at one place, such as a part and its first chapter, share the line already
        // written.
        if (chapter.line == previousLine) {
            chapters.append(EpubText::Chapter{lines.size() - 1, chapter.title, chapter.level});
            continue;
        }
        previousLine = chapter.line;
        if (next >= text.size() || trimmedBlanks(text.at(next)).size() > kLongestAnchor)
            lines.append(chapter.title);
        else
            lines.append(std::move(text[next++]));
        chapters.append(EpubText::Chapter{lines.size() - 1, chapter.title, chapter.level});
    }
    while (next < text.size())
        lines.append(std::move(text[next++]));
    return true;
}

namespace {

QByteArray linesBytes(const QStringList &lines, qsizetype from)
{
    QByteArray bytes;
    for (qsizetype i = from; i < lines.size(); ++i) {
        bytes.append(lines.at(i).toUtf8());
        bytes.append('\n');
    }
    return bytes;
}

// The text of an EPUB book as the layout reads it, made as far as it is read: a document
// is read when the layout (or a page) first needs its bytes. Its chapters go to the guide
// as their documents are read, ahead of the layout's reaching their lines.
class EpubSource final : public ByteSource
{
public:
    // m_bytes starts with the UTF-8 byte order mark, as textBytes() does, so both ways give the
    // same bytes for a book.
    EpubSource(std::unique_ptr<EpubReader> reader, std::shared_ptr<ChapterGuide> guide)
        : m_reader(std::move(reader))
        , m_guide(std::move(guide))
        , m_bytes("\xEF\xBB\xBF")
    {
    }

    qsizetype read(char *buffer, qsizetype max) override
    {
        // m_position is not covered by the mutex, so read and rewind belong to one thread. readAt
        // does not touch it and can serve another thread meanwhile.
        const qsizetype n = readAt(m_position, buffer, max);
        if (n > 0)
            m_position += n;
        return n;
    }
    bool rewind() override
    {
        // The converted bytes are kept, so reading again from the start converts nothing twice.
        m_position = 0;
        return true;
    }
    qsizetype readAt(qint64 offset, char *buffer, qsizetype max) override
    {
        for (;;) {
            // One document at a time, so that a page asked for meanwhile is not held up
            // for long.
            std::lock_guard lock(m_mutex);
            // An error is final: later calls fail too, even for bytes already made.
            if (!m_error.isEmpty())
                return -1;
            // Goes on converting until the whole request is covered or the documents run out. With
            // 1000 bytes made, 200 asked for at 900 need 1100; if the book ends at 1000, the
            // caller gets 100.
            if (offset + max <= m_bytes.size() || m_reader->atEnd()) {
                if (offset < 0 || offset >= m_bytes.size())
                    return 0;
                const qsizetype n = std::min<qsizetype>(max, m_bytes.size() - qsizetype(offset));
                std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
                return n;
            }
            const qsizetype firstLine = m_lines.size();
            const qsizetype firstChapter = m_chapters.size();
            try {
                if (!m_reader->next(m_lines, m_chapters, &m_error))
                    return -1;
                // The guide gets the new headings before their bytes are added, so no reader can
                // see a chapter's text while its heading is still missing there.
                for (qsizetype k = firstChapter; k < m_chapters.size(); ++k) {
                    const EpubText::Chapter &c = m_chapters.at(k);
                    m_guide->append(GuidedHeading{trimmedBlanks(m_lines.at(c.line)), c.title,
                                                  c.level, c.line == m_lastChapterLine});
                    m_lastChapterLine = c.line;
                }
                m_bytes.append(linesBytes(m_lines, firstLine));
            } catch (const std::bad_alloc &) {
                // Kept in m_error, so that errorString() can report it and later calls stop at
                // once.
                m_error = QStringLiteral("内存不足，无法载入文件");
                return -1;
            }
            // Only the last line is needed to tell a chapter on the line before.
            for (qsizetype i = firstLine; i + 1 < m_lines.size(); ++i)
                m_lines[i] = QString();
        }
    }
    // An upper bound: the text is known only as far as it has been read.
    qint64 size() const override { return m_reader->textBound(); }
    QString errorString() const override
    {
        // Another thread may be setting m_error inside readAt.
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<EpubReader> m_reader;
    std::shared_ptr<ChapterGuide> m_guide;
    QByteArray m_bytes;
    // Keeps its full length, though most lines are emptied once their bytes are in m_bytes, so the
    // line numbers in m_chapters stay valid.
    QStringList m_lines;
    QList<EpubText::Chapter> m_chapters;
    // Kept between documents and calls, to tell whether a chapter shares its line with the one
    // before.
    qsizetype m_lastChapterLine = -1;
    QString m_error;
    qint64 m_position = 0;
};

} // namespace

// Faults in the archive, package or contents show here, through *error; those in a single document
// show later, as a failed read and in errorString(). When opening fails, *guide is left unchanged.
std::shared_ptr<ByteSource> openEpubText(const QString &path, QString *error,
                                         std::shared_ptr<ChapterGuide> *guide,
                                         const EpubLimits &limits)
{
    auto reader = std::make_unique<EpubReader>(path, limits);
    if (!reader->open(error))
        return nullptr;
    // The source always gets a guide to append to; the caller gets null instead when the contents
    // point at none of the documents.
    auto chapters = std::make_shared<ChapterGuide>();
    *guide = reader->hasChapters() ? chapters : nullptr;
    return std::make_shared<EpubSource>(std::move(reader), std::move(chapters));
}

QByteArray EpubText::textBytes() const
{
    return QByteArray("\xEF\xBB\xBF") + linesBytes(lines, 0);
}

// Builds in one go the list that EpubSource appends piece by piece, with the same fields.
ChapterGuide EpubText::guide() const
{
    QList<GuidedHeading> guide;
    guide.reserve(chapters.size());
    qsizetype previous = -1;
    for (const Chapter &chapter : chapters) {
        guide.append(GuidedHeading{trimmedBlanks(lines.value(chapter.line)), chapter.title,
                                   chapter.level, chapter.line == previous});
        previous = chapter.line;
    }
    return ChapterGuide(std::move(guide));
}

bool isEpubFile(const QString &path)
{
    // The ending settles it without opening the file, so a missing or broken ".epub" counts as one
    // too and gets its message on opening.
    if (path.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        return true;
    // Non-blocking, and regular files only: a FIFO must not hang the reader.
    const int fd = ::open(localFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    // A zip entry starts with a header of 30 fixed bytes followed by its name; 8 more hold
    // "mimetype". The test therefore recognises archives that have this entry first, as EPUB asks.
    char head[38];
    // A file shorter than 38 bytes fails here, so head is compared just when it is filled
    // completely.
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                      && ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    ::close(fd);
    return read && QByteArrayView(head, 4) == "PK\x03\x04"
           && QByteArrayView(head + 30, 8) == "mimetype";
}

// ok is set at the very end. After a failure error says why, lines and chapters may hold the
// documents read until then, and title and language stay empty.
EpubText readEpub(const QString &path, const EpubLimits &limits)
{
    EpubText book;
    EpubReader reader(path, limits);
    if (!reader.open(&book.error))
        return book;
    while (!reader.atEnd()) {
        if (!reader.next(book.lines, book.chapters, &book.error))
            return book;
    }
    book.title = reader.title;
    book.language = reader.language;
    book.ok = true;
    return book;
}

} // namespace Qel3
