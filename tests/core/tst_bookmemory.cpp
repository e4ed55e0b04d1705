#include "core/bookmemory.h"
#include "support/fullfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qel3;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QString bookPath(int i)
{
    return QStringLiteral("/书/第%1本.txt").arg(i);
}

} // namespace

// The memory of each book's spread and of the books read lately: what it keeps, that
// it reaches the disk soon and whole, and that a damaged store costs nothing but itself.
class TestBookMemory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void spreadsComeBackAfterARestart();
    void replacedFileStartsAfresh();
    void viewsComeBackPerBook();
    void chapterRuleStaysWithTheBook();
    void listeningPlaceComesBack();
    void encodingStaysWithTheBook();
    void recentBooksMostRecentFirst();
    void clearingTheListKeepsTheSpreads();
    void keepsAtMostTwoHundredBooks();
    void writtenSoonWhilePagesKeepTurning();
    void writtenWholeAtEveryWrite();
    void fullDiskKeepsTheStore();
    void damagedStore_data();
    void damagedStore();
    void damagedAgainKeepsTheEarlierCopy();
    void oddEntriesAreLeftOut_data();
    void oddEntriesAreLeftOut();
    void storeThatIsNoFile_data();
    void storeThatIsNoFile();
    void bookmarksComeBackAfterARestart();
    void bookmarksOutliveAChangedFile();
    void oddBookmarksAreLeftOut_data();
    void oddBookmarksAreLeftOut();
    void pageStartComesBackAfterARestart();
    void oddPageStartsAreLeftOut_data();
    void oddPageStartsAreLeftOut();
    void cleaningChoiceStaysWithTheBook();

private:
    QString store() const { return m_dir->filePath(QStringLiteral("data/books.json")); }
    QTemporaryDir *m_dir = nullptr;
};

void TestBookMemory::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestBookMemory::cleanup()
{
    delete m_dir;
}

void TestBookMemory::spreadsComeBackAfterARestart()
{
    {
        BookMemory memory(store()); // no store yet: nothing known, nothing written
        QVERIFY(!memory.wasDamaged());
        QVERIFY(memory.books().isEmpty());
        QVERIFY(!memory.spreadOf(bookPath(1), 100));
        memory.remember(bookPath(1), 100, 40, 800);
        memory.remember(bookPath(2), 200, 2, 10);
        memory.remember(bookPath(1), 100, 42, 800);
        // An odd spread never comes back: spreads start on even pages.
        memory.remember(QStringLiteral("/odd.txt"), 5, 7, 10);
    }
    QVERIFY(QFileInfo::exists(store()));
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.spreadOf(bookPath(1), 100).value_or(-1), 42);
    QCOMPARE(again.spreadOf(bookPath(2), 200).value_or(-1), 2);
    QCOMPARE(again.spreadOf(QStringLiteral("/odd.txt"), 5).value_or(-1), 6);
    QCOMPARE(again.books().first().path, QStringLiteral("/odd.txt"));
    QCOMPARE(again.books().at(1).pageCount, 800);
    QVERIFY(!again.hasUnwrittenChanges());
}

void TestBookMemory::replacedFileStartsAfresh()
{
    BookMemory memory(store());
    memory.remember(bookPath(1), 100, 40, 800);
    QVERIFY(!memory.spreadOf(bookPath(1), 101));
    memory.remember(bookPath(1), 101, 0, 900);
    QCOMPARE(memory.books().size(), 1);
    QCOMPARE(memory.spreadOf(bookPath(1), 101).value_or(-1), 0);
    QVERIFY(!memory.spreadOf(bookPath(1), 100));
}

// Each book's 简繁 view: kept through page turns and a restart, per book, forgotten when
// the file is replaced; a view this program does not know reads as none.
void TestBookMemory::viewsComeBackPerBook()
{
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), 100, 40, 800);
        memory.remember(bookPath(2), 200, 2, 10);
        QCOMPARE(memory.viewOf(bookPath(1), 100), ScriptView::Original);
        memory.setViewOf(bookPath(1), 100, ScriptView::ToSimplified);
        memory.setViewOf(bookPath(2), 200, ScriptView::ToTraditional);
        memory.setViewOf(bookPath(3), 300, ScriptView::ToTraditional); // not remembered
        memory.remember(bookPath(1), 100, 44, 800);
        memory.remember(bookPath(2), 200, 4, 10);
    }
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.viewOf(bookPath(1), 100), ScriptView::ToSimplified);
    QCOMPARE(again.viewOf(bookPath(2), 200), ScriptView::ToTraditional);
    QCOMPARE(again.viewOf(bookPath(3), 300), ScriptView::Original);
    QCOMPARE(again.books().size(), 2);
    again.setViewOf(bookPath(2), 200, ScriptView::Original);
    QCOMPARE(again.viewOf(bookPath(2), 200), ScriptView::Original);
    QVERIFY(!encodeRememberedBooks(again.books()).contains("\"view\": \"\""));
    // The file replaced: the book starts afresh.
    QCOMPARE(again.viewOf(bookPath(1), 101), ScriptView::Original);
    again.remember(bookPath(1), 101, 0, 900);
    QCOMPARE(again.viewOf(bookPath(1), 101), ScriptView::Original);

    bool damaged = true;
    const QList<RememberedBook> read = decodeRememberedBooks(
        R"({"version": 1, "books": [{"path": "/a.txt", "size": 1, "spread": 0, "pages": 2,
            "view": "s2hk"}]})",
        &damaged);
    QVERIFY(!damaged);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().view, ScriptView::Original);
}

// Where listening was: kept through page turns and a restart, forgotten when the file is
// replaced; an older store without it reads as before, and a place that makes no sense
// is no place, the book kept.
void TestBookMemory::listeningPlaceComesBack()
{
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), 100, 40, 800);
        memory.setListeningPlace(bookPath(1), 100, {40, 123});
        memory.setListeningPlace(bookPath(3), 300, {2, 1}); // not remembered
        memory.remember(bookPath(1), 100, 42, 800);
    }
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.listeningPlaceOf(bookPath(1), 100), std::optional(ListeningPlace{40, 123}));
    QCOMPARE(again.spreadOf(bookPath(1), 100), std::optional<qint32>(42));
    QVERIFY(!again.listeningPlaceOf(bookPath(3), 300));
    QVERIFY(!again.listeningPlaceOf(bookPath(1), 101));
    again.remember(bookPath(1), 101, 0, 900);
    QVERIFY(!again.listeningPlaceOf(bookPath(1), 101));

    for (const char *entry :
         {R"("spread": 0, "pages": 2)",
          R"("spread": 0, "pages": 2, "listening": {"spread": -2, "offset": 1})",
          R"("spread": 0, "pages": 2, "listening": "here")"}) {
        bool damaged = true;
        const QList<RememberedBook> read = decodeRememberedBooks(
            QByteArray(R"({"version": 1, "books": [{"path": "/a.txt", "size": 1, )") + entry
                + "}]}",
            &damaged);
        QVERIFY(!damaged);
        QCOMPARE(read.size(), 1);
        QVERIFY(!read.first().listening);
    }
}

void TestBookMemory::chapterRuleStaysWithTheBook()
{
    const QString rule = QStringLiteral("^【[一二三]】$");
    {
        BookMemory memory(store());
        // A book not shown yet gets its rule, and is not listed for it.
        memory.setChapterRule(bookPath(1), 100, rule);
        QCOMPARE(memory.chapterRuleOf(bookPath(1), 100), rule);
        QVERIFY(memory.recentBooks().isEmpty());
        // Turning pages keeps the rule.
        memory.remember(bookPath(1), 100, 40, 800);
        memory.remember(bookPath(2), 200, 2, 10);
        memory.remember(bookPath(1), 100, 42, 800);
        QCOMPARE(memory.chapterRuleOf(bookPath(1), 100), rule);
        QCOMPARE(memory.chapterRuleOf(bookPath(2), 200), QString());
    }
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.chapterRuleOf(bookPath(1), 100), rule);
    QCOMPARE(again.spreadOf(bookPath(1), 100).value_or(-1), 42);
    // "恢复默认" takes it away.
    again.setChapterRule(bookPath(1), 100, QString());
    QCOMPARE(again.chapterRuleOf(bookPath(1), 100), QString());
    // A replaced file does not inherit it.
    again.setChapterRule(bookPath(1), 100, rule);
    QCOMPARE(again.chapterRuleOf(bookPath(1), 101), QString());
    again.remember(bookPath(1), 101, 0, 900);
    QCOMPARE(again.chapterRuleOf(bookPath(1), 101), QString());
}

// The reader's choice of encoding: kept per book and after a restart, gone with a replaced
// file; choosing drops the index entry of the layout before; names it does not know are
// read as the detection.
void TestBookMemory::encodingStaysWithTheBook()
{
    KnownPageStart known;
    known.page = 3;
    known.start.pageNumber = 3;
    known.size = 1000;
    known.linesPerPage = 18;
    known.charsPerLine = 23;
    known.encoding = QStringLiteral("GB18030");
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), 1000, 2, 10, known);
        QVERIFY(memory.encodingOf(bookPath(1), 1000).isEmpty());
        memory.setEncodingOf(bookPath(1), 1000, QStringLiteral("BIG5-HKSCS"));
        QCOMPARE(memory.encodingOf(bookPath(1), 1000), QStringLiteral("BIG5-HKSCS"));
        QVERIFY(!memory.knownStartOf(bookPath(1), 1000));
        QCOMPARE(memory.spreadOf(bookPath(1), 1000).value_or(-1), 2);
        // Turning pages keeps it.
        memory.remember(bookPath(1), 1000, 4, 10);
        // A book not remembered yet is, without joining the recent books.
        memory.setEncodingOf(bookPath(2), 50, QStringLiteral("UTF-16LE"));
        memory.setEncodingOf(bookPath(3), 50, QStringLiteral("EBCDIC"));
        QVERIFY(memory.encodingOf(bookPath(3), 50).isEmpty());
    }
    BookMemory again(store());
    QCOMPARE(again.encodingOf(bookPath(1), 1000), QStringLiteral("BIG5-HKSCS"));
    QCOMPARE(again.encodingOf(bookPath(2), 50), QStringLiteral("UTF-16LE"));
    QCOMPARE(again.recentBooks().size(), 1);
    QVERIFY(again.encodingOf(bookPath(1), 1001).isEmpty()); // another file now
    again.setEncodingOf(bookPath(1), 1000, QString());
    QVERIFY(again.encodingOf(bookPath(1), 1000).isEmpty());

    // A store from before, or with a name this program does not know.
    const QByteArray text =
        R"({"version":1,"books":[{"path":"/a.txt","size":3,"spread":4,"pages":8,"encoding":"KOI8-R"}]})";
    bool damaged = true;
    const QList<RememberedBook> books = decodeRememberedBooks(text, &damaged);
    QVERIFY(!damaged);
    QCOMPARE(books.size(), 1);
    QVERIFY(books.first().encoding.isEmpty());
}

void TestBookMemory::recentBooksMostRecentFirst()
{
    BookMemory memory(store());
    QSignalSpy changed(&memory, &BookMemory::recentBooksChanged);
    for (int i = 1; i <= 12; ++i)
        memory.remember(bookPath(i), i, 0, 10);
    memory.remember(bookPath(3), 3, 4, 10); // read again: first
    const QList<RememberedBook> recent = memory.recentBooks();
    QCOMPARE(recent.size(), BookMemory::kRecentCount);
    QCOMPARE(recent.first().path, bookPath(3));
    QCOMPARE(recent.first().spread, 4);
    QCOMPARE(recent.at(1).path, bookPath(12));
    QCOMPARE(recent.last().path, bookPath(4));
    QCOMPARE(changed.count(), 13);
    // The same spread drawn again changes nothing.
    memory.remember(bookPath(3), 3, 4, 10);
    QCOMPARE(changed.count(), 13);
}

void TestBookMemory::clearingTheListKeepsTheSpreads()
{
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), 1, 20, 100);
        memory.remember(bookPath(2), 2, 30, 100);
        QSignalSpy changed(&memory, &BookMemory::recentBooksChanged);
        memory.clearRecentBooks();
        QCOMPARE(changed.count(), 1);
        QVERIFY(memory.recentBooks().isEmpty());
        memory.clearRecentBooks(); // nothing left to clear
        QCOMPARE(changed.count(), 1);
    }
    BookMemory memory(store());
    QVERIFY(memory.recentBooks().isEmpty());
    QCOMPARE(memory.spreadOf(bookPath(1), 1).value_or(-1), 20);
    // Read again, a book joins the list again, alone.
    memory.remember(bookPath(2), 2, 32, 100);
    QCOMPARE(memory.recentBooks().size(), 1);
    QCOMPARE(memory.recentBooks().first().path, bookPath(2));
}

void TestBookMemory::keepsAtMostTwoHundredBooks()
{
    {
        BookMemory memory(store());
        for (int i = 0; i <= BookMemory::kMaxBooks; ++i)
            memory.remember(bookPath(i), i, 2, 10);
        QCOMPARE(memory.books().size(), BookMemory::kMaxBooks);
        QVERIFY(!memory.spreadOf(bookPath(0), 0)); // the oldest went
        QCOMPARE(memory.spreadOf(bookPath(1), 1).value_or(-1), 2);
    }
    BookMemory memory(store());
    QCOMPARE(memory.books().size(), BookMemory::kMaxBooks);
    QCOMPARE(memory.books().first().path, bookPath(BookMemory::kMaxBooks));
    // A store somebody made longer is cut to the most recent ones.
    QList<RememberedBook> many;
    for (int i = 0; i < 250; ++i)
        many.append({bookPath(i), i, 0, 2, true});
    bool damaged = false;
    QCOMPARE(decodeRememberedBooks(encodeRememberedBooks(many), &damaged).size(),
             BookMemory::kMaxBooks);
    QVERIFY(damaged);
}

void TestBookMemory::writtenSoonWhilePagesKeepTurning()
{
    // Turning a page every 100 ms for two seconds: the store is written meanwhile, not
    // only once the turning stops.
    BookMemory memory(store());
    QVERIFY(BookMemory::kWriteDelayMs <= 1000);
    QByteArray seen;
    for (int spread = 0; spread < 40 && seen.isEmpty(); spread += 2) {
        memory.remember(bookPath(1), 100, spread, 100);
        QTest::qWait(100);
        seen = readAll(store());
    }
    QVERIFY(!seen.isEmpty());
    QVERIFY(!decodeRememberedBooks(seen).isEmpty());
}

void TestBookMemory::writtenWholeAtEveryWrite()
{
    // The store is replaced by renaming a full new file over it: whoever reads it at any
    // moment reads a whole store, and no temporary file is left behind.
    BookMemory memory(store());
    memory.remember(bookPath(1), 100, 4, 100);
    QVERIFY(memory.flush());
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &before), 0);
    memory.remember(bookPath(1), 100, 6, 100);
    QVERIFY(memory.flush());
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &after), 0);
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(QDir(QFileInfo(store()).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("books.json")});
    QCOMPARE(decodeRememberedBooks(readAll(store())).first().spread, 6);
}

void TestBookMemory::fullDiskKeepsTheStore()
{
    // On a full disk the store on disk stays as it was, the user is told once, and the
    // change reaches the disk by itself once there is room again.
    Test::FullFileSystem disk;
    if (!disk.isValid())
        QSKIP("needs a small file system of its own (root)");
    const QString path = disk.filePath(QStringLiteral("books.json"));
    BookMemory memory(path);
    QSignalSpy failed(&memory, &BookMemory::writeFailed);
    for (int i = 1; i <= 6; ++i) {
        memory.remember(bookPath(i), 100, 2 * i, 100);
        memory.addBookmark(bookPath(i), 100, 100, 10, QStringLiteral("书签%1").arg(i));
    }
    QVERIFY(memory.flush());
    const QByteArray before = readAll(path);
    QCOMPARE(decodeRememberedBooks(before).size(), 6);

    QVERIFY(disk.fill());
    for (int i = 7; i <= 40; ++i)
        memory.remember(bookPath(i), 100, 2 * i, 100);
    QVERIFY(!memory.flush());
    QVERIFY(!memory.flush());
    QCOMPARE(readAll(path), before);
    QVERIFY(memory.hasUnwrittenChanges());
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("磁盘空间不足")));
    {
        BookMemory reader(path); // a start meanwhile finds all six books and bookmarks
        QCOMPARE(reader.books().size(), 6);
        QCOMPARE(reader.bookmarksOf(bookPath(3), 100).size(), 1);
    }

    disk.makeRoom();
    QTRY_VERIFY_WITH_TIMEOUT(!memory.hasUnwrittenChanges(), 3 * BookMemory::kRetryDelayMs);
    QCOMPARE(decodeRememberedBooks(readAll(path)).size(), 40);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("books.json")});
}

void TestBookMemory::damagedStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
    QTest::newRow("cut short") << QByteArray(R"({"version":1,"books":[{"path":"/a.txt","size":3,)");
    QTest::newRow("a list at the top") << QByteArray(R"([{"path":"/a.txt"}])");
    QTest::newRow("books not a list") << QByteArray(R"({"version":1,"books":"/a.txt"})");
    QTest::newRow("too large") << QByteArray(BookMemory::kMaxFileBytes + 1, ' ');
}

void TestBookMemory::damagedStore()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    QVERIFY(writeAll(store(), content));
    {
        BookMemory memory(store());
        QVERIFY(memory.wasDamaged());
        QVERIFY(memory.books().isEmpty());
        // Kept aside as found, and written afresh without waiting for a change.
        QCOMPARE(readAll(store() + QLatin1String(".damaged")), content);
        QTRY_VERIFY(QFileInfo::exists(store()));
        QVERIFY(!memory.hasUnwrittenChanges());
        memory.remember(bookPath(1), 1, 8, 20);
    }
    BookMemory memory(store());
    QVERIFY(!memory.wasDamaged());
    QCOMPARE(memory.spreadOf(bookPath(1), 1).value_or(-1), 8);
}

void TestBookMemory::damagedAgainKeepsTheEarlierCopy()
{
    // Damaged twice: the first damaged store is not deleted by the second.
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    QVERIFY(writeAll(store(), "first damage"));
    {
        BookMemory memory(store());
        QVERIFY(memory.wasDamaged());
        QCOMPARE(memory.damagedCopyPath(), store() + QLatin1String(".damaged"));
    }
    QVERIFY(writeAll(store(), "second damage"));
    {
        BookMemory memory(store());
        QCOMPARE(memory.damagedCopyPath(), store() + QLatin1String(".damaged-2"));
    }
    QCOMPARE(readAll(store() + QLatin1String(".damaged")), QByteArray("first damage"));
    QCOMPARE(readAll(store() + QLatin1String(".damaged-2")), QByteArray("second damage"));
    BookMemory memory(store());
    QVERIFY(!memory.wasDamaged());
    QVERIFY(memory.damagedCopyPath().isEmpty());
}

void TestBookMemory::oddEntriesAreLeftOut_data()
{
    // An entry without a usable path goes; one with a field that makes no sense keeps its
    // other fields, that one read as unknown (size -1, spread 0, no rule...).
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("spread");
    QTest::addColumn<int>("pages");
    QTest::newRow("relative path")
        << QByteArray(R"({"path":"b.txt","size":1,"spread":2,"pages":4})") << false << 0ll << 0
        << 0;
    QTest::newRow("no path") << QByteArray(R"({"size":1,"spread":2,"pages":4})") << false << 0ll
                             << 0 << 0;
    QTest::newRow("not an object") << QByteArray(R"("/b.txt")") << false << 0ll << 0 << 0;
    QTest::newRow("the same book twice")
        << QByteArray(R"({"path":"/a.txt","size":1,"spread":6,"pages":8})") << false << 0ll << 0
        << 0;
    QTest::newRow("negative spread")
        << QByteArray(R"({"path":"/b.txt","size":1,"spread":-2,"pages":4})") << true << 1ll << 0
        << 4;
    QTest::newRow("spread as text")
        << QByteArray(R"({"path":"/b.txt","size":1,"spread":"2","pages":4})") << true << 1ll << 0
        << 4;
    QTest::newRow("fractional size")
        << QByteArray(R"({"path":"/b.txt","size":1.5,"spread":2,"pages":4})") << true << -1ll << 2
        << 4;
    QTest::newRow("huge spread") << QByteArray(
        R"({"path":"/b.txt","size":1,"spread":1e12,"pages":4})")
                                 << true << 1ll << 0 << 4;
    QTest::newRow("rule not text")
        << QByteArray(R"({"path":"/b.txt","size":1,"spread":2,"pages":4,"chapterRule":7})") << true
        << 1ll << 2 << 4;
    QTest::newRow("rule too long")
        << QByteArray(R"({"path":"/b.txt","size":1,"spread":2,"pages":4,"chapterRule":")"
                      + QByteArray(BookMemory::kMaxRuleLength + 1, 'x') + "\"}")
        << true << 1ll << 2 << 4;
    QTest::newRow("pages as text, bookmarks kept")
        << QByteArray(R"({"path":"/b.txt","size":1,"spread":2,"pages":"x","bookmarks":)"
                      R"([{"spread":2,"label":"打斗高潮","created":5}]})")
        << true << 1ll << 2 << 0;
}

void TestBookMemory::oddEntriesAreLeftOut()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, kept);
    QFETCH(qint64, size);
    QFETCH(int, spread);
    QFETCH(int, pages);
    const QByteArray text =
        R"({"version":1,"books":[{"path":"/a.txt","size":3,"spread":4,"pages":8},)" + entry + "]}";
    bool damaged = false;
    const QList<RememberedBook> books = decodeRememberedBooks(text, &damaged);
    QVERIFY(damaged);
    QCOMPARE(books.size(), kept ? 2 : 1);
    QCOMPARE(books.first(), (RememberedBook{QStringLiteral("/a.txt"), 3, 4, 8, true}));
    if (!kept)
        return;
    const RememberedBook &book = books.at(1);
    QCOMPARE(book.path, QStringLiteral("/b.txt"));
    QCOMPARE(book.size, size);
    QCOMPARE(book.spread, spread);
    QCOMPARE(book.pageCount, pages);
    QVERIFY(book.chapterRule.isEmpty());
    if (entry.contains("bookmarks")) {
        QCOMPARE(book.bookmarks.size(), 1);
        QCOMPARE(book.bookmarks.first().label, QStringLiteral("打斗高潮"));
    }
}

void TestBookMemory::storeThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
}

void TestBookMemory::storeThatIsNoFile()
{
    // Neither hangs the reader nor stops it: the thing is put aside, a store written.
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(store()));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(store()).constData(), 0600), 0);
    BookMemory memory(store());
    QVERIFY(memory.wasDamaged());
    memory.remember(bookPath(1), 1, 2, 4);
    QVERIFY(memory.flush());
    QVERIFY(QFileInfo(store()).isFile());
    QVERIFY(QFileInfo::exists(store() + QLatin1String(".damaged")));
}

QStringList labelsOf(const QList<Bookmark> &marks)
{
    QStringList labels;
    for (const Bookmark &mark : marks)
        labels.append(QStringLiteral("%1@%2").arg(mark.label).arg(mark.spread));
    return labels;
}

void TestBookMemory::bookmarksComeBackAfterARestart()
{
    {
        BookMemory memory(store());
        QSignalSpy changed(&memory, &BookMemory::bookmarksChanged);
        memory.remember(bookPath(1), 100, 40, 800);
        memory.addBookmark(bookPath(1), 100, 800, 40, QStringLiteral("第一章 风起"));
        memory.addBookmark(bookPath(1), 100, 800, 41, QStringLiteral("again")); // marked already
        memory.addBookmark(bookPath(1), 100, 800, 121, QStringLiteral("第三章"));
        // A book not remembered yet is remembered with it.
        memory.addBookmark(bookPath(2), 50, 20, 6, QStringLiteral("乙"));
        QCOMPARE(memory.spreadOf(bookPath(2), 50).value_or(-1), 6);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(1), 800)),
                 (QStringList{"第三章@120", "第一章 风起@40"}));
        const qint64 third = memory.bookmarksOf(bookPath(1), 800).first().created;
        memory.renameBookmark(bookPath(1), third, QStringLiteral("决战"));
        QVERIFY(memory.isMarked(bookPath(1), 800, 121));
        QVERIFY(!memory.isMarked(bookPath(1), 800, 42));
        // Turning the pages keeps the bookmarks.
        memory.remember(bookPath(1), 100, 300, 800);
    }
    BookMemory memory(store());
    QVERIFY(!memory.wasDamaged());
    QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(1), 800)),
             (QStringList{"决战@120", "第一章 风起@40"}));
    QVERIFY(memory.removeBookmark(bookPath(1), 800, 41));
    QVERIFY(!memory.removeBookmark(bookPath(1), 800, 41));
    memory.removeBookmarkMade(bookPath(1), memory.bookmarksOf(bookPath(1), 800).first().created);
    QVERIFY(memory.bookmarksOf(bookPath(1), 800).isEmpty());
    QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(2), 20)), QStringList{"乙@6"});
}

// A book that changed on disk starts at its first spread but keeps its bookmarks, each on
// the last spread at most.
void TestBookMemory::bookmarksOutliveAChangedFile()
{
    BookMemory memory(store());
    memory.remember(bookPath(1), 100, 40, 900);
    memory.addBookmark(bookPath(1), 100, 900, 10, QStringLiteral("前"));
    memory.addBookmark(bookPath(1), 100, 900, 800, QStringLiteral("后"));
    memory.remember(bookPath(1), 60, 0, 301); // smaller now: 301 pages, last spread 298
    QVERIFY(!memory.spreadOf(bookPath(1), 100));
    QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(1), 301)), (QStringList{"后@298", "前@10"}));
    QVERIFY(memory.isMarked(bookPath(1), 301, 298));
    // Marking the last spread again adds nothing; unmarking it takes the clamped one.
    memory.addBookmark(bookPath(1), 60, 301, 299, QStringLiteral("又"));
    QCOMPARE(memory.bookmarksOf(bookPath(1), 301).size(), 2);
    QVERIFY(memory.removeBookmark(bookPath(1), 301, 298));
    QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(1), 301)), QStringList{"前@10"});
    // In a book of five pages the other one shows on the last spread.
    QCOMPARE(labelsOf(memory.bookmarksOf(bookPath(1), 5)), QStringList{"前@2"});
}

void TestBookMemory::oddBookmarksAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("bookmark");
    QTest::newRow("negative spread") << QByteArray(R"({"spread":-2,"label":"x","created":2})");
    QTest::newRow("label not text") << QByteArray(R"({"spread":2,"label":5,"created":2})");
    QTest::newRow("no time") << QByteArray(R"({"spread":2,"label":"x"})");
    QTest::newRow("label too long") << R"({"spread":2,"created":2,"label":")"
                                           + QByteArray(BookMemory::kMaxLabelLength + 1, 'x')
                                           + R"("})";
    QTest::newRow("not an object") << QByteArray(R"("x")");
}

void TestBookMemory::oddBookmarksAreLeftOut()
{
    QFETCH(QByteArray, bookmark);
    const QByteArray text = R"({"version":1,"books":[{"path":"/a.txt","size":3,"spread":4,)"
                            R"("pages":8,"bookmarks":[{"spread":3,"label":"好","created":1},)"
                            + bookmark + "]}]}";
    bool damaged = false;
    const QList<RememberedBook> books = decodeRememberedBooks(text, &damaged);
    QVERIFY(damaged);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books.first().bookmarks, (QList<Bookmark>{{2, QStringLiteral("好"), 1}}));
    // Bookmarks that are not a list at all.
    QVERIFY(decodeRememberedBooks(R"({"version":1,"books":[{"path":"/a.txt","size":3,)"
                                  R"("spread":4,"pages":8,"bookmarks":{}}]})",
                                  &damaged)
                .size()
            == 1);
    QVERIFY(damaged);
}

// The index entry that starts the remembered spread of a big book: kept exactly (a
// modification time in nanoseconds too), kept while only the spread moves, gone with a
// replaced file.
void TestBookMemory::pageStartComesBackAfterARestart()
{
    KnownPageStart known;
    known.page = 500000;
    known.start = {qint64(1) << 31, 2, 1, 3, 17, 5, 499999, u'的', 0x1F};
    known.size = (qint64(1) << 31) + 12345;
    known.modified = 1767225600123456789; // beyond a double's exact whole numbers
    known.linesPerPage = 18;
    known.charsPerLine = 23;
    known.encoding = QStringLiteral("GB18030");
    known.cleaning = QStringLiteral("0123abcd/0"); // the 净化 the pages were laid out with
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), known.size, 500000, 500100, known);
        // Turned on where the index has no entry yet: the one noted stays.
        memory.remember(bookPath(1), known.size, 500002, 500100);
    }
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.knownStartOf(bookPath(1), known.size), known);
    QCOMPARE(again.spreadOf(bookPath(1), known.size).value_or(-1), 500002);
    QVERIFY(!again.knownStartOf(bookPath(1), known.size + 1));
    again.remember(bookPath(1), known.size + 1, 0, 10);
    QVERIFY(!again.knownStartOf(bookPath(1), known.size + 1));
}

// 净化 and 段落重排 as chosen for a book come back, stay through a changed size (a
// downloaded book that grew), and a store without them reads as "not chosen".
void TestBookMemory::cleaningChoiceStaysWithTheBook()
{
    {
        BookMemory memory(store());
        memory.remember(bookPath(1), 100, 2, 10);
        memory.remember(bookPath(2), 100, 2, 10);
        QVERIFY(!memory.cleanOf(bookPath(1)));
        memory.setCleanOf(bookPath(1), false);
        memory.setReflowOf(bookPath(1), true);
        memory.setCleanOf(bookPath(3), true); // not remembered: nothing
    }
    BookMemory again(store());
    QVERIFY(!again.wasDamaged());
    QCOMPARE(again.cleanOf(bookPath(1)), std::optional<bool>(false));
    QCOMPARE(again.reflowOf(bookPath(1)), std::optional<bool>(true));
    QVERIFY(!again.cleanOf(bookPath(2)) && !again.reflowOf(bookPath(2)));
    QVERIFY(!again.cleanOf(bookPath(3)));
    again.remember(bookPath(1), 200, 0, 12);
    QCOMPARE(again.cleanOf(bookPath(1)), std::optional<bool>(false));
    // An entry of an older store, without the fields and without a start's cleaning.
    bool damaged = true;
    const QList<RememberedBook> old = decodeRememberedBooks(
        R"({"version":1,"books":[{"path":"/b/x.txt","size":3,"spread":0,"pages":2,)"
        R"("start":{"page":1,"offset":0,"state":[0,0,0,0,0,1,0,0],"size":3,"modified":"7",)"
        R"("lines":18,"chars":23,"encoding":"UTF-8"}}]})",
        &damaged);
    QVERIFY(!damaged);
    QCOMPARE(old.size(), 1);
    QVERIFY(!old.first().clean && !old.first().reflow);
    QVERIFY(old.first().start && old.first().start->cleaning.isEmpty());
}

void TestBookMemory::oddPageStartsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("start");
    const QByteArray good =
        R"("page":4,"offset":100,"size":3,"modified":"7","lines":18,"chars":23,"encoding":"UTF-8")";
    QTest::newRow("not an object") << QByteArray(R"("start":7)");
    QTest::newRow("page 0") << QByteArray(R"("start":{"state":[0,0,0,0,0,1,0,0],)"
                                          + QByteArray(good).replace(R"("page":4)", R"("page":0)")
                                          + "}");
    QTest::newRow("short state") << QByteArray(R"("start":{"state":[0,0,0],)" + good + "}");
    QTest::newRow("negative in state")
        << QByteArray(R"("start":{"state":[0,-1,0,0,0,1,0,0],)" + good + "}");
    QTest::newRow("held unit too big")
        << QByteArray(R"("start":{"state":[0,0,0,0,0,1,70000,0],)" + good + "}");
    QTest::newRow("modified not a number")
        << QByteArray(R"("start":{"state":[0,0,0,0,0,1,0,0],)"
                      + QByteArray(good).replace(R"("7")", R"("x")") + "}");
}

void TestBookMemory::oddPageStartsAreLeftOut()
{
    QFETCH(QByteArray, start);
    const QByteArray text =
        R"({"version":1,"books":[{"path":"/a.txt","size":3,"spread":4,"pages":8,)" + start + "}]}";
    bool damaged = false;
    const QList<RememberedBook> books = decodeRememberedBooks(text, &damaged);
    QVERIFY(damaged);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books.first(), (RememberedBook{QStringLiteral("/a.txt"), 3, 4, 8, true}));
}

QTEST_GUILESS_MAIN(TestBookMemory)
#include "tst_bookmemory.moc"
