// Chapter headings: which lines are headings, the pages a laid-out book records for them
// (whatever the reading piece size), and finding the heading of a spread.

#include "bookfiles.h"

#include "core/chapterrule.h"
#include "core/chapters.h"

namespace Qel3 {
// How QCOMPARE prints a heading.
char *toString(const ChapterHeading &heading)
{
    // Qt Test finds this overload by the argument's namespace, so it has to stay in Qel3.
    // QTest::toString hands back a new char array which Qt Test itself deletes after printing. The
    // text carries title and page alone: two headings that differ in level or opensPage print
    // alike.
    return QTest::toString(QStringLiteral("%1 @%2").arg(heading.title).arg(heading.page));
}
} // namespace Qel3

using namespace Qel3;

namespace {

// Builds a plain list for tests that need headings without a book. Level and opensPage keep their
// defaults, and fullTitle() relies on that: two headings made here must not count as two levels.
QList<ChapterHeading> headings(std::initializer_list<qint32> pages)
{
    QList<ChapterHeading> list;
    // The number comes from the list's size before the append, so pages {1, 2} give 第1章 on page 1
    // and 第2章 on page 2.
    for (const qint32 page : pages)
        list.append({QStringLiteral("第%1章").arg(list.size() + 1), page});
    return list;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for each
// row that slot adds. A renamed test therefore needs its data slot renamed with it. The slots that
// only call checkBook() differ in their rows alone; they are kept apart so that a failure names
// the kind of book that broke.
class TestChapters : public QObject
{
    Q_OBJECT

private slots:
    void heading_data();
    void heading();
    void classify_data();
    void classify();
    void numberValue_data();
    void numberValue();
    void book_data();
    void book();
    void regressions_data();
    void regressions();
    void punctuatedHeadings_data();
    void punctuatedHeadings();
    void contents_data();
    void contents();
    void runningHeaders_data();
    void runningHeaders();
    void volumes_data();
    void volumes();
    void headingForms_data();
    void headingForms();
    void regionFallback_data();
    void regionFallback();
    void fullTitle();
    void rule_data();
    void rule();
    void ruleRunaway();
    void ruleOfBook();
    void bookPages_data();
    void bookPages();
    void bookWithoutHeadings();
    void longLineOverPieces();
    void spreads_data();
    void spreads();
    void spreadOfLaidOutBook();
};

void TestChapters::heading_data()
{
    // An empty heading column stands for a refusal. Most rows pair a line with the title expected
    // from it, outer blanks removed and inner blanks and digit widths left as written.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("heading"); // empty: not a heading

    // The lengths sit on both sides of two limits. A title run on directly after the unit may make
    // a line of 40 characters (3 + 37) but not 41 (3 + 38). With a separator after the unit the
    // line may reach 80 (4 + 76) but not 81 (4 + 77). Changing either limit means changing these
    // counts and the row names.
    const QString fifty = QStringLiteral("第一") + QString(48, u'话');
    const QString fortyOne = QStringLiteral("第一章") + QString(38, u'风');
    const QString forty = QStringLiteral("第一章") + QString(37, u'风');
    const QString eighty = QStringLiteral("第一章 ") + QString(76, u'风');
    const QString eightyOne = QStringLiteral("第一章 ") + QString(77, u'风');

    // One row a line.
    // clang-format off
    QTest::newRow("heading") << "第一章" << "第一章";
    QTest::newRow("with title") << "第一章 风起" << "第一章 风起";
    QTest::newRow("title without space") << "第一章风起云涌" << "第一章风起云涌";
    QTest::newRow("ascii spaces around") << "   第二章 夜雨  " << "第二章 夜雨";
    QTest::newRow("ideographic indent") << "　　第三章　雷鸣　" << "第三章　雷鸣";
    QTest::newRow("tab indent") << "\t第四章 晴" << "第四章 晴";
    QTest::newRow("arabic number") << "第12章 归来" << "第12章 归来";
    // Full-width digits are read as a number, yet the title keeps them as the book wrote them.
    QTest::newRow("full-width digits") << "第１２章 归来" << "第１２章 归来";
    QTest::newRow("large chinese number") << "第一百二十三回 完" << "第一百二十三回 完";
    QTest::newRow("simplified") << "第一章 初见" << "第一章 初见";
    QTest::newRow("financial numerals") << "第壹章 初見" << "第壹章 初見";
    QTest::newRow("traditional section") << "第三節 歸途" << "第三節 歸途";
    QTest::newRow("volume unit") << "第二卷 江湖" << "第二卷 江湖";
    QTest::newRow("part unit") << "第一部 起" << "第一部 起";
    QTest::newRow("episode unit") << "第七集" << "第七集";
    QTest::newRow("volume first") << "卷三 风云" << "卷三 风云";
    QTest::newRow("volume with colon") << "卷十二：终局" << "卷十二：终局";
    QTest::newRow("prologue") << "序章" << "序章";
    QTest::newRow("preface with title") << "序言 写在前面" << "序言 写在前面";
    QTest::newRow("wedge") << "楔子" << "楔子";
    QTest::newRow("lead-in with colon") << "引子：雪夜" << "引子：雪夜";
    QTest::newRow("extra numbered") << "番外一" << "番外一";
    QTest::newRow("extra chapter") << "番外篇 小白" << "番外篇 小白";
    QTest::newRow("epilogue") << "尾声" << "尾声";
    QTest::newRow("epilogue traditional") << "尾聲" << "尾聲";
    QTest::newRow("afterword") << "后记" << "后记";
    QTest::newRow("afterword with colon") << "後記：致讀者" << "後記：致讀者";
    QTest::newRow("final chapter") << "终章 归去" << "终章 归去";
    QTest::newRow("english") << "Chapter 1" << "Chapter 1";
    QTest::newRow("english with title") << "  CHAPTER 12: The End" << "CHAPTER 12: The End";
    QTest::newRow("forty characters") << forty << forty;
    // A separator after the number lets a whole summary follow.
    QTest::newRow("summary") << "第二章　战争的起因。某某事件。某某事件。"
                             << "第二章　战争的起因。某某事件。某某事件。";
    QTest::newRow("summary after a colon") << "第五回：他为何而来？众人议论，纷纷不休。"
                                           << "第五回：他为何而来？众人议论，纷纷不休。";
    QTest::newRow("summary after a comma mark") << "第三节、归途" << "第三节、归途";
    QTest::newRow("long heading") << "第九章 某某：“成功”，还是“失败”？——关于某某的一场争论"
                                  << "第九章 某某：“成功”，还是“失败”？——关于某某的一场争论";
    QTest::newRow("eighty characters") << eighty << eighty;
    // Here the line comes back as one title. Its division into a volume and a chapter happens when
    // a whole book is collected, as the row "volume and chapter on one line" in book_data() shows.
    QTest::newRow("volume and chapter") << "第三卷 风云 第十二章 归来"
                                        << "第三卷 风云 第十二章 归来";
    QTest::newRow("two hundred, colloquial") << "第两百章 归来" << "第两百章 归来";
    QTest::newRow("twenty, financial") << "第贰拾章" << "第贰拾章";
    QTest::newRow("english with a long title")
        << "Chapter 12 The Long Night Before The Battle Of The River"
        << "Chapter 12 The Long Night Before The Battle Of The River";

    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "　　  " << "";
    // From here on the rows look like headings and are refused. This one has a full 第三章 in it, but
    // not at the start of the line once blanks are off.
    QTest::newRow("sentence mentioning it") << "他翻到第三章，看了很久" << "";
    // No separator follows the unit and the line ends as a sentence, so it is prose. The "summary"
    // row above has full stops too and passes, because a blank stands between 第二章 and its text.
    QTest::newRow("sentence starting with it") << "第三章讲的是他的童年。" << "";
    QTest::newRow("fifty characters from 第一") << fifty << "";
    QTest::newRow("forty-one characters") << fortyOne << "";
    QTest::newRow("ordinal, no unit") << "第二天早上" << "";
    QTest::newRow("ordinal of times") << "第一次见面" << "";
    QTest::newRow("no number") << "第章" << "";
    QTest::newRow("no unit at the end") << "第一" << "";
    QTest::newRow("roll as a verb") << "卷起袖子" << "";
    QTest::newRow("volume without number") << "卷" << "";
    // After 卷 and its number the line must end or a separator must follow; 卷三十 running straight
    // into 个人 is ordinary prose. "卷三 风云" above passes by its blank.
    QTest::newRow("volume run on") << "卷三十个人" << "";
    QTest::newRow("word run on") << "后记得那天" << "";
    QTest::newRow("word mid-line") << "这是序章" << "";
    QTest::newRow("english without number") << "Chapter one" << "";
    QTest::newRow("english run on") << "Chapter 1a" << "";
    QTest::newRow("english word") << "Chapters" << "";
    QTest::newRow("eighty-one characters") << eightyOne << "";
    QTest::newRow("next day") << "第二天一早，他就出门了。" << "";
    QTest::newRow("fourth book") << "第四本书记载着一段往事。" << "";
    QTest::newRow("round of a fight") << "第一回合，他就倒下了" << "";
    QTest::newRow("run on with a comma") << "第一章风起，云涌" << "";
    // A numbered line proves nothing by itself, so headingOf() refuses it. classify() still
    // reports it as Numbered, and a whole book decides whether enough of them rise in order.
    QTest::newRow("numbered line alone") << "一、风起" << "";
    QTest::newRow("lone 第") << "第" << "";
    QTest::newRow("forty-five ones") << "第" + QString(45, u'一') + "章" << "";
    // The text between 第 and the unit must be a number that can be read, not just a run of numeral
    // characters. numberValue() gives -1 for 三四十, as it does for forty-five 一 and for mixed
    // digits.
    QTest::newRow("a run of numerals") << "第三四十章 风起" << "";
    QTest::newRow("mixed digits") << "第1二章" << "";
    // Only beside the book's other chapters.
    QTest::newRow("run on with commas") << "    第一章黄金斩首，打响美元保卫战" << "";
    // clang-format on
}

void TestChapters::heading()
{
    QFETCH(QString, line);
    QFETCH(QString, heading);
    // A null and an empty QString compare equal here, so this line alone would accept either for a
    // refused line. The next one demands a null string for a refusal and a non-null one for a
    // heading.
    QCOMPARE(Chapters::headingOf(line), heading);
    QCOMPARE(Chapters::headingOf(line).isNull(), heading.isEmpty());
    // The cheap first test never turns a heading away.
    if (!heading.isEmpty())
        QVERIFY(Chapters::mayStartHeading(line));
}

void TestChapters::classify_data()
{
    // The enum values travel as int, which spares registering them as test column types. Level
    // counts only in Named rows and number only in Numbered ones, so the 1 and 0 given elsewhere
    // are fillers that classify() does not compare. Kind and form are compared in every row.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("number");

    using L = Chapters::LineHeading;
    // clang-format off
    QTest::newRow("chapter") << "第一章 风起" << int(L::Named) << 1 << int(L::NoForm) << 0;
    QTest::newRow("chapter of a hundred") << "第一百回" << int(L::Named) << 1 << int(L::NoForm) << 0;
    QTest::newRow("volume") << "第二卷 江湖" << int(L::Named) << 0 << int(L::NoForm) << 0;
    QTest::newRow("part") << "第一部" << int(L::Named) << 0 << int(L::NoForm) << 0;
    QTest::newRow("volume first") << "卷三" << int(L::Named) << 0 << int(L::NoForm) << 0;
    QTest::newRow("word") << "楔子" << int(L::Named) << 1 << int(L::NoForm) << 0;
    // A line holding just 第, blanks aside, may be the first half of a heading broken over two
    // lines. It gets a kind of its own so that the next line can complete it.
    QTest::newRow("lone 第") << "　第　" << int(L::LoneDi) << 1 << int(L::NoForm) << 0;
    QTest::newRow("chinese comma") << "一、风起" << int(L::Numbered) << 1 << int(L::ChineseComma) << 1;
    QTest::newRow("chinese comma, twelve") << "十二、归来" << int(L::Numbered) << 1 << int(L::ChineseComma) << 12;
    QTest::newRow("chinese dot") << "三．雷鸣" << int(L::Numbered) << 1 << int(L::ChineseDot) << 3;
    QTest::newRow("chinese space") << "四　晴" << int(L::Numbered) << 1 << int(L::ChineseSpace) << 4;
    QTest::newRow("chinese paren") << "（五）暮色" << int(L::Numbered) << 1 << int(L::ChineseParen) << 5;
    // ASCII and full-width brackets share one form, so a book that mixes them still has a single
    // sequence. The same goes for the two widths of the dot and of Arabic digits further down.
    QTest::newRow("ascii paren") << "(六)" << int(L::Numbered) << 1 << int(L::ChineseParen) << 6;
    QTest::newRow("chinese alone") << "  二十一  " << int(L::Numbered) << 1 << int(L::ChineseAlone) << 21;
    QTest::newRow("arabic comma") << "7、夜行" << int(L::Numbered) << 1 << int(L::ArabicComma) << 7;
    QTest::newRow("arabic dot") << "8. 雨夜" << int(L::Numbered) << 1 << int(L::ArabicDot) << 8;
    QTest::newRow("full-width dot") << "１０．归途" << int(L::Numbered) << 1 << int(L::ArabicDot) << 10;
    QTest::newRow("arabic paren") << "（9）" << int(L::Numbered) << 1 << int(L::ArabicParen) << 9;
    QTest::newRow("arabic alone") << "12" << int(L::Numbered) << 1 << int(L::ArabicAlone) << 12;

    QTest::newRow("a person") << "一个人走在路上。" << int(L::None) << 1 << int(L::NoForm) << 0;
    // A dot followed by a digit is a decimal point, so 1 is not taken as the number of a heading.
    // "8. 雨夜" has a blank after its dot and passes.
    QTest::newRow("a decimal") << "1.5米高的墙" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("a year") << "2024年春天" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("list item sentence") << "一、先把米洗净，再泡一夜。" << int(L::None) << 1 << int(L::NoForm) << 0;
    // The number and its mark take 2 characters and the title 29, 31 in all, which is too long for
    // a numbered heading. Such lines are held to a tighter length than the 40 and 80 characters of
    // the 第N章 forms.
    QTest::newRow("numbered too long") << "一、" + QString(29, u'长') << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("paren unclosed") << "（一" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("paren aside") << "（笑）" << int(L::None) << 1 << int(L::NoForm) << 0;
    // A zero by itself starts no sequence, so it is refused although 〇 is a valid digit inside a
    // number such as 二〇二.
    QTest::newRow("zero") << "〇" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("next day") << "第二天一早，他就出门了。" << int(L::None) << 1 << int(L::NoForm) << 0;
    // Likely lies between heading and prose: the number and unit are good, but a comma follows in
    // a title run on without a separator. headingOf() refuses this same line; a book accepts it
    // when the other chapters or a table of contents bear it out.
    QTest::newRow("run on with commas") << "    第一章黄金斩首，打响美元保卫战" << int(L::Likely) << 1 << int(L::NoForm) << 0;
    QTest::newRow("round of a fight") << "第一回合，他就倒下了" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("a class") << "第三节课" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("rising, with commas") << "第一场雨，下了三天" << int(L::None) << 1 << int(L::NoForm) << 0;
    QTest::newRow("a sentence") << "第三章讲的是他的童年，很长。" << int(L::None) << 1 << int(L::NoForm) << 0;
    // A comma inside the title leaves a line Likely, whereas one at its end marks an unfinished
    // sentence and makes it None.
    QTest::newRow("ends with a comma") << "第三章讲的是他的童年，" << int(L::None) << 1 << int(L::NoForm) << 0;
    // clang-format on
}

void TestChapters::classify()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(int, form);
    QFETCH(int, number);
    const Chapters::LineHeading heading = Chapters::classify(line);
    QCOMPARE(int(heading.kind), kind);
    // Level and number are compared just for the kinds that give them a meaning; see the fillers
    // in the data rows.
    if (kind == Chapters::LineHeading::Named)
        QCOMPARE(int(heading.level), level);
    QCOMPARE(int(heading.form), form);
    if (kind == Chapters::LineHeading::Numbered)
        QCOMPARE(heading.number, number);
    // mayStartHeading() may let prose through, but it must pass whatever classify() would accept,
    // Likely and lone 第 lines included. A line it turned away would be lost before classify() saw
    // it.
    if (kind != Chapters::LineHeading::None)
        QVERIFY(Chapters::mayStartHeading(line));
}

void TestChapters::numberValue_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("value");
    // clang-format off
    QTest::newRow("one") << "一" << 1;
    // A unit with no digit before it counts once: 十 is 10 and 十二 is 10 + 2.
    QTest::newRow("ten") << "十" << 10;
    QTest::newRow("twelve") << "十二" << 12;
    QTest::newRow("twenty") << "二十" << 20;
    // 零 only marks the skipped place: 一百零三 is 1 × 100 + 3.
    QTest::newRow("hundred and three") << "一百零三" << 103;
    QTest::newRow("hundred and ten") << "一百一十" << 110;
    QTest::newRow("ten thousand and one") << "一万零一" << 10001;
    QTest::newRow("two, colloquial") << "两" << 2;
    // Without units the digits are read by position, 2 × 100 + 0 × 10 + 2. Three 一 are 111 in the
    // same way, while forty-five of them yield no value.
    QTest::newRow("positional") << "二〇二" << 202;
    QTest::newRow("financial") << "壹拾贰" << 12;
    QTest::newRow("arabic") << "123" << 123;
    QTest::newRow("full-width") << "１２" << 12;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("mixed") << "1二" << -1;
    QTest::newRow("not a number") << "风" << -1;
    // Ten nines exceed the largest 32-bit int, 2147483647. The result is -1, the same as for text
    // that is no number, and not a wrapped value.
    QTest::newRow("too large") << "9999999999" << -1;
    QTest::newRow("two hundred, colloquial") << "两百" << 200;
    QTest::newRow("twenty, financial") << "贰拾" << 20;
    QTest::newRow("two thousand and five") << "两千零五" << 2005;
    QTest::newRow("one hundred and twenty-three") << "一百二十三" << 123;
    QTest::newRow("a run of ones") << "一一一" << 111; // positional, as 二〇二
    QTest::newRow("forty-five ones") << QString(45, u'一') << -1;
    // Units must fall from left to right, each with at most one digit before it. 十百 rises, 三四十 has
    // two digits before 十, 一万二万 uses 万 twice and 零十 puts a zero before a unit; all four give -1.
    QTest::newRow("units rising") << "十百" << -1;
    QTest::newRow("digits run together") << "三四十" << -1;
    QTest::newRow("ten thousand twice") << "一万二万" << -1;
    QTest::newRow("zero before a unit") << "零十" << -1;
    // clang-format on
}

void TestChapters::numberValue()
{
    QFETCH(QString, digits);
    QFETCH(int, value);
    QCOMPARE(Chapters::numberValue(digits), value);
}

namespace {

// A book of lines, "~" standing for a paragraph of prose; its headings as
// "level:title".
QStringList headingsOfBook(const QStringList &lines, const QString &rule = QString())
{
    // Each "~" becomes a sentence with its own running number, so no two paragraphs are alike. The
    // sentence has a 第 and a number inside it, but begins with 他 after its indent, so it separates
    // headings without being one. Other lines, empty ones included, go into the book unchanged.
    QStringList text;
    int paragraph = 0;
    for (const QString &line : lines) {
        text << (line == u"~"
                     ? QStringLiteral("　　他走了很远的路，第%1次看见那条河。").arg(++paragraph)
                     : line);
    }
    BookFiles files;
    BookState state;
    LoadOptions options;
    // An empty rule means the built-in detection; a pattern replaces it for this book.
    options.chapterRule = rule;
    if (!LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), text.join(u"\r\n")), options)
             .ok)
        return {QStringLiteral("layout failed")};
    // Returned in place of headings when the book cannot be loaded. The text has no "level:"
    // prefix, so it cannot equal an expected heading, and a test that expects no headings fails
    // too instead of passing by accident.
    QStringList found;
    for (const ChapterHeading &heading : std::as_const(state.Chapters))
        found << QStringLiteral("%1:%2").arg(heading.level).arg(heading.title);
    return found;
}

} // namespace

void TestChapters::book_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("headings");

    // clang-format off
    QTest::newRow("volumes and chapters")
        << QStringList{"第一卷 风起", "第一章 少年", "~", "第二章 出山", "~", "第二卷 江湖", "~", "第三章 论剑", "~"}
        << QStringList{"0:第一卷 风起", "1:第一章 少年", "1:第二章 出山", "0:第二卷 江湖", "1:第三章 论剑"};
    // One line gives two headings, the volume at level 0 and the chapter at level 1, in that
    // order.
    QTest::newRow("volume and chapter on one line")
        << QStringList{"第三卷 风云 第十二章 归来", "~", "第十三章 再会", "~"}
        << QStringList{"0:第三卷 风云", "1:第十二章 归来", "1:第十三章 再会"};
    QTest::newRow("summary headings")
        << QStringList{"第一章　战争的起因。某某事件。某某事件。", "~", "第二章 和议：“成功”，还是“失败”？——某某", "~"}
        << QStringList{"1:第一章　战争的起因。某某事件。某某事件。", "1:第二章 和议：“成功”，还是“失败”？——某某"};
    // The lone 第 and the line right after it are joined before the test for a heading, so the
    // title is 第十二章 归来. In the next row the joined text is 第一次见到他…, prose, and neither line is
    // kept.
    QTest::newRow("heading split over two lines")
        << QStringList{"第", "十二章 归来", "~", "第十三章 再会", "~"}
        << QStringList{"1:第十二章 归来", "1:第十三章 再会"};
    QTest::newRow("lone 第 in prose")
        << QStringList{"~", "第", "一次见到他，是在雨里。", "~"}
        << QStringList{};
    QTest::newRow("split with a blank line between")
        << QStringList{"~", "第", "", "二天一早。", "~"}
        << QStringList{};
    // The entries of the table name the chapters that follow, so the table is dropped and each
    // chapter is listed once, at its real place. Two rows down the same kind of list stands alone
    // with no chapters after it; there the lines are all the book has and they stay.
    QTest::newRow("front table of contents")
        << QStringList{"目录", "第一章 风起 1", "第二章 云涌 5", "第三章 雷鸣 9", "~", "第一章 风起", "~", "第二章 云涌", "~", "第三章 雷鸣", "~"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌", "1:第三章 雷鸣"};
    QTest::newRow("contents with blank lines and volumes")
        << QStringList{"第一卷", "", "第一章 风起……1", "", "第二章 云涌……5", "", "第二卷", "", "第三章 雷鸣……9", "", "~",
                       "第一卷", "~", "第一章 风起", "~", "第二章 云涌", "~", "第二卷", "~", "第三章 雷鸣", "~"}
        << QStringList{"0:第一卷", "1:第一章 风起", "1:第二章 云涌", "0:第二卷", "1:第三章 雷鸣"};
    QTest::newRow("a list of headings and nothing else")
        << QStringList{"第一章 风起", "第二章 云涌", "第三章 雷鸣"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌", "1:第三章 雷鸣"};
    // A volume right above its chapter is two headings with no prose between them, as in a table
    // of contents. They must not be taken for one.
    QTest::newRow("volume right before its chapter stays")
        << QStringList{"第一卷", "第一章", "~", "第二卷", "第二章", "~"}
        << QStringList{"0:第一卷", "1:第一章", "0:第二卷", "1:第二章"};
    QTest::newRow("chinese comma sequence")
        << QStringList{"一、风起", "~", "二、云涌", "~", "~", "三、雷鸣", "~"}
        << QStringList{"1:一、风起", "1:二、云涌", "1:三、雷鸣"};
    QTest::newRow("arabic dot sequence")
        << QStringList{"~", "1. 风起", "~", "2. 云涌", "~", "3. 雷鸣", "~", "4. 晴", "~"}
        << QStringList{"1:1. 风起", "1:2. 云涌", "1:3. 雷鸣", "1:4. 晴"};
    QTest::newRow("paren sequence")
        << QStringList{"（一）", "~", "（二）", "~", "（三）", "~"}
        << QStringList{"1:（一）", "1:（二）", "1:（三）"};
    QTest::newRow("chinese numbers alone")
        << QStringList{"一", "~", "二", "~", "三", "~"}
        << QStringList{"1:一", "1:二", "1:三"};
    QTest::newRow("arabic numbers alone")
        << QStringList{"1", "~", "2", "~", "3", "~"}
        << QStringList{"1:1", "1:2", "1:3"};
    QTest::newRow("sequence with prologue and epilogue")
        << QStringList{"序章", "~", "一", "~", "二", "~", "三", "~", "尾声", "~"}
        << QStringList{"1:序章", "1:一", "1:二", "1:三", "1:尾声"};
    // Numbers may start again at 一 after a volume heading. Without that, the second 一、 would break
    // the sequence begun in the first volume.
    QTest::newRow("volumes over a sequence starting afresh")
        << QStringList{"第一卷", "~", "一、a", "~", "二、b", "~", "三、c", "~", "第二卷", "~", "一、d", "~", "二、e", "~", "三、f", "~"}
        << QStringList{"0:第一卷", "1:一、a", "1:二、b", "1:三、c", "0:第二卷", "1:一、d", "1:二、e", "1:三、f"};
    // Two numbered lines are too few. The rows above need three in order, with prose between them,
    // before numbered lines count as chapters.
    QTest::newRow("two numbered lines are no sequence")
        << QStringList{"一、风起", "~", "二、云涌", "~"}
        << QStringList{};
    QTest::newRow("a single list item")
        << QStringList{"~", "一、先把米洗净", "~"}
        << QStringList{};
    // The numbers rise 1, 2, 3 as in a sequence of chapters, but the lines are neighbours with no
    // text under any of them, so this is a list.
    QTest::newRow("a numbered list inside a paragraph block")
        << QStringList{"~", "1、准备干粮", "2、备好马匹", "3、天亮出发", "~"}
        << QStringList{};
    QTest::newRow("numbers not rising by one")
        << QStringList{"三、风", "~", "一、雨", "~", "五、雷", "~"}
        << QStringList{};
    // Where 第N章 headings cover the same stretch, numbered lines are sections inside the chapters
    // and are left out, however well they are ordered. regionFallback_data() holds the books where
    // they are wanted.
    QTest::newRow("第N章 wins over numbered lines")
        << QStringList{"第一章 起", "~", "一、小节", "~", "二、小节", "~", "三、小节", "~", "第二章 落", "~"}
        << QStringList{"1:第一章 起", "1:第二章 落"};
    // Two forms both rise in order here: 一 to 四, four lines, and 1、 to 3、, three. One form is
    // chosen, the one with more lines, and the other is treated as sections.
    QTest::newRow("the longer sequence wins")
        << QStringList{"一", "~", "1、甲", "~", "2、乙", "~", "3、丙", "~", "二", "~", "三", "~", "四", "~"}
        << QStringList{"1:一", "1:二", "1:三", "1:四"};
    QTest::newRow("prose look-alikes")
        << QStringList{"第二天一早，他就出门了。", "~", "第四本书记载着一段往事。", "~", "一个人走在路上。", "~", "2024年春天", "~"}
        << QStringList{};
    // clang-format on
}

void TestChapters::book()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, headings);
    QCOMPARE(headingsOfBook(lines), headings);
}

namespace {

// Paragraphs of prose, "~" each.
QStringList prose(int paragraphs)
{
    return QStringList(paragraphs, QStringLiteral("~"));
}

void bookColumns()
{
    // The names must match those checkBook() fetches; Qt Test looks columns up by text when the
    // test runs, so a mistyped name is not noticed by the compiler.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("headings");
}

void checkBook()
{
    // QFETCH reads the current row of whichever slot is running, so it works from this helper. A
    // failing QCOMPARE returns from the helper and not from the slot, so a slot that calls this
    // should have nothing after the call that depends on success.
    QFETCH(QStringList, lines);
    QFETCH(QStringList, headings);
    const QStringList found = headingsOfBook(lines);
    // The comparison of two lists reports just the first difference, so the whole list found is
    // printed first; one missing heading shifts all those after it.
    if (found != headings)
        qDebug().noquote() << found.join(u'|');
    QCOMPARE(found, headings);
}

} // namespace

void TestChapters::regressions_data()
{
    bookColumns();
    // Forty-five 一 are no number that can be read, so this line is prose although it has the
    // outline 第…章. Placed between real chapters, it must neither appear nor disturb their order.
    const QString ones = QStringLiteral("第") + QString(45, u'一') + QStringLiteral("章");
    // clang-format off
    QTest::newRow("forty-five 一 between 第 and 章")
        << QStringList{"第一章 风起", "~", ones, "~", "第二章 云涌", "~", ones, "~", "第三章 雷鸣", "~", ones, "~"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌", "1:第三章 雷鸣"};
    // Volume numbers and chapter numbers run separately: chapter 121 follows volume 122 here and
    // both stay, as does 尾声 after the last numbered chapter.
    QTest::newRow("a last volume and the epilogue")
        << QStringList{"第一百二十二卷 江湖", "第一百二十一章 甲", "~", "第一百二十二章 乙", "~",
                       "第一百二十三卷 山河", "第一百二十三章 丙", "~", "尾声", "~"}
        << QStringList{"0:第一百二十二卷 江湖", "1:第一百二十一章 甲", "1:第一百二十二章 乙",
                       "0:第一百二十三卷 山河", "1:第一百二十三章 丙", "1:尾声"};
    QTest::newRow("the end: volume, epilogue, afterword, extra")
        << QStringList{"第九十九章 甲", "~", "第一百章 乙", "~", "第一百二十三卷 山河", "尾声", "~", "后记", "~", "番外一 小白", "~"}
        << QStringList{"1:第九十九章 甲", "1:第一百章 乙", "0:第一百二十三卷 山河", "1:尾声", "1:后记", "1:番外一 小白"};
    // The volume, 尾声 and 后记 are neighbours at the end of the book with no prose between them, much
    // like a closing table of contents. They repeat no earlier title, and all three are kept.
    QTest::newRow("the end, nothing between")
        << QStringList{"第一章 甲", "~", "第二章 乙", "~", "第一百二十三卷 山河", "尾声", "后记"}
        << QStringList{"1:第一章 甲", "1:第二章 乙", "0:第一百二十三卷 山河", "1:尾声", "1:后记"};
    // clang-format on
}

void TestChapters::regressions()
{
    checkBook();
}

void TestChapters::punctuatedHeadings_data()
{
    bookColumns();
    const QStringList titles = {
        "黄金斩首，打响美元保卫战", "货币战争，谁主沉浮", "美元，霸权的起点", "石油，黑色的血液",
        "粮食，看不见的手",         "债务，无底的深渊",   "汇率，最后的防线", "危机，又一次来临"};
    QStringList lines;
    QStringList expected;
    // Each title has a comma and follows its unit without a separator, so classify() finds each
    // merely Likely. Together they number 一 to 八 and lead up to 第九章 终局, and that order makes them
    // headings. The lines are indented by four spaces; the expected titles are not.
    for (int i = 0; i < titles.size(); ++i) {
        const QString heading = QStringLiteral("第%1章%2")
                                    .arg(QStringView(u"一二三四五六七八").mid(i, 1).toString(),
                                         titles.at(i));
        lines << QStringLiteral("    ") + heading << prose(3);
        expected << QStringLiteral("1:") + heading;
    }
    lines << QStringLiteral("    第九章 终局") << prose(2) << QStringLiteral("    后记")
          << prose(1);
    expected << QStringLiteral("1:第九章 终局") << QStringLiteral("1:后记");
    QTest::newRow("indented, a comma inside") << lines << expected;

    // clang-format off
    QTest::newRow("rounds of a fight in a book of 章")
        << QStringList{"第一章 风起", "~", "第一回合，他就倒下了", "~", "第二回合，他又站了起来", "~",
                       "第三回合，他赢了", "~", "第二章 云涌", "~"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌"};
    // 第二回合 would fit exactly between 第一回 and 第二回 by its number, and 回 is the unit of this book. It
    // must still be read as a round of a fight, or the real 第二回 would gain a false double.
    QTest::newRow("a round before the chapter of its number")
        << QStringList{"第一回 风起", "~", "第二回合，他又站了起来", "~", "第二回 云涌", "~", "第三回 雷鸣", "~"}
        << QStringList{"1:第一回 风起", "1:第二回 云涌", "1:第三回 雷鸣"};
    QTest::newRow("rounds of a fight in a book of 回")
        << QStringList{"第五回 风起", "~", "第一回合，他就倒下了", "~", "第二回合，他又站了起来", "~",
                       "第三回合，他赢了", "~", "第六回 云涌", "~"}
        << QStringList{"1:第五回 风起", "1:第六回 云涌"};
    // No heading here is certain, but three Likely lines numbered 一, 二, 三 support one another. The
    // next row has a single such line, and it stays prose.
    QTest::newRow("every title with commas, no named chapter")
        << QStringList{"第一章风起，云涌", "~", "第二章雷鸣，电闪", "~", "第三章雨停，天晴", "~"}
        << QStringList{"1:第一章风起，云涌", "1:第二章雷鸣，电闪", "1:第三章雨停，天晴"};
    QTest::newRow("one alone is prose")
        << QStringList{"~", "第一章风起，云涌", "~"}
        << QStringList{};
    // 五 does not fit between 一 and 二, so the order that helps a Likely line elsewhere rules this
    // one out.
    QTest::newRow("a number out of order is prose")
        << QStringList{"第一章 风起", "~", "第五章他读完了，合上书", "~", "第二章 云涌", "~"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌"};
    // clang-format on
}

void TestChapters::punctuatedHeadings()
{
    checkBook();
}

void TestChapters::contents_data()
{
    bookColumns();
    const QStringList titles = {"第一章 经济学十大原理", "第二章 像经济学家一样思考",
                                "第三章 相互依存性与贸易的好处", "第四章 供给与需求的市场力量",
                                "第五章 弹性及其应用"};
    QStringList body;
    QStringList expected;
    // Eight paragraphs under each title keep the real chapters much further apart than the table's
    // entries, which have at most one line between them.
    for (const QString &title : titles) {
        body << title << prose(8);
        expected << QStringLiteral("1:") + title;
    }
    // The table's entries: pattern with the title (%1) and its page (%2), lines between.
    const auto entries = [&](const QString &pattern, const QStringList &between) {
        QStringList list;
        for (int i = 0; i < titles.size(); ++i) {
            // The made-up page numbers are 10, 25, 40, 55 and 70.
            const int page = 10 + 15 * i;
            // arg() fills the lowest-numbered marker left. The title takes %1, after which %2 is
            // the lowest and takes the page. Patterns without a page have no % left and skip the
            // second call, which would otherwise warn of a missing marker.
            QString entry = pattern.arg(titles.at(i));
            list << (entry.contains(u'%') ? entry.arg(page) : entry);
            for (const QString &line : between)
                list << (line.contains(u'%') ? line.arg(page) : line);
        }
        return list;
    };
    const QStringList title = {QStringLiteral("目录")};
    QTest::newRow("front, a tab and the page")
        << title + entries("%1\t%2", {}) + prose(1) + body << expected;
    QTest::newRow("front, dot leaders")
        << title + entries("%1……%2", {}) + prose(1) + body << expected;
    QTest::newRow("front, periods as leaders")
        << title + entries("%1.........%2", {}) + prose(1) + body << expected;
    // Entries this far apart have the spacing of very short chapters. What gives the table away is
    // that the same titles come again further down.
    QTest::newRow("front, entries two lines apart")
        << title + entries("%1 %2", {"~"}) + prose(2) + body << expected;
    QTest::newRow("front, page numbers on lines of their own")
        << title + entries("%1", {"%2"}) + prose(2) + body << expected;
    QTest::newRow("front, two lines apart, no page numbers")
        << title + entries("%1", {"~"}) + prose(2) + body << expected;
    // The table follows the chapters it names, so the earlier occurrences are the ones to keep
    // here; a rule that kept the last of two equal titles would fail.
    QTest::newRow("end, no page numbers") << body + title + entries("%1", {}) << expected;
    QTest::newRow("end, page numbers, a blank line between")
        << body + QStringList{"", "目录"} + entries("%1  %2", {""}) << expected;
    QTest::newRow("end, two lines apart") << body + title + entries("%1", {"~"}) << expected;

    // A heading with commas that the table names is one, though its neighbours are missing.
    // clang-format off
    QTest::newRow("an entry confirms its heading")
        << QStringList{"目录", "第一章 风起……1", "第三章黄金斩首，打响美元保卫战……9", "第五章 雷鸣……20", "~",
                       "第一章 风起", "~", "第三章黄金斩首，打响美元保卫战", "~", "第五章 雷鸣", "~"}
        << QStringList{"1:第一章 风起", "1:第三章黄金斩首，打响美元保卫战", "1:第五章 雷鸣"};
    // The spacing equals that of the tables with entries two lines apart, but there is no 目录 line
    // and no title occurs twice, so these are real chapters.
    QTest::newRow("short chapters are no table")
        << QStringList{"第一章 甲", "~", "第二章 乙", "~", "第三章 丙", "~", "第四章 丁", "~"}
        << QStringList{"1:第一章 甲", "1:第二章 乙", "1:第三章 丙", "1:第四章 丁"};
    // clang-format on
}

void TestChapters::contents()
{
    checkBook();
}

void TestChapters::runningHeaders_data()
{
    bookColumns();
    // A scanned book: each page of about twenty lines repeats its chapter's title at the top,
    // alone, run together with the page number, or with the page's first words.
    const QStringList titles = {"奋斗(1927-1935)", "长征(1935-1936)", "抗战(1937-1945)",
                                "胜利(1945-1949)"};
    QStringList lines;
    QStringList expected;
    int page = 30;
    for (int i = 0; i < titles.size(); ++i) {
        const QString number = QStringView(u"五六七八").mid(i, 1).toString();
        const QString heading = QStringLiteral("第%1章　%2").arg(number, titles.at(i));
        lines << heading << prose(20);
        expected << QStringLiteral("1:") + heading;
        // Six pages follow each chapter's opening, and their headers come in three shapes in turn:
        // bare, with the page number, and with the number and the page's first words. The headers
        // leave out the ideographic space the heading has after 章, so equal text is not enough to
        // recognise a repeat. Only the opening line is expected.
        for (int p = 0; p < 6; ++p) {
            const QString header = QStringLiteral("第%1章%2").arg(number, titles.at(i));
            switch (p % 3) {
            case 0:
                lines << header;
                break;
            case 1:
                // The number goes up just in the two shapes that print it, so the first chapter
                // uses 31 to 34. It runs straight on from the closing bracket of the title, as in
                // 第五章奋斗(1927-1935)31.
                lines << header + QString::number(++page);
                break;
            default:
                lines << header + QString::number(++page) + QStringLiteral("他走进房间，看见");
                break;
            }
            lines << prose(20);
        }
    }
    QTest::newRow("headers on every page") << lines << expected;
    // clang-format off
    QTest::newRow("two chapters of one number are kept when their titles differ")
        << QStringList{"第一章 上", "~", "第一章 下", "~", "第二章", "~"}
        << QStringList{"1:第一章 上", "1:第一章 下", "1:第二章"};
    // clang-format on
}

void TestChapters::runningHeaders()
{
    checkBook();
}

void TestChapters::volumes_data()
{
    bookColumns();
    QStringList repeated;
    QStringList expected;
    for (int v = 1; v <= 3; ++v) {
        const QString volume = QStringLiteral("第%1卷 %2")
                                   .arg(QStringView(u"一二三").mid(v - 1, 1).toString(),
                                        QStringView(u"风云雷").mid(v - 1, 1).toString());
        expected << QStringLiteral("0:") + volume;
        for (int c = 1; c <= 4; ++c) {
            // Chapters count on across volumes: the first of volume two is (2 - 1) * 4 + 1 = 5,
            // and the last of volume three is 12. The character taken by its offset from 甲 just
            // gives each chapter of a volume a different title.
            const QString chapter =
                QStringLiteral("第%1章 %2").arg((v - 1) * 4 + c).arg(QChar(u'甲' + c));
            // The volume line is written before each of its four chapters but expected once, ahead
            // of the first.
            repeated << volume << chapter << prose(2);
            expected << QStringLiteral("1:") + chapter;
        }
    }
    QTest::newRow("the volume before each chapter") << repeated << expected;
    // clang-format off
    QTest::newRow("numbering starts again in each volume")
        << QStringList{"第一卷", "~", "第一章", "~", "第二章", "~", "第二卷", "~", "第一章", "~", "第二章", "~"}
        << QStringList{"0:第一卷", "1:第一章", "1:第二章", "0:第二卷", "1:第一章", "1:第二章"};
    // Chapter numbers fall back to 一 under the second volume. Equal numbers there are new chapters
    // and not repeats; the row above shows the same even for headings without titles, where the
    // lines are identical.
    QTest::newRow("numbering starts again, with titles")
        << QStringList{"第一卷 上", "第一章 风起", "~", "第二章 云涌", "~", "第二卷 下", "第一章 雷鸣", "~", "第二章 电闪", "~"}
        << QStringList{"0:第一卷 上", "1:第一章 风起", "1:第二章 云涌", "0:第二卷 下", "1:第一章 雷鸣", "1:第二章 电闪"};
    // 部 and 卷 both give level 0. There are two levels in all, so a part and its volume stand side
    // by side rather than one inside the other.
    QTest::newRow("parts and volumes")
        << QStringList{"第一部", "第一卷", "第一章", "~", "第二卷", "第二章", "~", "第二部", "第三卷", "第三章", "~"}
        << QStringList{"0:第一部", "0:第一卷", "1:第一章", "0:第二卷", "1:第二章", "0:第二部", "0:第三卷", "1:第三章"};
    // clang-format on
}

void TestChapters::volumes()
{
    checkBook();
}

void TestChapters::headingForms_data()
{
    bookColumns();
    // 38 characters without a separator and 64 with one, each beyond the other rows' lengths but
    // inside its limit of 40 or 80.
    const QString runOn = QStringLiteral("第三章") + QString(35, u'风');
    const QString summary = QStringLiteral("第四章 ") + QString(60, u'雨');
    // clang-format off
    QTest::newRow("long headings")
        << QStringList{"第一章 风起", "~", "第二章 云涌", "~", runOn, "~", summary, "~"}
        << QStringList{"1:第一章 风起", "1:第二章 云涌", "1:" + runOn, "1:" + summary};
    // The numbers are 199, 200, 201 and then 20. The fall at the end does no harm, because a
    // heading with a clear 第N章 form does not need its neighbours to confirm it.
    QTest::newRow("两 and financial numerals")
        << QStringList{"第一百九十九章 甲", "~", "第两百章 乙", "~", "第贰佰零壹章 丙", "~", "第贰拾章", "~"}
        << QStringList{"1:第一百九十九章 甲", "1:第两百章 乙", "1:第贰佰零壹章 丙", "1:第贰拾章"};
    QTest::newRow("english chapters with words after")
        << QStringList{"Chapter 11", "~", "Chapter 12 The Long Night", "~", "Chapter 13: A Letter From Home, At Last", "~"}
        << QStringList{"1:Chapter 11", "1:Chapter 12 The Long Night", "1:Chapter 13: A Letter From Home, At Last"};
    QTest::newRow("full-width and arabic digits")
        << QStringList{"第１章 甲", "~", "第２章 乙", "~", "第3章 丙", "~"}
        << QStringList{"1:第１章 甲", "1:第２章 乙", "1:第3章 丙"};
    // clang-format on
}

void TestChapters::headingForms()
{
    checkBook();
}

void TestChapters::regionFallback_data()
{
    // The choice between named and numbered headings is made for each stretch of the book. 第二卷 has
    // no 第N章 of its own, so its numbered lines become its chapters, though the volumes around it
    // use 第N章.
    bookColumns();
    // clang-format off
    QTest::newRow("a volume of numbered lines")
        << QStringList{"第一卷 上", "第一章 甲", "~", "第二章 乙", "~", "第二卷 中", "~", "一、丙", "~", "二、丁", "~", "三、戊", "~",
                       "第三卷 下", "第三章 己", "~", "第四章 庚", "~"}
        << QStringList{"0:第一卷 上", "1:第一章 甲", "1:第二章 乙", "0:第二卷 中", "1:一、丙", "1:二、丁", "1:三、戊",
                       "0:第三卷 下", "1:第三章 己", "1:第四章 庚"};
    QTest::newRow("extras numbered after the chapters")
        << QStringList{"第一章 甲", "~", "第二章 乙", "~", "番外", "~", "1. 丙", "~", "2. 丁", "~", "3. 戊", "~"}
        << QStringList{"1:第一章 甲", "1:第二章 乙", "1:番外", "1:1. 丙", "1:2. 丁", "1:3. 戊"};
    // The numbered lines rise in order just as in the first row, but a named chapter stands before
    // them in the same volume, so they are its sections.
    QTest::newRow("sections inside chapters stay out")
        << QStringList{"第一卷", "第一章 甲", "~", "一、小节", "~", "二、小节", "~", "三、小节", "~", "第二章 乙", "~"}
        << QStringList{"0:第一卷", "1:第一章 甲", "1:第二章 乙"};
    // clang-format on
}

void TestChapters::regionFallback()
{
    checkBook();
}

void TestChapters::fullTitle()
{
    const QList<ChapterHeading> book = {
        {QStringLiteral("序章"), 1, 1},          {QStringLiteral("第三卷 风云"), 2, 0},
        {QStringLiteral("第十二章 归来"), 2, 1}, {QStringLiteral("卷四：终局"), 3, 0},
        {QStringLiteral("第十三章"), 4, 1},
    };
    QCOMPARE(Chapters::fullTitle(book, 0), QStringLiteral("序章"));
    QCOMPARE(Chapters::fullTitle(book, 1), QStringLiteral("第三卷 风云"));
    // The nearest volume above the chapter is put in front of it, cut down to its number: 风云 is
    // dropped here and ：终局 below. The chapter keeps its own title.
    QCOMPARE(Chapters::fullTitle(book, 2), QStringLiteral("第三卷 · 第十二章 归来"));
    QCOMPARE(Chapters::fullTitle(book, 4), QStringLiteral("卷四 · 第十三章"));
    // Index 5 is one past the last entry and gives an empty title instead of failing.
    QCOMPARE(Chapters::fullTitle(book, 5), QString());
    QVERIFY(Chapters::hasTwoLevels(book));
    QVERIFY(!Chapters::hasTwoLevels(headings({1, 2})));
}

void TestChapters::rule_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("matching");

    // One set of lines serves all the patterns. The second is indented and mentions 【二】 in
    // mid-sentence, so it tells an anchored pattern from a free one, and its title is expected
    // without the indent.
    const QStringList lines = {"【一】风起", "　　他说：“【二】是什么？”", "【二】云涌", "Part 3"};
    // clang-format off
    QTest::newRow("brackets") << "^【[一二三四五六七八九十]+】" << true << lines << QStringList{"【一】风起", "【二】云涌"};
    QTest::newRow("anywhere") << "【二】" << true << lines << QStringList{"他说：“【二】是什么？”", "【二】云涌"};
    QTest::newRow("english") << "^Part \\d+$" << true << lines << QStringList{"Part 3"};
    QTest::newRow("unclosed group") << "(第" << false << lines << QStringList{};
    QTest::newRow("unclosed class") << "[一-" << false << lines << QStringList{};
    QTest::newRow("bad repeat") << "*章" << false << lines << QStringList{};
    // Blanks alone are no rule and count as an error, whereas an empty rule given to a book means
    // the built-in detection. Whoever passes the user's text on has to tell the two apart.
    QTest::newRow("empty") << "  " << false << lines << QStringList{};
    // The pattern opens with PCRE's own setting for the match limit. It is refused as a whole,
    // although the 章 after it would be a sound rule, so the limit stays with ChapterRule.
    QTest::newRow("lifting the limit") << "(*LIMIT_MATCH=1000000000)章" << false << lines << QStringList{};
    // clang-format on
}

void TestChapters::rule()
{
    QFETCH(QString, pattern);
    QFETCH(bool, valid);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, matching);
    ChapterRule rule(pattern);
    QCOMPARE(rule.isValid(), valid);
    QCOMPARE(rule.errorText().isEmpty(), valid);
    QStringList matched;
    // The collector is given the address of the rule, so the rule is declared first and outlives
    // it. An invalid rule is handed over as well and must then yield no headings.
    ChapterCollector collector(&rule);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // mayTake() is asked before add(), the order a caller is meant to follow; a line refused
        // here never reaches the collector.
        if (collector.mayTake(lines.at(i)))
            collector.add(lines.at(i), 1, 2 * i + 1, 2 * i + 1);
    }
    for (const ChapterHeading &heading : collector.take())
        matched << heading.title;
    QCOMPARE(matched, matching);
}

// A rule that backtracks without end on every line stops at its step limit, line by line,
// and the lines it does match are still found.
void TestChapters::ruleRunaway()
{
    ChapterRule rule(QStringLiteral("^(a+)+$|^章"));
    QVERIFY(rule.isValid());
    // Forty letters can be divided among the repeated groups in 2^39 ways, and the ! at the end
    // makes each of them fail. Only the step limit brings this match to an end.
    const QString evil = QString(40, u'a') + u'!';
    QVERIFY(!rule.matches(evil));
    QVERIFY(rule.hitStepLimit());
    // Reaching the limit on one line does not spoil the rule: the same object still matches the
    // next.
    QVERIFY(rule.matches(u"章"));
    // Lines longer than any heading are not tried at all.
    ChapterRule any(QStringLiteral("."));
    QVERIFY(!any.matches(QString(ChapterRule::MaxLineLength + 1, u'x')));
    // The length is checked before the pattern runs, so the line is not even counted as tried.
    QCOMPARE(any.linesTried(), 0);

    // A book of such lines: the layout goes on, the rule's lines are found.
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << evil << (i % 25 == 0 ? QStringLiteral("章") : QStringLiteral("~"));
    // 章 is written for i = 0, 25, 50 and 75, hence four headings among a hundred lines that each
    // run into the step limit.
    QCOMPARE(headingsOfBook(lines, rule.pattern()).size(), 4);
}

void TestChapters::ruleOfBook()
{
    BookFiles files;
    const QString path = files.writeGbk(
        QStringLiteral("book.txt"),
        QStringLiteral("第一章 风起\r\n【一】\r\n　　正文。\r\n第二章 云涌\r\n【二】\r\n"));
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    QCOMPARE(state.Chapters.size(), 2);

    // Looking costs the book nothing until the rule is kept.
    ChapterScan scan = state.BookPages.scanChapters(QStringLiteral("^【.】$"));
    QVERIFY(scan.error.isEmpty());
    QCOMPARE(scan.chapters.size(), 2);
    QCOMPARE(scan.chapters.at(1).title, QStringLiteral("【二】"));
    // The scan above found the 【】 lines, but without the second argument the book's own list stays
    // as it was.
    QCOMPARE(state.BookPages.chapters().first().title, QStringLiteral("第一章 风起"));

    // A pattern that does not compile comes back as an error text with an empty list, not as a
    // scan that found nothing.
    scan = state.BookPages.scanChapters(QStringLiteral("【("));
    QVERIFY(!scan.error.isEmpty());
    QVERIFY(scan.chapters.isEmpty());

    // With true as second argument the rule stays with the book, and the book's list becomes the
    // one just returned.
    scan = state.BookPages.scanChapters(QStringLiteral("^【.】$"), true);
    QCOMPARE(state.BookPages.chapters(), scan.chapters);
    // Laid out again after a change, the book keeps its rule.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(toGb18030(u"【三】\r\n"));
    // Closing the file writes out what QFile still buffers; RefreshBook() reads the file again and
    // would otherwise miss the new line.
    file.close();
    QVERIFY(RefreshBook(state));
    QCOMPARE(state.Chapters.size(), 3);
    QCOMPARE(state.Chapters.last().title, QStringLiteral("【三】"));

    // Back to the built-in detection.
    scan = state.BookPages.scanChapters(QString(), true);
    // The file has three 【】 lines by now, but the built-in detection counts just the two 第N章 ones.
    QCOMPARE(scan.chapters.size(), 2);
    QCOMPARE(state.BookPages.chapters().first().title, QStringLiteral("第一章 风起"));
}

void TestChapters::bookPages_data()
{
    QTest::addColumn<qsizetype>("chunkBytes");
    QTest::addColumn<QString>("lineEnd");
    for (const auto &[name, lineEnd] :
         {std::pair{"CR LF", u"\r\n"}, std::pair{"LF", u"\n"}, std::pair{"CR", u"\r"}}) {
        const QString end = QString::fromUtf16(lineEnd);
        QTest::addRow("%s, whole", name) << (qsizetype(1) << 20) << end;
        // Pieces this small end inside headings and between CR and LF. The odd sizes also cut
        // two-byte characters in half, so the reader has to carry the rest of a character or line
        // end over to the next piece.
        QTest::addRow("%s, 4 bytes", name) << qsizetype(4) << end;
        QTest::addRow("%s, 5 bytes", name) << qsizetype(5) << end;
        QTest::addRow("%s, 7 bytes", name) << qsizetype(7) << end;
        QTest::addRow("%s, 64 bytes", name) << qsizetype(64) << end;
    }
}

// A book of 18-line pages of 23 characters: page 1 holds display lines 1-17 (its first
// slot is the empty first element), every further page 18.
void TestChapters::bookPages()
{
    QFETCH(qsizetype, chunkBytes);
    QFETCH(QString, lineEnd);
    QStringList lines;
    lines << QStringLiteral("第一章 风起"); // display line 1
    for (int i = 2; i <= 17; ++i)
        lines << QStringLiteral("正文%1。").arg(i);
    lines << QStringLiteral("　　第二章 云涌");        // 18: the first line of page 2
    lines << QString(23 * 17, u'云');                  // 19-35
    lines << QStringLiteral("  第三章 雷鸣");          // 36, deeper: indented, first on page 3
    lines << QStringLiteral("他翻到第三章，看了很久"); // 37
    lines << QStringLiteral("第四章 $100");            // 38, a line the layout takes unit by unit
    lines << QString(23 * 15 + 5, u'雨');              // 39-54, the last line ends on page 4
    lines << QStringLiteral("Chapter 5 End");          // 55
    lines << QStringLiteral("尾声");                   // 56
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("book.txt"), lines.join(lineEnd));

    BookState state;
    LoadOptions options;
    options.chunkBytes = chunkBytes;
    QVERIFY(LoadBook(state, path, options).ok);

    const QList<ChapterHeading> expected = {
        {QStringLiteral("第一章 风起"), 1},   {QStringLiteral("第二章 云涌"), 2},
        {QStringLiteral("第三章 雷鸣"), 3},   {QStringLiteral("第四章 $100"), 3},
        {QStringLiteral("Chapter 5 End"), 4}, {QStringLiteral("尾声"), 4},
    };
    QCOMPARE(state.Chapters, expected);
    // Each page shows its headings, and the page before does not.
    for (const ChapterHeading &chapter : std::as_const(state.Chapters)) {
        QVERIFY2(state.BookPages.at(chapter.page).contains(chapter.title),
                 qPrintable(chapter.title));
        // Checking the page before as well catches a heading recorded one page late or a title
        // shown on both pages. For a heading on page 1 this looks at page 0.
        QVERIFY(!state.BookPages.at(chapter.page - 1).contains(chapter.title));
    }

    // Without looking for them the pages are the same and the list is empty.
    BookState plain;
    // The same piece size is used again, so the one difference between the two loads is the search
    // for chapters.
    options.findChapters = false;
    QVERIFY(LoadBook(plain, path, options).ok);
    QCOMPARE(plain.BookPages.toList(), state.BookPages.toList());
    QVERIFY(plain.Chapters.isEmpty());
}

void TestChapters::bookWithoutHeadings()
{
    BookFiles files;
    BookState state;
    // Left-over headings are put in by hand, so the empty list checked below proves that the load
    // cleared them.
    state.Chapters = headings({1, 2});
    const QString plain = files.writeGbk(QStringLiteral("plain.txt"),
                                         QStringLiteral("　　他翻到第三章。\r\n第二天早上\r\n"));
    QVERIFY(LoadBook(state, plain).ok);
    QVERIFY(state.Chapters.isEmpty());

    const QString book = files.writeGbk(QStringLiteral("book.txt"), QStringLiteral("第一章\r\n"));
    QVERIFY(LoadBook(state, book).ok);
    QCOMPARE(state.Chapters.size(), 1);
    // A failed layout leaves no headings of the book before.
    QVERIFY(!LoadBook(state, files.path(QStringLiteral("missing.txt"))).ok);
    QVERIFY(state.Chapters.isEmpty());
}

// A long line that starts like a heading and spans many reading pieces is no heading; the
// heading after it is found on its page.
void TestChapters::longLineOverPieces()
{
    const QString longLine = QStringLiteral("第一章") + QString(200, u'长');
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("book.txt"),
                                        longLine + QStringLiteral("\r\n第二章 短\r\n第三章"));
    // The long line is 406 bytes in GBK, about a hundred pieces of 4 bytes. Its start alone would
    // pass for a heading, so nothing may be decided before the line ends. Nine-byte pieces also
    // cut characters in half. 第三章 has no line end after it and must be found all the same.
    for (const qsizetype chunk : {qsizetype(4), qsizetype(9), qsizetype(1) << 20}) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        QVERIFY(LoadBook(state, path, options).ok);
        // 203 characters make 9 display lines: the next line is the 10th, on page 1.
        const QList<ChapterHeading> expected = {{QStringLiteral("第二章 短"), 1},
                                                {QStringLiteral("第三章"), 1}};
        QCOMPARE(state.Chapters, expected);
    }
}

void TestChapters::spreads_data()
{
    QTest::addColumn<QList<ChapterHeading>>("chapters");
    // A spread is named by its left page, an even number, and shows that page and the one after
    // it; 0 stands for the first spread, with page 1 on the right. The other columns are indexes
    // into the list, -1 for none.
    QTest::addColumn<qint32>("leftPage");
    QTest::addColumn<qsizetype>("atSpread");
    QTest::addColumn<qsizetype>("next");
    QTest::addColumn<qsizetype>("previous");

    // Headings at pages, those with "^" the first text line of their page.
    const auto book = [](std::initializer_list<const char *> places) {
        QList<ChapterHeading> list;
        for (const char *place : places) {
            const QString text = QString::fromLatin1(place);
            list.append({QStringLiteral("第%1章").arg(list.size() + 1),
                         text.startsWith(u'^') ? text.mid(1).toInt() : text.toInt(), 1,
                         text.startsWith(u'^')});
        }
        return list;
    };
    // clang-format off
    const QList<ChapterHeading> five = book({"^1", "^2", "3", "3", "7"});
    QTest::newRow("first spread") << five << 0 << qsizetype(0) << qsizetype(1) << qsizetype(-1);
    // Pages 2 and 3 show three headings: the spread begins in the one opening page 2, and
    // the next is the first further down.
    QTest::newRow("three on one spread") << five << 2 << qsizetype(1) << qsizetype(2) << qsizetype(0);
    // Pages 4 and 5 lie inside the chapter that began on page 3, so going back leads to the start
    // of that chapter. One spread earlier the current chapter opens on the spread itself, and
    // going back leads to the one before it.
    QTest::newRow("inside a chapter") << five << 4 << qsizetype(3) << qsizetype(4) << qsizetype(3);
    // 第五章 starts on the right-hand page: the spread is still in 第四章.
    QTest::newRow("a chapter on the right page") << five << 6 << qsizetype(3) << qsizetype(4) << qsizetype(3);
    QTest::newRow("after the last") << five << 10 << qsizetype(4) << qsizetype(-1) << qsizetype(4);
    const QList<ChapterHeading> late = book({"5", "9"});
    QTest::newRow("before the first") << late << 2 << qsizetype(-1) << qsizetype(0) << qsizetype(-1);
    QTest::newRow("first on the right page") << late << 4 << qsizetype(-1) << qsizetype(0) << qsizetype(-1);
    QTest::newRow("after the first") << late << 6 << qsizetype(0) << qsizetype(1) << qsizetype(0);
    const QList<ChapterHeading> midPage = book({"^1", "4"});
    // Text of the chapter before still stands at the top of page 4, so the spread belongs to it,
    // and the heading further down the same page is the next one.
    QTest::newRow("mid left page") << midPage << 4 << qsizetype(0) << qsizetype(1) << qsizetype(0);
    QTest::newRow("first spread, the book begins with text") << book({"1"}) << 0 << qsizetype(-1) << qsizetype(0) << qsizetype(-1);
    const QList<ChapterHeading> volume = {{"第一卷", 4, 0, true}, {"第一章", 4, 1, true}, {"第二章", 4, 1, false}};
    // Both headings open page 4, and the spread counts as the chapter, the last of the two. Going
    // back gives -1 and not the volume, which is on this very spread.
    QTest::newRow("a volume and its chapter open the page") << volume << 4 << qsizetype(1) << qsizetype(2) << qsizetype(-1);
    QTest::newRow("none") << QList<ChapterHeading>() << 0 << qsizetype(-1) << qsizetype(-1) << qsizetype(-1);
    // clang-format on
}

void TestChapters::spreads()
{
    QFETCH(QList<ChapterHeading>, chapters);
    QFETCH(qint32, leftPage);
    QFETCH(qsizetype, atSpread);
    QFETCH(qsizetype, next);
    QFETCH(qsizetype, previous);
    QCOMPARE(Chapters::atSpread(chapters, leftPage), atSpread);
    QCOMPARE(Chapters::next(chapters, leftPage), next);
    QCOMPARE(Chapters::previous(chapters, leftPage), previous);
}

// A laid-out book knows which headings open their page: the spread where 第二章 starts
// half-way down the left page is still in 第一章, and the next chapter is the one on it.
void TestChapters::spreadOfLaidOutBook()
{
    QStringList lines;
    lines << QStringLiteral("第一章 风起"); // display line 1 of page 1
    // The heading and these 52 lines make 53 display lines, 17 for page 1 and 18 each for pages 2
    // and 3, so the next line opens page 4.
    for (int i = 0; i < 16 + 18 * 2; ++i)   // to the end of page 3
        lines << QStringLiteral("正文%1。").arg(i);
    lines << QStringLiteral("第二章 云涌"); // page 4, its first line
    for (int i = 0; i < 17 + 5; ++i)
        lines << QStringLiteral("正文。");
    lines << QStringLiteral("第三章 雷鸣"); // page 5, its sixth line
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("正文。");
    BookFiles files;
    BookState state;
    QVERIFY(LoadBook(state, files.writeGbk(QStringLiteral("book.txt"), lines.join(u'\n'))).ok);
    QCOMPARE(state.Chapters.size(), 3);
    QCOMPARE(state.Chapters.at(1).page, 4);
    QVERIFY(state.Chapters.at(0).opensPage);
    QVERIFY(state.Chapters.at(1).opensPage);
    QCOMPARE(state.Chapters.at(2).page, 5);
    QVERIFY(!state.Chapters.at(2).opensPage);
    // The spread shows pages 4 and 5. 第二章 opens the left page and is the current chapter; 第三章,
    // further down on the right, is the next.
    QCOMPARE(Chapters::atSpread(state.Chapters, 4), 1);
    QCOMPARE(Chapters::next(state.Chapters, 4), 2);
    QCOMPARE(Chapters::atSpread(state.Chapters, 6), 2);
    QCOMPARE(Chapters::previous(state.Chapters, 6), 2);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file included after it
// holds the meta-object code for the Q_OBJECT class, which is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestChapters)
#include "tst_chapters.moc"
