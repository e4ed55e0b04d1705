/*
 * Drives a book shelf through its own calls and through its window, with real text files in a
 * temporary folder, HTTP servers on the loopback and a D-Bus daemon started for one test. init()
 * gives each test a new folder, memory and store. makeShelf() builds a Shelf over those two, so
 * what a test puts into them beforehand is what the shelf finds as it starts. Scans, checks and
 * notifications finish later, so tests wait on signals or poll before comparing. Destroying the
 * shelf and making another stands for a restart of the reader.
 */
#include "bookfetch/bookfetcher.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/novelsite.h"
#include "core/bookmemory.h"
#include "core/shelfstore.h"
#include "core/textcodec.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "shelf/desktopnotifier.h"
#include "shelf/frmshelf.h"
#include "shelf/shelf.h"
#include "shelf/shelfmodel.h"
#include "support/fakeshell.h"
#include "support/loopbackhttpserver.h"
#include "support/testservices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not create its parent folders. The result can be ignored: if
    // the folder is missing, the open below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// A GB18030 book of `lines` lines.
QString writeBook(const QString &path, int lines)
{
    // The text depends on `lines` alone, so two books of equal length are byte for byte the same.
    // The duplicates test relies on this.
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("　　第%1行的文字。").arg(i);
    // An empty path tells the caller that writing failed.
    return writeFile(path, toGb18030(text.join(QLatin1String("\r\n")))) ? path : QString();
}

FetchSettings quickSettings()
{
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.timeoutMs = 5000;
    settings.retries = 1;
    settings.retryWaitMs = 20;
    return settings;
}

// A notification server on a private session bus: it records what it is told.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QStringList bodies;

public slots:
    // QtDBus matches an incoming call by slot name and parameter types, so these must stay as the
    // notification interface defines them, including the unused ones.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int timeout)
    {
        Q_UNUSED(app)
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        summaries << summary;
        bodies << body;
        // The count is taken after the append, so the first id is 1; the protocol does not allow
        // 0.
        return uint(summaries.size());
    }
};

} // namespace

// The shelf: the books it knows, the folders it watches, its window (filter, sort, open,
// remove, the file manager), and the check of the followed books for new chapters.
class TestShelf : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void knowsEveryBookTheMemoryKnows();
    void watchedFolderFollowsItsFiles();
    void duplicatesShownOnceWithTheirPlaces();
    void filterAndSort();
    void openAtTheRememberedSpread();
    void removeKeepsTheFile();
    void showInTheFileManager();
    void checkAllMarksTheBooksWithNewChapters();
    void notificationsOnlyWithAServer();

private:
    std::unique_ptr<Shelf> makeShelf(Shelf::Services services = {});
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    // Declared first so that it is destroyed last: the files of the other two lie inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BookMemory> m_memory;
    std::unique_ptr<ShelfStore> m_store;
};

void TestShelf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test runs without its folder.
    QVERIFY(m_dir->isValid());
    m_memory = std::make_unique<BookMemory>(path("data/books.json"));
    m_store = std::make_unique<ShelfStore>(path("data/shelf.json"));
}

// Runs after a failed test as well. The shelf is a local of the test and is gone by then, so
// nothing still points to the store or the memory released here.
void TestShelf::cleanup()
{
    m_store.reset();
    m_memory.reset();
    m_dir.reset();
}

std::unique_ptr<Shelf> TestShelf::makeShelf(Shelf::Services services)
{
    // The shelf gets plain pointers; store and memory stay owned by the fixture and must outlive
    // it.
    return std::make_unique<Shelf>(m_store.get(), m_memory.get(), std::move(services));
}

void TestShelf::knowsEveryBookTheMemoryKnows()
{
    const QString read = writeBook(path("读过.txt"), 10);
    m_memory->remember(read, QFileInfo(read).size(), 2, 10);
    m_memory->remember(path("已删除.txt"), 5, 0, 2); // remembered, gone since
    auto shelf = makeShelf();
    // Compared with no waiting: the shelf has to take over the memory's books while it is being
    // constructed.
    QVERIFY(m_store->contains(read));
    QVERIFY(!m_store->contains(path("已删除.txt")));
    // A book shown later joins it.
    const QString later = writeBook(path("新书.txt"), 10);
    m_memory->remember(later, QFileInfo(later).size(), 0, 10);
    QVERIFY(m_store->contains(later));
    // Its encoding is found in the background.
    QTRY_COMPARE(m_store->book(later)->encoding, QStringLiteral("GB18030"));
    // A book taken off the shelf is not put back by the memory at the next start.
    shelf->remove({read});
    // The shelf goes before the store it points to. The new store reads shelf.json again, so the
    // removal must have reached the disk, while the memory object stays the same.
    shelf.reset();
    m_store.reset();
    m_store = std::make_unique<ShelfStore>(path("data/shelf.json"));
    shelf = makeShelf();
    QVERIFY(!m_store->contains(read));
}

void TestShelf::watchedFolderFollowsItsFiles()
{
    writeBook(path("书库/甲.txt"), 5);
    writeBook(path("书库/子/乙.txt"), 6);
    auto shelf = makeShelf();
    // The spy is connected before the folder is added, so a scan that ends early is not missed.
    QSignalSpy scanned(shelf.get(), &Shelf::scanFinished);
    shelf->addFolder(path("书库"));
    QVERIFY(scanned.wait(10000));
    QCOMPARE(m_store->count(), 2);
    // Only the folder that was added is recorded, although the scan also went into 子 below it.
    QCOMPARE(m_store->folders(), QStringList{path("书库")});
    // A new book in a folder below, and one deleted: the shelf follows.
    writeBook(path("书库/子/丙.txt"), 7);
    QFile::remove(path("书库/甲.txt"));
    // Both changes are polled together, since they may be noticed at different moments.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->contains(path("书库/子/丙.txt"))
                                 && !m_store->contains(path("书库/甲.txt")),
                             10000);
    QCOMPARE(m_store->count(), 2);
    // A book taken off stays off when the folder is read again.
    QSignalSpy again(shelf.get(), &Shelf::scanFinished);
    // The file itself stays on disk, so the rescan meets it again; only a remembered removal keeps
    // it off the shelf.
    shelf->remove({path("书库/子/乙.txt")});
    shelf->rescanFolders();
    QVERIFY(again.wait(10000));
    QVERIFY(!m_store->contains(path("书库/子/乙.txt")));
    QCOMPARE(m_store->count(), 1);
    // What changed while the reader was not running is found at its next start.
    shelf.reset();
    // Written while no shelf exists, so no watcher can report it. The new shelf must scan the
    // folders in the store without a call to addFolder().
    writeBook(path("书库/丁.txt"), 8);
    shelf = makeShelf();
    QTRY_VERIFY_WITH_TIMEOUT(m_store->contains(path("书库/丁.txt")), 10000);
}

void TestShelf::duplicatesShownOnceWithTheirPlaces()
{
    // Two files of 30 lines have equal contents under different names; the one of 31 lines
    // differs. Three files therefore make two rows.
    writeBook(path("书库/下载/重复.txt"), 30);
    writeBook(path("书库/备份/重复-副本.txt"), 30);
    writeBook(path("书库/别的.txt"), 31);
    auto shelf = makeShelf();
    QSignalSpy scanned(shelf.get(), &Shelf::scanFinished);
    shelf->addFolder(path("书库"));
    QVERIFY(scanned.wait(10000));
    ShelfModel model(shelf.get());
    QCOMPARE(model.rowCount(), 2);
    // Either copy may stand for the row. The larger result finds it even if the other path gives a
    // negative row.
    const int row = qMax(model.rowOf(path("书库/下载/重复.txt")),
                         model.rowOf(path("书库/备份/重复-副本.txt")));
    QVERIFY(row >= 0);
    QVERIFY(
        model.index(row, ShelfModel::Title).data().toString().endsWith(QStringLiteral("（2 处）")));
    const QString tip = model.index(row, ShelfModel::Title).data(Qt::ToolTipRole).toString();
    QVERIFY(tip.contains(QStringLiteral("下载/重复.txt")));
    QVERIFY(tip.contains(QStringLiteral("备份/重复-副本.txt")));
}

void TestShelf::filterAndSort()
{
    // Every third book goes to 武侠: i = 0, 3, ... 297, which makes 100. The sizes run from 1000 to
    // 1299.
    for (int i = 0; i < 300; ++i) {
        const QString folder = i % 3 == 0 ? QStringLiteral("武侠") : QStringLiteral("言情");
        // Put straight into the store with no files behind them; the shelf must still list them.
        m_store->add(
            {path(QStringLiteral("%1/书%2.txt").arg(folder).arg(i)), {}, 1000 + i, 1, 1, 0});
    }
    m_store->add({path("言情/Ｆｕｌｌ Moon.txt"), {}, 5, 1, 1, 0});
    auto shelf = makeShelf();
    frmShelf window(shelf.get(), nullptr, nullptr);
    window.show();
    QCOMPARE(window.filter()->rowCount(), 301);
    // By folder, by title, two words at once, in either case.
    window.filterBox()->setText(QStringLiteral("武侠"));
    QCOMPARE(window.filter()->rowCount(), 100);
    // Both words must match. 书12 alone fits 12 and 120 to 129, eleven books; 武侠 keeps those
    // divisible by 3.
    window.filterBox()->setText(QStringLiteral("武侠 书12"));
    QCOMPARE(window.filter()->rowCount(), 5); // 书12, 书120, 书123, 书126, 书129
    window.filterBox()->setText(QStringLiteral("moon"));
    QCOMPARE(window.filter()->rowCount(), 1);
    window.filterBox()->setText(QStringLiteral("没有这本"));
    QCOMPARE(window.filter()->rowCount(), 0);
    window.filterBox()->clear();
    // By size: numbers as numbers.
    window.view()->sortByColumn(ShelfModel::Size, Qt::AscendingOrder);
    QCOMPARE(window.filter()->index(0, ShelfModel::Size).data(ShelfModel::SortRole).toLongLong(),
             5);
    QCOMPARE(window.filter()->index(1, ShelfModel::Size).data(ShelfModel::SortRole).toLongLong(),
             1000);
    window.view()->sortByColumn(ShelfModel::Size, Qt::DescendingOrder);
    QCOMPARE(window.filter()->index(0, ShelfModel::Size).data(ShelfModel::SortRole).toLongLong(),
             1299);
}

void TestShelf::openAtTheRememberedSpread()
{
    const QString book = writeBook(path("长篇.txt"), 600);
    const QString other = writeBook(path("短篇.txt"), 20);
    Test::TestServices services;
    // The reader writes to the same memory that the shelf reads, which is how the spread reaches
    // the window.
    frmBook reader(services.companions, m_memory.get(), nullptr, services.boxes);
    QVERIFY(reader.openBook(book));
    reader.book().setCurrentPage(8);
    // Opening a second book makes the reader leave the first at page 8, and makes the later return
    // to it visible.
    QVERIFY(reader.openBook(other));
    auto shelf = makeShelf();
    frmShelf window(shelf.get(), nullptr, [&](const QString &path) { reader.openBook(path); });
    window.show();
    // The clicks below need a view that is laid out, or visualRect() would not give a usable cell.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.filterBox()->setText(QStringLiteral("长篇"));
    QCOMPARE(window.filter()->rowCount(), 1);
    // Page 8 shows the spread 8-9, and the percentage counts 8 + 2 = 10 pages. With 40 pages the
    // text would be "8-9/40 页 25%". Entry 1 of the memory is expected to be this book, behind the
    // one opened last.
    QCOMPARE(window.filter()->index(0, ShelfModel::Progress).data().toString(),
             QStringLiteral("8-9/%1 页 %2%")
                 .arg(reader.book().pageCount() > 0 ? m_memory->books().at(1).pageCount : 0)
                 .arg(qRound(100.0 * 10 / m_memory->books().at(1).pageCount)));
    // Enter in the filter box opens the book found.
    QTest::keyClick(window.filterBox(), Qt::Key_Return);
    // The reader reports canonical paths, which differ from the test's own if the temporary folder
    // is reached through a link.
    QCOMPARE(reader.book().path(), QFileInfo(book).canonicalFilePath());
    QCOMPARE(reader.book().currentPage(), 8);
    // A double click on a row, too.
    window.filterBox()->clear();
    window.model()->refresh(); // the reader's memory changed
    // rowOf() counts in the source model, while the view shows the filtered and sorted one, so the
    // row is mapped before its rectangle is asked for.
    const QModelIndex row = window.filter()->index(
        window.filter()
            ->mapFromSource(window.model()->index(window.model()->rowOf(other), 0))
            .row(),
        0);
    const QRect cell = window.view()->visualRect(row);
    // A double click as the system delivers it: a click, then the second press.
    QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(reader.book().path(), QFileInfo(book).canonicalFilePath()); // one click selects
    QTest::mouseDClick(window.view()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(reader.book().path(), QFileInfo(other).canonicalFilePath());
}

void TestShelf::removeKeepsTheFile()
{
    const QString book = writeBook(path("拿掉.txt"), 10);
    const QString stays = writeBook(path("留着.txt"), 10);
    auto shelf = makeShelf();
    shelf->addBook(book);
    shelf->addBook(stays);
    frmShelf window(shelf.get(), nullptr, nullptr);
    window.show();
    QCOMPARE(window.filter()->rowCount(), 2);
    window.filterBox()->setText(QStringLiteral("拿掉"));
    // The filter leaves one row, so row 0 is the right book whatever the sort order.
    window.view()->selectRow(0);
    QTest::keyClick(window.view(), Qt::Key_Delete);
    QVERIFY(!m_store->contains(book));
    QVERIFY(m_store->contains(stays));
    QVERIFY(QFileInfo::exists(book));
    window.filterBox()->clear();
    QCOMPARE(window.filter()->rowCount(), 1);
}

void TestShelf::showInTheFileManager()
{
    const QString book = writeBook(path("某处/书.txt"), 10);
    auto shelf = makeShelf();
    shelf->addBook(book);
    FakeShellLauncher shell;
    frmShelf window(shelf.get(), &shell, nullptr);
    window.view()->selectRow(0);
    window.showSelectedInFileManager();
    QCOMPARE(shell.calls().size(), 1);
    QCOMPARE(shell.calls().first().kind, FakeShellLauncher::Url);
    // The target is the folder that holds the book, not the book file.
    QCOMPARE(shell.calls().first().target, QUrl::fromLocalFile(path("某处")).toString());
}

void TestShelf::checkAllMarksTheBooksWithNewChapters()
{
    // Three sites: one grew by 3 chapters, one did not, one is gone.
    QNetworkAccessManager network;
    // Kept beyond the loop, because the later check must reach the same ports again.
    std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
    QStringList books;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<LoopbackHttpServer>());
        QVERIFY(servers.back()->start());
        NovelSite site;
        site.chapterCount = 12 + i;
        site.serve(*servers.back());
        ChapterListFetcher list(&network);
        list.setSettings(quickSettings());
        QSignalSpy listed(&list, &ChapterListFetcher::finished);
        list.start(servers.back()->url(site.tocPath()));
        QVERIFY(listed.wait(30000));
        BookJob job;
        job.tableOfContents = servers.back()->url(site.tocPath());
        job.title = site.bookTitle() + QString::number(i);
        // The job takes its chapters from the list just fetched, so the listing has to finish
        // first.
        job.chapters = list.list().chapters;
        job.outputPath = path(QStringLiteral("下载/书%1.txt").arg(i));
        QDir().mkpath(path("下载"));
        BookFetcher fetcher(&network);
        fetcher.setSettings(quickSettings());
        // The same folder is given to the shelf below as fetchStateFolder; through it the shelf
        // learns which books are followed.
        fetcher.setStateDirectory(path("state"));
        QSignalSpy done(&fetcher, &BookFetcher::finished);
        fetcher.start(job);
        QVERIFY(done.wait(60000));
        books.append(fetcher.outputPath());
        // Grown only after the download: the book holds 12 chapters and the site now lists 15,
        // hence 3 new ones.
        if (i == 0) {
            site.chapterCount += 3;
            site.serve(*servers.back());
        }
    }
    // Closes the third server, so the check of its book fails. The vector keeps an empty pointer
    // in its place.
    servers.back().reset();
    const QString own = writeBook(path("自己的.txt"), 10);

    QStringList updated;
    Shelf::Services services;
    services.fetchStateFolder = path("state");
    services.checkProgram = qEnvironmentVariable("QEL3_BIN_DIR")
                            + QStringLiteral("/qel3-fetchbook");
    // Only records the path and updates nothing, so the mark stays until bookUpdated() is called
    // below.
    services.updateBook = [&](const QString &book) { updated << book; };
    auto shelf = makeShelf(services);
    shelf->addBook(own);
    frmShelf window(shelf.get(), nullptr, nullptr);
    // The followed books are on the shelf by themselves, with their titles and sites.
    QTRY_COMPARE(shelf->followedPaths().size(), 3);
    for (const QString &book : books)
        QVERIFY(m_store->contains(book));
    // Three followed books and the one added by hand.
    QTRY_COMPARE(window.model()->rowCount(), 4);
    // This row is used again after the check, so the check must not reorder the model.
    const int first = window.model()->rowOf(books[0]);
    QCOMPARE(window.model()->index(first, ShelfModel::Title).data().toString(),
             QStringLiteral("山中岁月0"));
    QCOMPARE(window.model()->index(first, ShelfModel::Site).data().toString(),
             QStringLiteral("127.0.0.1"));

    QSignalSpy progress(shelf.get(), &Shelf::checkProgress);
    QSignalSpy finished(shelf.get(), &Shelf::checkFinished);
    // The same button as the user's.
    window.findChild<QPushButton *>(QStringLiteral("cmdCheckAll"))->click();
    QVERIFY(shelf->isChecking());
    QVERIFY(finished.wait(60000));
    // The book added by hand has no site and appears in none of the three counts.
    QCOMPARE(finished.first().at(0).toInt(), 2); // checked
    QCOMPARE(finished.first().at(1).toInt(), 1); // with new chapters
    QCOMPARE(finished.first().at(2).toInt(), 1); // the site that is gone
    // Progress reaches 3 because a failed site counts as done too.
    QCOMPARE(progress.last().at(0).toInt(), 3);
    QCOMPARE(m_store->book(books[0])->newChapters, 3);
    QCOMPARE(m_store->book(books[1])->newChapters, 0);
    QCOMPARE(window.model()->index(first, ShelfModel::Updates).data().toString(),
             QStringLiteral("有更新 3 章"));
    QVERIFY(m_store->lastCheck() > 0);
    // 更新 with nothing selected: the marked books, and only they.
    window.findChild<QPushButton *>(QStringLiteral("cmdUpdate"))->click();
    QCOMPARE(updated, QStringList{books[0]});
    shelf->bookUpdated(books[0], 3);
    QCOMPARE(m_store->book(books[0])->newChapters, 0);
    // Not checked again at start within the day.
    QSignalSpy again(shelf.get(), &Shelf::checkProgress);
    // One hour after the last check, in milliseconds.
    shelf->checkIfDue(m_store->lastCheck() + 3600 * 1000);
    QVERIFY(!shelf->isChecking());
    QVERIFY(again.isEmpty());
}

void TestShelf::notificationsOnlyWithAServer()
{
    QProcess daemon;
    // --nofork keeps the daemon as this child process, so terminate() reaches it;
    // --print-address=1 writes the bus address to standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    // Also false when the program cannot be started, so a machine without it skips the test.
    if (!daemon.waitForReadyRead(5000))
        QSKIP("no dbus-daemon");
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    {
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("client"));
        QVERIFY(client.isConnected());
        // No server: nothing is shown, nothing waits, nothing fails.
        DesktopNotifier notifier(client);
        QVERIFY(notifier.notify(QStringLiteral("书架：检查更新完成"), QStringLiteral("无人接收")));

        // A second connection under its own name makes the server a separate client of the bus,
        // although both live in this process.
        QDBusConnection serverBus = QDBusConnection::connectToBus(address,
                                                                  QStringLiteral("server"));
        NotificationServer server;
        // The object is registered before the service name, so whoever sees the name can already
        // call Notify.
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        const QString book = writeBook(path("书.txt"), 10);
        Shelf::Services services;
        services.notifier = &notifier;
        auto shelf = makeShelf(services);
        shelf->addBook(book);
        shelf->bookUpdated(book, 4);
        // Polling runs the event loop, which the server's slot needs to be called in this thread.
        // The list also shows that the earlier, unreceived message is not delivered late.
        QTRY_COMPARE(server.summaries, QStringList{QStringLiteral("书架：更新完成")});
        QCOMPARE(server.bodies, QStringList{QStringLiteral("《书》新增 4 章。")});
        // A check with nothing followed says nothing.
        QSignalSpy finished(shelf.get(), &Shelf::checkFinished);
        shelf->checkAll();
        // wait() counts only signals emitted after it is entered, so checkAll() has to report its
        // end after returning, even with nothing to check.
        QVERIFY(finished.wait(5000));
        // Leaves time for an unwanted notification to arrive before the count is compared.
        QTest::qWait(100);
        QCOMPARE(server.summaries.size(), 1);
    }
    // The block above has ended, so the notifier, the shelf and the local connection objects are
    // gone before the named connections are closed.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

// The windows need a QApplication, which this macro creates. The moc file is included because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestShelf)
#include "tst_shelf.moc"
