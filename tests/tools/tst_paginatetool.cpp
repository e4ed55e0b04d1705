// qel3-paginate: the page table as JSON, the summary, the search, failures and their exit status, a
// book the user may not read, and a book of many pages within little memory.

#include "core/bookfiles.h"

#include "core/bookexport.h"
#include "core/pagelayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qel3;

namespace {

QString toolPath()
{
    return qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-paginate");
}

// The exit code is -1 after a crash or when the tool did not finish in time. The object is empty
// when the output is not a JSON object, so a check of its values fails without further handling.
struct ToolRun
{
    int exitCode = -1;
    QJsonObject json;
    QByteArray output;
};

// childSetup runs in the child process, after the fork and before the tool replaces it. Changes of
// user or limits made there leave the test itself as it was, and it should make only calls that
// are allowed between fork and exec.
ToolRun runTool(const QStringList &arguments,
                const std::function<void()> &childSetup = std::function<void()>())
{
    QProcess process;
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start(toolPath(), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.json = QJsonDocument::fromJson(run.output).object();
    return run;
}

// True when the user nobody can run the tool from where it was built.
bool reachableByAnyone(const QString &file)
{
    QFileInfo info(file);
    if (!(info.permissions() & QFileDevice::ExeOther))
        return false;
    // Execute permission on the file is not enough: each folder on the way needs its search bit
    // for others as well. With /a/b/tool, both /a/b and /a are looked at, and one closed folder is
    // enough for false.
    for (QDir dir = info.dir(); !dir.isRoot(); dir.cdUp()) {
        if (!(QFileInfo(dir.absolutePath()).permissions() & QFileDevice::ExeOther))
            return false;
    }
    return true;
}

} // namespace

class TestPaginateTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageTable();
    void summary();
    void chapters();
    void find();
    void failure_data();
    void failure();
    void usage();
    void accessDenied();
    void manyPagesInLittleMemory();
};

void TestPaginateTool::initTestCase()
{
    // A failure here keeps Qt Test from running the other tests, so a tool that was not built
    // shows up once, with its path.
    QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
}

// Holds the tool's output against the same book loaded within the test, so the two must agree page
// by page.
void TestPaginateTool::pageTable()
{
    BookFiles files;
    // The quotes, the backslash and the tab need escaping in JSON; they must come back unchanged.
    const QString text = QStringLiteral("  第一章 \"引号\" \\ \t\r\n") + QString(30, u'字')
                         + "\r\n";
    const QString path = files.writeGbk(QStringLiteral("书.txt"), text);
    const ToolRun run = runTool({path});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.endsWith("}\n"), run.output.constData());

    BookState state;
    {
        const LoadResult loaded = LoadBook(state, path);
        QVERIFY2(loaded.ok, qPrintable(loaded.error));
    }
    QCOMPARE(run.json.value("pageCount").toInt(), state.PageCount);
    QCOMPARE(run.json.value("encoding").toString(), QStringLiteral("GB18030"));
    const QJsonArray pages = run.json.value("pages").toArray();
    // The table has one entry more than pageCount, so the entry at index i is page i and the last
    // one, at pageCount, is the END page.
    QCOMPARE(pages.size(), state.PageCount + 1);
    for (qsizetype i = 0; i < pages.size(); ++i)
        QCOMPARE(pages.at(i).toString(), state.BookPages.at(i));
    QCOMPARE(pages.last().toString(), QStringLiteral("　　------END------　　"));
    QVERIFY(!run.json.contains("error"));
}

void TestPaginateTool::summary()
{
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"),
                                     QStringLiteral("第一行\r\n").toUtf8());
    const ToolRun run = runTool({QStringLiteral("--summary"), path});
    QCOMPARE(run.exitCode, 0);
    // The keys come sorted, so the order in which the tool writes them does not matter; "pages"
    // must be absent.
    QCOMPARE(run.json.keys(), (QStringList{"encoding", "pageCount"}));
    QCOMPARE(run.json.value("pageCount").toInt(), 2);
    QCOMPARE(run.json.value("encoding").toString(), QStringLiteral("UTF-8"));
}

void TestPaginateTool::chapters()
{
    BookFiles files;
    QString text = QStringLiteral("　　第一章 \"风起\"\r\n");
    // Each of these paragraphs names a chapter in mid-sentence and must not count as a heading.
    // Together they also push the second heading on to page 3.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("　　他翻到第三章，看了很久。\r\n");
    text += QStringLiteral("第二章 云涌\r\n");
    const QString path = files.writeGbk(QStringLiteral("book.txt"), text);
    const ToolRun run = runTool({QStringLiteral("--chapters"), path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.json.keys(), QStringList{"chapters"});
    const QJsonArray expected{
        QJsonObject{{"title", QStringLiteral("第一章 \"风起\"")}, {"page", 1}, {"level", 1}},
        QJsonObject{{"title", QStringLiteral("第二章 云涌")}, {"page", 3}, {"level", 1}},
    };
    QCOMPARE(run.json.value("chapters").toArray(), expected);
    // By a rule of one's own.
    const ToolRun ruled = runTool(
        {QStringLiteral("--chapters"), QStringLiteral("--rule"), QStringLiteral("云涌$"), path});
    QCOMPARE(ruled.exitCode, 0);
    // The rule takes the place of the built-in ones: 第一章, which it does not match, is no longer
    // listed.
    QCOMPARE(ruled.json.value("chapters").toArray(), QJsonArray{expected.at(1)});

    // The same book as EPUB: its table of contents, its pages.
    const QString epub = files.path(QStringLiteral("book.epub"));
    QVERIFY(exportBook(path, epub, ExportOptions()).ok);
    const ToolRun fromEpub = runTool({QStringLiteral("--chapters"), epub});
    QCOMPARE(fromEpub.exitCode, 0);
    // Export and reading back must keep titles, levels and page numbers, so the list made for the
    // text file serves here too.
    QCOMPARE(fromEpub.json.value("chapters").toArray(), expected);
    const ToolRun pages = runTool({epub});
    QCOMPARE(pages.exitCode, 0);
    QCOMPARE(pages.json.value("pageCount").toInt(), 4);
    QVERIFY(pages.json.value("pages").toArray().at(3).toString().contains(
        QStringLiteral("第二章 云涌")));

    const QString plain = files.writeGbk(QStringLiteral("plain.txt"), QStringLiteral("正文。\r\n"));
    QCOMPARE(runTool({QStringLiteral("--chapters"), plain}).json.value("chapters").toArray(),
             QJsonArray());

    const ToolRun missing = runTool({QStringLiteral("--chapters"), files.path("missing.txt")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.json.value("chapters").toArray(), QJsonArray());
    QVERIFY(missing.json.value("error").toString().contains(QStringLiteral("missing.txt")));
}

// The hits in book order with the page each starts on (one over a display-line break, one
// over two paragraphs that is none, one out of step with the GBK characters, the word's
// full-width and capital forms), and failures.
void TestPaginateTool::find()
{
    BookFiles files;
    // In GBK 霸亩痢 is B0D4 C4B6 C1A1, and 阅读 is D4C4 B6C1: the word's bytes lie inside, one byte
    // off. A search that ignored character bounds would report a false hit on page 1. The 阅 and 读
    // split by the line end must not match either.
    QString text = QStringLiteral("霸亩痢QEL3阅\r\n读");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("　　他翻到第三章，看了很久。\r\n");
    // With 21 times 风 and then 开始, 阅 is character 24 of the paragraph and 读 is 25, which puts the
    // display-line break between them.
    text += QString(21, u'风') + QStringLiteral("开始阅读 Ｑｅｌ３\r\n");
    const QString path = files.writeGbk(QStringLiteral("book.txt"), text);

    const ToolRun run = runTool({QStringLiteral("--find"), QStringLiteral("阅读"), path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.json.keys(), QStringList{"hits"});
    // The context begins eight characters before the hit (six 风 and 开始) and here runs to the end
    // of the paragraph.
    const QJsonArray expected{
        QJsonObject{{"page", 3}, {"context", QStringLiteral("风风风风风风开始阅读 Ｑｅｌ３")}},
    };
    QCOMPARE(run.json.value("hits").toArray(), expected);

    const QJsonArray latin = runTool({"--find", "qel3", path}).json.value("hits").toArray();
    QCOMPARE(latin.size(), 2);
    QCOMPARE(latin.at(0).toObject().value("page").toInt(), 1);
    // The context shows the book's own spelling, not the word searched for, and stops at the
    // paragraph's end.
    QCOMPARE(latin.at(0).toObject().value("context").toString(), QStringLiteral("霸亩痢QEL3阅"));
    QCOMPARE(latin.at(1).toObject().value("page").toInt(), 3);

    const ToolRun none = runTool({QStringLiteral("--find"), QStringLiteral("不在书中"), path});
    // Finding nothing is a success with an empty list; only a book that cannot be read gives
    // status 1.
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.json.value("hits").toArray(), QJsonArray());

    const ToolRun missing = runTool({"--find", "abc", files.path("missing.txt")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.json.value("hits").toArray(), QJsonArray());
    QVERIFY(missing.json.value("error").toString().contains(QStringLiteral("missing.txt")));
    // Two modes at once are a wrong use, although the book exists.
    QCOMPARE(runTool({"--find", "abc", "--chapters", path}).exitCode, 2);
}

void TestPaginateTool::failure_data()
{
    QTest::addColumn<bool>("summary");
    QTest::newRow("full") << false;
    QTest::newRow("summary") << true;
}

// A book that cannot be loaded still gives JSON of the usual shape: pageCount is 1 and the full
// form has two empty pages, which keeps the rule of pageCount + 1 entries.
void TestPaginateTool::failure()
{
    QFETCH(bool, summary);
    BookFiles files;
    const QString path = files.path(QStringLiteral("missing.txt"));
    const ToolRun run = runTool(summary ? QStringList{path, "--summary"} : QStringList{path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.json.value("pageCount").toInt(), 1);
    QVERIFY(run.json.value("error").toString().contains(path));
    if (summary)
        QVERIFY(!run.json.contains("pages"));
    else
        QCOMPARE(run.json.value("pages").toArray(), (QJsonArray{QString(), QString()}));
}

void TestPaginateTool::usage()
{
    QCOMPARE(runTool({}).exitCode, 2);
    QCOMPARE(runTool({"a.txt", "b.txt"}).exitCode, 2);
    QCOMPARE(runTool({"--chapters", "--summary", "a.txt"}).exitCode, 2);
}

void TestPaginateTool::accessDenied()
{
    BookFiles files;
    const QString path = files.writeGbk(QStringLiteral("secret.txt"), QStringLiteral("abc"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    std::function<void()> asNobody;
    if (::geteuid() == 0) {
        // Root reads anything: read as the user nobody instead.
        if (!reachableByAnyone(toolPath()))
            QSKIP("the tool's folder is not open to other users");
        // Opens the folder to others for reading and searching, so that the refusal comes from the
        // file and not from the folder around it.
        QVERIFY(QFile::setPermissions(files.path(QString()), QFileDevice::Permissions(0x7755)));
        asNobody = [] {
            // The group goes first, since a process that has given up root may no longer change
            // it. Status 99 makes the test fail when the switch does not work, where going on as
            // root would read the file.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        };
    }
    const ToolRun run = runTool({path}, asNobody);
    QCOMPARE(run.exitCode, 1);
    const QString error = run.json.value("error").toString();
    QVERIFY2(error.contains(QStringLiteral("拒绝访问")) && error.contains(path), qPrintable(error));
    QCOMPARE(run.json.value("pageCount").toInt(), 1);
}

// A book of many pages within little memory: the table keeps a few bytes a page and no
// text, so the 444,445 pages of a 16 MB book of one-letter lines lay out within 100 MB of
// address space (they once needed about six times the file).
void TestPaginateTool::manyPagesInLittleMemory()
{
    if (isSanitizedBuild())
        QSKIP("the sanitizers need far more address space than the limit allows");
    BookFiles files;
    const QString big = files.write(QStringLiteral("big.txt"), QByteArray("a\r").repeated(8000000));
    const QString small = files.write(QStringLiteral("small.txt"), QByteArray("abc"));
    const auto limited = [] {
        // 100 << 20 is 104,857,600 bytes. The limit is set in the child and carries over to the
        // tool, so the test itself can still hold the 16,000,000 bytes of the big book.
        const rlimit limit{rlim_t(100) << 20, rlim_t(100) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    // A tiny book under the same limit comes first: once it passes, a failure with the big one is
    // due to the book's size and not to the tool's libraries.
    const ToolRun control = runTool({small, "--summary"}, limited);
    if (control.exitCode != 0)
        QSKIP("the tool does not start within 100 MB of address space here");
    const ToolRun run = runTool({big, "--summary"}, limited);
    QCOMPARE(run.exitCode, 0);
    // 8,000,001 divided by 18 is 444,444.5, which rounded up gives the 444,445 pages named above.
    QCOMPARE(run.json.value("pageCount").toInt(), int(PageLayout::pageCountFor(8000001, 18)));
}

QTEST_GUILESS_MAIN(TestPaginateTool)
#include "tst_paginatetool.moc"
