#include "bookfetch/novelsite.h"
#include "support/loopbackhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qel3::Test;

// qel3-fetchbook, the built program, against a generated site on a loopback server.
class TestFetchBookTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeBookNeverOverwriting();
    void chosenRangeAndFile();
    void defaultNameFromAnUnfitTitle();
    void failures_data();
    void failures();
    void interruptedThenResumed();
    void misstatedCharset();
    void hostileTableOfContents_data();
    void hostileTableOfContents();
    void updateThenRebuild();
    void shrunkListKeepsTheBook();
    void twoToolsUpdateOneBook();
    void keptAsSentCleanedOnRequest();

private:
    // Runs the tool in the temporary folder; the event loop turns meanwhile, so the server
    // in this process answers.
    int runTool(const QStringList &arguments, QString *errors = nullptr);
    QByteArray readAll(const QString &name) const;

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    NovelSite m_site;
};

void TestFetchBookTool::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_site = NovelSite();
    m_site.chapterCount = 120;
    m_site.encoding = NovelSite::Encoding::Gbk;
    m_site.serve(*m_server);
}

void TestFetchBookTool::cleanup()
{
    m_process.reset();
    m_server.reset();
    m_dir.reset();
}

int TestFetchBookTool::runTool(const QStringList &arguments, QString *errors)
{
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_dir->path());
    m_process->setProgram(qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-fetchbook"));
    m_process->setArguments(QStringList{"--state-dir", m_dir->filePath(".state")} + arguments);
    QSignalSpy finished(m_process.get(), &QProcess::finished);
    m_process->start();
    if (!m_process->waitForStarted() || !finished.wait(60000)) {
        qWarning("qel3-fetchbook did not run to its end");
        return -1;
    }
    const QString stderrText = QString::fromUtf8(m_process->readAllStandardError());
    if (errors)
        *errors = stderrText;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QByteArray TestFetchBookTool::readAll(const QString &name) const
{
    QFile file(m_dir->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void TestFetchBookTool::wholeBookNeverOverwriting()
{
    const QString url = m_server->url(m_site.tocPath()).toString();
    QString errors;
    QCOMPARE(runTool({"--pause-ms", "0", url}, &errors), 0);
    QVERIFY2(errors.contains(QStringLiteral("[120/120]")), qPrintable(errors));
    QVERIFY(errors.contains(QStringLiteral("《山中岁月》：120 章")));
    QVERIFY(readAll("山中岁月.txt") == m_site.book());
    // The table of contents once, then each chapter once.
    QCOMPARE(m_server->requests().size(), 121);
    QCOMPARE(m_server->requestedPaths().first(), m_site.tocPath());

    // Again: a complete book is never touched, the new one gets the next name.
    QFile mine(m_dir->filePath("山中岁月.txt"));
    QVERIFY(mine.open(QIODevice::Append));
    mine.write("my notes");
    mine.close();
    const QByteArray changed = readAll("山中岁月.txt");
    QCOMPARE(runTool({"--pause-ms", "0", url}, &errors), 0);
    QVERIFY(errors.contains(m_dir->filePath("山中岁月-2.txt"))
            || errors.contains("山中岁月-2.txt"));
    QVERIFY(readAll("山中岁月.txt") == changed);
    QVERIFY(readAll("山中岁月-2.txt") == m_site.book());
}

void TestFetchBookTool::chosenRangeAndFile()
{
    QCOMPARE(runTool({"--pause-ms", "0", "--from", "3", "--to", "10",
                      m_server->url(m_site.tocPath()).toString(), "part.txt"}),
             0);
    QVERIFY(readAll("part.txt") == m_site.book(2, 9));
    QCOMPARE(m_server->requests().size(), 1 + 8);
}

// A title with a folder separator, too long for a file name: the book is still written,
// in the current folder, under the title cut to fit.
void TestFetchBookTool::defaultNameFromAnUnfitTitle()
{
    const QString title = QStringLiteral("上/下卷") + QString(100, QChar(u'长'));
    QString toc = QStringDecoder("GB18030").decode(m_site.tocPage());
    toc.replace(QStringLiteral("<h1>%1</h1>").arg(m_site.bookTitle()),
                QStringLiteral("<h1>%1</h1>").arg(title));
    m_server->addPage("/book/odd.html", QStringEncoder("GB18030").encode(toc),
                      m_site.contentType());
    QString errors;
    QCOMPARE(runTool({"--pause-ms", "0", "--to", "3",
                      m_server->url(QStringLiteral("/book/odd.html")).toString()},
                     &errors),
             0);
    QVERIFY2(errors.contains(title), qPrintable(errors));
    // 240 bytes of UTF-8: room left for "-<number>.txt" within a name's 255.
    const QString name = QStringLiteral("上_下卷") + QString(76, QChar(u'长')) + ".txt";
    QCOMPARE(QDir(m_dir->path()).entryList({"*.txt"}, QDir::Files), QStringList{name});
    QVERIFY(readAll(name) == m_site.book(0, 2));
}

void TestFetchBookTool::failures_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1" is the server's address
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("no address") << QStringList{} << 2 << QStringLiteral("用法不对");
    QTest::newRow("not a web address")
        << QStringList{"ftp://127.0.0.1/book/"} << 2 << QStringLiteral("用法不对");
    QTest::newRow("a negative pause")
        << QStringList{"--pause-ms", "-1", "%1/book/"} << 2 << QStringLiteral("用法不对");
    QTest::newRow("a range past the end")
        << QStringList{"--from", "200", "%1/book/"} << 2 << QStringLiteral("章节范围不对");
    QTest::newRow("no such page") << QStringList{"%1/nothing/"} << 3
                                  << QStringLiteral("目录页打不开（404）");
    QTest::newRow("a page without a chapter list")
        << QStringList{"%1/book/10001.html"} << 3 << QStringLiteral("没有找到章节目录");
    QTest::newRow("a chapter that always fails")
        << QStringList{"--pause-ms", "0", "--retries", "1", "--retry-wait-ms", "10", "%1/book/"}
        << 1 << QStringLiteral("没有下载到：第5章");
}

void TestFetchBookTool::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    m_server->setHandler([this](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (request.pathWithoutQuery() != m_site.chapterPath(4).toUtf8())
            return std::nullopt;
        LoopbackHttpServer::Response response;
        response.status = 500;
        return response;
    });
    const QString base = m_server->url(QString()).toString();
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), base);
    QString errors;
    QCOMPARE(runTool(arguments, &errors), exitCode);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    if (exitCode == 1) {
        QVERIFY(readAll("山中岁月.txt") == m_site.book(0, 3) + m_site.book(5, 119));
        // The last line says so too.
        QVERIFY2(errors.trimmed()
                     .section(QLatin1Char('\n'), -1)
                     .contains(QStringLiteral("119/120 章，书不完整")),
                 qPrintable(errors));
    } else
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{});
}

// Ctrl+C writes the chapters done; the same command again fetches only the rest and
// completes the same file.
void TestFetchBookTool::interruptedThenResumed()
{
    m_server->setHandler(m_site.slowChapters(20));
    const QStringList arguments{"--pause-ms", "0", m_server->url(m_site.tocPath()).toString()};
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_dir->path());
    m_process->setProgram(qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-fetchbook"));
    m_process->setArguments(QStringList{"--state-dir", m_dir->filePath(".state")} + arguments);
    QSignalSpy finished(m_process.get(), &QProcess::finished);
    m_process->start();
    QVERIFY(m_process->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() >= 30, 30000);
    ::kill(pid_t(m_process->processId()), SIGINT);
    QVERIFY(finished.wait(30000));
    QCOMPARE(m_process->exitCode(), 130);
    const QByteArray partial = readAll("山中岁月.txt");
    QVERIFY(!partial.isEmpty() && m_site.book().startsWith(partial.left(100)));
    QVERIFY(partial.size() < m_site.book().size());

    const int before = int(m_server->requests().size());
    QCOMPARE(runTool(arguments), 0);
    QVERIFY(readAll("山中岁月.txt") == m_site.book());
    QVERIFY(!QFile::exists(m_dir->filePath("山中岁月-2.txt")));
    // The table of contents again, and fewer chapters than the whole book.
    const int again = int(m_server->requests().size()) - before;
    QVERIFY2(again < 1 + 120 - 20, qPrintable(QString::number(again)));
}

// A site that moved to UTF-8 and still says gb2312 in its header and pages: the book reads
// as written.
void TestFetchBookTool::misstatedCharset()
{
    NovelSite site;
    site.chapterCount = 12;
    site.encoding = NovelSite::Encoding::Utf8;
    site.declaredCharset = QStringLiteral("gb2312");
    site.serve(*m_server);
    QCOMPARE(runTool({"--pause-ms", "0", m_server->url(site.tocPath()).toString(), "book.txt"}), 0);
    QVERIFY(readAll("book.txt") == site.book());
}

Q_DECLARE_METATYPE(Qel3::Test::LoopbackHttpServer::Response)

// The table of contents from a hostile server: cut short it is no chapter list (before,
// a third of it gave a "complete" book of a third of the chapters, exit 0); dripped it
// ends at the deadline; "busy" with Retry-After is waited for, and the wait is said.
void TestFetchBookTool::hostileTableOfContents_data()
{
    QTest::addColumn<LoopbackHttpServer::Response>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("times"); // the answer is given, then the page

    NovelSite site;
    site.chapterCount = 120;
    site.encoding = NovelSite::Encoding::Gbk;
    LoopbackHttpServer::Response cut;
    cut.body = site.tocPage().left(site.tocPage().size() / 3);
    cut.announcedLength = site.tocPage().size();
    cut.closeAfterBody = true;
    cut.contentType = site.contentType();
    QTest::newRow("cut at a third") << cut << 3 << QStringLiteral("回应不完整") << 1000;

    LoopbackHttpServer::Response drip = cut;
    drip.body = site.tocPage();
    drip.announcedLength = -1;
    drip.closeAfterBody = false;
    drip.dripMs = 10;
    QTest::newRow("a byte every 10 ms") << drip << 3 << QStringLiteral("2 秒内没有下载完") << 1000;

    LoopbackHttpServer::Response busy;
    busy.status = 503;
    busy.headers = {"Retry-After: 1"};
    QTest::newRow("busy, then the page") << busy << 0 << QStringLiteral("网站要求等待 1 秒…") << 1;
}

void TestFetchBookTool::hostileTableOfContents()
{
    QFETCH(LoopbackHttpServer::Response, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, times);
    int asked = 0;
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (request.pathWithoutQuery() != m_site.tocPath().toUtf8() || ++asked > times)
            return std::nullopt;
        return answer;
    });
    QElapsedTimer clock;
    clock.start();
    QString errors;
    QCOMPARE(runTool({"--pause-ms", "0", "--retries", "1", "--retry-wait-ms", "10", "--deadline-ms",
                      "2000", "--to", "5", m_server->url(m_site.tocPath()).toString()},
                     &errors),
             exitCode);
    qInfo("%s: the tool ended after %lld ms", QTest::currentDataTag(), clock.elapsed());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    if (exitCode == 0)
        QVERIFY(readAll("山中岁月.txt") == m_site.book(0, 4));
    else
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{});
}

// --update adds the new chapters to the end of the book, says so, and changes nothing when
// the list changed otherwise; --rebuild then writes the book anew in its place.
void TestFetchBookTool::updateThenRebuild()
{
    const QString url = m_server->url(m_site.tocPath()).toString();
    QCOMPARE(runTool({"--pause-ms", "0", url}), 0);
    const QStringList update{"--pause-ms", "0", "--update", "山中岁月.txt"};

    m_site.chapterCount = 125;
    m_site.serve(*m_server);
    m_server->clearRequests();
    QString errors;
    QCOMPARE(runTool(update, &errors), 0);
    QVERIFY2(errors.contains(QStringLiteral("新增 5 章")), qPrintable(errors));
    QVERIFY(readAll("山中岁月.txt") == m_site.book());
    QCOMPARE(m_server->requests().size(), 1 + 5);

    QCOMPARE(runTool(update, &errors), 0);
    QVERIFY2(errors.contains(QStringLiteral("没有新章节")), qPrintable(errors));

    m_site.chapterCount = 126;
    for (int i = 0; i < m_site.chapterCount; ++i)
        m_site.listOrder.append(i);
    std::swap(m_site.listOrder[10], m_site.listOrder[11]);
    m_site.serve(*m_server);
    QCOMPARE(runTool(update, &errors), 5);
    QVERIFY2(errors.contains(QStringLiteral("目录有变动：")), qPrintable(errors));
    QVERIFY(errors.contains("--rebuild"));
    QVERIFY(readAll("山中岁月.txt") == m_site.book(0, 124));

    QCOMPARE(runTool(update + QStringList{"--rebuild"}, &errors), 0);
    QByteArray rebuilt;
    for (const int i : std::as_const(m_site.listOrder))
        rebuilt += m_site.bookChapter(i);
    QVERIFY2(readAll("山中岁月.txt") == rebuilt, qPrintable(errors));
    QVERIFY(!QFile::exists(m_dir->filePath("山中岁月-2.txt")));

    QFile stranger(m_dir->filePath("别的.txt"));
    QVERIFY(stranger.open(QIODevice::WriteOnly));
    stranger.write("no source");
    stranger.close();
    QCOMPARE(runTool({"--update", "别的.txt"}, &errors), 6);
    QVERIFY(errors.contains(QStringLiteral("无法检查更新")));
    QCOMPARE(runTool({"--update", "别的.txt", url}, &errors), 2);
}

// The site now lists 40 of the book's 120 chapters: --rebuild says that 80 would go and
// changes nothing; with --drop-missing it goes ahead and keeps the old book.
void TestFetchBookTool::shrunkListKeepsTheBook()
{
    const QString url = m_server->url(m_site.tocPath()).toString();
    QCOMPARE(runTool({"--pause-ms", "0", url}), 0);
    const QByteArray before = readAll("山中岁月.txt");
    const QStringList rebuild{"--pause-ms", "0", "--update", "山中岁月.txt", "--rebuild"};

    m_site.chapterCount = 40;
    m_site.serve(*m_server);
    QString errors;
    QCOMPARE(runTool(rebuild, &errors), 5);
    QVERIFY2(errors.contains(QStringLiteral("80 章会从书里去掉")), qPrintable(errors));
    QVERIFY(errors.contains("--drop-missing"));
    QVERIFY(readAll("山中岁月.txt") == before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"山中岁月.txt"});

    QCOMPARE(runTool(rebuild + QStringList{"--drop-missing"}, &errors), 0);
    QVERIFY2(readAll("山中岁月.txt") == m_site.book(), qPrintable(errors));
    QVERIFY(readAll("山中岁月（旧）.txt") == before);
    QVERIFY2(errors.contains(QStringLiteral("山中岁月（旧）.txt")), qPrintable(errors));
    QCOMPARE(runTool({"--update", "山中岁月.txt", "--drop-missing"}, &errors), 2);
}

// Two tools update one book at once: the second says the first is running and changes
// nothing; the new chapters are added once.
void TestFetchBookTool::twoToolsUpdateOneBook()
{
    const QString url = m_server->url(m_site.tocPath()).toString();
    QCOMPARE(runTool({"--pause-ms", "0", url}), 0);
    m_site.chapterCount = 130;
    m_site.serve(*m_server);
    m_server->setHandler(m_site.slowChapters(300));

    QProcess first;
    first.setWorkingDirectory(m_dir->path());
    first.setProgram(qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-fetchbook"));
    first.setArguments(
        {"--state-dir", m_dir->filePath(".state"), "--pause-ms", "0", "--update", "山中岁月.txt"});
    QSignalSpy firstDone(&first, &QProcess::finished);
    first.start();
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestedPaths().contains(m_site.chapterPath(120)), 20000);
    QString errors;
    QCOMPARE(runTool({"--pause-ms", "0", "--update", "山中岁月.txt"}, &errors), 7);
    QVERIFY2(errors.contains(QStringLiteral("正在更新")), qPrintable(errors));
    QVERIFY(firstDone.wait(60000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(readAll("山中岁月.txt") == m_site.book());
}

// A book is written as the site sent its chapters, the site's line included (two chapters:
// too few to tell it is the site's); the reader's 净化 lays it out without it, and --clean
// writes it without it.
void TestFetchBookTool::keptAsSentCleanedOnRequest()
{
    const QString url = m_server->url(m_site.tocPath()).toString();
    QCOMPARE(runTool({"--pause-ms", "0", "--to", "2", url, "sent.txt"}), 0);
    const QString siteLine = QStringLiteral("一秒记住本站地址");
    const QString sent = QStringDecoder("GB18030").decode(readAll("sent.txt"));
    QVERIFY(sent.contains(siteLine));
    const QString story = m_site.paragraphs(0).first();
    QVERIFY(sent.contains(story));

    QCOMPARE(runTool({"--pause-ms", "0", "--to", "2", "--clean", url, "clean.txt"}), 0);
    const QString cleaned = QStringDecoder("GB18030").decode(readAll("clean.txt"));
    QVERIFY(!cleaned.contains(siteLine));
    QVERIFY(cleaned.contains(story));
    QVERIFY(cleaned.contains(QStringLiteral("\r\n")));

    // The reader's layout of the book as sent: the pages without the site's line.
    QProcess paginate;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    paginate.setProcessEnvironment(environment);
    paginate.start(qEnvironmentVariable("QEL3_BIN_DIR") + QStringLiteral("/qel3-paginate"),
                   {"--clean", m_dir->filePath("sent.txt")});
    QVERIFY(paginate.waitForFinished(60000));
    QCOMPARE(paginate.exitCode(), 0);
    const QString pages = QString::fromUtf8(paginate.readAllStandardOutput());
    QVERIFY(!pages.contains(siteLine));
    QVERIFY(pages.contains(story.left(10)));
}

QTEST_GUILESS_MAIN(TestFetchBookTool)
#include "tst_fetchbooktool.moc"
