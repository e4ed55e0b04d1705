/*
 * Runs one scenario over four layouts of the history path: a plain file, two links to a file and a
 * link to a folder. Each row adds addresses where it can, clears them, then checks the result both
 * in memory and through a fresh object on the same path.
 */
#include "platform/urlhistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker text keeps a missing or locked file from comparing equal to an emptied one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Clearing the address history clears what the history file really holds, or says that
// it could not.
class TestUrlHistory : public QObject
{
    Q_OBJECT

private slots:
    void clearEmptiesWhatTheFileHolds_data();
    void clearEmptiesWhatTheFileHolds();
};

void TestUrlHistory::clearEmptiesWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("layout"); // what is at the history file's name
    QTest::addColumn<bool>("cleared");

    QTest::newRow("plain file") << "file" << true;
    QTest::newRow("link to a file elsewhere") << "link" << true;
    QTest::newRow("link that points nowhere") << "dangling" << true;
    QTest::newRow("link to a folder") << "folder" << false;
}

void TestUrlHistory::clearEmptiesWhatTheFileHolds()
{
    QFETCH(QString, layout);
    QFETCH(bool, cleared);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data/visited-urls.txt"));
    const QString target = dir.filePath(QStringLiteral("synced/visited-urls.txt"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("synced"))));
    // Both rows start alike, with a link whose target does not exist yet; the adds below must
    // create it through the link, or the later remove fails.
    if (layout == QLatin1String("link") || layout == QLatin1String("dangling"))
        QVERIFY(QFile::link(target, path));
    if (layout == QLatin1String("folder"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("synced")), path));

    {
        UrlHistory history(path);
        if (layout != QLatin1String("folder")) {
            QVERIFY(history.add(QStringLiteral("http://a.example/")));
            QVERIFY(history.add(QStringLiteral("http://b.example/")));
        }
        if (layout == QLatin1String("dangling"))
            QVERIFY(QFile::remove(target)); // the link's target went away meanwhile
        QCOMPARE(history.clear(), cleared);
        // Holds for the folder row too, where clear() returns false.
        QVERIFY(history.urls().isEmpty());
    }
    if (!cleared)
        return;

    // Nothing of the addresses is left, wherever the file led.
    QCOMPARE(UrlHistory(path).urls(), QStringList());
    // Only this row still expects a file at the target; the dangling row had it removed before
    // clear().
    if (layout == QLatin1String("link")) {
        QVERIFY(QFileInfo(path).isSymLink()); // the user's link stays
        QCOMPARE(readAll(target), QByteArray());
    }
}

QTEST_GUILESS_MAIN(TestUrlHistory)
#include "tst_urlhistory.moc"
