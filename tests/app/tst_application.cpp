#include "app/application.h"
#include "core/book.h"
#include "core/bookmemory.h"
#include "core/chapters.h"
#include "core/config.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qel3;

// The program's start on a real X display: the reader window comes up centred, takes
// the keyboard, answers real key presses and can be found like any top-level window.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startShowsTheReader();
    void aBrowserThatCannotStartLeavesTheReaderWorking_data();
    void aBrowserThatCannotStartLeavesTheReaderWorking();
    void aDownloadedBookOpensAtItsFirstChapterAndIsRemembered();
    void anUpdatedBookKeepsItsPlace();
    void theRegistryIsHandedIn();
    void aDamagedMemoryIsToldOfOnce();

private:
    static QString runX11Tool(const QString &program, const QStringList &arguments);
};

// The registry the application hands to the start-page offer and to the browser is the
// one given to it, or its own.
void TestApplication::theRegistryIsHandedIn()
{
    Registry given;
    Application withGiven(DesktopServices{.registry = &given});
    QCOMPARE(withGiven.registry(), &given);
    Application withOwn;
    QVERIFY(withOwn.registry());
    QVERIFY(withOwn.registry() != &given);
}

// A damaged books.json is moved aside and the user told once where it went; what could be
// read (a bookmark beside a field that could not) is kept.
void TestApplication::aDamagedMemoryIsToldOfOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("books.json"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":1,"books":[{"path":"/a.txt","size":"x","spread":4,"pages":8,)"
               R"("bookmarks":[{"spread":2,"label":"打斗高潮","created":5}]}]})");
    file.close();
    QList<MessageBoxRequest> boxes;
    const MessageBoxes recorded([&boxes](const MessageBoxRequest &box) {
        boxes.append(box);
        return QMessageBox::Ok;
    });
    Application application({.messageBoxes = &recorded});
    application.start(QString(), store);
    const auto told = [&boxes] {
        return std::count_if(boxes.cbegin(), boxes.cend(), [](const MessageBoxRequest &box) {
            return box.text.contains(QStringLiteral("损坏"));
        });
    };
    QTRY_COMPARE(told(), 1);
    const auto box = std::find_if(boxes.cbegin(), boxes.cend(), [](const MessageBoxRequest &b) {
        return b.text.contains(QStringLiteral("损坏"));
    });
    QVERIFY2(box->text.contains(store + QStringLiteral(".damaged")), qPrintable(box->text));
    QCOMPARE(application.bookMemory()->bookmarksOf(QStringLiteral("/a.txt"), 8).size(), 1);
    QTest::qWait(200);
    QCOMPARE(told(), 1);
}

void TestApplication::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
}

// New chapters added to the end of the book on show: it is laid out again at the same
// spread, and the table of contents lists the new chapters at once. Another book's update
// leaves the reader alone.
void TestApplication::anUpdatedBookKeepsItsPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    application.start(QString(), dir.filePath(QStringLiteral("books.json")));
    QStringList lines;
    const auto chapter = [&lines](int c) {
        lines << QStringLiteral("第%1章 连载").arg(c);
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("　　第%1章第%2段。").arg(c).arg(i);
    };
    for (int c = 1; c <= 5; ++c)
        chapter(c);
    const QString path = dir.filePath(QStringLiteral("连载.txt"));
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));
    application.openDownloadedBook(path);
    application.readerWindow()->goToChapter(3);
    application.readerWindow()->showChapters();
    const ReaderBook &book = application.readerWindow()->book();
    const qint32 spread = book.currentPage();
    const qint32 pages = book.pageCount();
    QVERIFY(spread > 0);

    for (int c = 6; c <= 8; ++c)
        chapter(c);
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));
    application.reloadUpdatedBook(dir.filePath(QStringLiteral("other.txt")));
    QCOMPARE(book.pageCount(), pages);
    application.reloadUpdatedBook(path);
    QCOMPARE(book.currentPage(), spread);
    QVERIFY(book.pageCount() > pages);
    QCOMPARE(book.chapters().size(), 8);
}

// A book the browser downloaded opens at its first chapter, also when the reader knew it
// (downloaded again into the same file) at another spread, and joins the recent books.
void TestApplication::aDownloadedBookOpensAtItsFirstChapterAndIsRemembered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    application.start(QString(), dir.filePath(QStringLiteral("books.json")));
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("序言第%1行。").arg(i);
    for (int c = 1; c <= 5; ++c) {
        lines << QStringLiteral("第%1章 山中").arg(c);
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("　　第%1章第%2段。").arg(c).arg(i);
    }
    const QString path = dir.filePath(QStringLiteral("山中岁月.txt"));
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));

    application.openDownloadedBook(path);
    QVERIFY(!application.readerWindow()->book().state().Chapters.isEmpty());
    const qint32 first = Chapters::spreadOf(
        application.readerWindow()->book().state().Chapters.first().page);
    QVERIFY(first > 0);
    QCOMPARE(application.readerWindow()->book().state().CurrentPage, first);
    const QList<RememberedBook> recent = application.bookMemory()->recentBooks();
    QVERIFY(!recent.isEmpty());
    QCOMPARE(recent.first().path, QFileInfo(path).canonicalFilePath());

    // Left further on, then downloaded again: back at the first chapter.
    application.readerWindow()->goToChapter(3);
    QVERIFY(application.readerWindow()->book().state().CurrentPage > first);
    application.openDownloadedBook(path);
    QCOMPARE(application.readerWindow()->book().state().CurrentPage, first);
}

QString TestApplication::runX11Tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestApplication::startShowsTheReader()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<MessageBoxRequest> boxes;
    const MessageBoxes recorder([&boxes](const MessageBoxRequest &request) {
        boxes << request;
        return QMessageBox::Ok;
    });

    setUpApplication();
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("qel3reader"));
    QVERIFY(!QApplication::windowIcon().isNull());

    Application application({.messageBoxes = &recorder});
    application.start();
    frmBook *book = application.readerWindow();
    QVERIFY(book);
    QVERIFY(book->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(book));
    QTRY_VERIFY(book->isActiveWindow());
    QCOMPARE(QGuiApplication::focusWindow(), book->windowHandle());
    QCOMPARE(book->book().state().LinesPerPage, 18);
    QCOMPARE(book->book().state().CharsPerLine, 23);

    // Centred on the screen.
    const QRect screen = book->screen()->availableGeometry();
    QVERIFY(qAbs(book->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(book->geometry().center().y() - screen.center().y()) <= 1);

    // A top-level window with the product title, kept out of the taskbar.
    const QString id = QString::number(book->winId());
    const QStringList found = runX11Tool(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--name"),
                                          productTitle()})
                                  .split(QLatin1Char('\n'));
    QVERIFY2(found.contains(id), qPrintable(found.join(QLatin1Char(' '))));
    const QString type = runX11Tool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
    QVERIFY2(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(type));

    // Real key presses from the X server turn the pages, once per press.
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("第%1段。").arg(i);
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    QVERIFY(writeTextFile(path, lines.join(QLatin1String("\r\n"))));
    book->InitBook(path);
    QCOMPARE(book->book().state().CurrentPage, 0);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Right")});
    QTRY_COMPARE(book->book().state().CurrentPage, 2);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("shift+Next")});
    QTRY_COMPARE(book->book().state().CurrentPage, 22);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY(!book->isVisible());
    QCOMPARE(book->book().state().CurrentPage, 22);
}

void TestApplication::aBrowserThatCannotStartLeavesTheReaderWorking_data()
{
    QTest::addColumn<QString>("library");
    // Whether the pointer came onto the browser image before the click: the library then
    // starts loading in the background, and fails there.
    QTest::addColumn<bool>("pointedFirst");
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                           + QLatin1String("/imageformats/libqsvg.so");
    for (const bool pointed : {false, true}) {
        const char *how = pointed ? ", pointed at first" : "";
        QTest::addRow("missing%s", how)
            << QStringLiteral("/nonexistent/libqel3browser.so") << pointed;
        QTest::addRow("not a library%s", how) << QStringLiteral("text") << pointed;
        QTest::addRow("another Qt plugin%s", how) << plugin << pointed;
    }
}

void TestApplication::aBrowserThatCannotStartLeavesTheReaderWorking()
{
    QFETCH(QString, library);
    QFETCH(bool, pointedFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (library == QLatin1String("text")) {
        library = dir.filePath(QStringLiteral("libqel3browser.so"));
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    QStringList failures;
    const MessageBoxes recorder([&failures](const MessageBoxRequest &request) {
        if (request.text.startsWith(QStringLiteral("浏览器无法启动")))
            failures << request.title;
        return QMessageBox::Ok;
    });

    Application application({.messageBoxes = &recorder});
    application.setBrowserLibraryPath(library);
    application.start();
    frmBook *book = application.readerWindow();
    QVERIFY(QTest::qWaitForWindowExposed(book));

    // The browser image says so in Chinese, under the product title, and nothing opens.
    if (pointedFirst) {
        book->imgOpenIE_Hover();
        QVERIFY(failures.isEmpty());
    }
    book->imgOpenIE_Click();
    QCOMPARE(failures, QStringList{productTitle()});
    QVERIFY(!application.browserWindow());

    // The reader goes on: its window stays, it turns pages, the browser can be asked for
    // again (and fails again), and the exit sequence has no browser to unload.
    QVERIFY(book->isVisible());
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    QVERIFY(writeTextFile(path, QStringLiteral("第一段。\r\n").repeated(400)));
    book->InitBook(path);
    QTest::keyClick(book, Qt::Key_Right);
    QCOMPARE(book->book().state().CurrentPage, 2);
    book->imgOpenIE_Click();
    QCOMPARE(failures.size(), 2);
    application.unloadBrowser();
    QVERIFY(book->isVisible());
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
