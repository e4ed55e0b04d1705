// The export tool run as a program: its options, its messages and its exit status.

#include "core/book.h"
#include "core/epubbook.h"
#include "core/textcodec.h"

#include "core/bookfiles.h"

#include <QProcess>
#include <QtTest>

using namespace Qel3;

namespace {

struct Run
{
    // Stays -1 when the tool crashes, so a crash matches none of the statuses the tests expect.
    int exitCode = -1;
    QString error;
};

Run exportTool(const QStringList &arguments, const QString &home = QString())
{
    QProcess process;
    if (!home.isEmpty()) {
        // Its own data folder: the shipped rules and no user's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are set because an XDG_DATA_HOME inherited from the caller would
        // otherwise take precedence over the new HOME.
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        process.setProcessEnvironment(env);
    }
    process.start(qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-export"), arguments);
    process.waitForFinished(60000);
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestExportTool : public QObject
{
    Q_OBJECT

private slots:
    void exports_data();
    void exports();
    void wrongUse_data();
    void wrongUse();
};

// Each row gives the options, the output's name, the chapter titles expected when that output is
// read back, and the message, whose %1 becomes the output's path.
void TestExportTool::exports_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<QString>("message");

    const QStringList all{"第一章 开端", "第二章 继续", "第三章 远行"};
    // No --format here: the ending of the output's name alone has to select EPUB.
    QTest::newRow("EPUB by its name")
        << QStringList() << "out.epub" << all << "已导出 %1（3 个章节）";
    // Chapters 2 and 3 of three are kept, so the message counts 2, and s2t turns 继续 into 繼續 and 远行
    // into 遠行.
    QTest::newRow("TXT in Big5, traditional, a range")
        << QStringList{"--format", "txt", "--encoding", "big5",
                       "--view",   "s2t", "--chapters", "2-3"}
        << "out.txt" << QStringList{"第二章 繼續", "第三章 遠行"} << "已导出 %1（2 个章节）";
    // A range with no end runs to the last chapter: "3-" of three chapters leaves one.
    QTest::newRow("--clean: the site's line goes")
        << QStringList{"--clean", "--chapters", "3-"} << "out.epub" << QStringList{"第三章 远行"}
        << "已导出 %1（1 个章节）";
}

void TestExportTool::exports()
{
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    QFETCH(QStringList, chapters);
    QFETCH(QString, message);
    BookFiles files;
    // The site's line sits in chapter 3, which the range of every row takes in. A row that left
    // chapter 3 out without --clean would fail the last check, which expects the line to be there.
    const QString book = files.writeGbk(
        QStringLiteral("b.txt"),
        QStringLiteral("第一章 开端\r\n　　一。\r\n第二章 继续\r\n　　二。\r\n"
                       "第三章 远行\r\n请记住本站域名：biquge.com\r\n　　三。\r\n"));
    const Run run = exportTool(options + QStringList{book, files.path(out)}, files.path({}));
    QCOMPARE(run.exitCode, 0);
    // The message of a successful export is expected on standard error too.
    QCOMPARE(run.error.trimmed(), message.arg(files.path(out)));
    BookState state;
    // The output is judged by loading it as a book, so the same checks serve EPUB and TXT,
    // whatever the encoding.
    QVERIFY(LoadBook(state, files.path(out)).ok);
    QStringList titles;
    for (const ChapterHeading &c : std::as_const(state.Chapters))
        titles.append(c.title);
    QCOMPARE(titles, chapters);
    // Checks both ways: with --clean the site's name must be gone, without it the name must
    // survive, which shows that the option is what removes it.
    QCOMPARE(state.BookPages.toList().join(QString()).contains(QStringLiteral("biquge")),
             !options.contains(QStringLiteral("--clean")));
}

void TestExportTool::wrongUse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("no files") << QStringList() << 2 << "需要一个书文件和一个输出文件";
    // The files a and b need not exist: a wrong option has to be reported as such (2) and not as a
    // missing book (1).
    QTest::newRow("bad range") << QStringList{"--chapters", "5-2", "a", "b"} << 2
                               << "--chapters 的格式是 A-B（从 1 数起，A 不大于 B）";
    QTest::newRow("bad encoding") << QStringList{"--encoding", "latin1", "a", "b"} << 2
                                  << "--encoding 只能是 gb18030、utf-8 或 big5";
    QTest::newRow("missing book") << QStringList{"/nonexistent/b.txt", "/tmp/x.epub"} << 1
                                  << "找不到文件：/nonexistent/b.txt";
}

// A wrong use says what is wrong (status 2); a book that cannot be read, why (status 1).
void TestExportTool::wrongUse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const Run run = exportTool(arguments);
    QCOMPARE(run.exitCode, status);
    // Only the first line is compared; the tool may print more below it.
    QCOMPARE(run.error.section(u'\n', 0, 0), message);
}

QTEST_GUILESS_MAIN(TestExportTool)
#include "tst_exporttool.moc"
