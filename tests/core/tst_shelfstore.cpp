/*
 * Tests the shelf's JSON store through a real file in a temporary folder that the whole class
 * shares. The usual course is to fill a ShelfStore in an inner block, let its end write the file,
 * and open a second store on the same path to see what came back. The damage tests plant bytes
 * before a store is opened and look for a copy of them beside the file. cleanup() removes the
 * store and its copies so that the next test starts without them. decodeShelf() and encodeShelf()
 * are called directly where a list longer than the shelf's limit is needed.
 */
#include "core/localpath.h"
#include "core/shelfstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // A short write counts as a failure, so a test never goes on with half of its content planted.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

ShelfBook book(const QString &path, const QString &folder = QString())
{
    // The numbers are fixed rather than read from a clock or a file. Nothing has to exist at path,
    // and two books made from the same arguments are equal.
    return ShelfBook{path, folder, 1000, 1700000000000, 1700000000000, 0};
}

} // namespace

// The shelf's store: what it keeps and reads back, its limits, and that a damaged one
// costs nothing but itself.
class TestShelfStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        // Runs after each data row too. m_dir lives as long as the test object, so a file left
        // here would make the next store start with existed() true and old books.
        QFile::remove(store());
        QFile::remove(store() + ".damaged");
        QFile::remove(store() + ".damaged-2");
    }

    void keepsBooksAndFolders();
    void namesInGbkBytesComeBack();
    void folderScanReplacesItsBooks();
    void atMostAHundredThousandBooks();
    void damagedStore_data();
    void damagedStore();
    void damagedEntriesAreLeftOut();
    void damagedAgainKeepsTheEarlierCopy();

private:
    // keepsBooksAndFolders() does not create the data folder, so the store has to make it when it
    // writes; tests that plant a file call mkpath() first.
    QString store() const { return m_dir.filePath(QStringLiteral("data/shelf.json")); }
    QTemporaryDir m_dir;
};

void TestShelfStore::keepsBooksAndFolders()
{
    {
        ShelfStore shelf(store());
        QVERIFY(!shelf.existed());
        QSignalSpy changed(&shelf, &ShelfStore::changed);
        QVERIFY(shelf.addFolder(QStringLiteral("/小说")));
        QVERIFY(shelf.add(book(QStringLiteral("/小说/甲.txt"), QStringLiteral("/小说"))));
        QVERIFY(shelf.add(book(QStringLiteral("/乙.txt"))));
        shelf.setNewChapters(QStringLiteral("/乙.txt"), 3);
        shelf.setLastCheck(1700000000123);
        // Five changes were made by now. The loose bound leaves the store free to signal some of
        // them together.
        QVERIFY(changed.count() >= 3);
        // Seen again with another size: the count of new chapters stays.
        ShelfBook grown = book(QStringLiteral("/乙.txt"));
        grown.size = 2000;
        // Adding a path that is already there updates its entry: the size goes from 1000 to 2000,
        // but the 0 new chapters in grown do not overwrite the 3.
        QVERIFY(shelf.add(grown));
        QCOMPARE(shelf.book(QStringLiteral("/乙.txt"))->newChapters, 3);
    }
    // The first store was never flushed by hand, so what is read here was written when it was
    // destroyed.
    ShelfStore shelf(store());
    QVERIFY(shelf.existed());
    QVERIFY(!shelf.wasDamaged());
    QCOMPARE(shelf.folders(), QStringList{QStringLiteral("/小说")});
    QCOMPARE(shelf.count(), 2);
    QCOMPARE(shelf.book(QStringLiteral("/小说/甲.txt"))->folder, QStringLiteral("/小说"));
    QCOMPARE(shelf.book(QStringLiteral("/乙.txt"))->size, 2000);
    QCOMPARE(shelf.book(QStringLiteral("/乙.txt"))->newChapters, 3);
    QCOMPARE(shelf.lastCheck(), 1700000000123);
    // Taken off: the rest is untouched; the folder goes with its books.
    shelf.remove({QStringLiteral("/乙.txt"), QStringLiteral("/未上架.txt")});
    // The other path given to remove() was never on the shelf; it is passed over without stopping
    // the removal.
    QVERIFY(!shelf.contains(QStringLiteral("/乙.txt")));
    QVERIFY(shelf.contains(QStringLiteral("/小说/甲.txt")));
    shelf.removeFolder(QStringLiteral("/小说"));
    QCOMPARE(shelf.count(), 0);
    QVERIFY(shelf.folders().isEmpty());
}

void TestShelfStore::namesInGbkBytesComeBack()
{
    // "/书/第一章.txt" in GBK bytes: not UTF-8, kept byte for byte.
    const QString path = pathFromLocalBytes(QByteArray("/\xca\xe9/\xb5\xda\xd2\xbb\xd5\xc2.txt"));
    const QString folder = pathFromLocalBytes(QByteArray("/\xca\xe9"));
    {
        ShelfStore shelf(store());
        shelf.addFolder(folder);
        shelf.add(book(path, folder));
    }
    ShelfStore shelf(store());
    QVERIFY(!shelf.wasDamaged());
    QCOMPARE(shelf.count(), 1);
    // Compared as bytes, since those are what opens the file: a name that came back with
    // replacement characters would no longer find it.
    QCOMPARE(localFileName(shelf.books().first().path),
             QByteArray("/\xca\xe9/\xb5\xda\xd2\xbb\xd5\xc2.txt"));
    QCOMPARE(localFileName(shelf.books().first().folder), QByteArray("/\xca\xe9"));
    QCOMPARE(localFileName(shelf.folders().first()), QByteArray("/\xca\xe9"));
}

void TestShelfStore::folderScanReplacesItsBooks()
{
    ShelfStore shelf(store());
    const QString folder = QStringLiteral("/书库");
    shelf.addFolder(folder);
    shelf.add(book(QStringLiteral("/单本.txt")));
    // The books are passed without a folder. The store still has to count them as this folder's,
    // or b would not leave at the next scan.
    shelf.replaceFolderBooks(folder, {book(folder + "/a.txt"), book(folder + "/b.txt")});
    QCOMPARE(shelf.count(), 3);
    // b went, c came; the book put there alone stays.
    QCOMPARE(shelf.replaceFolderBooks(folder, {book(folder + "/a.txt"), book(folder + "/c.txt")}),
             0);
    QVERIFY(shelf.contains(folder + "/a.txt"));
    QVERIFY(!shelf.contains(folder + "/b.txt"));
    QVERIFY(shelf.contains(folder + "/c.txt"));
    QVERIFY(shelf.contains(QStringLiteral("/单本.txt")));
    // A book the user took off stays off when the folder is read again, also after a
    // restart, until it is put there alone (opened).
    shelf.remove({folder + "/a.txt"});
    // The scan reports a again, but the removal is remembered and outweighs it.
    shelf.replaceFolderBooks(folder, {book(folder + "/a.txt"), book(folder + "/c.txt")});
    QVERIFY(!shelf.contains(folder + "/a.txt"));
    // shelf is still alive, so nothing but this call makes sure the removal is on disk before a
    // second store reads the same file.
    QVERIFY(shelf.flush());
    ShelfStore again(store());
    again.replaceFolderBooks(folder, {book(folder + "/a.txt"), book(folder + "/c.txt")});
    QVERIFY(!again.contains(folder + "/a.txt"));
    // Adding the book by itself clears the remembered removal, so the scan after it keeps a.
    QVERIFY(again.add(book(folder + "/a.txt")));
    again.replaceFolderBooks(folder, {book(folder + "/a.txt"), book(folder + "/c.txt")});
    QVERIFY(again.contains(folder + "/a.txt"));
}

void TestShelfStore::atMostAHundredThousandBooks()
{
    {
        ShelfStore shelf(store());
        QList<ShelfBook> found;
        for (int i = 0; i < ShelfStore::kMaxBooks + 5; ++i)
            found.append(book(QStringLiteral("/库/%1.txt").arg(i)));
        // The result is the number of books that found no room: kMaxBooks + 5 were given, so 5.
        QCOMPARE(shelf.replaceFolderBooks(QStringLiteral("/库"), found), 5);
        QCOMPARE(shelf.count(), ShelfStore::kMaxBooks);
        QVERIFY(!shelf.add(book(QStringLiteral("/再一本.txt"))));
        QVERIFY(shelf.flush());
    }
    {
        ShelfStore shelf(store());
        QVERIFY(!shelf.wasDamaged());
        QCOMPARE(shelf.count(), ShelfStore::kMaxBooks);
    }
    // A store somebody made longer is read to the limit and counted as damaged.
    QList<ShelfBook> many;
    // encodeShelf() does not apply the limit, which makes it possible to build a file with two
    // books too many.
    for (int i = 0; i < ShelfStore::kMaxBooks + 2; ++i)
        many.append(book(QStringLiteral("/库/%1.txt").arg(i)));
    QList<ShelfBook> books;
    QStringList folders;
    qint64 lastCheck = 0;
    bool damaged = false;
    // The return value and damaged say different things: true with damaged set means that usable
    // books were read but some content was left out.
    QVERIFY(decodeShelf(encodeShelf(many, {}, 0), &books, &folders, &lastCheck, &damaged));
    QCOMPARE(books.size(), ShelfStore::kMaxBooks);
    QVERIFY(damaged);
}

void TestShelfStore::damagedStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the bytes end in zeros, where a plain C string would stop.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
    // The text breaks off inside the first book. Nothing of it is recovered, and damagedStore()
    // expects a count of 0.
    QTest::newRow("cut short") << QByteArray(R"({"version":1,"books":[{"path":"/a.txt","size":3,)");
    QTest::newRow("a list at the top") << QByteArray(R"([{"path":"/a.txt"}])");
    QTest::newRow("books not a list") << QByteArray(R"({"version":1,"books":"/a.txt"})");
}

void TestShelfStore::damagedStore()
{
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    QVERIFY(writeAll(store(), content));
    {
        ShelfStore shelf(store());
        QVERIFY(shelf.wasDamaged());
        QCOMPARE(shelf.count(), 0);
        QCOMPARE(readAll(store() + ".damaged"), content);
        // No flush is asked for: the store replaces the damaged file by itself, and the wait lets
        // the event loop run until that is done.
        QTRY_VERIFY(!shelf.hasUnwrittenChanges());
        shelf.add(book(QStringLiteral("/新.txt")));
    }
    ShelfStore shelf(store());
    QVERIFY(!shelf.wasDamaged());
    QCOMPARE(shelf.count(), 1);
}

// A second damage goes beside the first one's copy instead of over it.
void TestShelfStore::damagedAgainKeepsTheEarlierCopy()
{
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    QVERIFY(writeAll(store(), "first"));
    // The temporary store is gone at the end of this statement, so it can't write over "second",
    // planted next.
    QVERIFY(ShelfStore(store()).wasDamaged());
    QVERIFY(writeAll(store(), "second"));
    QVERIFY(ShelfStore(store()).wasDamaged());
    QCOMPARE(readAll(store() + ".damaged"), QByteArray("first"));
    QCOMPARE(readAll(store() + ".damaged-2"), QByteArray("second"));
}

void TestShelfStore::damagedEntriesAreLeftOut()
{
    QVERIFY(QDir().mkpath(QFileInfo(store()).absolutePath()));
    // Only the first entry is good. The others have a relative path, a negative size, a path
    // already read, a count that is no number, or are no object at all; the folder's path is
    // relative too.
    QVERIFY(writeAll(store(), QByteArray(R"({"version":1,"folders":[{"path":"rel"}],"books":[
        {"path":"/好.txt","size":1,"modified":2,"added":3},
        {"path":"相对.txt","size":1,"modified":2,"added":3},
        {"path":"/负.txt","size":-1,"modified":2,"added":3},
        {"path":"/好.txt","size":5,"modified":2,"added":3},
        {"path":"/章.txt","size":1,"modified":2,"added":3,"newChapters":"x"},
        "not an entry"]})")));
    ShelfStore shelf(store());
    QVERIFY(shelf.wasDamaged());
    QCOMPARE(shelf.count(), 1);
    // Of the two entries for /好.txt the first one counts: size 1, not 5.
    QCOMPARE(shelf.books().first().size, 1);
    QVERIFY(shelf.folders().isEmpty());
    // A file that is readable in part is also set aside whole, so the entries left out are not
    // lost.
    QVERIFY(QFileInfo::exists(store() + ".damaged"));
}

QTEST_GUILESS_MAIN(TestShelfStore)
#include "tst_shelfstore.moc"
