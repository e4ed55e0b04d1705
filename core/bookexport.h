#pragma once

#include "core/chapters.h"
#include "core/epubbook.h"
#include "core/scriptview.h"
#include "core/textcleaner.h"
#include "core/textcodec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Taking a book out of the reader: as an EPUB 3 book with its chapters (a navigation
// document and an NCX for older readers, one XHTML file per chapter, a cover page made from
// the title) or as a TXT file in GB18030, UTF-8 or Big5 with CR LF line ends; a range of
// chapters; the book's 简繁 view; the clean-up rules. A book's bookmarks go out as a small
// Markdown file. Every file is written whole beside its target, then renamed over it.

namespace Qel3 {

enum class ExportFormat { Epub, Txt };

struct ExportOptions
{
    ExportFormat format = ExportFormat::Epub;
    // TXT: GB18030, UTF-8 or Big5 (a character Big5 has no form for is written "?" and
    // counted).
    TextEncoding encoding = TextEncoding::Gb18030;
    // The chapters to export, counted from 1 as 目录 lists them without the volumes, both
    // included; 0 and 0 for the whole book. A volume whose chapters are exported comes with
    // them.
    int firstChapter = 0;
    int lastChapter = 0;
    ScriptView view = ScriptView::Original;
    // The book's own heading rule (自定义目录规则), the encoding chosen for it (编码; none:
    // detected) and its 净化 and 段落重排, as the reader lays it out with: the text and
    // the chapters exported are those the reader shows.
    QString chapterRule;
    std::optional<TextEncoding> sourceEncoding;
    TextCleaning cleaning;
    // The book's title; empty: the EPUB's own title, or the file's name.
    QString title;
};

struct ExportResult
{
    bool ok = false;
    QString error;  // in Chinese, naming the file
    QString notice; // what the user should know of a written file (Big5 losses), or empty
    qsizetype lostCharacters = 0; // characters Big5 could not hold, written "?"
    QString lostSample;           // the first few of them, each once
    qsizetype chapters = 0;       // the chapters and volumes written
};

// A book as the export takes it: its lines, its chapters at their lines.
struct ExportBook
{
    QString title;
    QStringList lines;
    QList<EpubText::Chapter> chapters;
};

// The book at path as the reader finds it with options' rule, encoding and cleaning: its
// text (an EPUB's as the reader reads it, cleaned and re-flowed as its layout is) and its
// chapters. False and *error when it cannot be read.
bool readBookForExport(const QString &path, const ExportOptions &options, ExportBook *book,
                       QString *error);

// Exports the book at source to target.
ExportResult exportBook(const QString &source, const QString &target, const ExportOptions &options);

// The same for a book already read; the range and the view are applied here.
ExportResult exportBook(ExportBook book, const QString &target, const ExportOptions &options);

// The bytes of the EPUB of book as it is (no range, view or cleaning), and its language
// ("zh-CN" or "zh-TW" by its characters). False and *error when they cannot be made.
bool epubBytes(const ExportBook &book, QByteArray *bytes, QString *error);
QString languageOf(const QStringList &lines);

struct BookmarkLine
{
    QString chapter; // the chapter it is in (with its volume), or empty
    qint32 page = 0;
    QString name;
    QString line; // the first line of text at the mark
};

// The bookmarks as Markdown: a heading with the title, then one row per mark.
QString bookmarksMarkdown(const QString &title, const QList<BookmarkLine> &marks);
// Writes them to target in encoding (GB18030, as the program's text files, unless chosen
// otherwise) with CR LF line ends, whole beside the target, then renamed.
bool writeBookmarks(const QString &target, const QString &title, const QList<BookmarkLine> &marks,
                    TextEncoding encoding, QString *error);

} // namespace Qel3
