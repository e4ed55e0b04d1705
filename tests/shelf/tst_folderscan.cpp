/*
 * Builds small folder trees on disk and checks which books a scan finds in them. init() gives each
 * test an empty temporary root, the test fills it through writeFile() and at(), and names()
 * reduces the result to sorted paths relative to that root. Most tests call scanFolder directly
 * through scan(); one runs FolderScanJob, whose results arrive as signals and need a running event
 * loop, and the last asks detectBookEncoding about single files. cleanup() has to undo locked
 * permissions before the root can be deleted.
 */
#include "core/localpath.h"
#include "shelf/bookdetails.h"
#include "shelf/folderscan.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qel3;

namespace {

// Takes the name as raw bytes and goes straight to the system call, so a name that is not valid
// UTF-8 can be created too. A short write counts as failure.
bool writeFile(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

// Cuts off the folder and the slash after it, so folder must not end in one: "/tmp/x/a/b.txt"
// below "/tmp/x" becomes "a/b.txt". Sorting makes the comparison independent of the order of the
// scan.
QStringList names(const QList<ShelfBook> &books, const QString &folder)
{
    QStringList found;
    for (const ShelfBook &book : books)
        found.append(book.path.mid(folder.size() + 1));
    found.sort();
    return found;
}

FolderScan scan(const QString &folder,
                const std::function<bool(QList<ShelfBook> &&)> &deliver = nullptr)
{
    return scanFolder(
        folder, deliver ? deliver : [](QList<ShelfBook> &&) { return true; });
}

} // namespace

// Reading the books below a folder added to the shelf.
class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path();
    }
    void cleanup();

    void nestedFoldersAndBookNames();
    void symbolicLinkLoopsReadOnce();
    void unreadableFilesAndFoldersLeftOut();
    void namesInGbkBytes();
    void filesVanishingDuringTheScan();
    void sameContentShownOnceWithItsPlaces();
    void workerDeliversInBatchesAndStops();
    void encodingFromTheHead();

private:
    // Returns a temporary: constData() on it is good only until the end of the full expression, as
    // in the chmod and symlink calls below.
    QByteArray at(const QString &relative) const { return localFileName(m_root + '/' + relative); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

// Runs after each test. Where there is no 锁 the chmod simply fails, and its result is not looked
// at.
void TestFolderScan::cleanup()
{
    // Folders made unreadable must be readable again to be removed.
    ::chmod(at("锁").constData(), 0755);
    m_dir.reset();
}

void TestFolderScan::nestedFoldersAndBookNames()
{
    QVERIFY(QDir(m_root).mkpath("武侠/金庸/早期"));
    QVERIFY(writeFile(at("一.txt"), "a"));
    QVERIFY(writeFile(at("武侠/二.TXT"), "bb"));
    QVERIFY(writeFile(at("武侠/金庸/早期/三.txt"), "ccc"));
    QVERIFY(writeFile(at("武侠/金庸/四.epub"), "dddd"));
    QVERIFY(writeFile(at("武侠/金庸/封面.jpg"), "x"));
    QVERIFY(writeFile(at("武侠/金庸/无后缀"), "x"));
    QVERIFY(writeFile(at("武侠/.txt"), "x")); // a hidden file named only by its ending
    QVERIFY(QDir(m_root).mkpath("假.txt"));   // a folder named like a book
    const FolderScan found = scan(m_root);
    QVERIFY(!found.missing);
    QCOMPARE(names(found.books, m_root),
             (QStringList{"一.txt", "武侠/二.TXT", "武侠/金庸/四.epub", "武侠/金庸/早期/三.txt"}));
    for (const ShelfBook &book : found.books)
        QCOMPARE(book.folder, m_root);
    for (const ShelfBook &book : found.books)
        QCOMPARE(book.size, book.path.endsWith("四.epub")  ? 4
                            : book.path.endsWith("三.txt") ? 3
                            : book.path.endsWith("二.TXT") ? 2
                                                           : 1);
    QVERIFY(found.duplicates.isEmpty());
    // The root, 武侠, 金庸, 早期 and 假.txt: a folder named like a book counts as a folder.
    QCOMPARE(found.folders.size(), 5);
    QVERIFY(scan(m_root + "/不在").missing);
    // A file given in place of a folder is reported as missing, like a path that does not exist.
    QVERIFY(scan(m_root + "/一.txt").missing);
}

void TestFolderScan::symbolicLinkLoopsReadOnce()
{
    QVERIFY(QDir(m_root).mkpath("甲/乙"));
    QVERIFY(writeFile(at("甲/乙/书.txt"), "text"));
    // A link back up, a link to itself, a link nowhere, and a second name of the book.
    QCOMPARE(::symlink("..", at("甲/乙/上").constData()), 0);
    QCOMPARE(::symlink("环", at("甲/环").constData()), 0);
    QCOMPARE(::symlink("/不存在/的/地方", at("甲/断.txt").constData()), 0);
    // The target is relative to the link's own folder 甲, so it leads to 甲/乙/书.txt.
    QCOMPARE(::symlink("乙/书.txt", at("甲/别名.txt").constData()), 0);
    const FolderScan found = scan(m_root);
    QCOMPARE(found.books.size(), 1);
    // A second name of the same file is no copy, so it makes neither another book nor a group of
    // duplicates.
    QVERIFY(found.duplicates.isEmpty());
}

void TestFolderScan::unreadableFilesAndFoldersLeftOut()
{
    QVERIFY(QDir(m_root).mkpath("锁"));
    QVERIFY(writeFile(at("锁/里面.txt"), "x"));
    QVERIFY(writeFile(at("不能读.txt"), "x"));
    QVERIFY(writeFile(at("能读.txt"), "x"));
    QCOMPARE(::chmod(at("不能读.txt").constData(), 0), 0);
    QCOMPARE(::chmod(at("锁").constData(), 0), 0);
    if (::geteuid() != 0) {
        const FolderScan found = scan(m_root);
        QCOMPARE(names(found.books, m_root), QStringList{"能读.txt"});
        // One file and one folder. The book inside the locked folder cannot be seen, so it is not
        // counted.
        QCOMPARE(found.unreadable, 2);
        return;
    }
    // Root reads every file: the scan runs as nobody in a child process.
    QCOMPARE(::chmod(localFileName(m_root).constData(), 0755), 0);
    // The child reports through this pipe. The root was opened to others above because
    // QTemporaryDir creates it for its owner alone.
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child must leave by _exit: a normal return would run the remaining tests a second time
    // and delete the folder the parent still uses.
    if (child == 0) {
        ::close(channel[0]);
        // Groups go first and the user last, because once the user is no longer root the process
        // may not change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        const FolderScan found = scan(m_root);
        const QByteArray said = names(found.books, m_root).join('|').toUtf8() + '\n'
                                + QByteArray::number(found.unreadable);
        [[maybe_unused]] const ssize_t written = ::write(channel[1], said.constData(),
                                                         size_t(said.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray said;
    char buffer[512];
    ssize_t n;
    // read() gives 0 only when no write end is open any more, which is why the parent closed its
    // own copy first. Otherwise this loop would wait forever.
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(said, QStringLiteral("能读.txt\n2").toUtf8());
}

void TestFolderScan::namesInGbkBytes()
{
    // "书库" and "第一章.txt" in GBK bytes: not UTF-8.
    const QByteArray folder = localFileName(m_root) + "/\xca\xe9\xbf\xe2";
    const QByteArray book = folder + "/\xb5\xda\xd2\xbb\xd5\xc2.txt";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    QVERIFY(writeFile(book, "GBK"));
    const FolderScan found = scan(m_root);
    QCOMPARE(found.books.size(), 1);
    // The path is a QString, yet it must give back exactly the bytes on disk, even though they are
    // not UTF-8.
    QCOMPARE(localFileName(found.books.first().path), book);
    // The name as found opens the file (as the reader opens it, by its bytes).
    const int fd = ::open(localFileName(found.books.first().path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    char bytes[8] = {};
    QCOMPARE(::read(fd, bytes, sizeof bytes), 3);
    ::close(fd);
    // The last ten characters are 书库/第一章.txt; what comes before them is the temporary root, which
    // changes with each run.
    QCOMPARE(displayPath(found.books.first().path).right(10), QStringLiteral("书库/第一章.txt"));
}

void TestFolderScan::filesVanishingDuringTheScan()
{
    // 300 books in the first folder: the first batch comes before the rest are looked at.
    QVERIFY(QDir(m_root).mkpath("a"));
    QVERIFY(QDir(m_root).mkpath("b"));
    // The contents are eight bytes long but differ, "-------7" for number 7, so size alone cannot
    // tell the books apart.
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFile(at(QStringLiteral("a/%1.txt").arg(i, 3, 10, QLatin1Char('0'))),
                          QByteArray::number(i).rightJustified(8, '-')));
    QVERIFY(writeFile(at("b/后面.txt"), "later"));
    int batches = 0;
    const FolderScan found = scan(m_root, [&](QList<ShelfBook> &&) {
        if (batches++ == 0) {
            // One not looked at yet, one listed (and of the same size as others, so its
            // bytes are read later), and a whole folder not read yet.
            QFile::remove(m_root + "/a/299.txt");
            QFile::remove(m_root + "/a/000.txt");
            QDir(m_root + "/b").removeRecursively();
        }
        return true;
    });
    QVERIFY(batches >= 2);
    // 301 files were written and three of them removed.
    QCOMPARE(found.books.size(), 298);
    for (const ShelfBook &book : found.books) {
        QVERIFY(!book.path.endsWith("/299.txt"));
        QVERIFY(!book.path.endsWith("/000.txt"));
        QVERIFY(!book.path.contains("/b/"));
    }
    QVERIFY(found.duplicates.isEmpty());
}

void TestFolderScan::sameContentShownOnceWithItsPlaces()
{
    QVERIFY(QDir(m_root).mkpath("下载"));
    QVERIFY(QDir(m_root).mkpath("备份"));
    QVERIFY(writeFile(at("下载/斗破.txt"), "第一章 同样的内容"));
    QVERIFY(writeFile(at("备份/斗破(1).txt"), "第一章 同样的内容"));
    QVERIFY(writeFile(at("备份/改名了.txt"), "第一章 同样的内容"));
    // Same size, other bytes; same name, other content.
    QVERIFY(writeFile(at("备份/同长.txt"), "第一章 不同的内容"));
    QVERIFY(writeFile(at("斗破.txt"), "另一本"));
    const FolderScan found = scan(m_root);
    // Copies stay in the list of books. They are only named together in duplicates, as one group
    // of three places.
    QCOMPARE(found.books.size(), 5);
    QCOMPARE(found.duplicates.size(), 1);
    QStringList places = found.duplicates.first();
    for (QString &place : places)
        place = place.mid(m_root.size() + 1);
    places.sort();
    QCOMPARE(places, (QStringList{"下载/斗破.txt", "备份/改名了.txt", "备份/斗破(1).txt"}));
}

void TestFolderScan::workerDeliversInBatchesAndStops()
{
    // Sizes run from 1 to 600 bytes, no two alike, so there are no duplicates here.
    for (int i = 0; i < 600; ++i)
        QVERIFY(writeFile(at(QStringLiteral("%1.txt").arg(i)), QByteArray(i + 1, 'x')));
    FolderScanJob job;
    QSignalSpy batches(&job, &FolderScanJob::booksFound);
    QSignalSpy finished(&job, &FolderScanJob::finished);
    job.scan(m_root);
    QVERIFY(finished.wait(30000));
    QVERIFY(batches.size() >= 2);
    int delivered = 0;
    for (const QList<QVariant> &batch : batches)
        delivered += int(batch.at(1).value<QList<ShelfBook>>().size());
    QCOMPARE(delivered, 600);
    QCOMPARE(finished.first().first().value<FolderScan>().books.size(), 600);
    // Stopped at once: nothing arrives afterwards.
    job.scan(m_root);
    job.stop();
    // Cleared after stop(), so the spies then hold only what arrives later, and the signals of the
    // first scan do not count.
    batches.clear();
    finished.clear();
    QTest::qWait(200);
    QVERIFY(batches.isEmpty());
    QVERIFY(finished.isEmpty());
}

void TestFolderScan::encodingFromTheHead()
{
    const QString text =
        QStringLiteral("第一章 山中岁月\n　　天色将晚，他走进了那座小城。\n").repeated(20);
    QStringEncoder gbk("GB18030");
    QVERIFY(writeFile(at("gbk.txt"), gbk(text)));
    QVERIFY(writeFile(at("utf8.txt"), text.toUtf8()));
    // The mark says low byte first, while utf16() is copied in the machine's own order, so the two
    // agree on a little-endian machine.
    QVERIFY(writeFile(
        at("bom.txt"),
        "\xff\xfe" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)));
    QCOMPARE(detectBookEncoding(m_root + "/gbk.txt"), QStringLiteral("GB18030"));
    QCOMPARE(detectBookEncoding(m_root + "/utf8.txt"), QStringLiteral("UTF-8"));
    QCOMPARE(detectBookEncoding(m_root + "/bom.txt"), QStringLiteral("UTF-16LE"));
    // A file that cannot be opened gives an empty name instead of a default encoding.
    QCOMPARE(detectBookEncoding(m_root + "/没有.txt"), QString());
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
