/*
 * Runs ClearUrlCache() and the confirmation before it against a fake URL cache, and checks the
 * boxes shown and what is left in the cache. The fixture holds one Browser for all tests; init()
 * empties the fake store and hangs it into that browser's cache, and cleanup() takes it out.
 * Message boxes never reach the screen: a recorder keeps each request and answers at once. The
 * data rows describe cache content and failures as short strings, which clearUrlCache() parses
 * into the store. The last two tests call the UrlCache layer directly, without the browser.
 */
#include "browser/browser.h"
#include "browser/profile/historyclearer.h"
#include "core/config.h"
#include "platform/messagebox.h"
#include "platform/urlcache.h"

#include "support/browsertestkit.h"
#include "support/fakeurlcache.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// "<icon>|<title>|<text>" of a box, short enough to compare in data rows.
QString describe(const MessageBoxRequest &box)
{
    // Warning and critical icons both end up as "other", which no expected string contains, so
    // such a box fails the comparison.
    const char *icon = box.icon == QMessageBox::Information ? "info"
                       : box.icon == QMessageBox::Question  ? "question"
                       : box.icon == QMessageBox::NoIcon    ? "none"
                                                            : "other";
    // The product title is replaced by a token to keep the rows short; errorBoxHasOnlyOk() checks
    // the real title.
    const QString title = box.title == productTitle() ? QStringLiteral("<product>") : box.title;
    return QLatin1String(icon) + QLatin1Char('|') + title + QLatin1Char('|') + box.text;
}

UrlCacheStore::Call callNamed(const QString &name)
{
    static const QHash<QString, UrlCacheStore::Call> calls = {
        {QStringLiteral("FindFirstGroup"), UrlCacheStore::FindFirstGroup},
        {QStringLiteral("FindNextGroup"), UrlCacheStore::FindNextGroup},
        {QStringLiteral("DeleteGroup"), UrlCacheStore::DeleteGroup},
        {QStringLiteral("FindFirstEntry"), UrlCacheStore::FindFirstEntry},
        {QStringLiteral("FindNextEntry"), UrlCacheStore::FindNextEntry},
        {QStringLiteral("DeleteEntry"), UrlCacheStore::DeleteEntry},
    };
    // Names in the data rows must match the table exactly. Without the assertion, value() would
    // turn a misspelt name into the enum's zero value and the wrong call would fail.
    Q_ASSERT(calls.contains(name));
    return calls.value(name);
}

const QString kSuccess = QStringLiteral("info|提示|已经清除成功!");

// Error boxes are expected with no icon and the product title, unlike the success box, which has
// the information icon and its own title.
QString error(const QString &text)
{
    return QStringLiteral("none|<product>|") + text;
}

} // namespace

// The history-clearing routine against a fake URL cache.
class TestHistoryClear : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clearUrlCache_data();
    void clearUrlCache();
    void errorBoxHasOnlyOk();
    void confirmation_data();
    void confirmation();
    void layerReportsRecordSize();
    void layerWithoutStoreIsEmpty();

private:
    // Members are built in this order: m_browser needs m_host and the path in m_dir, so both come
    // before it. m_store comes after it and is destroyed first, so the browser must not keep its
    // address; cleanup() sees to that.
    QTemporaryDir m_dir;
    QList<MessageBoxRequest> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    // Every box recorded; a question with a Yes button answered m_answer.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes.append(request);
        // Only the confirmation offers Yes, so m_answer decides that box alone, and the success
        // and error boxes are closed with Ok.
        return request.buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
    }};
    BoxesHost m_host;
    // Its own cache store is not asked for: its cache calls have the fake.
    Browser m_browser{m_host, m_dir.filePath("browser")};
    FakeUrlCacheStore m_store;
};

void TestHistoryClear::init()
{
    // Assigning a fresh store drops entries, locks and planned failures of the row before, while
    // the object keeps its address.
    m_store = FakeUrlCacheStore();
    m_boxes.clear();
    m_answer = QMessageBox::Yes;
    m_host.boxes = &m_messageBoxes;
    m_browser.urlCache().setStore(&m_store);
}

void TestHistoryClear::cleanup()
{
    m_browser.urlCache().setStore(nullptr);
}

// Each row fills the cache with: entries "g<group>:<name>" owned by a group, free entries,
// an optional large record, locked entries, and failures; then checks the boxes shown and
// what is left.
void TestHistoryClear::clearUrlCache_data()
{
    // An entry with "@group" also creates that group, so emptyGroups lists only groups that own
    // nothing.
    QTest::addColumn<QStringList>("entries"); // "name" or "name@group" or "name#bytes"
    QTest::addColumn<QList<GROUPID>>("emptyGroups");
    QTest::addColumn<QStringList>("locked");
    QTest::addColumn<QString>(
        "failure"); // "", "missing <call>", "delete <error>", "<call>@<position> <error>"
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QList<GROUPID>>("groupsLeft");

    const QList<GROUPID> none;

    // Finding nothing at the first call is not an error: success is still reported.
    QTest::newRow("empty cache") << QStringList() << none << QStringList() << QString()
                                 << QStringList{kSuccess} << QStringList() << none;
    QTest::newRow("one entry") << QStringList{"http://a/"} << none << QStringList() << QString()
                               << QStringList{kSuccess} << QStringList() << none;
    QTest::newRow("groups and entries")
        << QStringList{"http://a/@1", "http://b/@1", "http://c/@2", "http://d/"}
        << QList<GROUPID>{7} << QStringList() << QString() << QStringList{kSuccess} << QStringList()
        << none;
    // An entry that cannot be deleted is passed over without an error box, and the walk goes on to
    // the next.
    QTest::newRow("locked entry left in place")
        << QStringList{"http://a/", "http://locked/", "http://c/"} << none
        << QStringList{"http://locked/"} << QString() << QStringList{kSuccess}
        << QStringList{"http://locked/"} << none;
    // The group itself goes although one of its entries stays.
    QTest::newRow("locked entry of a group")
        << QStringList{"http://a/@1", "http://locked/@1"} << none << QStringList{"http://locked/"}
        << QString() << QStringList{kSuccess} << QStringList{"http://locked/"} << none;
    QTest::newRow("large record in the middle")
        << QStringList{"http://a/", "http://big/#5000", "http://c/"} << none << QStringList()
        << QString() << QStringList{kSuccess} << QStringList() << none;
    // Room made for the 3000-byte record is not enough for the 70000-byte one, so the buffer has
    // to be able to grow again during the walk.
    QTest::newRow("large first record, larger next")
        << QStringList{"http://big/#3000", "http://bigger/#70000", "http://c/"} << none
        << QStringList() << QString() << QStringList{kSuccess} << QStringList() << none;
    // A failed group delete ends the run: group 2 is not removed either, the entry phase is not
    // reached and no success box follows.
    QTest::newRow("group delete fails")
        << QStringList{"http://a/@1", "http://b/"} << QList<GROUPID>{2} << QStringList()
        << "delete 5" << QStringList{error("出错：5")} << QStringList{"http://a/", "http://b/"}
        << QList<GROUPID>{1, 2};
    // Group 1 is deleted before the search for the next one fails, so 2 and 3 stay. Unlike a
    // failed delete, this does not end the run, so an error box and then the success box appear.
    // The space before the number belongs to this message alone.
    QTest::newRow("find-next group fails, entries still go")
        << QStringList{"http://a/@1", "http://b/@2", "http://c/@3"} << none << QStringList()
        << "FindNextGroup@1 1117" << QStringList{error("出错： 1117"), kSuccess} << QStringList()
        << QList<GROUPID>{2, 3};
    QTest::newRow("find-first group fails")
        << QStringList{"http://a/@1"} << none << QStringList() << "FindFirstGroup@0 5"
        << QStringList{error("出错：5")} << QStringList{"http://a/"} << QList<GROUPID>{1};
    // Group 4 is gone although the entries stay, which shows that groups are cleared before
    // entries.
    QTest::newRow("find-first entry fails")
        << QStringList{"http://a/", "http://b/"} << QList<GROUPID>{4} << QStringList()
        << "FindFirstEntry@0 1117" << QStringList{error("出错：1117")}
        << QStringList{"http://a/", "http://b/"} << none;
    QTest::newRow("find-next entry fails")
        << QStringList{"http://a/", "http://b/", "http://c/"} << none << QStringList()
        << "FindNextEntry@1 1117" << QStringList{error("出错：1117")}
        << QStringList{"http://b/", "http://c/"} << none;
    // A missing group function is no error: the group phase is skipped, the entries are still
    // deleted, and the group records remain.
    QTest::newRow("library without group calls")
        << QStringList{"http://a/@1", "http://b/"} << none << QStringList()
        << "missing FindFirstGroup" << QStringList{kSuccess} << QStringList() << QList<GROUPID>{1};
    QTest::newRow("library without group delete")
        << QStringList{"http://a/@1", "http://b/@2"} << none << QStringList()
        << "missing DeleteGroup" << QStringList{kSuccess} << QStringList() << QList<GROUPID>{1, 2};
}

void TestHistoryClear::clearUrlCache()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<GROUPID>, emptyGroups);
    QFETCH(QStringList, locked);
    QFETCH(QString, failure);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, remaining);
    QFETCH(QList<GROUPID>, groupsLeft);

    for (const QString &spec : entries) {
        const QStringList byGroup = spec.split(QLatin1Char('@'));
        const QStringList bySize = byGroup.first().split(QLatin1Char('#'));
        m_store.addEntry(bySize.first(), byGroup.value(1).toLongLong(), bySize.value(1).toInt());
    }
    for (GROUPID group : emptyGroups)
        m_store.addGroup(group);
    m_store.locked = QSet<QString>(locked.begin(), locked.end());
    // Skipping empty parts makes the empty string an empty list, so no branch below sets a
    // failure.
    const QStringList words = failure.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("missing")) {
        m_store.missing.insert(callNamed(words.value(1)));
    } else if (words.value(0) == QLatin1String("delete")) {
        m_store.groupDeleteError = words.value(1).toUInt();
    } else if (!words.isEmpty()) {
        // Positions count from 0: "FindNextEntry@1 1117" stores error 1117 under the pair of
        // FindNextEntry and 1.
        const QStringList place = words.first().split(QLatin1Char('@'));
        m_store.findErrors.insert({callNamed(place.first()), place.value(1).toInt()},
                                  words.value(1).toUInt());
    }

    ClearUrlCache(m_browser);

    QStringList shown;
    for (const MessageBoxRequest &box : std::as_const(m_boxes))
        shown.append(describe(box));
    // The whole list is compared, so an extra box, a missing one or a wrong order fails.
    QCOMPARE(shown, boxes);
    QCOMPARE(m_store.remainingUrls(), remaining);
    QCOMPARE(m_store.remainingGroups(), groupsLeft);
}

void TestHistoryClear::errorBoxHasOnlyOk()
{
    m_store.addEntry(QStringLiteral("http://a/"));
    m_store.findErrors.insert({UrlCacheStore::FindFirstEntry, 0}, 1117);
    ClearUrlCache(m_browser);
    QCOMPARE(m_boxes.size(), 1);
    // describe() leaves the buttons out, so the rows above cannot check them.
    QCOMPARE(m_boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(m_boxes.first().title, QStringLiteral("栎舟电子书下载阅读器"));
}

void TestHistoryClear::confirmation_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
    // Closing the box gives NoButton, which must count as a refusal; only an explicit Yes may
    // clear.
    QTest::newRow("box closed") << QMessageBox::NoButton << false;
}

void TestHistoryClear::confirmation()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, cleared);
    // Set after init(), which puts the answer back to Yes for each row.
    m_answer = answer;
    m_store.addEntry(QStringLiteral("http://a/@1"));
    m_store.addEntry(QStringLiteral("http://b/"));

    QCOMPARE(confirmAndClearHistory(m_browser, nullptr), cleared);

    QVERIFY(!m_boxes.isEmpty());
    const MessageBoxRequest &question = m_boxes.first();
    QCOMPARE(question.icon, QMessageBox::Question);
    QCOMPARE(question.title, QStringLiteral("提示"));
    QCOMPARE(question.text,
             QStringLiteral("本操作将清除所有浏览器相关数据，清除后不可恢复，是否继续？"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    if (cleared) {
        // The question and then the success box; clearing itself asks nothing more.
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(describe(m_boxes.at(1)), kSuccess);
        QVERIFY(m_store.remainingUrls().isEmpty());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_store.remainingUrls().size(), 2);
        // Remaining entries alone could also mean that deletes were tried and failed. The empty
        // logs show that none was tried.
        QVERIFY(m_store.deleteAttempts.isEmpty());
        QVERIFY(m_store.deletedGroups.isEmpty());
    }
}

// A record larger than the buffer: the call reports the size it needs and the walk stays,
// so the same call with that size returns the same entry.
void TestHistoryClear::layerReportsRecordSize()
{
    UrlCache cache(&m_store);
    m_store.addEntry(QStringLiteral("http://small/"));
    m_store.addEntry(QStringLiteral("http://big/"), 0, 4000);
    m_store.addEntry(QStringLiteral("http://last/"));

    // The bytes are read as a structure, so the buffer needs its alignment. 2048 bytes hold the
    // small record but not the one with 4000 bytes of header.
    alignas(8) char small[2048];
    DWORD size = sizeof small;
    auto *info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO *>(small);
    const UrlCacheHandle find = cache.FindFirstUrlCacheEntry(nullptr, info, &size);
    QVERIFY(find);
    QCOMPARE(QByteArray(info->lpszSourceUrlName), QByteArray("http://small/"));
    QCOMPARE(info->dwStructSize, DWORD(sizeof(INTERNET_CACHE_ENTRY_INFO)));

    // size goes both ways: buffer size in, bytes used or needed out. It is set again because the
    // first call may have changed it.
    size = sizeof small;
    QVERIFY(!cache.FindNextUrlCacheEntry(find, info, &size));
    QCOMPARE(cache.GetUrlCacheLastError(), URLCACHE_ERROR_INSUFFICIENT_BUFFER);
    // The needed size is above 4000, as the record holds the structure and the URL besides the
    // header.
    QVERIFY(size > 4000);

    // Elements of 8 bytes give the alignment, and the extra one covers the division's remainder:
    // 4100 bytes would give 512 + 1 elements, 4104 bytes.
    std::vector<quint64> large(size / 8 + 1);
    auto *bigInfo = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO *>(large.data());
    QVERIFY(cache.FindNextUrlCacheEntry(find, bigInfo, &size));
    QCOMPARE(QByteArray(bigInfo->lpszSourceUrlName), QByteArray("http://big/"));
    QCOMPARE(bigInfo->dwHeaderInfoSize, DWORD(4000));
    // The header is compared by its length, 4000 bytes, and not up to a terminator.
    QCOMPARE(QByteArray(bigInfo->lpHeaderInfo, 4000), QByteArray(4000, 'h'));

    QVERIFY(cache.FindNextUrlCacheEntry(find, bigInfo, &size));
    QCOMPARE(QByteArray(bigInfo->lpszSourceUrlName), QByteArray("http://last/"));
    QVERIFY(!cache.FindNextUrlCacheEntry(find, bigInfo, &size));
    // The end of the walk is a failed call as well; only the error code tells it from a real
    // failure.
    QCOMPARE(cache.GetUrlCacheLastError(), URLCACHE_ERROR_NO_MORE_ITEMS);
    QVERIFY(cache.FindCloseUrlCache(find));
    // A handle is good for one close; the second is refused.
    QVERIFY(!cache.FindCloseUrlCache(find));
    QCOMPARE(cache.GetUrlCacheLastError(), URLCACHE_ERROR_INVALID_HANDLE);
}

void TestHistoryClear::layerWithoutStoreIsEmpty()
{
    UrlCache cache;
    GROUPID group = 0;
    QVERIFY(!cache.FindFirstUrlCacheGroup(0, CACHEGROUP_SEARCH_ALL, nullptr, 0, &group, nullptr));
    // An empty cache answers with different codes: file not found for groups, no more items for
    // entries. A caller has to take both as "nothing there".
    QCOMPARE(cache.GetUrlCacheLastError(), URLCACHE_ERROR_FILE_NOT_FOUND);
    alignas(8) char buffer[2048];
    DWORD size = sizeof buffer;
    QVERIFY(!cache.FindFirstUrlCacheEntry(
        nullptr, reinterpret_cast<INTERNET_CACHE_ENTRY_INFO *>(buffer), &size));
    QCOMPARE(cache.GetUrlCacheLastError(), URLCACHE_ERROR_NO_MORE_ITEMS);
}

QTEST_MAIN(TestHistoryClear)
#include "tst_historyclear.moc"
