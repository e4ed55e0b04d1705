// 净化 and 段落重排: the shipped rules against ad lines and the prose that looks like them,
// rule scopes, the rule file, runaway expressions, and the layout of a cleaned or re-flowed
// book (every road the pages are made by gives the pages of the cleaned text).

#include "bookfiles.h"

#include "core/book.h"
#include "core/booksearch.h"
#include "core/cleanrules.h"
#include "core/textcleaner.h"

#include <QtTest>

using namespace Qel3;

namespace {

TextCleaning shippedCleaning(int reflowWidth = 0)
{
    TextCleaning cleaning;
    // The cleaner is shared and const, so copies of a TextCleaning can use one set of compiled
    // rules.
    cleaning.cleaner = std::make_shared<const TextCleaner>(CleanRuleStore::shippedRules());
    cleaning.reflowWidth = reflowWidth;
    return cleaning;
}

CleanRule rule(const QString &pattern, bool regex, const QString &replacement = QString())
{
    // The scope keeps its default, which applies to all books, as scopes() checks; the id stays
    // empty until a store gives one.
    CleanRule r;
    r.pattern = pattern;
    r.regex = regex;
    r.replacement = replacement;
    return r;
}

// The text of every page of a book laid out with options.
QList<QString> pagesOf(const QString &path, const LoadOptions &options, qint32 *count = nullptr)
{
    BookState state;
    const LoadResult result = LoadBook(state, path, options);
    // The error stands in as the only page, so a comparison with real pages fails and shows the
    // reason.
    if (!result.ok)
        return {QStringLiteral("failed: ") + result.error};
    // The index may still be growing in a worker when LoadBook() returns. The wait and then
    // update() come before pageCount() is read, or a shorter book could be compared.
    state.BookPages.waitForIndex();
    state.BookPages.update();
    if (count)
        *count = state.BookPages.pageCount();
    QList<QString> pages;
    // Entry 0 is left out, so the list has pageCount() - 1 texts and its index 0 holds page 1.
    for (qsizetype i = 1; i < state.BookPages.pageCount(); ++i)
        pages.append(state.BookPages.at(i));
    return pages;
}

QString joinedPages(const QList<QString> &pages)
{
    // The separator keeps a search from finding words that only meet across a page edge.
    return pages.join(QStringLiteral("\n--\n"));
}

} // namespace

class TestTextCleaner : public QObject
{
    Q_OBJECT

private slots:
    void shippedRules_data();
    void shippedRules();
    void requiredLiterals_data();
    void requiredLiterals();
    void scopes();
    void badRulesRefused_data();
    void badRulesRefused();
    void runawayExpressionIsStopped();
    void ruleFile();
    void damagedRuleFile();
    void layoutIsOfTheCleanedText_data();
    void layoutIsOfTheCleanedText();
    void emptiedLineLeavesNoEmptyLine();
    void reflow_data();
    void reflow();
    void guessesHardWrappedBooks();
    void searchAndChaptersSeeCleanedText();
};

void TestTextCleaner::shippedRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // "" : the line goes away

    // Ad lines, whole.
    QTest::newRow("domain") << u"请记住本站域名：www.biquge.com"_qs << QString();
    // The letters and dots are full-width forms, and the line has an indent. Both go with the
    // line: no blanks stay behind.
    QTest::newRow("domain full-width")
        << u"　　请记住本站域名：ｗｗｗ．ｂｉｑｕｇｅ．ｃｏｍ"_qs << QString();
    QTest::newRow("domain bracketed") << u"【请记住本书首发域名：biquge.la。】"_qs << QString();
    QTest::newRow("domain with spaces") << u"  请记住本站网址 :  m.xs.com  "_qs << QString();
    QTest::newRow("one second") << u"一秒记住【笔趣阁 www.biquge.com】，精彩小说无弹窗免费阅读！"_qs
                                << QString();
    QTest::newRow("one second site address")
        << u"天才一秒记住本站地址：www.shanzhong.example 最快更新！"_qs << QString();
    QTest::newRow("one second half-width")
        << u"一秒记住[xbiquge.so],为您提供精彩小说阅读。"_qs << QString();
    QTest::newRow("mobile") << u"手机用户请浏览m.biquge.com阅读，更优质的阅读体验。"_qs
                            << QString();
    QTest::newRow("mobile full-width")
        << u"（手机用户请到ｍ．ｑｉｄｉａｎ．ｃｏｍ阅读。）"_qs << QString();
    QTest::newRow("next page") << u"-->>本章未完，点击下一页继续阅读"_qs << QString();
    QTest::newRow("next page please") << u"本章未完,请点击下一页继续阅读》》"_qs << QString();
    QTest::newRow("no popup") << u"笔趣阁小说网 无弹窗免费阅读！"_qs << QString();
    QTest::newRow("report")
        << u"章节错误,点此举报(免注册),举报后维护人员会在两分钟内校正章节内容,请耐心等待,并刷新页面。"_qs
        << QString();
    QTest::newRow("report full-width") << u"章节错误，点此举报（免注册）"_qs << QString();
    QTest::newRow("to be continued appeal")
        << u"（未完待续。如果您喜欢这部作品，欢迎您来起点（qidian.com）投推荐票、月票，您的支持，就是我最大的动力。手机用户请到m.qidian.com阅读。）"_qs
        << QString();
    // Alone on its line the remark takes the line with it; at the end of a paragraph, further
    // down, only the remark goes.
    QTest::newRow("to be continued") << u"　　（未完待续）"_qs << QString();
    // Inside paragraphs: the ad goes, the story stays.
    QTest::newRow("baidu inside") << u"　　他走进屋里（百度搜索 笔趣阁 更新最快）看见一个人。"_qs
                                  << u"　　他走进屋里看见一个人。"_qs;
    // The comma after the bracket belongs to the story and stays.
    QTest::newRow("baidu half-width")
        << u"他笑了(百度搜索 书名 更新最快最稳定)，然后走了。"_qs << u"他笑了，然后走了。"_qs;
    // The full stop after the address goes with the ad, the one before it stays, so the sentences
    // on either side still have one stop each.
    QTest::newRow("domain inside")
        << u"　　天黑了。请记住本站域名：www.xs.com。他睡了。"_qs << u"　　天黑了。他睡了。"_qs;
    QTest::newRow("to be continued at the end")
        << u"　　他推开了门。（未完待续。）"_qs << u"　　他推开了门。"_qs;
    // Prose that shares words with the ads.
    QTest::newRow("remember") << u"　　请记住，无论发生什么，都不要回头。"_qs
                              << u"　　请记住，无论发生什么，都不要回头。"_qs;
    QTest::newRow("phone") << u"　　手机响了，他接起来。"_qs << u"　　手机响了，他接起来。"_qs;
    QTest::newRow("next chapter") << u"　　下一章的故事更精彩。"_qs
                                  << u"　　下一章的故事更精彩。"_qs;
    QTest::newRow("address") << u"　　他记住了那个网址，转身离开。"_qs
                             << u"　　他记住了那个网址，转身离开。"_qs;
    // Without brackets these words are ordinary prose.
    QTest::newRow("unfinished") << u"　　这件事未完待续，明天再说。"_qs
                                << u"　　这件事未完待续，明天再说。"_qs;
    // The search engine's name alone is not enough; the ad rows also have the words about updates.
    QTest::newRow("baidu") << u"　　他用百度搜索了一下。"_qs << u"　　他用百度搜索了一下。"_qs;
    QTest::newRow("report prose") << u"　　章节错误太多，他不想看了。"_qs
                                  << u"　　章节错误太多，他不想看了。"_qs;
    // Opens with the same four characters as several ad rows but names no site, so it has to stay.
    QTest::newRow("one second prose") << u"　　一秒记住这张脸。"_qs << u"　　一秒记住这张脸。"_qs;
}

void TestTextCleaner::shippedRules()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // A LineCleaner is the working side of a shared TextCleaner: it applies the rules to one line
    // at a time and keeps the counts.
    LineCleaner cleaner(shippedCleaning().cleaner);
    QString out;
    const LineOutcome outcome = cleaner.clean(line, out);
    // The expected text decides the outcome: empty means Removed, the same line means Unchanged,
    // and only for the rest is out compared.
    if (expected.isEmpty()) {
        QCOMPARE(outcome, LineOutcome::Removed);
    } else if (expected == line) {
        QCOMPARE(outcome, LineOutcome::Unchanged);
    } else {
        QCOMPARE(outcome, LineOutcome::Changed);
        QCOMPARE(out, expected);
    }
    // The byte prefilter never passes over a line a rule changes.
    for (TextEncoding encoding : {TextEncoding::Gb18030, TextEncoding::Utf8}) {
        // The prefilter reads the file's raw bytes, so the line is tried in both encodings, with a
        // filter made for each.
        const QByteArray bytes = encoding == TextEncoding::Utf8 ? line.toUtf8() : toGb18030(line);
        CleanPrefilter filter(*shippedCleaning().cleaner, encoding);
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        // The check goes one way. A filter that lets through a line no rule changes only costs
        // time, since the rules then decide; one that held back a changed line would leave the ad
        // in the book.
        if (outcome != LineOutcome::Unchanged)
            QVERIFY(filter.mayMatch(p, p + bytes.size()));
    }
}

void TestTextCleaner::requiredLiterals_data()
{
    // literals holds text of which at least one entry must occur in anything the pattern matches.
    // An empty list means that no such text is certain, so no line can be passed over for lacking
    // it.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("literals");
    QTest::newRow("plain") << u"笔趣阁"_qs << QStringList{u"笔趣阁"_qs};
    // Both runs have four characters; the first is the one expected.
    QTest::newRow("longest run") << u"[（(]百度搜索.{0,20}更新最快"_qs
                                 << QStringList{u"百度搜索"_qs};
    // The question mark makes d optional, so only abc is certain.
    QTest::newRow("optional last char") << u"abcd?"_qs << QStringList{u"abc"_qs};
    // b occurs at least once and stays in the run, but the run ends there: abbc matches and does
    // not contain abc.
    QTest::newRow("plus keeps the char") << u"ab+c"_qs << QStringList{u"ab"_qs};
    QTest::newRow("escaped punctuation") << u"a\\.b\\.c"_qs << QStringList{u"a.b.c"_qs};
    // One literal for each alternative, as a matching line needs only one of them.
    QTest::newRow("alternatives") << u"一秒记住|本章未完"_qs
                                  << QStringList{u"一秒记住"_qs, u"本章未完"_qs};
    // A match holds either 笔趣 or 书, so neither is certain; 阁 after the group is.
    QTest::newRow("group content is not required") << u"(?:笔趣|书)阁"_qs << QStringList{u"阁"_qs};
    // The second alternative can match without abc, so naming abc alone would lose lines with
    // digits.
    QTest::newRow("alternative without literal") << u"abc|\\d+"_qs << QStringList();
    // The option also lets ABC match, which a search for abc would miss.
    QTest::newRow("options change matching") << u"(?i)abc"_qs << QStringList();
    QTest::newRow("quoting") << u"\\Qa.b\\E"_qs << QStringList();
    // The first closing bracket belongs to [:alpha:], not to the class. Taken for the class's end,
    // it would leave a bracket in the literal.
    QTest::newRow("posix class") << u"[[:alpha:]]x"_qs << QStringList{u"x"_qs};
    QTest::newRow("class only") << u"[abc]+"_qs << QStringList();
    // The character before a brace is left out of its run. That leaves only a in front, so cd is
    // the longest.
    QTest::newRow("braces") << u"ab{2}cd"_qs << QStringList{u"cd"_qs};
}

void TestTextCleaner::requiredLiterals()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, literals);
    // Qualified because the test method of the same name hides the function inside this class.
    QCOMPARE(Qel3::requiredLiterals(pattern), literals);
}

void TestTextCleaner::scopes()
{
    CleanRule all = rule(u"广告"_qs, false);
    CleanRule book = rule(u"广告"_qs, false);
    book.scope = CleanScope::Book;
    book.scopeValue = u"/books/a.txt"_qs;
    CleanRule site = rule(u"广告"_qs, false);
    site.scope = CleanScope::Site;
    site.scopeValue = u"biquge.com"_qs;
    QVERIFY(ruleAppliesTo(all, u"/books/b.txt"_qs, QString()));
    QVERIFY(ruleAppliesTo(book, u"/books/a.txt"_qs, QString()));
    // Paths are compared after tidying: the detour through .. names the same file.
    QVERIFY(ruleAppliesTo(book, u"/books/../books/a.txt"_qs, QString()));
    // The matching site does not help: a rule for one book looks at the path alone.
    QVERIFY(!ruleAppliesTo(book, u"/books/b.txt"_qs, u"biquge.com"_qs));
    QVERIFY(ruleAppliesTo(site, u"/books/b.txt"_qs, u"biquge.com"_qs));
    // A subdomain counts as the site, and case does not matter.
    QVERIFY(ruleAppliesTo(site, u"/books/b.txt"_qs, u"www.BIQUGE.com"_qs));
    // The end of the name matches, but not at a dot. A plain comparison of endings would wrongly
    // accept it.
    QVERIFY(!ruleAppliesTo(site, u"/books/b.txt"_qs, u"notbiquge.com"_qs));
    QVERIFY(!ruleAppliesTo(site, u"/books/b.txt"_qs, QString()));

    // Through the store: only the rules of this book and its site.
    BookFiles files;
    CleanRuleStore store(files.path(u"rules.json"_qs));
    CleanRule other = site;
    other.scopeValue = u"other.org"_qs;
    other.pattern = u"别的"_qs;
    QVERIFY(store.setUserRules({book, site, other}));
    // Shipped rules apply to all books, so they are switched off to leave only the user's rules in
    // the count below.
    for (const CleanRule &r : CleanRuleStore::shippedRules())
        store.setShippedEnabled(r.id, false);
    const auto cleaner = store.cleanerFor(u"/books/b.txt"_qs, u"m.biquge.com"_qs);
    QVERIFY(cleaner);
    // Of the three user rules, one is for a.txt and one for other.org; the one for biquge.com
    // remains, reached through its subdomain m.
    QCOMPARE(cleaner->rules().size(), 1);
    QCOMPARE(cleaner->rules().first().scope, CleanScope::Site);
    // With no rule left for the book the result is null, not a cleaner without rules, so callers
    // can test the pointer.
    QVERIFY(!store.cleanerFor(u"/books/c.txt"_qs, QString()));
}

void TestTextCleaner::badRulesRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("unbalanced") << u"(abc"_qs << true << u"正则表达式有误"_qs;
    QTest::newRow("bad class") << u"[abc"_qs << true << u"正则表达式有误"_qs;
    // PCRE2 reads such an item at the start of a pattern as a setting of its match limit, so a
    // rule could otherwise meddle with the bound that stops runaway expressions.
    QTest::newRow("limit lifted") << u"(*LIMIT_MATCH=99999999)a"_qs << true << u"(*"_qs;
    // The star also accepts no characters, so this would match at every position of every line.
    QTest::newRow("matches nothing") << u"a*"_qs << true << u"空文字"_qs;
    QTest::newRow("empty text") << QString() << false << u"为空"_qs;
    // Rules see one line at a time, so text with a line end in it could not be found.
    QTest::newRow("line end") << u"a\nb"_qs << false << u"换行"_qs;
}

void TestTextCleaner::badRulesRefused()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, reasonHas);
    const QString problem = cleanRuleProblem(pattern, regex);
    QVERIFY2(problem.contains(reasonHas), qPrintable(problem));
    // A refused rule is left out of the compiled rules.
    QVERIFY(TextCleaner({rule(pattern, regex)}).isEmpty());
}

void TestTextCleaner::runawayExpressionIsStopped()
{
    // Nested repetition on a line that almost matches: exponential backtracking.
    auto cleaner = std::make_shared<const TextCleaner>(
        QList<CleanRule>{rule(u"(a+)+$"_qs, true), rule(u"删掉"_qs, false)});
    LineCleaner lines(cleaner);
    const QString line = QString(40, QLatin1Char('a')) + u"c删掉"_qs;
    QString out;
    // The first rule is given up on this line, but the second one still removes its text.
    QCOMPARE(lines.clean(line, out), LineOutcome::Changed);
    QCOMPARE(out, QString(40, QLatin1Char('a')) + u"c"_qs); // the other rule still works
    // The counts follow the order of the rules. A rule that was stopped is counted under ranAway
    // and not under lines, so it does not look like a hit.
    QCOMPARE(lines.counts().at(0).ranAway, 1);
    QCOMPARE(lines.counts().at(0).lines, 0);

    // A whole book of such lines lays out, and the rule's hits say it ran away.
    BookFiles files;
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QString(30, QLatin1Char('a')) + u"c\r\n"_qs;
    const QString path = files.writeGbk(u"runaway.txt"_qs, text);
    LoadOptions options;
    options.cleaning.cleaner = cleaner;
    // The runaway rule changes nothing and the other rule's text is not in the book, so the pages
    // have to equal those of a load without cleaning.
    QCOMPARE(pagesOf(path, options), pagesOf(path, LoadOptions()));
    QList<RuleHits> hits;
    BookState state;
    // Loaded without a cleaner, because countRuleHits() takes the rules itself and goes over the
    // book's source.
    QVERIFY(LoadBook(state, path).ok);
    QVERIFY(countRuleHits(*state.BookPages.bytes()->source, TextEncoding::Gb18030, 0,
                          cleaner->rules(), hits));
    // One for each of the 50 lines: being stopped on one line does not switch the rule off for the
    // next.
    QCOMPARE(hits.at(0).ranAway, 50);
    QCOMPARE(hits.at(0).lines, 0);
}

void TestTextCleaner::ruleFile()
{
    BookFiles files;
    const QString path = files.path(u"cleanrules.json"_qs);
    {
        CleanRuleStore store(path);
        // There is no file yet, which is no damage: the shipped rules are simply all there is.
        QCOMPARE(store.rules().size(), CleanRuleStore::shippedRules().size());
        CleanRule mine = rule(u"笔趣阁"_qs, false, u"某网"_qs);
        mine.name = u"网站名"_qs;
        QVERIFY(store.setUserRules({mine}));
        QVERIFY(store.setShippedEnabled(u"s-no-popup"_qs, false));
    }
    CleanRuleStore store(path);
    QCOMPARE(store.userRules().size(), 1);
    QCOMPARE(store.userRules().first().pattern, u"笔趣阁"_qs);
    QCOMPARE(store.userRules().first().replacement, u"某网"_qs);
    // The rule was passed without an id; the store gave it one, and it came back from the file.
    QVERIFY(store.userRules().first().id.startsWith(QLatin1Char('u')));
    QVERIFY(!store.isShippedEnabled(u"s-no-popup"_qs));
    // The shipped rules are never in the file: only which are off.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("请记住本"));
    QVERIFY(text.contains("\"shippedOff\""));
    const QList<CleanRule> all = store.rules();
    QCOMPARE(all.size(), CleanRuleStore::shippedRules().size() + 1);
    // The user's rules follow the shipped ones in the list.
    QVERIFY(all.last().pattern == u"笔趣阁"_qs && !all.last().shipped);
    const auto off = std::find_if(all.begin(), all.end(),
                                  [](const CleanRule &r) { return r.id == u"s-no-popup"_qs; });
    // A shipped rule that is switched off stays in the list with enabled false instead of
    // disappearing from it.
    QVERIFY(off != all.end() && !off->enabled);
    // A hand-written file without ids or the optional fields reads.
    files.write(
        u"hand.json"_qs,
        R"({"rules": [{"find": "广告"}, {"find": "x+", "regex": true, "scope": "site", "site": "a.com"}]})");
    CleanRuleStore hand(files.path(u"hand.json"_qs));
    QVERIFY(!hand.wasDamaged());
    QCOMPARE(hand.userRules().size(), 2);
    QCOMPARE(hand.userRules().at(1).scope, CleanScope::Site);
    // The entries have no ids, so the store makes up two, and they must differ for the rules to be
    // told apart.
    QVERIFY(hand.userRules().at(0).id != hand.userRules().at(1).id);
}

void TestTextCleaner::damagedRuleFile()
{
    BookFiles files;
    // Broken off in the middle of the first rule, so the JSON can't be parsed.
    const QString path = files.write(u"cleanrules.json"_qs, "{\"rules\": [ {\"find\": ");
    CleanRuleStore store(path);
    QVERIFY(store.wasDamaged());
    QVERIFY(store.userRules().isEmpty());
    QCOMPARE(store.rules().size(), CleanRuleStore::shippedRules().size()); // shipped still on
    QVERIFY(QFile::exists(path + u".damaged"_qs));
    QFile kept(path + u".damaged"_qs);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{\"rules\": [ {\"find\": "));
    // Written afresh, readable.
    CleanRuleStore again(path);
    // This holds only if the first store, still alive here, has already put a readable file in
    // place of the damaged one.
    QVERIFY(!again.wasDamaged());
}

void TestTextCleaner::layoutIsOfTheCleanedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reflow");
    QTest::addColumn<int>("chunk");

    QString novel;
    for (int c = 1; c <= 30; ++c) {
        novel += QStringLiteral("第%1章 风起\r\n").arg(c);
        for (int p = 0; p < 12; ++p) {
            novel += u"　　他走进屋里，看见桌上放着一封信，信上写着几个字。"_qs;
            // True for paragraphs 1, 6 and 11, which get an ad inside their text.
            if (p % 5 == 1)
                novel += u"（百度搜索 笔趣阁 更新最快）"_qs;
            // From 0 to 33 repeated characters, so the paragraphs wrap to different numbers of
            // rows and the pages break at varied places.
            novel += QString(p * 3, QChar(0x4E00 + p)) + u"。\r\n"_qs;
            if (p % 4 == 2)
                novel += u"　　请记住本站域名：ｗｗｗ．ｘｓ．ｃｏｍ\r\n"_qs;
            // Mixes line ends: the first line ends in LF and the ad after it in a lone CR, while
            // the rest of the book has CR LF. The $ marks are ordinary text that has to survive.
            if (p == 7)
                novel += u"  $B$ 标记 $L$ 在行里\n一秒记住【笔趣阁】，无弹窗\r"_qs;
        }
        novel += u"-->>本章未完，点击下一页继续阅读\r\n\r\n"_qs;
    }
    QString wrapped;
    const QString para = u"天色渐渐暗了下来，远处的山峦隐没在暮色之中，村口的老槐树下坐着几个"
                         u"闲谈的老人，他们说着去年的收成和今年的雨水，孩子们在一旁追逐打闹。"_qs;
    for (int p = 0; p < 200; ++p) {
        const QString text = u"　　"_qs + para.repeated(1 + p % 3)
                             + u"（百度搜索 书名 更新最快）结束了。"_qs;
        // Pieces of 30 full-width characters are 60 columns, the re-flow width of these rows. In
        // paragraphs with three copies the ad starts at 200 and the cut at 210 falls inside it.
        for (qsizetype i = 0; i < text.size(); i += 30)
            wrapped += text.mid(i, 30) + u"\r\n"_qs;
        if (p % 9 == 4)
            wrapped += u"请记住本站域名：m.xs.com\r\n"_qs;
    }
    QString longLines = novel;
    // 9000 characters of two bytes each make a line of 18000 bytes, more than four of the
    // 4096-byte pieces this row reads.
    longLines.insert(500, QString(9000, QChar(0x4E8C)) + u"\r\n请记住本站域名：x.com\r\n"_qs);

    QTest::newRow("novel") << novel << 0 << (1 << 20);
    // A paragraph's opening sentence alone is 26 characters or 52 bytes, so with 37 a piece often
    // ends inside a line, and being odd, also inside a two-byte character.
    QTest::newRow("novel, small pieces") << novel << 0 << 37;
    QTest::newRow("long lines") << longLines << 0 << 4096;
    QTest::newRow("hard-wrapped, re-flowed") << wrapped << 60 << (1 << 20);
    QTest::newRow("hard-wrapped, re-flowed, small pieces") << wrapped << 60 << 101;
    QTest::newRow("novel re-flowed") << novel << 60 << 997;
    // The last line is an ad without a line end, so the book has to finish properly when its last
    // piece is removed.
    QTest::newRow("no end at the end") << novel + u"　　请记住本站域名：x.com"_qs << 0 << 4096;
}

void TestTextCleaner::layoutIsOfTheCleanedText()
{
    QFETCH(QString, text);
    QFETCH(int, reflow);
    QFETCH(int, chunk);
    BookFiles files;
    const QString book = files.writeGbk(u"book.txt"_qs, text);
    const TextCleaning cleaning = shippedCleaning(reflow);
    // The yardstick: the text is cleaned as one string first and then laid out as an ordinary book
    // with default options.
    const QString cleaned = files.writeGbk(u"cleaned.txt"_qs, cleanText(text, cleaning));
    qint32 expectedCount = 0;
    const QList<QString> expected = pagesOf(cleaned, LoadOptions(), &expectedCount);
    // Also rules out a failed load, which pagesOf() returns as a single entry.
    QVERIFY(expected.size() > 2);
    QVERIFY(!joinedPages(expected).contains(u"请记住本站"_qs));

    // Laid out whole, and by the worker with pages made from the index as it grows.
    for (const qint64 background : {qint64(-1), qint64(0)}) {
        LoadOptions options;
        options.cleaning = cleaning;
        options.chunkBytes = chunk;
        // 0 sends a book of any size to the worker, so this small one takes the road of a large
        // one.
        options.backgroundFromBytes = background;
        qint32 count = 0;
        const QList<QString> pages = pagesOf(book, options, &count);
        QCOMPARE(count, expectedCount);
        // value() gives an empty string past the end, so a missing page shows as a failed
        // comparison and not as a crash.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(pages.value(i), expected.at(i));
    }
}

void TestTextCleaner::emptiedLineLeavesNoEmptyLine()
{
    BookFiles files;
    const QString text = u"　　第一段。\r\n　　请记住本站域名：www.xs.com\r\n　　第二段。\r\n"
                         u"  缩进的段落。\r\n  请记住本站域名：x.com\r\n  同样缩进的段落。\r\n"_qs;
    const QString path = files.writeGbk(u"ads.txt"_qs, text);
    LoadOptions options;
    options.cleaning = shippedCleaning();
    // The expected page has the usual single empty row between paragraphs, also where an ad line
    // stood: the removed line leaves neither text nor a second gap.
    const QString page = pagesOf(path, options).value(0);
    QCOMPARE(
        page,
        u"\r\n\r\n　　第一段。\r\n\r\n　　第二段。\r\n\r\n　　缩进的段落。\r\n\r\n同样缩进的段落。"_qs);
}

void TestTextCleaner::reflow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The width is 36 columns, 18 full-width characters. The first two lines have 17 each, close
    // enough to count as wrapped; the third ends its paragraph.
    QTest::newRow("joined")
        << u"　　一二三四五六七八九十一二三四五\n六七八九十一二三四五六七八九十一二\n三四五。\n　　新的段落开始了。\n"_qs
        << u"　　一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五。\n　　新的段落开始了。\n"_qs;
    // The first line fills all 36 columns, yet its full stop outweighs the width.
    QTest::newRow("a sentence end ends the paragraph")
        << u"一二三四五六七八九十一二三四五六七。\n八九十一二三四五六七八九十一二三四五\n"_qs
        << u"一二三四五六七八九十一二三四五六七。\n八九十一二三四五六七八九十一二三四五\n"_qs;
    QTest::newRow("an empty line ends it")
        << u"一二三四五六七八九十一二三四五六七八\n\n九十一二三四五六七八九十一二三四五六\n"_qs
        << u"一二三四五六七八九十一二三四五六七八\n\n九十一二三四五六七八九十一二三四五六\n"_qs;
    QTest::newRow("short lines stay") << u"他说：\n好\n"_qs << u"他说：\n好\n"_qs;
    // Chinese lines are joined directly, but here lazy and dog would become one word, so a space
    // takes the place of the line end.
    QTest::newRow("latin words keep a space")
        << u"the quick brown fox jumps over a lazy\ndog and runs away.\n"_qs
        << u"the quick brown fox jumps over a lazy dog and runs away.\n"_qs;
}

void TestTextCleaner::reflow()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // No cleaner is set: cleanText() has to re-flow without rules.
    TextCleaning cleaning;
    cleaning.reflowWidth = 36;
    QCOMPARE(cleanText(text, cleaning), expected);
}

void TestTextCleaner::guessesHardWrappedBooks()
{
    QString wrapped;
    QString normal;
    const QString para = u"天色渐渐暗了下来，远处的山峦隐没在暮色之中，村口的老槐树下坐着几个"
                         u"闲谈的老人，他们说着去年的收成和今年的雨水。"_qs;
    for (int p = 0; p < 60; ++p) {
        // One line for each paragraph, of varied length and closed by a full stop, as in a book
        // that was never wrapped.
        const QString text = u"　　"_qs + para.left(20 + (p * 7) % 40) + u"。"_qs;
        normal += text + u"\n"_qs;
        const QString longer = u"　　"_qs + para.repeated(2).left(60 + (p * 13) % 50) + u"。"_qs;
        for (qsizetype i = 0; i < longer.size(); i += 25)
            wrapped += longer.mid(i, 25) + u"\n"_qs;
    }
    const Reflow::Guess w = Reflow::guess(wrapped);
    QVERIFY(w.wrapped);
    // The width is in columns: the lines were cut at 25 full-width characters of two columns each.
    QCOMPARE(w.width, 50);
    QVERIFY(!Reflow::guess(normal).wrapped);
    // A normal book re-flowed at any width it offers is unchanged: its lines end sentences.
    TextCleaning cleaning;
    // The floor of 30 makes sure that a re-flow really runs, whatever width the guess gives for a
    // book that is not wrapped.
    cleaning.reflowWidth = std::max(30, Reflow::guess(normal).width);
    QCOMPARE(cleanText(normal, cleaning), normal);
}

void TestTextCleaner::searchAndChaptersSeeCleanedText()
{
    BookFiles files;
    QString text;
    for (int c = 1; c <= 3; ++c) {
        // The ad in the heading has to be gone from the chapter's title and must not count as a
        // search hit either.
        text += QStringLiteral("第%1章 山中（百度搜索 笔趣阁 更新最快）\r\n").arg(c);
        for (int p = 0; p < 40; ++p) {
            text += u"　　笔趣阁里的书很多，他一本一本地看过去。\r\n"_qs;
            text += u"　　一秒记住【笔趣阁 www.biquge.com】，无弹窗免费阅读！\r\n"_qs;
            text += u"　　手机用户请浏览m.biquge.com阅读。\r\n"_qs;
        }
    }
    const QString path = files.writeGbk(u"book.txt"_qs, text);
    for (const qint64 background : {qint64(-1), qint64(0)}) {
        LoadOptions options;
        options.cleaning = shippedCleaning();
        options.backgroundFromBytes = background;
        BookState state;
        QVERIFY(LoadBook(state, path, options).ok);
        state.BookPages.waitForIndex();
        state.BookPages.update();
        const QList<ChapterHeading> chapters = state.BookPages.chapters();
        QCOMPARE(chapters.size(), 3);
        QCOMPARE(chapters.at(1).title, u"第2章 山中"_qs);
        const auto bytes = state.BookPages.bytes();
        QList<SearchHit> hits;
        // Hits arrive in batches, so they are appended; returning true lets the search go on.
        searchBook(*bytes->source, bytes->index, u"笔趣阁"_qs, [&](QList<SearchHit> &&found) {
            hits.append(found);
            return true;
        });
        // Only the story's own: one a paragraph, none in the removed lines or headings.
        QCOMPARE(hits.size(), 120);
        // A hit has to name a page of the cleaned layout, where the story's phrase can be read.
        for (const SearchHit &hit : hits)
            QVERIFY2(state.BookPages.at(hit.page).contains(u"笔趣阁里的书"_qs),
                     qPrintable(QString::number(hit.page)));
        // The callback only appends, so the earlier hits must go first. The next word stands 240
        // times in the file, but only in lines that are removed.
        hits.clear();
        searchBook(*bytes->source, bytes->index, u"biquge"_qs, [&](QList<SearchHit> &&found) {
            hits.append(found);
            return true;
        });
        QVERIFY(hits.isEmpty());
    }
}

QTEST_APPLESS_MAIN(TestTextCleaner)
#include "tst_textcleaner.moc"
