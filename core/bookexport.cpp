/*
 * Turns a book file into an EPUB or a plain text file, and a list of bookmarks into a Markdown
 * table. Reading gives an ExportBook: the text as lines, plus chapters that point at those lines
 * by index, so a step that drops or cuts lines must move the chapter indices with them. The export
 * then works on that book in a fixed order: title, chapter range, Chinese script conversion, and
 * last the bytes in the chosen format. Chapters must stay in ascending line order, as the cutting
 * into pieces and ranges relies on it. Failures come back as a Chinese error text, not as
 * exceptions.
 */
#include "core/bookexport.h"

#include "core/book.h"
#include "core/chapterrule.h"
#include "core/localpath.h"
#include "core/textcodec.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <zip.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace Qel3 {

namespace {

// Narrows the range from both ends and copies once at the end. A line of blanks alone gives an
// empty string, because the first loop stops at last and the second then has nothing to do.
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

QStringList splitLines(const QString &text)
{
    // "\r\n" stands first in the alternation so that a Windows line end counts as one break; with
    // "\r" tried first it would give an extra empty line after each line.
    static const QRegularExpression ends(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(ends);
    // A final line end leaves an empty piece after it, which is no line of the text: "a\nb\n"
    // splits into "a", "b" and "", and two lines remain. Just one such piece goes, so blank lines
    // before it are kept, and an empty text gives no lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines where the headings the layout found stand, in order: a heading is the trimmed
// line, or the start or the end of a line holding a volume and its chapter, or a lone "第"
// joined to the line after it.
QList<EpubText::Chapter> placeHeadings(const QStringList &lines,
                                       const QList<ChapterHeading> &headings)
{
    QList<EpubText::Chapter> placed;
    // The first line not yet tried. It moves only when a heading is found, so a heading that
    // matches no line is left out and the next one is searched for from the same place.
    qsizetype cursor = 0;
    for (const ChapterHeading &heading : headings) {
        if (!placed.isEmpty()) {
            // The chapter half of a volume line.
            const QString previous = trimmedBlanks(lines.at(placed.constLast().line));
            // With the line "第一卷 风起 第一章 山村", the volume "第一卷 风起" has been placed by its start. The
            // next heading "第一章 山村" is the end of that same line, so it gets the same line number.
            // The search below could not find it, as the cursor is already past that line. The
            // test for inequality keeps a second heading with an identical title from landing on
            // the first one's line.
            if (previous != heading.title && previous.endsWith(heading.title)
                && previous.startsWith(placed.constLast().title)) {
                placed.append(
                    EpubText::Chapter{placed.constLast().line, heading.title, heading.level});
                continue;
            }
        }
        for (qsizetype i = cursor; i < lines.size(); ++i) {
            const QString line = trimmedBlanks(lines.at(i));
            // Long lines are body text and are passed over before the comparisons. The doubled
            // limit leaves room for a line that holds a volume and its chapter.
            if (line.isEmpty() || line.size() > ChapterRule::MaxLineLength * 2)
                continue;
            // Only a volume (level 0) may match by the start of a line; for a chapter that would
            // also accept a longer line which merely begins with its title. In the split case the
            // heading is placed on the line of the lone "第".
            const bool found = line == heading.title
                               || (heading.level == 0 && line.startsWith(heading.title))
                               || (line == QStringLiteral("第") && i + 1 < lines.size()
                                   && u'第' + trimmedBlanks(lines.at(i + 1)) == heading.title);
            if (found) {
                placed.append(EpubText::Chapter{i, heading.title, heading.level});
                cursor = i + 1;
                break;
            }
        }
    }
    return placed;
}

// Makes text fit for element content and for attribute values in double quotes. It has to run
// exactly once on a given text: a second pass would turn "&lt;" into "&amp;lt;".
QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        switch (u) {
        case u'&':
            out.append(QLatin1String("&amp;"));
            // This continue belongs to the for loop, so an escaped character skips the checks and
            // the plain append below.
            continue;
        case u'<':
            out.append(QLatin1String("&lt;"));
            continue;
        case u'>':
            out.append(QLatin1String("&gt;"));
            continue;
        case u'"':
            out.append(QLatin1String("&quot;"));
            continue;
        default:
            break;
        }
        // What XML cannot hold (controls, lone surrogates, U+FFFE/FFFF) is left out.
        if ((u < 0x20 && u != u'\t') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // A character beyond U+FFFF takes two units and is copied as a pair, with ++i stepping
        // over the second. A high half without its partner adds nothing.
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out.append(text[i]);
                out.append(text[++i]);
            }
            continue;
        }
        if (QChar::isLowSurrogate(u))
            continue;
        out.append(QChar(u));
    }
    return out;
}

// The EPUB container, made in memory with libzip.
class ZipWriter
{
public:
    // Nothing is reported from here: when the buffer or the archive cannot be made, m_zip stays
    // null, and add() and finish() return false.
    ZipWriter()
    {
        zip_error_init(&m_error);
        m_buffer = zip_source_buffer_create(nullptr, 0, 0, &m_error);
        if (m_buffer) {
            // The archive takes over one reference to the buffer and drops it when it is closed or
            // discarded. This second reference keeps the buffer alive so that finish() can read
            // the written archive back from it.
            zip_source_keep(m_buffer);
            m_zip = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &m_error);
        }
    }
    ~ZipWriter()
    {
        // m_zip is still set here when finish() was not reached or zip_close() failed; the archive
        // is then dropped without being written.
        if (m_zip)
            zip_discard(m_zip);
        if (m_buffer)
            zip_source_free(m_buffer);
        zip_error_fini(&m_error);
    }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Queues one entry under name, in the order of the calls; the compression itself happens in
    // finish(). Returns false on the first libzip call that fails, and the caller is expected to
    // give up the archive then.
    bool add(const QString &name, QByteArray bytes, bool stored = false)
    {
        if (!m_zip)
            return false;
        // libzip only keeps a pointer to the bytes and reads them in zip_close(), so they must
        // outlive this call. The final 0 given to zip_source_buffer() leaves their release to
        // m_data.
        m_data.push_back(std::move(bytes));
        const QByteArray &data = m_data.back();
        zip_source_t *source = zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()),
                                                 0);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), source, 0);
        if (index < 0) {
            // zip_file_add() takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(m_zip, zip_uint64_t(index),
                                        stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 9)
               == 0;
    }

    // Writes the archive into the buffer and copies it to out. It can succeed only once, since the
    // archive handle is gone afterwards; later add() calls return false.
    bool finish(QByteArray *out)
    {
        if (!m_zip || zip_close(m_zip) != 0)
            return false;
        // A successful zip_close() has freed the handle, so it must be forgotten here or the
        // destructor would discard it a second time. After a failed close the handle is still
        // valid and is left to the destructor.
        m_zip = nullptr;
        if (zip_source_open(m_buffer) != 0)
            return false;
        // The size is learnt by seeking to the end and asking for the position; then reading
        // starts again from the beginning. A read that returns fewer bytes than that counts as a
        // failure.
        bool ok = zip_source_seek(m_buffer, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(m_buffer) : -1;
        ok = ok && size >= 0 && zip_source_seek(m_buffer, 0, SEEK_SET) == 0;
        if (ok) {
            out->resize(qsizetype(size));
            ok = zip_source_read(m_buffer, out->data(), zip_uint64_t(size)) == size;
        }
        zip_source_close(m_buffer);
        return ok;
    }

private:
    zip_error_t m_error;
    zip_source_t *m_buffer = nullptr;
    zip_t *m_zip = nullptr;
    std::deque<QByteArray> m_data; // the entries' bytes, kept until the archive is written
};

// Start of an XHTML document up to the closing head tag; the caller adds the body and the closing
// html tag. The title is passed unescaped and is escaped here, while css is a link relative to the
// document's own folder. All three values go in with one arg() call, so a "%3" inside a title
// stays as text.
QString xhtmlHead(const QString &title, const QString &language, const QString &css)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE html>\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
               "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"%1\" lang=\"%1\">\n"
               "<head>\n<meta charset=\"UTF-8\"/>\n<title>%2</title>\n"
               "<link rel=\"stylesheet\" type=\"text/css\" href=\"%3\"/>\n"
               "</head>\n")
        .arg(language, xmlEscaped(title), css);
}

} // namespace

// Guesses the book's language tag from its first lines by converting a sample both ways and seeing
// which conversion alters more. Lines are added whole until the sample has at least 20000 UTF-16
// units. A tie, an empty book or a converter that cannot be set up gives "zh-CN".
QString languageOf(const QStringList &lines)
{
    QString sample;
    for (const QString &line : lines) {
        sample.append(line);
        if (sample.size() >= 20000)
            break;
    }
    const ScriptConverter toSimplified(ScriptView::ToSimplified);
    const ScriptConverter toTraditional(ScriptView::ToTraditional);
    if (!toSimplified.isValid() || !toTraditional.isValid())
        return QStringLiteral("zh-CN");
    const auto changed = [&sample](const ScriptConverter &converter) {
        const QString converted = converter.convert(sample);
        qsizetype count = 0;
        // Compares position by position over the shorter length, as a conversion may change the
        // number of units.
        for (qsizetype i = 0; i < std::min(converted.size(), sample.size()); ++i)
            count += converted.at(i) != sample.at(i);
        return count;
    };
    // Traditional text changes when made Simplified, and little the other way round.
    return changed(toSimplified) > changed(toTraditional) ? QStringLiteral("zh-TW")
                                                          : QStringLiteral("zh-CN");
}

// Fills book with title, lines and chapters from an EPUB or a text file. When it returns false,
// error is set and book may be partly filled, so it must not be used. An EPUB supplies its own
// lines and chapters; for a text file, or when the reader has a heading rule, the headings come
// from a full layout and are then looked up in the lines.
bool readBookForExport(const QString &path, const ExportOptions &exportOptions, ExportBook *book,
                       QString *error)
{
    *book = ExportBook();
    // Missing, a folder, a FIFO...: refused before anything opens it.
    if (const QString problem = bookFileProblem(path); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    const bool epub = isEpubFile(path);
    EpubText text;
    QByteArray bytes;
    if (epub) {
        text = readEpub(path);
        if (!text.ok) {
            *error = text.error;
            return false;
        }
        book->title = text.title;
        book->lines = std::move(text.lines);
        book->chapters = std::move(text.chapters);
        if (exportOptions.cleaning.cleans()) {
            // Line by line (an EPUB's paragraphs are no hard-wrapped lines): a removed
            // line goes, a chapter at it moves to the line after.
            LineCleaner cleaner(exportOptions.cleaning.cleaner);
            QStringList kept;
            QList<qsizetype> newIndex(book->lines.size() + 1);
            QString out;
            for (qsizetype i = 0; i < book->lines.size(); ++i) {
                newIndex[i] = kept.size();
                switch (cleaner.clean(book->lines.at(i), out)) {
                case LineOutcome::Unchanged:
                    kept.append(book->lines.at(i));
                    break;
                case LineOutcome::Changed:
                    kept.append(out);
                    break;
                case LineOutcome::Removed:
                    break;
                }
            }
            newIndex[book->lines.size()] = kept.size();
            QList<EpubText::Chapter> chapters;
            for (EpubText::Chapter c : std::as_const(book->chapters)) {
                c.line = newIndex.at(c.line);
                // When the chapter's line and all lines after it were removed, its new index
                // equals kept.size(). There is no line left to stand on, so the chapter is
                // dropped.
                if (c.line < kept.size())
                    chapters.append(c);
            }
            book->lines = std::move(kept);
            book->chapters = std::move(chapters);
        }
        // Without a rule the EPUB's own chapters stand and no layout is needed. With one, the code
        // below replaces the chapters only; the lines read here are kept.
        if (exportOptions.chapterRule.isEmpty())
            return true;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The file passed the same check above but may have changed since, so the cause is
            // asked for again. The general message serves when no cause is found.
            const QString problem = bookFileProblem(path);
            *error = problem.isEmpty() ? QStringLiteral("无法读取文件：%1").arg(displayPath(path))
                                       : problem;
            return false;
        }
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("读取文件时出错：%1（%2）")
                         .arg(displayPath(path), file.errorString());
            return false;
        }
        book->title = QFileInfo(path).completeBaseName();
    }
    // The chapters as the reader's layout finds them, and the text in the encoding it read.
    BookState state;
    // backgroundFromBytes keeps its negative default, so LoadBook() returns only when the whole
    // book is laid out. With a background index, state.Chapters would hold just the headings found
    // so far.
    LoadOptions options;
    options.chapterRule = exportOptions.chapterRule;
    options.encoding = exportOptions.sourceEncoding;
    options.cleaning = exportOptions.cleaning;
    const LoadResult loaded = LoadBook(state, path, options);
    if (!loaded.ok) {
        *error = loaded.error;
        return false;
    }
    if (!epub) {
        // The lines must be decoded in the encoding the layout used, or its headings would not be
        // found in them. Detection is the starting point; when the layout names another encoding,
        // that one replaces it. A byte-order mark is then skipped only if it belongs to the
        // encoding used, as otherwise those bytes are part of the text.
        ByteOrderMark read = detectEncoding(bytes);
        for (const TextEncoding encoding :
             {TextEncoding::Gb18030, TextEncoding::Utf8, TextEncoding::Utf16Le,
              TextEncoding::Utf16Be, TextEncoding::Big5}) {
            if (encodingName(encoding) == loaded.encoding && encoding != read.encoding) {
                const auto mark = byteOrderMark(bytes);
                read = ByteOrderMark{encoding,
                                     mark && mark->encoding == encoding ? mark->length : 0};
            }
        }
        book->lines = splitLines(
            decodeText(QByteArrayView(bytes).sliced(read.length), read.encoding));
        // Cleaned as the layout cleans it (never a UTF-16 book).
        const TextCleaning cleaning = cleaningFor(read.encoding, exportOptions.cleaning);
        if (cleaning.active())
            book->lines = splitLines(cleanText(book->lines.join(u'\n'), cleaning));
    }
    book->chapters = placeHeadings(book->lines, state.Chapters);
    return true;
}

// Builds the whole EPUB in memory. The lines are cut into pieces, the pieces are grouped into
// XHTML files, and writing those files settles the link of each chapter. The tables of contents
// and the package document come after that, because they need the links and the file names.
bool epubBytes(const ExportBook &book, QByteArray *bytes, QString *error)
{
    const QString language = languageOf(book.lines);
    const QString title = book.title.isEmpty() ? QStringLiteral("无题") : book.title;

    // Pieces of the text: what comes before the first chapter, then one per heading line.
    struct Piece
    {
        qsizetype first = 0;
        qsizetype end = 0;
        QList<qsizetype> chapters; // of book.chapters, standing on the piece's first line
    };
    QList<Piece> pieces;
    // Without chapters this is the end of the book, so the loop below covers all lines: 7000 lines
    // give the pieces 0 to 3000, 3000 to 6000 and 6000 to 7000. An empty book gives none.
    const qsizetype firstChapterLine = book.chapters.isEmpty() ? book.lines.size()
                                                               : book.chapters.constFirst().line;
    // A book without chapters goes in parts of a few thousand lines.
    constexpr qsizetype kLinesPerPart = 3000;
    for (qsizetype from = 0; from < firstChapterLine; from += kLinesPerPart)
        pieces.append(Piece{from, std::min(from + kLinesPerPart, firstChapterLine), {}});
    for (qsizetype k = 0; k < book.chapters.size(); ++k) {
        const qsizetype line = book.chapters.at(k).line;
        if (!pieces.isEmpty() && !pieces.constLast().chapters.isEmpty()
            && pieces.constLast().first == line) {
            pieces.last().chapters.append(k);
            continue;
        }
        if (!pieces.isEmpty())
            pieces.last().end = line;
        pieces.append(Piece{line, book.lines.size(), {k}});
    }

    // Files: one per piece, or, for very many, one per volume (or per hundred chapters).
    constexpr qsizetype kMostFiles = 1500;
    const bool grouped = pieces.size() > kMostFiles;
    const bool volumes = std::any_of(book.chapters.begin(), book.chapters.end(),
                                     [](const EpubText::Chapter &c) { return c.level == 0; });
    QList<QList<qsizetype>> files; // pieces per file
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const Piece &piece = pieces.at(p);
        const bool startsVolume = !piece.chapters.isEmpty()
                                  && book.chapters.at(piece.chapters.constFirst()).level == 0;
        // Ungrouped, each piece gets its own file. Grouped, a book with volumes starts a file at
        // each volume, and what comes before the first volume shares the first file; a book
        // without volumes gets 100 pieces to a file, so 2000 pieces make 20 files. The test for an
        // empty list comes first because constLast() needs an element.
        const bool newFile = files.isEmpty() || !grouped
                             || (volumes ? startsVolume : files.constLast().size() >= 100);
        if (newFile)
            files.append(QList<qsizetype>());
        files.last().append(p);
    }

    const QString css = QStringLiteral("body { margin: 0 5%; line-height: 1.6; }\n"
                                       "p { text-indent: 2em; margin: 0.3em 0; }\n"
                                       "h1, h2 { text-align: center; margin: 1.2em 0; }\n"
                                       "h1 { font-size: 1.5em; }\n"
                                       "h2 { font-size: 1.25em; }\n"
                                       "h1.cover { margin-top: 35%; font-size: 2em; }\n");

    // Where each chapter ends up: its file and anchor.
    QList<QString> chapterHref(book.chapters.size());
    ZipWriter zip;
    // The EPUB container format wants this entry first in the archive and uncompressed, so it must
    // stay ahead of the other add() calls.
    bool ok = zip.add(QStringLiteral("mimetype"), QByteArray("application/epub+zip"), true);
    ok = ok
         && zip.add(QStringLiteral("META-INF/container.xml"),
                    QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<container version=\"1.0\" "
                               "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                               "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" "
                               "media-type=\"application/oebps-package+xml\"/>\n"
                               "</rootfiles>\n</container>\n"));
    ok = ok && zip.add(QStringLiteral("OEBPS/style.css"), css.toUtf8());
    ok = ok
         && zip.add(QStringLiteral("OEBPS/cover.xhtml"),
                    (xhtmlHead(title, language, QStringLiteral("style.css"))
                     + QStringLiteral("<body>\n<section epub:type=\"cover\">\n<h1 class=\"cover\">")
                     + xmlEscaped(title) + QStringLiteral("</h1>\n</section>\n</body>\n</html>\n"))
                        .toUtf8());
    QStringList fileNames;
    // Stops at the first entry that cannot be added. Some chapterHref entries are then still
    // empty, but the archive is given up at the end, so no such link gets out.
    for (qsizetype f = 0; f < files.size() && ok; ++f) {
        const QString name = QStringLiteral("text/part%1.xhtml").arg(f + 1, 4, 10, QChar(u'0'));
        fileNames.append(name);
        QString documentTitle = title;
        const Piece &firstPiece = pieces.at(files.at(f).constFirst());
        if (!firstPiece.chapters.isEmpty())
            documentTitle = book.chapters.at(firstPiece.chapters.constFirst()).title;
        QString body;
        for (const qsizetype p : files.at(f)) {
            const Piece &piece = pieces.at(p);
            qsizetype line = piece.first;
            if (!piece.chapters.isEmpty()) {
                const qsizetype first = piece.chapters.constFirst();
                const bool volume = book.chapters.at(first).level == 0;
                const QString anchor = QStringLiteral("c%1").arg(first + 1);
                // Chapters on one line share a single heading element, so their links all lead to
                // the anchor named after the first of them. That number is the chapter's place in
                // the whole book, which keeps anchors unique within a file of many pieces.
                for (const qsizetype k : piece.chapters)
                    chapterHref[k] = name + u'#' + anchor;
                // The heading shows the full line, not the chapter's title, so a line with a
                // volume and its chapter appears whole, as h1. Anchor and text go in with one
                // arg() call, which leaves a "%2" in the text alone.
                body += QStringLiteral("<h%1 id=\"%2\">%3</h%1>\n")
                            .arg(volume ? 1 : 2)
                            .arg(anchor, xmlEscaped(trimmedBlanks(book.lines.at(line))));
                // The heading line has been written and must not appear again as a paragraph.
                ++line;
            }
            for (; line < piece.end; ++line) {
                const QString text = trimmedBlanks(book.lines.at(line));
                if (!text.isEmpty())
                    body += QStringLiteral("<p>") + xmlEscaped(text) + QStringLiteral("</p>\n");
            }
        }
        ok = zip.add(QStringLiteral("OEBPS/") + name,
                     (xhtmlHead(documentTitle, language, QStringLiteral("../style.css"))
                      + QStringLiteral("<body>\n") + body + QStringLiteral("</body>\n</html>\n"))
                         .toUtf8());
    }

    // The table of contents, twice: the navigation document and the NCX.
    QString navList;
    QString ncxMap;
    int playOrder = 0;
    {
        bool volumeOpen = false;
        bool volumeHasChapters = false;
        // Ends the volume entry that is still open in both lists; does nothing when none is. It
        // runs before each new volume and once after the last chapter.
        const auto closeVolume = [&] {
            if (!volumeOpen)
                return;
            navList += volumeHasChapters ? QStringLiteral("</ol>\n</li>\n")
                                         : QStringLiteral("</li>\n");
            ncxMap += QStringLiteral("</navPoint>\n");
            volumeOpen = false;
        };
        for (qsizetype k = 0; k < book.chapters.size(); ++k) {
            const EpubText::Chapter &chapter = book.chapters.at(k);
            const QString label = xmlEscaped(chapter.title);
            const QString href = chapterHref.at(k);
            if (chapter.level == 0)
                closeVolume();
            const QString navPoint =
                QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%2\">\n<navLabel><text>%3</text>"
                               "</navLabel>\n<content src=\"%4\"/>\n")
                    .arg(k + 1)
                    .arg(++playOrder)
                    .arg(label, href);
            // A volume's entry stays open so that the chapters after it nest inside. Chapters that
            // come before any volume are closed at once and stand at the top level.
            if (chapter.level == 0) {
                navList += QStringLiteral("<li><a href=\"%1\">%2</a>\n").arg(href, label);
                ncxMap += navPoint;
                volumeOpen = true;
                volumeHasChapters = false;
                continue;
            }
            // The inner list is opened only at the volume's first chapter, because a navigation
            // document may not hold an empty ol. closeVolume() uses the same flag to decide
            // whether there is a list to close.
            if (volumeOpen && !volumeHasChapters) {
                navList += QStringLiteral("<ol>\n");
                volumeHasChapters = true;
            }
            navList += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(href, label);
            ncxMap += navPoint + QStringLiteral("</navPoint>\n");
        }
        closeVolume();
    }
    if (book.chapters.isEmpty()) {
        // A book without chapters: its title, at the cover.
        navList =
            QStringLiteral("<li><a href=\"cover.xhtml\">%1</a></li>\n").arg(xmlEscaped(title));
        ncxMap = QStringLiteral("<navPoint id=\"n1\" playOrder=\"1\">\n<navLabel><text>%1</text>"
                                "</navLabel>\n<content src=\"cover.xhtml\"/>\n</navPoint>\n")
                     .arg(xmlEscaped(title));
    }
    // A book with no lines has no text files, so the link to the start of the text falls back to
    // the cover.
    const QString firstText = fileNames.isEmpty() ? QStringLiteral("cover.xhtml")
                                                  : fileNames.first();
    // The arg() call applies to the last literal alone. The titles in navList are joined on
    // afterwards, so a "%1" in one of them is not replaced.
    const QString nav = xhtmlHead(title, language, QStringLiteral("style.css"))
                        + QStringLiteral(
                            "<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n"
                            "<ol>\n")
                        + navList
                        + QStringLiteral(
                              "</ol>\n</nav>\n<nav epub:type=\"landmarks\" hidden=\"\">\n"
                              "<h2>导航</h2>\n<ol>\n"
                              "<li><a epub:type=\"cover\" href=\"cover.xhtml\">封面</a></li>\n"
                              "<li><a epub:type=\"bodymatter\" href=\"%1\">正文</a></li>\n"
                              "</ol>\n</nav>\n</body>\n</html>\n")
                              .arg(firstText);
    // Derived from the title, the number of lines and the first 50 lines, so exporting the same
    // content again gives the same identifier. A different range or script conversion usually
    // changes it. The package document and the NCX must carry the same value.
    const QString identifier = QStringLiteral("urn:uuid:")
                               + QUuid::createUuidV5(QUuid(QStringLiteral(
                                                         "{6ba7b811-9dad-11d1-80b4-00c04fd430c8}")),
                                                     title + QString::number(book.lines.size())
                                                         + book.lines.mid(0, 50).join(u'\n'))
                                     .toString(QUuid::WithoutBraces);
    const QString ncx =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" "
                       "xml:lang=\"%1\">\n<head>\n<meta name=\"dtb:uid\" content=\"%2\"/>\n"
                       "<meta name=\"dtb:depth\" content=\"%3\"/>\n"
                       "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
                       "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n"
                       "<docTitle><text>%4</text></docTitle>\n<navMap>\n")
            .arg(language, identifier, volumes ? QStringLiteral("2") : QStringLiteral("1"),
                 xmlEscaped(title))
        + ncxMap + QStringLiteral("</navMap>\n</ncx>\n");
    ok = ok && zip.add(QStringLiteral("OEBPS/nav.xhtml"), nav.toUtf8());
    ok = ok && zip.add(QStringLiteral("OEBPS/toc.ncx"), ncx.toUtf8());

    QString manifest = QStringLiteral(
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>\n"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "<item id=\"cover\" href=\"cover.xhtml\" "
        "media-type=\"application/xhtml+xml\"/>\n");
    // The reading order: the cover, then the text files in the order they were written. Each idref
    // here must match an id in the manifest.
    QString spine = QStringLiteral("<itemref idref=\"cover\"/>\n");
    for (qsizetype f = 0; f < fileNames.size(); ++f) {
        const QString id = QStringLiteral("part%1").arg(f + 1);
        manifest += QStringLiteral(
                        "<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                        .arg(id, fileNames.at(f));
        spine += QStringLiteral("<itemref idref=\"%1\"/>\n").arg(id);
    }
    // EPUB 3 asks for this time in UTC, to the second and with a final "Z".
    const QString modified = QDateTime::currentDateTimeUtc().toString(
        QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString opf =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                       "unique-identifier=\"bookid\" xml:lang=\"%1\">\n"
                       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                       "<dc:identifier id=\"bookid\">%2</dc:identifier>\n"
                       "<dc:title>%3</dc:title>\n<dc:language>%1</dc:language>\n"
                       "<meta property=\"dcterms:modified\">%4</meta>\n</metadata>\n")
            .arg(language, identifier, xmlEscaped(title), modified)
        + QStringLiteral("<manifest>\n") + manifest + QStringLiteral("</manifest>\n")
        + QStringLiteral("<spine toc=\"ncx\">\n") + spine + QStringLiteral("</spine>\n")
        + QStringLiteral(
            "<guide>\n<reference type=\"cover\" title=\"封面\" href=\"cover.xhtml\"/>\n"
            "</guide>\n</package>\n");
    ok = ok && zip.add(QStringLiteral("OEBPS/content.opf"), opf.toUtf8());
    // A failure in any add() above has kept ok false and skipped the later ones, so one check and
    // one message cover the whole archive.
    if (!ok || !zip.finish(bytes)) {
        *error = QStringLiteral("无法生成 EPUB 文件（压缩出错）");
        return false;
    }
    return true;
}

ExportResult exportBook(const QString &source, const QString &target, const ExportOptions &options)
{
    ExportResult result;
    ExportBook book;
    if (!readBookForExport(source, options, &book, &result.error))
        return result;
    return exportBook(std::move(book), target, options);
}

// Works on its own copy of the book, which it cuts and converts in place. result.ok is set only
// after the target has been written; each early return leaves a reason in result.error.
ExportResult exportBook(ExportBook book, const QString &target, const ExportOptions &options)
{
    ExportResult result;
    // Set before the conversion below, so a title given in the options is converted along with the
    // text.
    if (!options.title.isEmpty())
        book.title = options.title;

    // The range: from chapter A's line (its volume's heading before it) to chapter B's end.
    if (options.firstChapter > 0 || options.lastChapter > 0) {
        QList<qsizetype> numbered; // book.chapters of the chapters proper
        for (qsizetype k = 0; k < book.chapters.size(); ++k) {
            if (book.chapters.at(k).level != 0)
                numbered.append(k);
        }
        // In a book that has only volume headings, the volumes themselves are counted as chapters.
        if (numbered.isEmpty()) {
            for (qsizetype k = 0; k < book.chapters.size(); ++k)
                numbered.append(k);
        }
        // Both ends count from 1 and include the chapter named. A missing first means 1 and a
        // missing last means the final chapter; a last beyond the end is cut back below, while a
        // first beyond it is an error.
        const qsizetype first = std::max(1, options.firstChapter);
        const qsizetype last = options.lastChapter > 0 ? options.lastChapter : numbered.size();
        if (numbered.isEmpty() || first > last || first > numbered.size()) {
            result.error =
                numbered.isEmpty()
                    ? QStringLiteral("这本书没有章节，无法按章节范围导出。")
                    : QStringLiteral("章节范围无效：这本书共有 %1 章。").arg(numbered.size());
            return result;
        }
        const qsizetype from = numbered.at(first - 1);
        // Up to the next heading of any level (a volume after chapter B stays out), past
        // those on chapter B's own line.
        qsizetype to = numbered.at(std::min(last, numbered.size()) - 1) + 1;
        while (to < book.chapters.size()
               && book.chapters.at(to).line == book.chapters.at(to - 1).line)
            ++to;
        qsizetype volume = -1; // the volume chapter A is in, when it starts before A
        for (qsizetype k = from; k >= 0; --k) {
            if (book.chapters.at(k).level == 0) {
                // When the volume stands on chapter A's own line, that line is copied with the
                // range anyway, and adding it in front would repeat it.
                volume = book.chapters.at(k).line == book.chapters.at(from).line ? -1 : k;
                break;
            }
        }
        const qsizetype fromLine = book.chapters.at(from).line;
        qsizetype toLine = to < book.chapters.size() ? book.chapters.at(to).line
                                                     : book.lines.size();
        // A chapter at the line of the chapter after the range (a volume line) ends it there.
        QStringList lines;
        QList<EpubText::Chapter> chapters;
        if (volume >= 0) {
            lines.append(book.lines.at(book.chapters.at(volume).line));
            chapters.append(EpubText::Chapter{0, book.chapters.at(volume).title, 0});
        }
        const qsizetype shift = lines.size() - fromLine;
        lines.append(book.lines.mid(fromLine, toLine - fromLine));
        for (qsizetype k = from; k < to; ++k) {
            const EpubText::Chapter &c = book.chapters.at(k);
            if (c.line >= toLine)
                break;
            chapters.append(EpubText::Chapter{c.line + shift, c.title, c.level});
        }
        book.lines = std::move(lines);
        book.chapters = std::move(chapters);
    }

    // The view: titles follow their lines.
    if (options.view != ScriptView::Original) {
        const ScriptConverter converter(options.view);
        if (!converter.isValid()) {
            result.error = QStringLiteral("无法进行简繁转换：%1").arg(converter.errorString());
            return result;
        }
        for (QString &line : book.lines)
            line = converter.convert(line);
        for (EpubText::Chapter &c : book.chapters)
            c.title = converter.convert(c.title);
        book.title = converter.convert(book.title);
    }
    // Counts entries of either level, so a volume heading put in front of the range is included.
    result.chapters = book.chapters.size();

    QByteArray bytes;
    if (options.format == ExportFormat::Epub) {
        if (!epubBytes(book, &bytes, &result.error))
            return result;
    } else {
        QSet<uint> lost;
        for (const QString &line : std::as_const(book.lines)) {
            QByteArray encoded;
            switch (options.encoding) {
            case TextEncoding::Utf8:
                encoded = line.toUtf8();
                break;
            case TextEncoding::Big5: {
                encoded = encodeText(line, TextEncoding::Big5);
                // An empty result for a line that is not empty means that some character in it has
                // no Big5 form. Lines that convert whole avoid the slower way below.
                if (encoded.isEmpty() && !line.isEmpty()) {
                    // Character by character: what Big5 cannot hold becomes "?".
                    encoded.clear();
                    for (qsizetype i = 0; i < line.size(); ++i) {
                        // A surrogate pair is tried as one character, so it yields one "?" and
                        // counts as one loss, not two.
                        const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2
                                                                                                : 1;
                        const QStringView character = QStringView(line).mid(i, n);
                        const QByteArray one = encodeText(character, TextEncoding::Big5);
                        if (one.isEmpty()) {
                            encoded.append('?');
                            ++result.lostCharacters;
                            const uint code = character.toUcs4().value(0);
                            // lostCharacters counts each occurrence, while the sample shows up to
                            // ten different characters. A character missing three times adds 3 to
                            // the count and appears once in the sample.
                            if (!lost.contains(code) && lost.size() < 10) {
                                lost.insert(code);
                                result.lostSample.append(character);
                            }
                        } else {
                            encoded.append(one);
                        }
                        // The loop adds one itself, so a pair needs just one extra step.
                        i += n - 1;
                    }
                }
                break;
            }
            default:
                // Encodings other than UTF-8 and Big5 are written as GB18030.
                encoded = toGb18030(line);
                break;
            }
            bytes.append(encoded);
            // Follows the last line as well, so a text that is not empty ends with a line break.
            bytes.append("\r\n");
        }
        if (result.lostCharacters > 0)
            result.notice = QStringLiteral("有 %1 个字符无法用 Big5 表示，已写作“?”：%2")
                                .arg(result.lostCharacters)
                                .arg(result.lostSample);
    }
    if (!writeFileBytes(target, bytes, &result.error))
        return result;
    result.ok = true;
    return result;
}

QString bookmarksMarkdown(const QString &title, const QList<BookmarkLine> &marks)
{
    // Makes text fit one table cell: no line breaks, and no bar that would end the cell.
    // Backslashes are doubled before the bars are escaped; the other way round, the backslash put
    // before a bar would be doubled too and the bar would split the cell again.
    const auto cell = [](QString text) {
        text.replace(u'\\', QLatin1String("\\\\"));
        text.replace(u'|', QLatin1String("\\|"));
        text.replace(QLatin1String("\r"), QString());
        text.replace(QLatin1String("\n"), QLatin1String(" "));
        return text.trimmed();
    };
    QString out = QStringLiteral(
                      "# %1 · 书签\n\n| 章节 | 页 | 名称 | 书签处 |\n|---|---|---|---|\n")
                      .arg(cell(title));
    for (const BookmarkLine &mark : marks)
        out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                   .arg(cell(mark.chapter))
                   .arg(mark.page)
                   .arg(cell(mark.name), cell(mark.line));
    return out;
}

bool writeBookmarks(const QString &target, const QString &title, const QList<BookmarkLine> &marks,
                    TextEncoding encoding, QString *error)
{
    QString text = bookmarksMarkdown(title, marks);
    // cell() has removed the carriage returns from the title and the entries, so this cannot turn
    // an existing "\r\n" into "\r\r\n".
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // Only UTF-8 is told apart here; the other encodings, Big5 included, give GB18030.
    const QByteArray bytes = encoding == TextEncoding::Utf8 ? text.toUtf8() : toGb18030(text);
    return writeFileBytes(target, bytes, error);
}

} // namespace Qel3
