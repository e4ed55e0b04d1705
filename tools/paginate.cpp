// qel3-paginate FILE [--summary] [--no-chapters]
// qel3-paginate --chapters [--rule REGEX] FILE
// qel3-paginate --find WORD FILE
//
// Lays FILE out as the reader would and prints the page table as one JSON object:
//   {"pageCount": N, "encoding": "...", "pages": [...]}
// with pages at indices 0 to pageCount (the end entry included). --summary leaves the
// pages out. On failure it prints {"pageCount": 1, "pages": ["", ""], "error": "..."}
// and exits with status 1. --no-chapters lays out without looking for chapter headings
// (the layout benchmark's reference).
//
// --chapters prints the book's chapter headings instead:
//   {"chapters": [{"title": "第一章 风起", "page": 1, "level": 1}, ...]}
// each the trimmed heading line, the page of the page table where that line is and its
// level (0 a volume, 1 a chapter); on failure {"chapters": [], "error": "..."} with
// status 1. --rule REGEX looks for the headings by that rule instead of the built-in
// detection (as the reader's "自定义目录规则…").
//
// qel3-paginate --find WORD FILE
//
// Each form also takes --clean (the 净化 rules: the shipped ones and the user's, as the
// reader applies them to this book; --rules RULES.json for the rules of another file) and
// --reflow (段落重排, hard-wrapped lines joined at the width guessed from the book's head):
// the same JSON of the text as shaped so.
//
// --find prints every hit of WORD in the book, in book order, as the reader's search finds
// them: {"hits": [{"page": 12, "context": "…"}, ...]}, the page the hit starts on as the
// page table numbers it and a few characters around it; on failure {"hits": [], "error":
// "..."} with status 1.

#include "bookfetch/fetchstate.h"
#include "core/book.h"
#include "core/booksearch.h"
#include "core/cleanrules.h"
#include "core/paths.h"

#include <QFileInfo>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qel3;

namespace {

void writeJsonString(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out.append(escaped);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void flush(QByteArray &out)
{
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    out.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool summary = args.removeAll(QStringLiteral("--summary")) > 0;
    const bool chapters = args.removeAll(QStringLiteral("--chapters")) > 0;
    LoadOptions options;
    options.findChapters = args.removeAll(QStringLiteral("--no-chapters")) == 0;
    const qsizetype findAt = args.indexOf(QStringLiteral("--find"));
    const bool find = findAt >= 0 && findAt + 1 < args.size();
    QString word;
    if (find) {
        word = args.at(findAt + 1);
        args.remove(findAt, 2);
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--rule"));
        at >= 0 && at + 1 < args.size()) {
        options.chapterRule = args.takeAt(at + 1);
        args.removeAt(at);
    }
    bool clean = args.removeAll(QStringLiteral("--clean")) > 0;
    const bool reflow = args.removeAll(QStringLiteral("--reflow")) > 0;
    QString rulesFile;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rules"));
        at >= 0 && at + 1 < args.size()) {
        rulesFile = args.takeAt(at + 1);
        args.removeAt(at);
        clean = true;
    }
    if (args.size() == 1 && !args.first().startsWith(QLatin1String("--")) && (clean || reflow)) {
        const QString path = QFileInfo(args.first()).absoluteFilePath();
        if (clean) {
            QList<CleanRule> rules;
            if (rulesFile.isEmpty()) {
                rules = CleanRuleStore().rules();
            } else {
                QString error;
                const auto read = readRuleFile(rulesFile, &error);
                if (!read) {
                    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                    return 2;
                }
                rules = *read;
            }
            // Site rules: the host the book was downloaded from.
            const auto source = BookSource::find(writableDataFolder() + QLatin1String("/bookfetch"),
                                                 path);
            const QString host = source ? source->tableOfContents.host() : QString();
            QList<CleanRule> chosen;
            for (const CleanRule &rule : rules) {
                if (rule.enabled && ruleAppliesTo(rule, path, host))
                    chosen.append(rule);
            }
            options.cleaning.cleaner = std::make_shared<const TextCleaner>(chosen);
        }
        if (reflow)
            options.cleaning.reflowWidth = Reflow::guessBook(path).width;
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))
        || (chapters && (summary || !options.findChapters)) || (find && (summary || chapters))) {
        std::fputs("usage: qel3-paginate FILE [--summary] [--no-chapters]\n"
                   "       qel3-paginate --chapters [--rule REGEX] FILE\n"
                   "       qel3-paginate --find WORD FILE\n"
                   "       each with [--clean] [--rules RULES.json] [--reflow]\n",
                   stderr);
        return 2;
    }

    BookState state;
    const LoadResult result = LoadBook(state, args.first(), options);

    QByteArray out;
    if (find) {
        out.append("{\"hits\": [");
        bool first = true;
        SearchResult searched = SearchResult::Done;
        if (const auto book = state.BookPages.bytes()) {
            searched = searchBook(*book->source, book->index, word, [&](QList<SearchHit> &&hits) {
                for (const SearchHit &hit : hits) {
                    out.append(first ? "{\"page\": " : ", {\"page\": ");
                    first = false;
                    out.append(QByteArray::number(hit.page));
                    out.append(", \"context\": ");
                    writeJsonString(out, hit.context);
                    out.append('}');
                }
                if (out.size() > (1 << 16))
                    flush(out);
                return true;
            });
        }
        out.append(']');
        const QString error =
            !result.ok ? result.error
            : searched == SearchResult::ReadError
                ? QStringLiteral("无法读取文件：%1").arg(args.first())
            : searched == SearchResult::Cut
                ? QStringLiteral("文件在查找时变短了，只查了还在的部分：%1").arg(args.first())
                : QString();
        if (!error.isEmpty()) {
            out.append(", \"error\": ");
            writeJsonString(out, error);
        }
        out.append("}\n");
        flush(out);
        std::fflush(stdout);
        return error.isEmpty() ? 0 : 1;
    }
    if (chapters) {
        out.append("{\"chapters\": [");
        for (qsizetype i = 0; i < state.Chapters.size(); ++i) {
            out.append(i > 0 ? ", {\"title\": " : "{\"title\": ");
            writeJsonString(out, state.Chapters.at(i).title);
            out.append(", \"page\": ");
            out.append(QByteArray::number(state.Chapters.at(i).page));
            out.append(", \"level\": ");
            out.append(QByteArray::number(state.Chapters.at(i).level));
            out.append('}');
        }
        out.append(']');
        if (!result.ok) {
            out.append(", \"error\": ");
            writeJsonString(out, result.error);
        }
        out.append("}\n");
        flush(out);
        std::fflush(stdout);
        return result.ok ? 0 : 1;
    }
    out.append("{\"pageCount\": ");
    out.append(QByteArray::number(state.PageCount));
    if (result.ok) {
        out.append(", \"encoding\": ");
        writeJsonString(out, result.encoding);
    }
    if (!summary) {
        out.append(", \"pages\": [");
        for (qsizetype i = 0; i < state.BookPages.size(); ++i) {
            if (i > 0)
                out.append(", ");
            writeJsonString(out, state.BookPages.at(i));
            if (out.size() > (1 << 20))
                flush(out);
        }
        out.append(']');
    }
    if (!result.ok) {
        out.append(", \"error\": ");
        writeJsonString(out, result.error);
    }
    out.append("}\n");
    flush(out);
    std::fflush(stdout);
    return result.ok ? 0 : 1;
}
