// The page index built on a worker thread: the pages it has reached are shown while it
// runs, the whole book once it is done, and a book that changes under it is laid out
// again from its new bytes.

#include "core/book.h"
#include "core/textcodec.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qel3;

namespace {

// A book in memory whose worker reads wait at a gate until it is opened; the reader's
// own reads (the thread that made the source) never wait. Replacing the bytes changes
// the stamp, as a file written again does, and opens the gate.
class GatedSource final : public ByteSource
{
public:
    GatedSource(QByteArray bytes, qint64 gate) : m_bytes(std::move(bytes)), m_gate(gate) {}

    qsizetype read(char *buffer, qsizetype max) override
    {
        const qsizetype n = readAt(m_position, buffer, max);
        if (n > 0)
            m_position += n;
        return n;
    }
    bool rewind() override
    {
        m_position = 0;
        return true;
    }
    qsizetype readAt(qint64 offset, char *buffer, qsizetype max) override
    {
        std::unique_lock lock(m_mutex);
        if (std::this_thread::get_id() != m_owner) {
            m_workerWaiting = m_gate >= 0 && offset + max > m_gate;
            m_opened.wait(lock, [&] { return m_gate < 0 || offset + max <= m_gate; });
            m_workerWaiting = false;
            if (m_failAt >= 0 && offset + max > m_failAt)
                return -1;
        }
        const qsizetype n = qBound<qsizetype>(0, max, m_bytes.size() - offset);
        std::copy_n(m_bytes.constData() + offset, n, buffer);
        return n;
    }
    qint64 size() const override
    {
        std::lock_guard lock(m_mutex);
        return m_bytes.size();
    }
    void stamp() override
    {
        std::lock_guard lock(m_mutex);
        m_stamped = m_version;
    }
    bool changed() const override
    {
        std::lock_guard lock(m_mutex);
        return m_stamped != m_version;
    }
    qint64 stampedTime() const override
    {
        std::lock_guard lock(m_mutex);
        return 1000 + m_stamped;
    }
    QString errorString() const override { return QStringLiteral("read error"); }

    bool workerWaiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_workerWaiting;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_gate = -1;
        m_opened.notify_all();
    }
    void replace(QByteArray bytes)
    {
        std::lock_guard lock(m_mutex);
        m_bytes = std::move(bytes);
        ++m_version;
        m_gate = -1;
        m_opened.notify_all();
    }
    void failFrom(qint64 offset)
    {
        std::lock_guard lock(m_mutex);
        m_failAt = offset;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    QByteArray m_bytes;
    qint64 m_gate;
    qint64 m_failAt = -1;
    qint64 m_position = 0;
    int m_version = 0;
    int m_stamped = -1;
    bool m_workerWaiting = false;
    const std::thread::id m_owner = std::this_thread::get_id();
};

// A GB18030 novel of `chapters` chapters of 40 paragraphs: about 26 pages a chapter.
QByteArray novel(int chapters, const QString &word)
{
    QString text;
    for (int c = 1; c <= chapters; ++c) {
        text += QStringLiteral("第%1章 %2\r\n").arg(c).arg(word);
        for (int p = 1; p <= 40; ++p)
            text += QStringLiteral(
                        "　　第%1章第%2段，%3走过长长的街道，又回到了那座小城的门前。\r\n")
                        .arg(c)
                        .arg(p)
                        .arg(word);
    }
    return toGb18030(text);
}

LoadOptions backgroundOptions()
{
    LoadOptions options;
    options.backgroundFromBytes = 0;
    options.chunkBytes = 16 * 1024; // many pieces
    return options;
}

// The book laid out whole, as the reference.
BookState laidOutWhole(const QByteArray &bytes)
{
    BookState state;
    LoadOptions options;
    options.chunkBytes = 16 * 1024;
    const LoadResult result = LoadBookFrom(state, std::make_shared<GatedSource>(bytes, -1),
                                           QStringLiteral("/b.txt"), options);
    if (!result.ok)
        qFatal("reference layout failed");
    return state;
}

} // namespace

class TestBackgroundIndex : public QObject
{
    Q_OBJECT

private slots:
    void pagesWhileIndexing_data();
    void pagesWhileIndexing();
    void changedDuringIndexing();
    void readErrorKeepsThePagesReached();
    void knownStartShowsADeepSpreadAtOnce();
    void knownStartForOtherBytesIsNotUsed_data();
    void knownStartForOtherBytesIsNotUsed();
    void utf8TakenOnItsFirstPiece_data();
    void utf8TakenOnItsFirstPiece();
    void chaptersFillInAsTheIndexGoes();
    void headingsKeptWhileIndexing();
};

void TestBackgroundIndex::pagesWhileIndexing_data()
{
    QTest::addColumn<int>("chapters");
    QTest::addColumn<double>("gateAt"); // of the book's bytes
    QTest::newRow("gate in the middle") << 60 << 0.5;
    QTest::newRow("gate after the first piece") << 60 << 0.02;
    QTest::newRow("book of one piece") << 1 << 0.5;
}

void TestBackgroundIndex::pagesWhileIndexing()
{
    QFETCH(int, chapters);
    QFETCH(double, gateAt);
    const QByteArray bytes = novel(chapters, QStringLiteral("旅人"));
    const BookState whole = laidOutWhole(bytes);
    auto source = std::make_shared<GatedSource>(bytes, qint64(bytes.size() * gateAt));
    BookState state;
    // A failed check leaves the test with the gate open, so the worker can end.
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), backgroundOptions()).ok);
    const BookPageTable &table = state.BookPages;

    // At once: the first spread, the total not known, no chapters yet.
    QVERIFY(!state.IndexDone);
    QVERIFY(!table.complete());
    QVERIFY(table.canShow(0));
    QVERIFY(table.at(0).contains(QStringLiteral("总页数：…")));
    QCOMPARE(table.at(1), whole.BookPages.at(1));
    QCOMPARE(table.at(2), whole.BookPages.at(2));
    QVERIFY(state.Chapters.isEmpty());

    if (chapters > 1) {
        // The worker stops at the gate: what it reached turns, the rest waits.
        QTRY_VERIFY(source->workerWaiting());
        QVERIFY(!table.update());
        const qint32 last = table.pageCount() - 2;
        QVERIFY(last >= 2);
        QVERIFY(last < whole.PageCount - 2);
        QVERIFY(table.canShow(last));
        QVERIFY(!table.canShow(whole.PageCount - 2));
        for (qint32 page : {last - 1, last, last + 1})
            QCOMPARE(table.at(page), whole.BookPages.at(page));
    }

    source->open();
    // (QTRY_VERIFY asks once more after the first true.)
    QTRY_VERIFY(table.update() || table.complete());
    QVERIFY(table.complete());
    QCOMPARE(table.pageCount(), whole.PageCount);
    QCOMPARE(table.chapters(), whole.Chapters);
    QCOMPARE(table.toList(), whole.BookPages.toList());
    QVERIFY(table.indexError().isEmpty());
    // The book's state follows when a spread is next shown.
    QVERIFY(RefreshBook(state));
    QVERIFY(state.IndexDone);
    QCOMPARE(state.PageCount, whole.PageCount);
    QCOMPARE(state.Chapters, whole.Chapters);
}

void TestBackgroundIndex::changedDuringIndexing()
{
    const QByteArray before = novel(60, QStringLiteral("旅人"));
    auto source = std::make_shared<GatedSource>(before, before.size() / 2);
    BookState state;
    // A failed check leaves the test with the gate open, so the worker can end.
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), backgroundOptions()).ok);
    QTRY_VERIFY(source->workerWaiting());
    const qint32 reached = state.BookPages.pageCount() - 2;
    QVERIFY(reached > 20);

    // Written again with other text and more chapters: no page comes from the old offsets.
    const BookState old = laidOutWhole(before);
    const QByteArray after = novel(75, QStringLiteral("归客"));
    const BookState whole = laidOutWhole(after);
    source->replace(after);
    const QString early = state.BookPages.at(reached);
    QVERIFY(early != old.BookPages.at(reached));
    QVERIFY(early.isEmpty() || early == whole.BookPages.at(reached));
    QCOMPARE(state.BookPages.at(1), whole.BookPages.at(1));
    QTRY_VERIFY(state.BookPages.update() || state.BookPages.complete());
    QVERIFY(state.BookPages.complete());
    QVERIFY(RefreshBook(state));
    QCOMPARE(state.PageCount, whole.PageCount);
    QCOMPARE(state.Chapters, whole.Chapters);
    QCOMPARE(state.BookPages.toList(), whole.BookPages.toList());
}

void TestBackgroundIndex::readErrorKeepsThePagesReached()
{
    const QByteArray bytes = novel(60, QStringLiteral("旅人"));
    const BookState whole = laidOutWhole(bytes);
    auto source = std::make_shared<GatedSource>(bytes, bytes.size() / 2);
    BookState state;
    // A failed check leaves the test with the gate open, so the worker can end.
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), backgroundOptions()).ok);
    QTRY_VERIFY(source->workerWaiting());
    source->failFrom(bytes.size() / 2);
    source->open();
    QTRY_VERIFY(state.BookPages.update() || state.BookPages.complete());
    QVERIFY(state.BookPages.complete());
    QVERIFY(state.BookPages.indexError().contains(QStringLiteral("读取文件时出错")));
    const qint32 count = state.BookPages.pageCount();
    QVERIFY(count > 20);
    QVERIFY(count < whole.PageCount);
    QCOMPARE(count % 2, 0);
    QCOMPARE(state.BookPages.at(count - 2), whole.BookPages.at(count - 2));
}

// The start of page of the book laid out whole, noted as the reader notes it.
KnownPageStart noted(const BookState &whole, qint32 page, qint64 size)
{
    KnownPageStart known;
    known.page = page;
    known.start = *whole.BookPages.startOf(page);
    known.size = size;
    known.modified = 1000; // GatedSource's first stamp
    known.linesPerPage = whole.LinesPerPage;
    known.charsPerLine = whole.CharsPerLine;
    known.encoding = QStringLiteral("GB18030");
    return known;
}

void TestBackgroundIndex::knownStartShowsADeepSpreadAtOnce()
{
    const QByteArray bytes = novel(80, QStringLiteral("旅人"));
    const BookState whole = laidOutWhole(bytes);
    const qint32 deep = (whole.PageCount * 3 / 4) & ~1;
    auto source = std::make_shared<GatedSource>(bytes, bytes.size() / 10);
    LoadOptions options = backgroundOptions();
    options.knownStart = noted(whole, deep, bytes.size());
    BookState state;
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), options).ok);
    QTRY_VERIFY(source->workerWaiting());

    // The deep spread and a few on from it at once; between the index and it, nothing.
    QVERIFY(state.BookPages.canShow(deep));
    QVERIFY(state.PageCount >= deep + 2);
    for (qint32 page : {deep, deep + 1, deep + 20, deep + 21})
        QCOMPARE(state.BookPages.at(page), whole.BookPages.at(page));
    QVERIFY(!state.BookPages.canShow(deep - 2));
    QVERIFY(state.BookPages.at(deep - 2).isEmpty());

    source->open();
    QTRY_VERIFY(state.BookPages.update() || state.BookPages.complete());
    QCOMPARE(state.BookPages.pageCount(), whole.PageCount);
    QCOMPARE(state.BookPages.toList(), whole.BookPages.toList());
    QCOMPARE(state.BookPages.startOf(deep), whole.BookPages.startOf(deep));
}

void TestBackgroundIndex::knownStartForOtherBytesIsNotUsed_data()
{
    QTest::addColumn<QString>("differs");
    for (const char *field : {"size", "modified", "lines", "chars", "encoding", "page"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void TestBackgroundIndex::knownStartForOtherBytesIsNotUsed()
{
    QFETCH(QString, differs);
    const QByteArray bytes = novel(80, QStringLiteral("旅人"));
    const BookState whole = laidOutWhole(bytes);
    const qint32 deep = (whole.PageCount * 3 / 4) & ~1;
    KnownPageStart known = noted(whole, deep, bytes.size());
    if (differs == QLatin1String("size"))
        known.size += 1;
    else if (differs == QLatin1String("modified"))
        known.modified += 1;
    else if (differs == QLatin1String("lines"))
        known.linesPerPage += 1;
    else if (differs == QLatin1String("chars"))
        known.charsPerLine -= 1;
    else if (differs == QLatin1String("encoding"))
        known.encoding = QStringLiteral("BIG5-HKSCS");
    else
        known.page = 0;
    auto source = std::make_shared<GatedSource>(bytes, bytes.size() / 10);
    LoadOptions options = backgroundOptions();
    options.knownStart = known;
    BookState state;
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), options).ok);
    QTRY_VERIFY(source->workerWaiting());
    QVERIFY(!state.BookPages.canShow(deep));
    QVERIFY(state.PageCount < deep);
}

void TestBackgroundIndex::utf8TakenOnItsFirstPiece_data()
{
    QTest::addColumn<bool>("gbkLater");
    QTest::newRow("UTF-8 throughout") << false;
    QTest::newRow("GB18030 after the first piece") << true;
}

// A big book is taken for UTF-8 on its first piece, not read whole first; the worker
// reads the rest, and a book that is not UTF-8 after all is read again in its encoding.
void TestBackgroundIndex::utf8TakenOnItsFirstPiece()
{
    QFETCH(bool, gbkLater);
    QString text;
    for (int p = 1; p <= 3000; ++p)
        text +=
            QStringLiteral("　　第%1段，旅人走过长长的街道，又回到了那座小城的门前。\r\n").arg(p);
    QByteArray bytes = text.toUtf8();
    if (gbkLater)
        bytes = bytes.left(40 * 1024) + toGb18030(text).mid(40 * 1024);
    const BookState whole = laidOutWhole(bytes);
    QCOMPARE(whole.BookPages.encoding(),
             gbkLater ? QStringLiteral("GB18030") : QStringLiteral("UTF-8"));

    auto source = std::make_shared<GatedSource>(bytes, -1);
    BookState state;
    const LoadResult result = LoadBookFrom(state, source, QStringLiteral("/b.txt"),
                                           backgroundOptions());
    QVERIFY(result.ok);
    QCOMPARE(result.encoding, QStringLiteral("UTF-8"));
    QCOMPARE(state.BookPages.at(1), laidOutWhole(bytes.left(16 * 1024)).BookPages.at(1));
    QTRY_VERIFY((state.BookPages.update(), state.BookPages.complete()));
    QCOMPARE(state.BookPages.encoding(), whole.BookPages.encoding());
    QCOMPARE(state.BookPages.pageCount(), whole.PageCount);
    QCOMPARE(state.BookPages.toList(), whole.BookPages.toList());
}

void TestBackgroundIndex::chaptersFillInAsTheIndexGoes()
{
    const QByteArray bytes = novel(60, QStringLiteral("旅人"));
    const BookState whole = laidOutWhole(bytes);
    auto source = std::make_shared<GatedSource>(bytes, bytes.size() / 2);
    LoadOptions options = backgroundOptions();
    options.chaptersEveryMs = 0; // after every piece
    BookState state;
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), options).ok);
    QTRY_VERIFY(source->workerWaiting());
    // The headings of the first half, as the whole book has them.
    const QList<ChapterHeading> soFar = state.BookPages.chapters();
    QVERIFY(soFar.size() > 10);
    QVERIFY(soFar.size() < whole.Chapters.size());
    QCOMPARE(soFar, whole.Chapters.first(soFar.size()));
    QVERIFY(soFar.last().page <= state.BookPages.pageCount());
    source->open();
    QTRY_VERIFY((state.BookPages.update(), state.BookPages.complete()));
    QCOMPARE(state.BookPages.chapters(), whole.Chapters);
}

// Headings found by a reader's rule (on a worker of their own) and kept while the index is
// still built: kept at once, without waiting for the index, and still the book's once the
// index, built with the rule before, is whole.
void TestBackgroundIndex::headingsKeptWhileIndexing()
{
    const QByteArray bytes = novel(60, QStringLiteral("旅人"));
    auto source = std::make_shared<GatedSource>(bytes, bytes.size() / 2);
    BookState state;
    const auto opener = qScopeGuard([&source] { source->open(); });
    QVERIFY(LoadBookFrom(state, source, QStringLiteral("/b.txt"), backgroundOptions()).ok);
    QTRY_VERIFY(source->workerWaiting());
    const QList<ChapterHeading> kept = {{QStringLiteral("【一】"), 3, 1, false},
                                        {QStringLiteral("【二】"), 9, 1, false}};
    state.BookPages.keepChapters(QStringLiteral("^【.】$"), kept);
    QVERIFY(!state.BookPages.complete()); // not waited for
    QCOMPARE(state.BookPages.chapters(), kept);
    source->open();
    QTRY_VERIFY((state.BookPages.update(), state.BookPages.complete()));
    QCOMPARE(state.BookPages.chapters(), kept);
}

QTEST_GUILESS_MAIN(TestBackgroundIndex)
#include "tst_backgroundindex.moc"
