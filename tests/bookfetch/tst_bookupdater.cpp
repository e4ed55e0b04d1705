#include "bookfetch/bookupdater.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/fetchstate.h"
#include "bookfetch/novelsite.h"
#include "support/loopbackhttpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

FetchSettings quickSettings()
{
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.timeoutMs = 5000;
    settings.retryWaitMs = 20;
    return settings;
}

QStringList titles(const QList<PageLink> &links)
{
    QStringList texts;
    for (const PageLink &link : links)
        texts.append(link.text);
    return texts;
}

} // namespace

// Tables of contents over several pages, and updating a book downloaded before, against
// generated sites on a loopback server.
class TestBookUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listOverPages_data();
    void listOverPages();
    void listPagesBounded();
    void compareLists_data();
    void compareLists();
    void updateAppendsNewChapters();
    void updateAfterACutConnection();
    void reorderedListAppendsNothing();
    void movedBookFoundByContent();
    void requestsOfAnUpdate();
    void shrunkListKeepsTheChapters();
    void oneUpdatePerBook();
    void crashBetweenBookAndRecord_data();
    void crashBetweenBookAndRecord();
    void endCutByTheUser();
    void editedBeginningFoundByItsEnd();

private:
    ChapterList fetchList(const NovelSite &site);
    // Downloads the site's book as "下载全书" does; returns its path.
    QString download(const NovelSite &site);
    bool runUpdate(BookUpdater &updater, const QString &path, bool rebuild = false,
                   const FetchSettings &settings = quickSettings());
    QStringList chapterPathsAsked() const;

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBookUpdater::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBookUpdater::cleanup()
{
    m_network.reset();
    m_server.reset();
    m_dir.reset();
}

ChapterList TestBookUpdater::fetchList(const NovelSite &site)
{
    ChapterListFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    QSignalSpy finished(&fetcher, &ChapterListFetcher::finished);
    fetcher.start(m_server->url(site.tocPath()));
    if (!finished.wait(30000) || !finished.at(0).at(0).toBool()) {
        qWarning("No chapter list: %s", qPrintable(fetcher.errorString()));
        return {};
    }
    return fetcher.list();
}

QString TestBookUpdater::download(const NovelSite &site)
{
    BookJob job;
    job.tableOfContents = m_server->url(site.tocPath());
    job.title = site.bookTitle();
    job.chapters = fetchList(site).chapters;
    job.outputPath = uniqueBookPath(m_dir->path(), site.bookTitle());
    BookFetcher fetcher(m_network.get());
    fetcher.setSettings(quickSettings());
    fetcher.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy finished(&fetcher, &BookFetcher::finished);
    fetcher.start(job);
    if (!finished.wait(60000) || !fetcher.failedChapters().isEmpty())
        return {};
    return fetcher.outputPath();
}

bool TestBookUpdater::runUpdate(BookUpdater &updater, const QString &path, bool rebuild,
                                const FetchSettings &settings)
{
    updater.setSettings(settings);
    updater.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy finished(&updater, &BookUpdater::finished);
    if (rebuild)
        updater.rebuild(path);
    else
        updater.update(path);
    return finished.wait(60000) && finished.size() == 1 && !updater.isRunning();
}

QStringList TestBookUpdater::chapterPathsAsked() const
{
    QStringList paths;
    for (const QString &path : m_server->requestedPaths()) {
        if (!path.contains(QLatin1String("index")) && path != QLatin1String("/book/"))
            paths.append(path);
    }
    return paths;
}

// Both shapes of a list split over pages, with the newest chapters repeated above the
// list on every page: every chapter once, in order, and each list page asked for once.
void TestBookUpdater::listOverPages_data()
{
    QTest::addColumn<NovelSite::Paging>("paging");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("latest");

    QTest::newRow("下一页 links, 3 pages, 最新章节 block")
        << NovelSite::Paging::Links << 250 << 100 << 12;
    QTest::newRow("a <select> of pages, 3 pages, 最新章节 block")
        << NovelSite::Paging::Select << 250 << 100 << 12;
    QTest::newRow("下一页 links, 9 pages, a last page shorter than the block")
        << NovelSite::Paging::Links << 165 << 20 << 12;
    QTest::newRow("one page with the block") << NovelSite::Paging::Links << 60 << 0 << 12;
}

void TestBookUpdater::listOverPages()
{
    QFETCH(NovelSite::Paging, paging);
    QFETCH(int, chapters);
    QFETCH(int, perPage);
    QFETCH(int, latest);
    NovelSite site;
    site.chapterCount = chapters;
    site.chaptersPerListPage = perPage;
    site.paging = paging;
    site.latestBlock = latest;
    site.serve(*m_server);

    const ChapterList list = fetchList(site);
    QCOMPARE(list.bookTitle, site.bookTitle());
    QStringList expected;
    for (int i = 0; i < chapters; ++i)
        expected.append(site.chapterTitle(i));
    QCOMPARE(titles(list.chapters), expected);
    QCOMPARE(list.chapters.last().url, m_server->url(site.chapterPath(chapters - 1)));

    QStringList pages;
    for (int p = 0; p < site.listPageCount(); ++p)
        pages.append(site.listPagePath(p));
    QStringList asked = m_server->requestedPaths();
    QCOMPARE(asked.size(), pages.size());
    asked.sort();
    pages.sort();
    QCOMPARE(asked, pages);
}

// A list page that links on to another book, to another site, or round in a circle is not
// followed; and no more than the most pages are read.
void TestBookUpdater::listPagesBounded()
{
    NovelSite site;
    site.chapterCount = 60;
    site.chaptersPerListPage = 20;
    site.serve(*m_server);
    // The last page's "下一页" leads to another book's list, and its "尾页" elsewhere.
    QByteArray last = site.tocPage(2);
    last.replace("<div class=\"pages\">",
                 "<div class=\"pages\"><a href=\"/other/index_2.html\">下一页</a> "
                 "<a href=\"http://127.0.0.2/book/index_9.html\">尾页</a> "
                 "<a href=\"/book/index_2.html#top\">2</a> ");
    m_server->addPage(site.listPagePath(2), last, site.contentType());

    const ChapterList list = fetchList(site);
    QCOMPARE(list.chapters.size(), 60);
    QCOMPARE(m_server->requestedPaths().size(), 3);

    // At most so many pages, however many the site names.
    ChapterListPages pages(m_server->url(site.tocPath()), 2);
    pages.add(m_server->url(site.tocPath()),
              findChapterList(QString::fromUtf8(site.tocPage(0)), m_server->url(site.tocPath())));
    QVERIFY(pages.hasNext());
    pages.takeNext();
    QVERIFY(!pages.hasNext());
}

void TestBookUpdater::compareLists_data()
{
    QTest::addColumn<QString>("held");   // chapter numbers, "t" after one: its title changed
    QTest::addColumn<QString>("listed"); // chapter numbers in the list's order
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("message");

    QTest::newRow("grown at the end") << "1 2 3"
                                      << "1 2 3 4 5"
                                      << "4 5"
                                      << "";
    QTest::newRow("nothing new") << "1 2 3"
                                 << "1 2 3"
                                 << ""
                                 << "";
    QTest::newRow("a range held, the chapters before it not") << "3 4"
                                                              << "1 2 3 4 5"
                                                              << "5"
                                                              << "";
    QTest::newRow("two swapped") << "1 2 3 4"
                                 << "1 3 2 4 5"
                                 << "5" << QStringLiteral("目录有变动：1 章换了位置");
    QTest::newRow("one gone, one renamed, one put between")
        << "1 2 3t 4"
        << "1 3 9 4 5"
        << "5" << QStringLiteral("目录有变动：少了 1 章，1 章改了标题，中间多了 1 章");
}

void TestBookUpdater::compareLists()
{
    QFETCH(QString, held);
    QFETCH(QString, listed);
    QFETCH(QString, added);
    QFETCH(QString, message);
    const auto links = [](const QString &numbers) {
        QList<PageLink> list;
        for (QString n : numbers.split(u' ', Qt::SkipEmptyParts)) {
            const bool retitled = n.endsWith(u't');
            n.remove(u't');
            list.append({QStringLiteral("第%1章%2").arg(n, retitled ? QStringLiteral(" 旧") : ""),
                         QUrl(QStringLiteral("http://site.example/book/%1.html").arg(n))});
        }
        return list;
    };
    const ChapterListChanges changes = compareChapterLists(links(held), links(listed));
    QCOMPARE(titles(changes.added), titles(links(added)));
    QCOMPARE(changes.describe(), message);
    QCOMPARE(changes.onlyAdded(), message.isEmpty());
}

// A book of 30 chapters, the site at 35: exactly the 5 new chapters are fetched and added
// to the end; the book is the site's 35 chapters. Then nothing new.
void TestBookUpdater::updateAppendsNewChapters()
{
    NovelSite site;
    site.chapterCount = 30;
    site.chaptersPerListPage = 12;
    site.latestBlock = 6;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    QVERIFY(readAll(path) == site.book());

    site.chapterCount = 35;
    site.serve(*m_server);
    m_server->clearRequests();
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::Updated);
    QCOMPARE(updater.message(), QStringLiteral("新增 5 章"));
    QVERIFY(readAll(path) == site.book());
    QStringList fetched;
    for (int i = 30; i < 35; ++i)
        fetched.append(site.chapterPath(i));
    QStringList asked = chapterPathsAsked();
    asked.sort();
    QCOMPARE(asked, fetched);
    QCOMPARE(m_server->requests().size(), site.listPageCount() + 5);
    QCOMPARE(updater.requestCount(), site.listPageCount() + 5);

    m_server->clearRequests();
    BookUpdater again(m_network.get());
    QVERIFY(runUpdate(again, path));
    QCOMPARE(again.outcome(), BookUpdater::Outcome::NoNewChapters);
    QCOMPARE(again.message(), QStringLiteral("没有新章节"));
    QVERIFY(chapterPathsAsked().isEmpty());
    QVERIFY(readAll(path) == site.book());
}

// The connection breaks off in the middle of a new chapter: the book stays as it was, and
// the next update fetches only what did not come.
void TestBookUpdater::updateAfterACutConnection()
{
    NovelSite site;
    site.chapterCount = 20;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    const QByteArray before = readAll(path);

    site.chapterCount = 25;
    site.serve(*m_server);
    const QByteArray cutPath = site.chapterPath(23).toUtf8();
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (request.pathWithoutQuery() != cutPath)
            return std::nullopt;
        LoopbackHttpServer::Response response;
        response.body = site.chapterPage(23).left(300);
        response.announcedLength = 100000;
        return response;
    });
    BookUpdater updater(m_network.get());
    FetchSettings settings = quickSettings();
    settings.timeoutMs = 1500;
    settings.retries = 0;
    QVERIFY(runUpdate(updater, path, false, settings));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::ChaptersMissing);
    QVERIFY2(updater.message().contains(QStringLiteral("书没有改动")),
             qPrintable(updater.message()));
    QVERIFY(readAll(path) == before);

    m_server->setHandler({});
    m_server->clearRequests();
    BookUpdater again(m_network.get());
    QVERIFY(runUpdate(again, path));
    QCOMPARE(again.outcome(), BookUpdater::Outcome::Updated);
    QCOMPARE(again.message(), QStringLiteral("新增 5 章"));
    QVERIFY(readAll(path) == site.book());
    QCOMPARE(chapterPathsAsked(), QStringList{site.chapterPath(23)});
}

// Two chapters change places in the list: nothing is added, the change is told; a rebuild
// then writes the book in the list's new order in its place.
void TestBookUpdater::reorderedListAppendsNothing()
{
    NovelSite site;
    site.chapterCount = 20;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    const QByteArray before = readAll(path);

    site.chapterCount = 22;
    for (int i = 0; i < site.chapterCount; ++i)
        site.listOrder.append(i);
    std::swap(site.listOrder[5], site.listOrder[6]);
    site.serve(*m_server);
    m_server->clearRequests();
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::ListChanged);
    QVERIFY2(updater.message().startsWith(QStringLiteral("目录有变动：1 章换了位置")),
             qPrintable(updater.message()));
    QCOMPARE(updater.changes().changeCount(), 1);
    QVERIFY(readAll(path) == before);
    QVERIFY(chapterPathsAsked().isEmpty());

    BookUpdater rebuilt(m_network.get());
    QVERIFY(runUpdate(rebuilt, path, true));
    QCOMPARE(rebuilt.outcome(), BookUpdater::Outcome::Rebuilt);
    QByteArray expected;
    for (const int i : std::as_const(site.listOrder))
        expected += site.bookChapter(i);
    QVERIFY(readAll(path) == expected);
    // The rebuilt book updates as any other.
    BookUpdater after(m_network.get());
    QVERIFY(runUpdate(after, path));
    QCOMPARE(after.outcome(), BookUpdater::Outcome::NoNewChapters);
}

// A book moved and renamed is known again by its content; a book that was never
// downloaded has no source.
void TestBookUpdater::movedBookFoundByContent()
{
    NovelSite site;
    site.chapterCount = 12;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    QVERIFY(QDir().mkpath(m_dir->filePath("elsewhere")));
    const QString moved = m_dir->filePath("elsewhere/改名了.txt");
    QVERIFY(QFile::rename(path, moved));

    site.chapterCount = 14;
    site.serve(*m_server);
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, moved));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::Updated);
    QVERIFY(readAll(moved) == site.book());
    QVERIFY(!QFile::exists(path));
    // Known under its new name from now on, also after the update changed its end.
    QVERIFY(BookUpdater::canUpdate(m_dir->filePath("state"), moved));
    QCOMPARE(QDir(m_dir->filePath("state/sources"))
                 .entryList({QStringLiteral("*.json")}, QDir::Files)
                 .size(),
             1);

    const QString stranger = m_dir->filePath("别的书.txt");
    QFile file(stranger);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(site.book(3, 5));
    file.close();
    QVERIFY(!BookUpdater::canUpdate(m_dir->filePath("state"), stranger));
    BookUpdater none(m_network.get());
    QVERIFY(runUpdate(none, stranger));
    QCOMPARE(none.outcome(), BookUpdater::Outcome::NoSource);
}

// A book of 2,000 chapters whose list spans 20 pages, 3 chapters new: the update asks for
// the list pages and the 3 new chapters, nothing more.
void TestBookUpdater::requestsOfAnUpdate()
{
    NovelSite site;
    site.chapterCount = 2000;
    site.chaptersPerListPage = 100;
    site.latestBlock = 12;
    site.chapterChars = 300;
    const QString path = m_dir->filePath("book.txt");
    {
        QFile book(path);
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(site.book());
    }
    BookSource source;
    source.bookPath = path;
    source.tableOfContents = m_server->url(site.tocPath());
    source.title = site.bookTitle();
    for (int i = 0; i < site.chapterCount; ++i)
        source.chapters.append({site.chapterTitle(i), m_server->url(site.chapterPath(i))});
    QVERIFY(source.save(m_dir->filePath("state"), readAll(path)));

    site.chapterCount = 2003;
    site.serve(*m_server);
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::Updated);
    QCOMPARE(updater.message(), QStringLiteral("新增 3 章"));
    QVERIFY(readAll(path) == site.book());
    const int listPages = site.listPageCount();
    QCOMPARE(listPages, 21);
    QCOMPARE(m_server->requests().size(), listPages + 3);
    QCOMPARE(updater.requestCount(), listPages + 3);
    qInfo("An update of 2,000 chapters (%d list pages) with 3 new: %d requests", listPages,
          updater.requestCount());
}

// The site drops 20 of 30 chapters: the update changes nothing, a rebuild says how many
// would go and changes nothing either; a rebuild told to drop them keeps the old book.
void TestBookUpdater::shrunkListKeepsTheChapters()
{
    NovelSite site;
    site.chapterCount = 30;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    const QByteArray before = readAll(path);

    site.chapterCount = 10;
    site.serve(*m_server);
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::ListChanged);
    QVERIFY2(updater.message().contains(QStringLiteral("少了 20 章")),
             qPrintable(updater.message()));

    BookUpdater rebuild(m_network.get());
    QVERIFY(runUpdate(rebuild, path, true));
    QCOMPARE(rebuild.outcome(), BookUpdater::Outcome::FewerChapters);
    QVERIFY2(rebuild.message().contains(QStringLiteral("20 章会从书里去掉")),
             qPrintable(rebuild.message()));
    QVERIFY(readAll(path) == before);
    QVERIFY(rebuild.oldBookPath().isEmpty());

    BookUpdater drop(m_network.get());
    drop.setSettings(quickSettings());
    drop.setStateDirectory(m_dir->filePath("state"));
    QSignalSpy finished(&drop, &BookUpdater::finished);
    drop.rebuild(path, true);
    QVERIFY(finished.wait(60000));
    QCOMPARE(drop.outcome(), BookUpdater::Outcome::Rebuilt);
    QVERIFY(readAll(path) == site.book());
    const QString old = QFileInfo(path).absolutePath() + QStringLiteral("/山中岁月（旧）.txt");
    QCOMPARE(drop.oldBookPath(), old);
    QVERIFY(readAll(old) == before);
    QVERIFY2(drop.message().contains(old), qPrintable(drop.message()));
}

// Two updates of one book started together (two windows, or the window and the tool): one
// runs, the other says so; the new chapters are added once.
void TestBookUpdater::oneUpdatePerBook()
{
    NovelSite site;
    site.chapterCount = 20;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());

    site.chapterCount = 30;
    site.serve(*m_server);
    BookUpdater first(m_network.get());
    BookUpdater second(m_network.get());
    QSignalSpy firstDone(&first, &BookUpdater::finished);
    QSignalSpy secondDone(&second, &BookUpdater::finished);
    for (BookUpdater *updater : {&first, &second}) {
        updater->setSettings(quickSettings());
        updater->setStateDirectory(m_dir->filePath("state"));
        updater->update(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(firstDone.size() == 1 && secondDone.size() == 1, 60000);
    QCOMPARE(first.outcome(), BookUpdater::Outcome::Updated);
    QCOMPARE(second.outcome(), BookUpdater::Outcome::Busy);
    QVERIFY2(second.message().contains(QStringLiteral("正在更新")), qPrintable(second.message()));
    QVERIFY(readAll(path) == site.book());

    // Once the first is done, the book is free again.
    BookUpdater third(m_network.get());
    QVERIFY(runUpdate(third, path));
    QCOMPARE(third.outcome(), BookUpdater::Outcome::NoNewChapters);
    QVERIFY(readAll(path) == site.book());
}

// A crash between putting the updated book in place and putting its record in place, or
// just before the book: the next update neither adds the chapters a second time nor
// loses them.
void TestBookUpdater::crashBetweenBookAndRecord_data()
{
    QTest::addColumn<bool>("bookWritten");
    QTest::newRow("book written, record not") << true;
    QTest::newRow("record to be kept, book not written") << false;
}

void TestBookUpdater::crashBetweenBookAndRecord()
{
    QFETCH(bool, bookWritten);
    NovelSite site;
    site.chapterCount = 20;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    const QString state = m_dir->filePath("state");
    const QString record = BookSource::fileFor(state, path);
    const QByteArray oldRecord = readAll(record);

    // What the updater leaves at the moment of the crash: the record to be, then the book.
    site.chapterCount = 25;
    site.serve(*m_server);
    std::optional<BookSource> next = BookSource::find(state, path);
    QVERIFY(next);
    for (int i = 20; i < 25; ++i)
        next->chapters.append({site.chapterTitle(i), m_server->url(site.chapterPath(i))});
    QVERIFY(next->savePending(state, site.book()));
    if (bookWritten) {
        QFile book(path);
        QVERIFY(book.open(QIODevice::WriteOnly | QIODevice::Truncate));
        book.write(site.book());
    }
    QCOMPARE(readAll(record), oldRecord);

    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(),
             bookWritten ? BookUpdater::Outcome::NoNewChapters : BookUpdater::Outcome::Updated);
    QVERIFY(readAll(path) == site.book());
    QCOMPARE(QDir(state + QStringLiteral("/sources")).entryList({QStringLiteral("*.pending")}),
             QStringList());
    BookUpdater again(m_network.get());
    QVERIFY(runUpdate(again, path));
    QCOMPARE(again.outcome(), BookUpdater::Outcome::NoNewChapters);
    QVERIFY(readAll(path) == site.book());
}

// The user cut the last chapters off the book: an update would add the new ones after a
// gap, so it adds nothing and says why; a rebuild still works.
void TestBookUpdater::endCutByTheUser()
{
    NovelSite site;
    site.chapterCount = 20;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    const QByteArray cut = site.book(0, 16);
    {
        QFile book(path);
        QVERIFY(book.open(QIODevice::WriteOnly | QIODevice::Truncate));
        book.write(cut);
    }
    site.chapterCount = 23;
    site.serve(*m_server);
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::EndChanged);
    QVERIFY2(updater.message().contains(QStringLiteral("结尾")), qPrintable(updater.message()));
    QVERIFY(readAll(path) == cut);

    BookUpdater rebuilt(m_network.get());
    QVERIFY(runUpdate(rebuilt, path, true));
    QCOMPARE(rebuilt.outcome(), BookUpdater::Outcome::Rebuilt);
    QVERIFY(readAll(path) == site.book());
}

// The user corrected a word in the first chapter: the book is still known by its record
// and its end, and updates as before.
void TestBookUpdater::editedBeginningFoundByItsEnd()
{
    NovelSite site;
    site.chapterCount = 12;
    site.serve(*m_server);
    const QString path = download(site);
    QVERIFY(!path.isEmpty());
    QByteArray edited = readAll(path);
    edited.insert(10, "\xa1\xa1"); // a full-width space, GB18030
    {
        QFile book(path);
        QVERIFY(book.open(QIODevice::WriteOnly | QIODevice::Truncate));
        book.write(edited);
    }
    site.chapterCount = 14;
    site.serve(*m_server);
    QVERIFY(BookUpdater::canUpdate(m_dir->filePath("state"), path));
    BookUpdater updater(m_network.get());
    QVERIFY(runUpdate(updater, path));
    QCOMPARE(updater.outcome(), BookUpdater::Outcome::Updated);
    QVERIFY(readAll(path) == edited + site.book(12, 13));
}

QTEST_GUILESS_MAIN(TestBookUpdater)
#include "tst_bookupdater.moc"
