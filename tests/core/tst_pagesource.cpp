// Pages made on demand from the book's file: the file stays open, so a deleted book still
// reads; a book changed in place is laid out again before its pages are shown, and the
// spread stays as close as the new page count allows.

#include "bookfiles.h"
#include "literallayout.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qel3;
using namespace Qel3::Testing;

namespace {

// Lines of 23 ideographs, numbered so that every page differs.
QByteArray novel(int lines, const QString &word = QStringLiteral("字"))
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("第%1行").arg(i, 5, 10, QLatin1Char('0')) + word.repeated(15)
                + QStringLiteral("\r\n");
    return toGb18030(text);
}

// Writes bytes over the file in place (same inode) and moves its modification time on, as
// an editor that saves in place does.
void rewriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 5, info.st_mtim.tv_nsec}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void compareAll(const BookState &state, const LiteralBook &expected)
{
    QCOMPARE(state.PageCount, expected.pageCount);
    QCOMPARE(state.BookPages.size(), expected.pages.size());
    for (qsizetype p = expected.pages.size() - 1; p >= 0; --p)
        QCOMPARE(state.BookPages.at(p), expected.pages.at(p));
}

} // namespace

class TestPageSource : public QObject
{
    Q_OBJECT

private slots:
    void deletedBookStillReads();
    void unchangedBookStays();
    void changedBookIsLaidOutAgain_data();
    void changedBookIsLaidOutAgain();
    void pageAskedForAfterAChange();
    void replacedBookKeepsTheOpenFile();
};

void TestPageSource::deletedBookStillReads()
{
    BookFiles files;
    const QByteArray bytes = novel(200);
    const QString path = files.write(QStringLiteral("book.txt"), bytes);
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    QVERIFY(QFile::remove(path));
    QVERIFY(!RefreshBook(state));
    compareAll(state, literalLayout(bytes, path));
}

void TestPageSource::unchangedBookStays()
{
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), novel(100));
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    state.CurrentPage = 4;
    QVERIFY(!RefreshBook(state));
    QCOMPARE(state.CurrentPage, 4);
}

void TestPageSource::changedBookIsLaidOutAgain_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("spreadBefore");
    QTest::addColumn<int>("spreadAfter");

    // 300 lines: 18 text pages; the spread at pages 12 and 13.
    QTest::newRow("longer") << novel(400) << 12 << 12;
    QTest::newRow("shorter: the spread moves back to the last one")
        << novel(60) << 12 << int(PageLayout::pageCountFor(61, 18)) - 2;
    QTest::newRow("same size, other text") << novel(300, QStringLiteral("文")) << 12 << 12;
    QTest::newRow("emptied") << QByteArray() << 12 << 0;
    QTest::newRow("now UTF-8 with LF line ends")
        << QStringLiteral("第一行\n第二行\n").toUtf8() << 12 << 0;
}

void TestPageSource::changedBookIsLaidOutAgain()
{
    QFETCH(QByteArray, after);
    QFETCH(int, spreadBefore);
    QFETCH(int, spreadAfter);

    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), novel(300));
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    state.CurrentPage = spreadBefore;
    QVERIFY(!state.BookPages.at(spreadBefore).isEmpty()); // made and kept before the change

    rewriteInPlace(path, after);
    QVERIFY(RefreshBook(state));
    QCOMPARE(state.CurrentPage, spreadAfter);
    compareAll(state, literalLayout(after, path));
}

// A page asked for straight after a change is never one laid out for the old bytes; the
// next refresh then brings the page count in line.
void TestPageSource::pageAskedForAfterAChange()
{
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), novel(300));
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    const QByteArray after = novel(100, QStringLiteral("文"));
    rewriteInPlace(path, after);
    const LiteralBook expected = literalLayout(after, path);
    QCOMPARE(state.BookPages.at(3), expected.pages.at(3));
    QVERIFY(RefreshBook(state));
    compareAll(state, expected);
}

// Saving by writing a new file and renaming it over the book leaves the open file as it
// was: the book goes on reading the text it was laid out for.
void TestPageSource::replacedBookKeepsTheOpenFile()
{
    BookFiles files;
    const QByteArray before = novel(300);
    const QString path = files.write(QStringLiteral("book.txt"), before);
    BookState state;
    QVERIFY(LoadBook(state, path).ok);
    const QString other = files.write(QStringLiteral("new.txt"), novel(50));
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData())
            == 0);
    QVERIFY(!RefreshBook(state));
    compareAll(state, literalLayout(before, path));
}

QTEST_GUILESS_MAIN(TestPageSource)
#include "tst_pagesource.moc"
