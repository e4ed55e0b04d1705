// qel3-export [--format epub|txt] [--encoding gb18030|utf-8|big5] [--chapters A-B] [--clean]
//             [--rules RULES.json] [--reflow] [--view s2t|t2s] [--rule REGEX] FILE OUT
//
// Exports the book FILE (a .txt book or an .epub) to OUT as the reader's "导出…" does: an
// EPUB 3 book with the chapters the reader finds (the default when OUT ends in ".epub"), or
// a TXT file with CR LF line ends in GB18030 (the default), UTF-8 or Big5. --chapters A-B
// exports chapters A to B (counted from 1 without the volumes; "A-" to the end), --view the
// book in the 简繁 view, --clean with the clean-up rules of 净化 (the shipped ones and the
// user's, or those of --rules RULES.json; site rules for a book downloaded from their site),
// --reflow with 段落重排 (hard-wrapped lines joined at the width guessed from the book's
// head), --rule with the book's own heading rule. OUT is written whole, then renamed into place.
// Messages go to stderr in Chinese; the exit status is 0 on success, 1 when the book could not be
// read or OUT written, 2 for a wrong use.

#include "bookfetch/fetchstate.h"
#include "core/bookexport.h"
#include "core/cleanrules.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

using namespace Qel3;

namespace {

int usage(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    std::fprintf(stderr, "用法：qel3-export [--format epub|txt] [--encoding gb18030|utf-8|big5] "
                         "[--chapters A-B] [--clean] [--rules RULES.json] [--reflow] "
                         "[--view s2t|t2s] [--rule REGEX] FILE OUT\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    ExportOptions options;
    std::optional<ExportFormat> format;
    bool clean = false;
    bool reflow = false;
    QString rulesFile;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args.at(++i);
        };
        if (arg == QLatin1String("--format")) {
            const auto v = value();
            if (v == QLatin1String("epub"))
                format = ExportFormat::Epub;
            else if (v == QLatin1String("txt"))
                format = ExportFormat::Txt;
            else
                return usage(QStringLiteral("--format 只能是 epub 或 txt"));
        } else if (arg == QLatin1String("--encoding")) {
            const QString v = value().value_or(QString()).toLower();
            if (v == QLatin1String("gb18030") || v == QLatin1String("gbk"))
                options.encoding = TextEncoding::Gb18030;
            else if (v == QLatin1String("utf-8") || v == QLatin1String("utf8"))
                options.encoding = TextEncoding::Utf8;
            else if (v == QLatin1String("big5"))
                options.encoding = TextEncoding::Big5;
            else
                return usage(QStringLiteral("--encoding 只能是 gb18030、utf-8 或 big5"));
        } else if (arg == QLatin1String("--chapters")) {
            static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d*)$"));
            const auto match = range.match(value().value_or(QString()));
            const int first = match.hasMatch() ? match.captured(1).toInt() : 0;
            const int last = match.hasMatch() && !match.captured(2).isEmpty()
                                 ? match.captured(2).toInt()
                                 : 0;
            if (first < 1 || (last != 0 && last < first))
                return usage(QStringLiteral("--chapters 的格式是 A-B（从 1 数起，A 不大于 B）"));
            options.firstChapter = first;
            options.lastChapter = last;
        } else if (arg == QLatin1String("--clean")) {
            clean = true;
        } else if (arg == QLatin1String("--reflow")) {
            reflow = true;
        } else if (arg == QLatin1String("--rules")) {
            const auto v = value();
            if (!v)
                return usage(QStringLiteral("--rules 后面要有规则文件"));
            rulesFile = *v;
            clean = true;
        } else if (arg == QLatin1String("--view")) {
            const auto v = value();
            if (v == QLatin1String("s2t"))
                options.view = ScriptView::ToTraditional;
            else if (v == QLatin1String("t2s"))
                options.view = ScriptView::ToSimplified;
            else
                return usage(QStringLiteral("--view 只能是 s2t 或 t2s"));
        } else if (arg == QLatin1String("--rule")) {
            const auto v = value();
            if (!v)
                return usage(QStringLiteral("--rule 后面要有正则表达式"));
            options.chapterRule = *v;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("未知的选项：%1").arg(arg));
        } else {
            files.append(arg);
        }
    }
    if (files.size() != 2)
        return usage(QStringLiteral("需要一个书文件和一个输出文件"));
    options.format = format.value_or(
        files.at(1).endsWith(QLatin1String(".epub"), Qt::CaseInsensitive) ? ExportFormat::Epub
                                                                          : ExportFormat::Txt);
    const QString path = QFileInfo(files.at(0)).absoluteFilePath();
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
        for (const CleanRule &rule : std::as_const(rules)) {
            if (rule.enabled && ruleAppliesTo(rule, path, host))
                chosen.append(rule);
        }
        options.cleaning.cleaner = std::make_shared<const TextCleaner>(chosen);
    }
    if (reflow)
        options.cleaning.reflowWidth = Reflow::guessBook(path).width;
    const ExportResult result = exportBook(files.at(0), files.at(1), options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    if (!result.notice.isEmpty())
        std::fprintf(stderr, "%s\n", result.notice.toLocal8Bit().constData());
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("已导出 %1（%2 个章节）")
                     .arg(files.at(1))
                     .arg(result.chapters)
                     .toLocal8Bit()
                     .constData());
    return 0;
}
