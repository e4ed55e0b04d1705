/*
 * Runs the writing functions of core/safewrite.h against real temporary folders. The two
 * table-driven write tests have the same shape: plant() puts an obstacle at the target name,
 * entries() and readAll() record the second folder, where planted links lead, and after the write
 * that folder is compared with the record. writeNewTextFile() has to step to a numbered free name
 * and report it, while writeTextFile() has to end with a plain file at the very name it was given,
 * or fail. The remaining tests fix the Chinese messages and the place of the number in a name.
 */
#include "core/safewrite.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qel3;

namespace {

QByteArray readAll(const QString &path)
{
    // The marker stands for a file that can't be opened, so a missing link target compares equal
    // before and after a write, while a file created there, even an empty one, would differ.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Puts what the row names at path; elsewhere is a file that a link may point at.
bool plant(const QString &what, const QString &path, const QString &elsewhere)
{
    if (what == QLatin1String("nothing"))
        return true;
    if (what == QLatin1String("file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("mine") == 4;
    }
    // The target gets known bytes first, so a write through the link would show as something other
    // than "victim".
    if (what == QLatin1String("link to a file")) {
        QFile file(elsewhere);
        return file.open(QIODevice::WriteOnly) && file.write("victim") == 6
               && QFile::link(elsewhere, path);
    }
    // elsewhere is not created here; a write that followed the link would create it and change the
    // listing of its folder.
    if (what == QLatin1String("dangling link"))
        return QFile::link(elsewhere, path);
    if (what == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (what == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    // A misspelt row fails the QVERIFY around the call instead of passing as an empty folder.
    return false;
}

QStringList entries(const QString &folder)
{
    // System lists fifos and dangling links, and Hidden lists dot files; without them a leftover
    // temporary file could escape the counts.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace

// Files written where others may plant names: nothing is written through a link, and
// nothing already there is replaced when a new file is asked for.
class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void newFileTakesTheNextFreeName_data();
    void newFileTakesTheNextFreeName();
    void replaceDoesNotFollowALink_data();
    void replaceDoesNotFollowALink();
    void failureSaysWhyInChinese();
    void numberedNames_data();
    void numberedNames();
};

void TestSafeWrite::newFileTakesTheNextFreeName_data()
{
    QTest::addColumn<QString>("atName");  // what holds the name already
    QTest::addColumn<QString>("written"); // the name the new file gets
    QTest::newRow("nothing") << "nothing"
                             << "Qel3Book.txt";
    QTest::newRow("file") << "file"
                          << "Qel3Book-2.txt";
    QTest::newRow("link to a file") << "link to a file"
                                    << "Qel3Book-2.txt";
    // The name counts as taken although QFile::exists() answers false for a dangling link, because
    // that call looks at the target.
    QTest::newRow("dangling link") << "dangling link"
                                   << "Qel3Book-2.txt";
    QTest::newRow("folder") << "folder"
                            << "Qel3Book-2.txt";
    QTest::newRow("fifo") << "fifo"
                          << "Qel3Book-2.txt";
}

void TestSafeWrite::newFileTakesTheNextFreeName()
{
    QFETCH(QString, atName);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QTemporaryDir other; // where a planted link leads
    const QString elsewhere = other.filePath(QStringLiteral("autostart.desktop"));
    const QString path = dir.filePath(QStringLiteral("Qel3Book.txt"));
    QVERIFY(plant(atName, path, elsewhere));
    // Recorded after plant(), which may itself have created the link's target.
    const QStringList otherBefore = entries(other.path());
    const QByteArray victimBefore = readAll(elsewhere);

    QString created;
    QString error;
    QVERIFY2(writeNewTextFile(path, QStringLiteral("正文"), &created, &error), qPrintable(error));
    QCOMPARE(created, dir.filePath(written));
    // The text was passed without a line end; the file is expected to have CR LF added and to be
    // in GB18030.
    QCOMPARE(readAll(created), toGb18030(u"正文\r\n"));
    QVERIFY(!QFileInfo(created).isSymLink());
    // What was there is untouched, and nothing appeared where a link leads.
    QCOMPARE(entries(other.path()), otherBefore);
    QCOMPARE(readAll(elsewhere), victimBefore);
    if (atName == QLatin1String("file"))
        QCOMPARE(readAll(path), QByteArray("mine"));
    // No temporary file is left beside it.
    QCOMPARE(entries(dir.path()).size(), atName == QLatin1String("nothing") ? 1 : 2);

    // A relative name comes back relative.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // This is the second write into the same folder. With "nothing" planted, the first write took
    // the plain name, so this one gets -2; otherwise the obstacle and the first write hold the
    // plain name and -2, so it gets -3.
    QVERIFY(writeNewTextFile(QStringLiteral("Qel3Book.txt"), QStringLiteral("再"), &created));
    QDir::setCurrent(oldCwd);
    QCOMPARE(created, atName == QLatin1String("nothing") ? QStringLiteral("Qel3Book-2.txt")
                                                         : QStringLiteral("Qel3Book-3.txt"));
}

void TestSafeWrite::replaceDoesNotFollowALink_data()
{
    QTest::addColumn<QString>("atName");
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("file") << "file" << true;
    QTest::newRow("link to a file") << "link to a file" << true;
    QTest::newRow("dangling link") << "dangling link" << true;
    QTest::newRow("folder") << "folder" << false;
}

// The page-source file is rewritten on every use: a link at its name is replaced by the
// file itself, never written through.
void TestSafeWrite::replaceDoesNotFollowALink()
{
    QFETCH(QString, atName);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QTemporaryDir other;
    const QString elsewhere = other.filePath(QStringLiteral("autostart.desktop"));
    const QString path = dir.filePath(QStringLiteral("HTML_Source.txt"));
    QVERIFY(plant(atName, path, elsewhere));
    const QStringList otherBefore = entries(other.path());
    const QByteArray victimBefore = readAll(elsewhere);

    QString error;
    QCOMPARE(writeTextFile(path, QStringLiteral("<p>源</p>"), &error), ok);
    QCOMPARE(entries(other.path()), otherBefore);
    QCOMPARE(readAll(elsewhere), victimBefore);
    if (ok) {
        // isFile() follows links and would be true for a link to a file, so isSymLink() has to be
        // asked as well.
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        QCOMPARE(readAll(path), toGb18030(u"<p>源</p>\r\n"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("HTML_Source.txt")});
    } else {
        QVERIFY2(error.startsWith(QStringLiteral("无法写入文件：") + path), qPrintable(error));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("HTML_Source.txt")});
    }
}

void TestSafeWrite::failureSaysWhyInChinese()
{
    QTemporaryDir dir;
    // The folder "gone" is not created, so the write fails for want of a folder.
    const QString path = dir.filePath(QStringLiteral("gone/Qel3Book.txt"));
    QString created;
    QString error;
    QVERIFY(!writeNewTextFile(path, QStringLiteral("x"), &created, &error));
    QCOMPARE(error, QStringLiteral("无法写入文件：%1（文件夹不存在）").arg(path));
    // The error number is passed in, so the messages can be checked without a protected folder or
    // a full disk.
    QCOMPARE(writeFailure(QStringLiteral("a.txt"), EACCES),
             QStringLiteral("无法写入文件：a.txt（没有在这个文件夹里写入的权限）"));
    QCOMPARE(writeFailure(QStringLiteral("a.txt"), ENOSPC),
             QStringLiteral("无法写入文件：a.txt（磁盘空间不足）"));
}

void TestSafeWrite::numberedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("suffix") << "Qel3Book2012-03-03(090507).txt"
                            << "Qel3Book2012-03-03(090507)-2.txt";
    // The dot in the folder's name is no suffix: only the part after the last slash is searched
    // for one.
    QTest::newRow("folder") << "a.b/c.txt"
                            << "a.b/c-2.txt";
    QTest::newRow("no suffix") << "a.b/c"
                               << "a.b/c-2";
    // A dot that opens the file name does not start a suffix, so the number goes at the very end.
    QTest::newRow("dot file") << "dir/.txt"
                              << "dir/.txt-2";
}

void TestSafeWrite::numberedNames()
{
    QFETCH(QString, path);
    QFETCH(QString, numbered);
    QCOMPARE(numberedName(path, 2), numbered);
}

QTEST_GUILESS_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
