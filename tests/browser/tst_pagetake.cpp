#include "browser/browser.h"
#include "browser/page/pagetaker.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"
#include "browser/window/toolbarimage.h"
#include "core/book.h"
#include "core/textcodec.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"

#include "browserfixture.h"
#include "readertestcase.h"
#include "support/browsertestkit.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

using namespace Qel3;
using namespace Qel3::Test;

// Taking the page on screen into the reader, against pages of a local test server.
class TestPageTake : public ReaderTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void baseName();
    void txtSuffix_data();
    void txtSuffix();
    void lineBreaks_data();
    void lineBreaks();

    void takeWritesPageAndOpensIt();
    void takesInTheSameSecond();
    void pageWithoutText_data();
    void pageWithoutText();
    void unwritableDirectory();
    void nameTakenByALink_data();
    void nameTakenByALink();
    void windowClosedBeforeTheText();

private:
    // Waits for the page's document and the take button, not only for the address.
    frmIE *openWindow(const QString &path);
    void take(frmIE *window);
    QString cwdFile(const QString &name) const { return m_cwd.filePath(name); }
};

void TestPageTake::initTestCase()
{
    setUpReader();
    if (QTest::currentTestFailed())
        return;

    m_server.addPage("/novel.htm",
                     htmlPage("t",
                              "<h1>第一章</h1><p>山中无甲子，寒尽不知年。</p><p>罕见字：𠀀 €</p>"
                              "<script>document.write('<p>脚本写的</p>');</script>"
                              "<p style=\"display:none\">看不见</p>"));
    m_server.addPage("/other.htm", htmlPage("t", "<p>另一页</p>"));
    m_server.addPage("/empty.htm", htmlPage("t", QString()));
    m_server.addPage("/picture.svg",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                     "<text x=\"0\" y=\"20\">words</text></svg>",
                     "image/svg+xml");
    QVERIFY(m_server.start());
}

void TestPageTake::init()
{
    // Each test takes pages into a current directory of its own.
    startTest();
    browser().setTakeClock([] { return QDateTime(QDate(2012, 3, 3), QTime(9, 5, 7)); });
}

void TestPageTake::cleanup()
{
    endTest();
    browser().setTakeClock({});
}

void TestPageTake::cleanupTestCase()
{
    tearDownReader();
}

frmIE *TestPageTake::openWindow(const QString &path)
{
    frmIE *window = showBrowserWindow(browser(), m_server.url(path));
    QSignalSpy loaded(window->webMain(), &WebMainView::DocumentComplete);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && window->imgOpen()->isEnabled(), 15000); }();
    return window;
}

// Clicks the take button and waits until the reader has been shown.
void TestPageTake::take(frmIE *window)
{
    const qsizetype shown = m_host.calls.count(QStringLiteral("show"));
    QTest::mouseClick(window->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.calls.count(QStringLiteral("show")), shown + 1, 15000);
}

void TestPageTake::baseName()
{
    QCOMPARE(takenPageBaseName(QDateTime(QDate(2012, 10, 16), QTime(15, 4, 5))),
             QStringLiteral("Qel3Book2012-10-16(150405)"));
    QCOMPARE(takenPageBaseName(QDateTime(QDate(2012, 3, 3), QTime(0, 0, 0))),
             QStringLiteral("Qel3Book2012-03-03(000000)"));
}

void TestPageTake::txtSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("has it") << "Qel3Book.txt"
                            << "Qel3Book.txt";
    QTest::newRow("upper case") << "BOOK.TXT"
                                << "BOOK.TXT";
    QTest::newRow("mixed case") << "book.TxT"
                                << "book.TxT";
    QTest::newRow("none") << "book"
                          << "book.txt";
    QTest::newRow("other suffix") << "book.htm"
                                  << "book.htm.txt";
    QTest::newRow("no dot") << "booktxt"
                            << "booktxt.txt";
    QTest::newRow("only suffix") << ".txt"
                                 << ".txt";
    QTest::newRow("short") << "txt"
                           << "txt.txt";
    QTest::newRow("empty") << ""
                           << ".txt";
}

void TestPageTake::txtSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(withTxtSuffix(name), expected);
}

void TestPageTake::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("lf") << "a\nb"
                        << "a\r\nb";
    QTest::newRow("crlf kept") << "a\r\nb"
                               << "a\r\nb";
    QTest::newRow("blank line") << "a\n\nb"
                                << "a\r\n\r\nb";
    QTest::newRow("leading and trailing") << "\na\n"
                                          << "\r\na\r\n";
    QTest::newRow("lone cr kept") << "a\rb"
                                  << "a\rb";
}

void TestPageTake::lineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(withCrLfBreaks(text), expected);
}

void TestPageTake::takeWritesPageAndOpensIt()
{
    frmIE *window = openWindow("/novel.htm");
    QVERIFY(!m_book->isVisible());
    take(window);

    const QString name = QStringLiteral("Qel3Book2012-03-03(090507).txt");
    // The reader got the relative name, then the sound played, then the reader showed.
    QCOMPARE(m_host.calls, (QStringList{QStringLiteral("open:") + name, QStringLiteral("show")}));
    QCOMPARE(m_sound.played(), QStringList{m_sound.pageSoundPath()});
    QCOMPARE(m_cwd.entryList(QDir::Files), QStringList{name});

    // The rendered text of the body (a blank line after a heading or paragraph, hidden
    // text left out), line breaks as CR LF, then one CR LF; GB18030 keeps what GBK lacks.
    const QString expected = QStringLiteral(
        "第一章\r\n\r\n山中无甲子，寒尽不知年。\r\n\r\n罕见字：𠀀 €\r\n\r\n脚本写的\r\n");
    const QByteArray bytes = readAll(cwdFile(name));
    QCOMPARE(bytes, toGb18030(expected));
    QVERIFY(bytes.contains(QByteArray("\x95\x32\x82\x36"))); // 𠀀
    QVERIFY(bytes.contains(QByteArray("\xa2\xe3")));         // €
    QVERIFY(!bytes.contains('?'));

    // The reader shows the new book: its information page names the relative file.
    QVERIFY(m_book->isVisible());
    QVERIFY2(m_book->book().state().BookPages.value(0).contains(name),
             qPrintable(m_book->book().state().BookPages.value(0)));
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    QVERIFY(m_book->rightPageText().contains(QStringLiteral("第一章")));
    QVERIFY(m_boxes.isEmpty());

    // The browser window is left as it was; its button waits for the next document.
    QVERIFY(window->isVisible());
    QCOMPARE(window->webMain()->url(), m_server.url("/novel.htm"));
    QVERIFY(!window->imgOpen()->isEnabled());
    QTest::mouseClick(window->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    QTest::qWait(200);
    QCOMPARE(m_host.calls.size(), 2);
    window->menuAction("mnuMainViewRefresh")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window->imgOpen()->isEnabled(), 15000);
}

// A second take in the same second keeps the first file and gets a name of its own, also
// when both takes are under way at once.
void TestPageTake::takesInTheSameSecond()
{
    frmIE *window = openWindow("/novel.htm");
    take(window);
    const QByteArray first = readAll(cwdFile("Qel3Book2012-03-03(090507).txt"));

    window->setUrlNewWindow(QString());
    window->txtURL()->setText(m_server.url("/other.htm").toString());
    QSignalSpy loaded(window->webMain(), &WebMainView::DocumentComplete);
    window->menuAction("mnuMainViewGoAddress")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window->imgOpen()->isEnabled(), 15000);
    take(window);
    QCOMPARE(m_host.calls.last(2).first(), QStringLiteral("open:Qel3Book2012-03-03(090507)-2.txt"));
    QCOMPARE(readAll(cwdFile("Qel3Book2012-03-03(090507).txt")), first);
    QCOMPARE(readAll(cwdFile("Qel3Book2012-03-03(090507)-2.txt")), toGb18030(u"另一页\r\n"));

    // Two windows clicked before either page has answered.
    frmIE *a = openWindow("/novel.htm");
    frmIE *b = openWindow("/other.htm");
    m_host.calls.clear();
    QTest::mouseClick(a->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    QTest::mouseClick(b->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.calls.count(QStringLiteral("show")), 2, 15000);
    QStringList names = m_cwd.entryList(QDir::Files);
    names.sort();
    QCOMPARE(names,
             (QStringList{"Qel3Book2012-03-03(090507)-2.txt", "Qel3Book2012-03-03(090507)-3.txt",
                          "Qel3Book2012-03-03(090507)-4.txt", "Qel3Book2012-03-03(090507).txt"}));
    QCOMPARE(readAll(cwdFile("Qel3Book2012-03-03(090507)-3.txt")), first);
    QCOMPARE(readAll(cwdFile("Qel3Book2012-03-03(090507)-4.txt")), toGb18030(u"另一页\r\n"));
}

void TestPageTake::pageWithoutText_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("document without a body") << "/picture.svg";
    QTest::newRow("empty body") << "/empty.htm";
}

// No text: the file holds one CR LF, and the reader still opens it.
void TestPageTake::pageWithoutText()
{
    QFETCH(QString, path);
    frmIE *window = openWindow(path);
    take(window);
    const QString name = QStringLiteral("Qel3Book2012-03-03(090507).txt");
    QCOMPARE(m_host.calls, (QStringList{QStringLiteral("open:") + name, QStringLiteral("show")}));
    QCOMPARE(readAll(cwdFile(name)), QByteArray("\r\n"));
    QVERIFY(m_book->book().state().BookPages.value(0).contains(name));
    QVERIFY(m_book->isVisible());
}

// The file cannot be written: the reader keeps the book it has, and a box says that the
// file could not be written, and why.
void TestPageTake::unwritableDirectory()
{
    const QString open = m_dir.filePath(QStringLiteral("open-book.txt"));
    QVERIFY(writeTextFile(open, QStringLiteral("已经打开的书")));
    m_book->InitBook(open);
    QVERIFY(m_book->book().state().BookPages.value(1).contains(QStringLiteral("已经打开的书")));
    const BookState before = m_book->book().state();
    frmIE *window = openWindow("/novel.htm");
    // The current directory goes away under the program: nothing can be created in it.
    QVERIFY(QDir().rmdir(m_cwd.path()));
    QTest::mouseClick(window->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    // No page-turn sound: no new book was opened.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.calls, QStringList{QStringLiteral("show without sound")},
                              15000);
    const QString name = QStringLiteral("Qel3Book2012-03-03(090507).txt");
    QVERIFY(m_sound.played().isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("无法写入文件：%1（文件夹不存在）").arg(name));
    QCOMPARE(m_book->book().state().PageCount, before.PageCount);
    QCOMPARE(m_book->book().state().BookPages.toList(), before.BookPages.toList());
    QVERIFY(m_book->isVisible());
}

void TestPageTake::nameTakenByALink_data()
{
    QTest::addColumn<bool>("duringTheTake"); // planted after the click, before the text
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("dangling link planted before") << false << false;
    QTest::newRow("dangling link planted during the take") << true << false;
    QTest::newRow("link to a file planted during the take") << true << true;
}

// Someone else's symbolic link at the name a take would use (the name is easy to guess):
// the take writes a new file of the next name and never through the link.
void TestPageTake::nameTakenByALink()
{
    QFETCH(bool, duringTheTake);
    QFETCH(bool, targetExists);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("autostart.desktop"));
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n");
    }
    const QString name = QStringLiteral("Qel3Book2012-03-03(090507).txt");
    const QString next = QStringLiteral("Qel3Book2012-03-03(090507)-2.txt");

    frmIE *window = openWindow("/other.htm");
    if (!duringTheTake)
        QVERIFY(QFile::link(target, cwdFile(name)));
    QTest::mouseClick(window->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    if (duringTheTake)
        QVERIFY(QFile::link(target, cwdFile(name)));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.calls.count(QStringLiteral("show")), 1, 15000);

    QCOMPARE(m_host.calls.first(), QStringLiteral("open:") + next);
    QCOMPARE(readAll(cwdFile(next)), toGb18030(u"另一页\r\n"));
    QVERIFY(QFileInfo(cwdFile(name)).isSymLink());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files),
             targetExists ? QStringList{QStringLiteral("autostart.desktop")} : QStringList());
    if (targetExists)
        QCOMPARE(readAll(target), QByteArray("[Desktop Entry]\n"));
    QVERIFY(m_boxes.isEmpty());
}

// A window closed while its take waits for the text ends that take quietly, and gives
// its name back.
void TestPageTake::windowClosedBeforeTheText()
{
    frmIE *closing = openWindow("/novel.htm");
    QTest::mouseClick(closing->imgOpen(), Qt::LeftButton, {}, QPoint(30, 8));
    delete closing;

    frmIE *window = openWindow("/other.htm");
    take(window);
    const QString name = QStringLiteral("Qel3Book2012-03-03(090507).txt");
    QCOMPARE(m_host.calls, (QStringList{QStringLiteral("open:") + name, QStringLiteral("show")}));
    QCOMPARE(m_cwd.entryList(QDir::Files), QStringList{name});
    QCOMPARE(readAll(cwdFile(name)), toGb18030(u"另一页\r\n"));
}

QTEST_MAIN(TestPageTake)
#include "tst_pagetake.moc"
