#include "app/application.h"
#include "bookfetch/fetchstate.h"
#include "core/bookfetchfiles.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "tray/frmmenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

// This test links a key of its own in place of the program's (core/booksourcekey.cpp):
// the downloads that write a book's source record and the main menu that offers "检查更新"
// on it must both find the record under it, or the command greys out without a word.
namespace Qel3 {
QString bookSourceKey(const QString &absolutePath)
{
    return QStringLiteral("test-") + QString::number(qHash(absolutePath), 16);
}
} // namespace Qel3

class TestSourceKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateIsOfferedUnderAnotherKey();
};

void TestSourceKey::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSourceKey::updateIsOfferedUnderAnotherKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = bookFetchStateFolder();
    QVERIFY(QDir(folder).removeRecursively());
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    application.start(QString(), dir.filePath(QStringLiteral("books.json")));

    QStringList lines;
    for (int c = 1; c <= 3; ++c)
        lines << QStringLiteral("第%1章 连载").arg(c) << QStringLiteral("　　第%1章正文。").arg(c);
    const QString path = dir.filePath(QStringLiteral("连载.txt"));
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));
    application.openDownloadedBook(path);
    QMenu *menu = application.menuWindow()->mnuMain();
    QAction *update = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("mnuUpdate"))
            update = action;
    }
    QVERIFY(update);
    emit menu->aboutToShow();
    QVERIFY(!update->isEnabled());

    // The record the downloads keep for the book, as they write it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    BookSource source;
    source.bookPath = path;
    source.tableOfContents = QUrl(QStringLiteral("http://127.0.0.1/book/"));
    source.title = QStringLiteral("连载");
    QVERIFY(source.save(folder, file.readAll()));
    const QString record = folder + QStringLiteral("/sources/")
                           + bookSourceKey(QFileInfo(path).absoluteFilePath())
                           + QStringLiteral(".json");
    QVERIFY2(QFileInfo::exists(record), qPrintable(record)); // under this test's key

    emit menu->aboutToShow();
    QVERIFY(update->isEnabled());
    QVERIFY(BookSource::find(folder, path).has_value());
    QVERIFY(QDir(folder).removeRecursively());
}

QTEST_MAIN(TestSourceKey)
#include "tst_sourcekey.moc"
