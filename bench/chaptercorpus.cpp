// qel3-chapter-corpus [OUTDIR]
//
// Writes a corpus of generated books whose chapter headings take the forms that downloaded
// books use (summary headings, long headings, volumes with chapters, headings split over
// two lines, a table of contents at the front, numbered lines without "第", books with
// numbered lists and prose that looks like headings), in GB18030 and UTF-8, CR LF and LF,
// each with the list of its real headings. Then lays every book out as the reader does and
// prints, per book and in all, the real headings found, those missed and the lines taken
// for headings that are none. The books stay in OUTDIR (default /tmp/qel3-chapter-corpus),
// each with NAME.expected beside it: its real headings, "level:title" a line.

#include "core/book.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <tuple>

using namespace Qel3;

namespace {

struct Random
{
    std::uint64_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return std::uint32_t(state >> 11);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
};

const QString kHanzi = QStringLiteral(
    "天地人日月山水风云雨雪花草木石江河湖海城门路家国心手眼口言行走看听想知道来去上下"
    "中大小多少长短高低前后左右东西南北春夏秋冬年时刻夜晨光影声色香味情意思念爱恨");

QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (n < 10)
        return digits.at(n);
    if (n < 20)
        return QStringLiteral("十") + (n % 10 ? QString(digits.at(n % 10)) : QString());
    if (n < 100)
        return QString(digits.at(n / 10)) + QStringLiteral("十")
               + (n % 10 ? QString(digits.at(n % 10)) : QString());
    const int rest = n % 100;
    QString text = QString(digits.at(n / 100)) + QStringLiteral("百");
    if (rest == 0)
        return text;
    if (rest < 10)
        return text + QStringLiteral("零") + digits.at(rest);
    if (rest < 20)
        return text + QStringLiteral("一") + chineseNumber(rest);
    return text + chineseNumber(rest);
}

class CorpusBook
{
public:
    CorpusBook(QString name, std::uint64_t seed) : m_name(std::move(name)), m_random{seed | 1} {}

    QString words(int min, int max)
    {
        QString text;
        for (int i = 0, n = min + m_random.below(max - min + 1); i < n; ++i)
            text += kHanzi.at(m_random.below(int(kHanzi.size())));
        return text;
    }
    // A paragraph of prose; now and then one that starts like a heading.
    void prose(int paragraphs = -1)
    {
        static const QStringList lookAlikes = {
            QStringLiteral("第二天一早，"),   QStringLiteral("第四本书记载着"),
            QStringLiteral("第一次见到他，"), QStringLiteral("一个人"),
            QStringLiteral("三个月后，"),     QStringLiteral("1.5米高的墙上，"),
            QStringLiteral("十年前，"),       QStringLiteral("第三章讲的是"),
            QStringLiteral("后来，"),         QStringLiteral("（笑）"),
        };
        if (paragraphs < 0)
            paragraphs = 3 + m_random.below(12);
        for (int i = 0; i < paragraphs; ++i) {
            QString text;
            for (int s = 0, n = 1 + m_random.below(4); s < n; ++s)
                text += words(4, 20) + (m_random.below(3) ? QStringLiteral("，") : QString())
                        + words(3, 12) + QStringLiteral("。");
            if (m_random.below(8) == 0)
                text = lookAlikes.at(m_random.below(int(lookAlikes.size()))) + text;
            // Mostly indented, some not.
            line(m_random.below(5) ? QStringLiteral("　　") + text : text);
            if (m_random.below(6) == 0)
                line(QString());
        }
    }
    void line(const QString &text) { m_lines << text; }
    void heading(const QString &text, int level = 1)
    {
        line(text);
        expect(text, level);
    }
    void expect(const QString &title, int level = 1)
    {
        m_expected << QStringLiteral("%1:%2").arg(level).arg(title.trimmed());
    }
    Random &random() { return m_random; }

    QString write(const QString &dir, bool utf8, bool crlf) const
    {
        const QString text = m_lines.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        const QString path = dir + u'/' + m_name + QStringLiteral(".txt");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(utf8 ? text.toUtf8() : toGb18030(text)) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    const QStringList &expected() const { return m_expected; }
    QString name() const { return m_name; }

private:
    QString m_name;
    Random m_random;
    QStringList m_lines;
    QStringList m_expected;
};

QString summary(CorpusBook &book)
{
    // "战争的起因。某某事件。" with quotes, question marks and "——" now and then.
    QString text = book.words(2, 6);
    for (int i = 0, n = 1 + book.random().below(4); i < n; ++i) {
        switch (book.random().below(4)) {
        case 0:
            text += QStringLiteral("。") + book.words(3, 8);
            break;
        case 1:
            text += QStringLiteral("：“") + book.words(2, 4) + QStringLiteral("”，还是“")
                    + book.words(2, 4) + QStringLiteral("”？");
            break;
        case 2:
            text += QStringLiteral("——") + book.words(3, 8);
            break;
        default:
            text += QStringLiteral("，") + book.words(3, 8);
            break;
        }
    }
    return text.left(70) + QStringLiteral("。");
}

QList<CorpusBook> makeBooks()
{
    QList<CorpusBook> books;
    const int chapters = 40;

    CorpusBook plain(QStringLiteral("01-plain"), 1);
    plain.prose();
    for (int i = 1; i <= chapters; ++i) {
        plain.heading(QStringLiteral("第%1章 %2").arg(chineseNumber(i), plain.words(2, 6)));
        plain.prose();
    }
    books << plain;

    CorpusBook summaries(QStringLiteral("02-summary-headings"), 2);
    for (int i = 1; i <= chapters; ++i) {
        const QString sep = i % 3 == 0 ? QStringLiteral("：") : QStringLiteral("　");
        summaries.heading(
            QStringLiteral("第%1章%2%3").arg(chineseNumber(i), sep, summary(summaries)));
        summaries.prose();
    }
    books << summaries;

    CorpusBook hui(QStringLiteral("03-hui-couplets"), 3);
    for (int i = 1; i <= chapters; ++i) {
        hui.heading(QStringLiteral("第%1回　%2　%3")
                        .arg(chineseNumber(i), hui.words(7, 7), hui.words(7, 7)));
        hui.prose();
    }
    books << hui;

    CorpusBook volumes(QStringLiteral("04-volumes"), 4);
    int chapter = 0;
    for (int v = 1; v <= 5; ++v) {
        if (v % 2 == 0) {
            // The volume and its first chapter on one line.
            const QString volume =
                QStringLiteral("第%1卷 %2").arg(chineseNumber(v), volumes.words(2, 4));
            const QString first =
                QStringLiteral("第%1章 %2").arg(++chapter).arg(volumes.words(2, 5));
            volumes.line(volume + QStringLiteral(" ") + first);
            volumes.expect(volume, 0);
            volumes.expect(first, 1);
        } else {
            volumes.heading(QStringLiteral("第%1卷 %2").arg(chineseNumber(v), volumes.words(2, 4)),
                            0);
            volumes.prose(1);
            volumes.heading(QStringLiteral("第%1章 %2").arg(++chapter).arg(volumes.words(2, 5)));
        }
        volumes.prose();
        for (int i = 0; i < 7; ++i) {
            volumes.heading(QStringLiteral("第%1章 %2").arg(++chapter).arg(volumes.words(2, 5)));
            volumes.prose();
        }
    }
    books << volumes;

    CorpusBook split(QStringLiteral("05-split-headings"), 5);
    for (int i = 1; i <= chapters; ++i) {
        const QString title = QStringLiteral("%1章 %2").arg(chineseNumber(i), split.words(2, 6));
        if (i % 2) {
            split.line(QStringLiteral("第"));
            split.line(title);
            split.expect(QStringLiteral("第") + title);
        } else {
            split.heading(QStringLiteral("第") + title);
        }
        split.prose();
    }
    books << split;

    CorpusBook contents(QStringLiteral("06-front-contents"), 6);
    QStringList titles;
    for (int i = 1; i <= chapters; ++i)
        titles << QStringLiteral("第%1章 %2").arg(chineseNumber(i), contents.words(2, 6));
    contents.line(QStringLiteral("目录"));
    for (int i = 0; i < titles.size(); ++i) {
        contents.line(titles.at(i) + QStringLiteral("……") + QString::number(3 + 7 * i));
        if (i % 2)
            contents.line(QString());
    }
    contents.prose(2);
    for (const QString &title : titles) {
        contents.heading(title);
        contents.prose();
    }
    books << contents;

    const auto numbered = [&](const QString &name, std::uint64_t seed, auto marker) {
        CorpusBook book(name, seed);
        book.prose(4);
        // A single list item and a list of lines in a row: no headings.
        book.line(QStringLiteral("一、先把米洗净"));
        book.prose(2);
        for (int i = 1; i <= chapters; ++i) {
            book.heading(marker(book, i));
            book.prose();
            if (i == 7) {
                book.line(QStringLiteral("1、准备干粮"));
                book.line(QStringLiteral("2、备好马匹"));
                book.line(QStringLiteral("3、天亮出发"));
                book.prose(2);
            }
        }
        return book;
    };
    books << numbered(QStringLiteral("07-chinese-comma"), 7, [](CorpusBook &b, int i) {
        return QStringLiteral("%1、%2").arg(chineseNumber(i), b.words(2, 6));
    });
    books << numbered(QStringLiteral("08-arabic-dot"), 8, [](CorpusBook &b, int i) {
        return QStringLiteral("%1. %2").arg(i).arg(b.words(2, 6));
    });
    books << numbered(QStringLiteral("09-paren"), 9, [](CorpusBook &, int i) {
        return QStringLiteral("（%1）").arg(chineseNumber(i));
    });
    books << numbered(QStringLiteral("10-chinese-alone"), 10,
                      [](CorpusBook &, int i) { return chineseNumber(i); });
    books << numbered(QStringLiteral("11-arabic-alone"), 11,
                      [](CorpusBook &, int i) { return QString::number(i); });

    CorpusBook both(QStringLiteral("12-chapters-with-numbered-sections"), 12);
    for (int i = 1; i <= chapters / 2; ++i) {
        both.heading(QStringLiteral("第%1章 %2").arg(i).arg(both.words(2, 6)));
        both.prose(2);
        for (int s = 1; s <= 3; ++s) {
            both.line(QStringLiteral("%1、%2").arg(chineseNumber(s), both.words(2, 6)));
            both.prose(2);
        }
    }
    books << both;

    CorpusBook sequence(QStringLiteral("13-prologue-numbers-epilogue"), 13);
    sequence.heading(QStringLiteral("楔子"));
    sequence.prose();
    for (int i = 1; i <= chapters; ++i) {
        sequence.heading(chineseNumber(i));
        sequence.prose();
    }
    sequence.heading(QStringLiteral("尾声"));
    sequence.prose();
    books << sequence;

    CorpusBook prose(QStringLiteral("14-prose-only"), 14);
    for (int i = 0; i < 60; ++i) {
        prose.prose(10);
        prose.line(QStringLiteral("第二天一早，他就出门了。"));
        prose.line(QStringLiteral("一个人走在路上，") + prose.words(5, 20) + QStringLiteral("。"));
    }
    books << prose;

    // Hard cases, counted as they come out: a numbered list whose items have paragraphs
    // between them (it reads as a sequence), and a PDF conversion with page numbers on
    // lines of their own between "第N章" chapters.
    CorpusBook steps(QStringLiteral("15-numbered-steps-between-paragraphs"), 15);
    steps.prose(20);
    for (int i = 1; i <= 5; ++i) {
        steps.line(QStringLiteral("%1、%2").arg(i).arg(steps.words(3, 8)));
        steps.prose(1);
    }
    steps.prose(20);
    books << steps;

    CorpusBook pdf(QStringLiteral("16-pdf-page-numbers"), 16);
    int page = 0;
    for (int i = 1; i <= chapters; ++i) {
        pdf.heading(QStringLiteral("第%1章 %2").arg(chineseNumber(i), pdf.words(2, 6)));
        for (int k = 0; k < 3; ++k) {
            pdf.prose(4);
            pdf.line(QString::number(++page));
        }
    }
    books << pdf;

    // The kinds of book that failed before: indented headings with commas in the title.
    CorpusBook commas(QStringLiteral("17-indented-comma-headings"), 17);
    for (int i = 1; i <= chapters; ++i) {
        const QString title = i % 9 == 0
                                  ? QStringLiteral(" ") + commas.words(3, 6)
                                  : commas.words(2, 5) + QStringLiteral("，") + commas.words(3, 7);
        commas.line(QStringLiteral("    第%1章%2").arg(chineseNumber(i), title));
        commas.expect(QStringLiteral("第%1章%2").arg(chineseNumber(i), title));
        commas.prose();
    }
    commas.heading(QStringLiteral("    后记"));
    commas.prose();
    books << commas;

    // Tables of contents: with a tab and the page at the front, entries two lines apart at
    // the front, and a table at the end.
    const auto withContents = [&](const QString &name, std::uint64_t seed, int where) {
        CorpusBook book(name, seed);
        QStringList titles;
        for (int i = 1; i <= chapters / 2; ++i)
            titles << QStringLiteral("第%1章 %2").arg(chineseNumber(i), book.words(3, 8));
        const auto table = [&] {
            book.line(QStringLiteral("目录"));
            for (int i = 0; i < titles.size(); ++i) {
                if (where == 0) {
                    book.line(titles.at(i) + QStringLiteral("\t") + QString::number(10 + 9 * i));
                } else {
                    book.line(titles.at(i));
                    book.line(where == 1 ? QString::number(10 + 9 * i)
                                         : QStringLiteral("　　") + book.words(6, 12));
                }
            }
        };
        if (where < 2) {
            table();
            book.prose(2);
        }
        for (const QString &title : titles) {
            book.heading(title);
            book.prose();
        }
        if (where == 2)
            table();
        return book;
    };
    books << withContents(QStringLiteral("18-contents-tab-page-numbers"), 18, 0);
    books << withContents(QStringLiteral("19-contents-two-lines-apart"), 19, 1);
    books << withContents(QStringLiteral("20-contents-at-the-end"), 20, 2);

    // A scanned book: the chapter's title again at the top of every page, alone, with the
    // page number, or run together with the page's first words.
    CorpusBook scan(QStringLiteral("21-running-headers"), 21);
    int scanPage = 1;
    for (int i = 1; i <= 18; ++i) {
        const QString title = scan.words(2, 4)
                              + QStringLiteral("(19%1-19%2)").arg(10 + i).arg(11 + i);
        scan.heading(QStringLiteral("第%1章　%2").arg(chineseNumber(i), title));
        for (int p = 0, n = 3 + scan.random().below(5); p < n; ++p) {
            scan.prose(6);
            const QString header = QStringLiteral("第%1章%2").arg(chineseNumber(i), title);
            switch (p % 3) {
            case 0:
                scan.line(header);
                break;
            case 1:
                scan.line(header + QString::number(++scanPage));
                break;
            default:
                scan.line(header + QString::number(++scanPage) + scan.words(4, 8)
                          + QStringLiteral("，") + scan.words(3, 6));
                break;
            }
        }
    }
    books << scan;

    // The volume line again before each of its chapters; numbering that starts again in
    // each volume.
    CorpusBook repeated(QStringLiteral("22-volume-before-each-chapter"), 22);
    chapter = 0;
    for (int v = 1; v <= 5; ++v) {
        const QString volume =
            QStringLiteral("第%1卷 %2").arg(chineseNumber(v), repeated.words(2, 4));
        repeated.expect(volume, 0);
        for (int i = 0; i < 5; ++i) {
            repeated.line(volume);
            repeated.heading(QStringLiteral("第%1章 %2").arg(++chapter).arg(repeated.words(2, 5)));
            repeated.prose();
        }
    }
    books << repeated;

    CorpusBook restart(QStringLiteral("23-numbering-per-volume"), 23);
    for (int v = 1; v <= 4; ++v) {
        restart.heading(QStringLiteral("第%1卷 %2").arg(chineseNumber(v), restart.words(2, 4)), 0);
        restart.prose(2);
        for (int i = 1; i <= 8; ++i) {
            restart.heading(QStringLiteral("第%1章 %2").arg(chineseNumber(i), restart.words(2, 5)));
            restart.prose();
        }
    }
    books << restart;

    // Numbers as people write them, long headings, English chapters with words after.
    CorpusBook forms(QStringLiteral("24-numerals-long-english"), 24);
    static const QStringList numerals = {
        QStringLiteral("一百九十九"), QStringLiteral("两百"), QStringLiteral("两百零一"),
        QStringLiteral("贰佰零贰"),   QStringLiteral("贰拾"), QStringLiteral("２０４"),
    };
    for (const QString &number : numerals) {
        forms.heading(QStringLiteral("第%1章 %2").arg(number, forms.words(20, 34)));
        forms.prose();
    }
    for (int i = 1; i <= 6; ++i) {
        forms.heading(
            QStringLiteral("Chapter %1 The %2 Of The Long Road")
                .arg(i)
                .arg(
                    QStringList{"Night", "Morning", "River", "Letter", "Return", "End"}.at(i - 1)));
        forms.prose();
    }
    // Not headings: 第 and 45 一, a run of numerals.
    forms.line(QStringLiteral("第") + QString(45, u'一') + QStringLiteral("章"));
    forms.line(QStringLiteral("第三四十章 风起"));
    forms.prose();
    books << forms;

    // One part of the book numbered otherwise: it keeps its headings, the rest keep theirs.
    CorpusBook regions(QStringLiteral("25-one-region-numbered"), 25);
    chapter = 0;
    for (int v = 1; v <= 3; ++v) {
        regions.heading(QStringLiteral("第%1卷 %2").arg(chineseNumber(v), regions.words(2, 4)), 0);
        regions.prose(2);
        for (int i = 1; i <= 8; ++i) {
            regions.heading(
                v == 2 ? QStringLiteral("%1、%2").arg(chineseNumber(i), regions.words(2, 5))
                       : QStringLiteral("第%1章 %2").arg(++chapter).arg(regions.words(2, 5)));
            regions.prose();
        }
    }
    books << regions;

    // The end of a long book: a last volume with a big number, the epilogue, the afterword
    // and an extra, as the middle is found.
    CorpusBook ending(QStringLiteral("26-the-end-of-a-long-book"), 26);
    for (int i = 118; i <= 125; ++i) {
        if (i == 121 || i == 123)
            ending.heading(QStringLiteral("第%1卷 %2").arg(chineseNumber(i), ending.words(2, 3)),
                           0);
        ending.heading(QStringLiteral("第%1章 %2").arg(chineseNumber(i), ending.words(2, 5)));
        ending.prose();
    }
    ending.heading(QStringLiteral("尾声"));
    ending.prose();
    ending.heading(QStringLiteral("后记"));
    ending.prose();
    ending.heading(QStringLiteral("番外一 ") + ending.words(2, 4));
    ending.prose();
    books << ending;

    // Prose that reads like run-on headings with commas: rounds of a fight counted off in
    // a book of 回, and in a book of 章.
    for (const auto &[name, seed, unit] :
         {std::tuple{QStringLiteral("27-fight-rounds-in-hui"), 27, QStringLiteral("回")},
          std::tuple{QStringLiteral("28-fight-rounds-in-zhang"), 28, QStringLiteral("章")}}) {
        CorpusBook fight(name, std::uint64_t(seed));
        for (int i = 1; i <= chapters / 2; ++i) {
            fight.heading(
                QStringLiteral("第%1%2 %3").arg(chineseNumber(i), unit, fight.words(2, 5)));
            fight.prose();
            if (i % 4 == 0) {
                for (int round = 1; round <= 3; ++round) {
                    fight.line(QStringLiteral("第%1回合，%2")
                                   .arg(chineseNumber(round), fight.words(4, 9)));
                    fight.prose(1);
                    fight.line(
                        QStringLiteral("第%1场%2，%3")
                            .arg(chineseNumber(round), fight.words(1, 2), fight.words(3, 6)));
                    fight.prose(1);
                }
            }
        }
        books << fight;
    }
    return books;
}

} // namespace

int main(int argc, char **argv)
{
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral("/tmp/qel3-chapter-corpus");
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    int expectedAll = 0;
    int foundAll = 0;
    int falseAll = 0;
    // listed: the entries listed against the real headings (1.00x when right).
    std::printf("%-38s %-12s %8s %8s %8s %8s %9s\n", "book", "encoding", "headings", "found",
                "missed", "false", "listed");
    const QList<CorpusBook> books = makeBooks();
    for (qsizetype i = 0; i < books.size(); ++i) {
        const CorpusBook &book = books.at(i);
        const bool utf8 = i % 3 == 1;
        const bool crlf = i % 2 == 0;
        const QString path = book.write(dir, utf8, crlf);
        // The real headings beside the book, "level:title" a line.
        QFile expectedFile(dir + u'/' + book.name() + QStringLiteral(".expected"));
        if (expectedFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            expectedFile.write((book.expected().join(u'\n') + u'\n').toUtf8());
        BookState state;
        const LoadResult result = LoadBook(state, path);
        if (!result.ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(result.error));
            return 1;
        }
        QStringList found;
        for (const ChapterHeading &heading : std::as_const(state.Chapters))
            found << QStringLiteral("%1:%2").arg(heading.level).arg(heading.title);
        // Each real heading counts once: a second entry of it (a table of contents, a
        // running header) is a false one.
        QHash<QString, int> expected;
        for (const QString &heading : book.expected())
            ++expected[heading];
        int hits = 0;
        QStringList wrong;
        for (const QString &heading : found) {
            if (expected.value(heading) > 0) {
                --expected[heading];
                ++hits;
            } else {
                wrong << heading;
            }
        }
        const int wanted = int(book.expected().size());
        std::printf("%-38s %-12s %8d %8d %8d %8d %8.2fx\n", qPrintable(book.name()),
                    utf8 ? (crlf ? "UTF-8 CRLF" : "UTF-8 LF") : (crlf ? "GBK CRLF" : "GBK LF"),
                    wanted, hits, wanted - hits, int(wrong.size()),
                    wanted ? double(found.size()) / wanted : 0.0);
        for (const QString &heading :
             std::as_const(wrong).first(std::min<qsizetype>(wrong.size(), 3)))
            std::printf("    false: %s\n", qPrintable(heading));
        expectedAll += wanted;
        foundAll += hits;
        falseAll += int(wrong.size());
    }
    std::printf("%-51s %8d %8d %8d %8d %8.2fx\n", "all", expectedAll, foundAll,
                expectedAll - foundAll, falseAll,
                expectedAll ? double(foundAll + falseAll) / expectedAll : 0.0);
    return 0;
}
