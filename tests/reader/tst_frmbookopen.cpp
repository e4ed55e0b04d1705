/*
 * Drives a real reader window through the ways a book file reaches it and checks the page shown,
 * the path kept, the notices raised and the spread stored in the book memory. Before a test runs,
 * a temporary folder, an empty memory and a window are made; the tests write small books there,
 * open them, turn pages by key and compare. Message boxes and the file chooser are replaced by
 * functions, so nothing waits for a user. The window and the memory share books.json in that
 * folder, which is how a later start can be imitated with a second window.
 */
#include "core/book.h"
#include "core/bookmemory.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace Qel3;

namespace {

// Records where the main menu was asked for instead of showing one, so a test can count the
// requests and compare their places.
class MenuCompanions : public ReaderCompanions
{
public:
    void popupMainMenu(const QPoint &pos) override { menuPositions << pos; }
    QList<QPoint> menuPositions;
};

// A GB18030 book of `lines` short lines: 20 lines make 4 pages, 600 lines over 30.
QString writeBook(const QString &path, int lines, const QString &word = QStringLiteral("文字"))
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("　　第%1行的%2。").arg(i).arg(word);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The join puts line ends only between the lines, so the last line gets its own here. On a
    // file that can't be opened the function returns an empty path.
    file.write(toGb18030(text.join(QLatin1String("\r\n"))) + "\r\n");
    return path;
}

// The memory looks a book up by path and size together. The size is read afresh from disk on each
// call, so call this after the file has been written.
qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

// Books handed to the reader window from outside its dialog (the command line, a second
// start, a drop, the recent books) and the spread each book is remembered at.
class TestFrmBookOpen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openBookKeepsTheBookOnFailure_data();
    void openBookKeepsTheBookOnFailure();
    void notTextKeepsTheBook_data();
    void notTextKeepsTheBook();
    void openFileDialogStartsWhereTheBooksAre();
    void spreadComesBackByEveryRoad_data();
    void spreadComesBackByEveryRoad();
    void rememberedSpreadIsClamped();
    void replacedFileStartsAtTheBeginning();
    void startBookIsNeverRemembered();
    void startWithABook_data();
    void startWithABook();
    void drop_data();
    void drop();
    void menuKeysOpenTheMainMenu();

private:
    // Drags data over the window and drops it; true when the window took the drag.
    bool dragAndDrop(QMimeData *data);
    // Opens path by the named road: "dialog", "InitBook", "openBook" or "drop". These names are
    // the values in the data table of spreadComesBackByEveryRoad.
    void openBy(const QString &road, const QString &path);

    QTemporaryDir *m_dir = nullptr;
    frmBook *m_book = nullptr;
    BookMemory *m_memory = nullptr;
    MenuCompanions *m_companions = nullptr;
    QList<MessageBoxRequest> m_boxes;
    // Stores the request and answers Ok at once. A real modal box would hold the test until
    // someone clicked it.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes << request;
        return QMessageBox::Ok;
    }};
};

void TestFrmBookOpen::init()
{
    // Sends the standard locations to Qt's test folders, so a run leaves the user's own settings
    // and data alone.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    // The file does not exist yet in the new folder, so the memory starts without books.
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_companions = new MenuCompanions;
    // No page sound: the pages turn silently.
    m_book = new frmBook(*m_companions, m_memory, nullptr, m_messageBoxes);
    // The window looks for help.txt, its start book, in this folder; tests that need one write it
    // there.
    m_book->setProgramFolder(m_dir->path());
    // The layout is fixed because the expected page counts depend on it: 4 pages for 20 lines,
    // over 30 for 600.
    m_book->book().setLayout(18, 23);
}

void TestFrmBookOpen::cleanup()
{
    // The window goes first, since it was given the companions and the memory. The folder goes
    // last, because deleting it removes the files on disk.
    delete m_book;
    delete m_companions;
    delete m_memory;
    delete m_dir;
}

bool TestFrmBookOpen::dragAndDrop(QMimeData *data)
{
    const QPoint centre = m_book->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(m_book, &enter);
    // A window that refuses the drag never gets a drop from the system, so none is sent here
    // either.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(m_book, &drop);
    // The source offers both copy and move. The window has to answer copy, because a source told
    // "move" may delete the user's file afterwards.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

void TestFrmBookOpen::openBy(const QString &road, const QString &path)
{
    if (road == QLatin1String("dialog")) {
        // The path is captured by value because the window keeps the chooser after this function
        // has returned.
        m_book->setOpenFileChooser(
            [path](QWidget *, const QString &, const QStringList &) { return path; });
        m_book->imgOpenFile_Click();
    } else if (road == QLatin1String("InitBook")) {
        m_book->InitBook(path);
    } else if (road == QLatin1String("openBook")) {
        QVERIFY(m_book->openBook(path));
    } else if (road == QLatin1String("drop")) {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        QVERIFY(dragAndDrop(data));
        // Polls with the event loop running, so the window may open the file after the drop event
        // has returned. The data is deleted only after that.
        QTRY_COMPARE(m_book->currentBookPath(), QFileInfo(path).canonicalFilePath());
        delete data;
    }
}

void TestFrmBookOpen::openBookKeepsTheBookOnFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
}

void TestFrmBookOpen::openBookKeepsTheBookOnFailure()
{
    QFETCH(QString, kind);
    const QString book = writeBook(m_dir->filePath(QStringLiteral("book.txt")), 600);
    QVERIFY(m_book->openBook(book));
    // Page Down goes 20 pages on, from 0 to 20. A spread other than 0 is needed here, or a book
    // wrongly opened afresh would look the same as one left alone.
    m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
    const QString left = m_book->leftPageText();
    const QString numbers = m_book->leftPageNumber() + m_book->rightPageNumber();

    const QString bad = m_dir->filePath(QStringLiteral("bad.txt"));
    // For "missing" nothing is created. A FIFO without a writer blocks whoever opens it for
    // reading, so a window that tried to read it would hang instead of failing.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(bad));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    QVERIFY(!m_book->openBook(bad));

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
    QVERIFY2(m_boxes.first().text.contains(bad), qPrintable(m_boxes.first().text));
    QCOMPARE(m_book->book().state().CurrentPage, 20);
    QCOMPARE(m_book->leftPageText(), left);
    QCOMPARE(m_book->leftPageNumber() + m_book->rightPageNumber(), numbers);
    QCOMPARE(m_book->currentBookPath(), book);
    // A cursor set while opening has to be taken back on the failure path too, or it would stay
    // over the whole application.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Still the same book underneath: turning goes on from there.
    m_book->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(m_book->book().state().CurrentPage, 22);
    // The turn is stored under the old book's path, so the failed opening did not change which
    // book is being remembered. The -1 is no possible spread, so a missing entry can't pass for
    // one.
    QCOMPARE(m_memory->spreadOf(book, sizeOf(book)).value_or(-1), 22);
}

void TestFrmBookOpen::notTextKeepsTheBook_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first of them.
    const QByteArray zip("PK\x03\x04\x14\0\0\0\0\0mimetypeapplication/epub+zip", 38);
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // An EPUB book is read as a book: a broken one says so.
    QTest::newRow("broken epub from the dialog") << "dialog"
                                                 << "小说.epub" << zip;
    QTest::newRow("PDF from the command line")
        << "openBook"
        << "book.pdf" << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QTest::newRow("picture named .txt, dropped") << "drop"
                                                 << "cover.txt" << png;
}

// A file that is plainly not text, by every road a book comes in: a notice naming it, and
// the book on show stays, at its spread.
void TestFrmBookOpen::notTextKeepsTheBook()
{
    QFETCH(QString, road);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString book = writeBook(m_dir->filePath(QStringLiteral("book.txt")), 600);
    QVERIFY(m_book->openBook(book));
    m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
    const QString left = m_book->leftPageText();

    const QString bad = m_dir->filePath(name);
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out the buffered bytes; the window opens the file separately and would
    // otherwise find it empty or cut short.
    file.close();
    if (road == QLatin1String("dialog")) {
        m_book->setOpenFileChooser(
            [bad](QWidget *, const QString &, const QStringList &) { return bad; });
        m_book->imgOpenFile_Click();
    } else if (road == QLatin1String("openBook")) {
        QVERIFY(!m_book->openBook(bad));
    } else {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(bad)});
        // The drag is accepted although the content is no text: the name ends in .txt, and the bad
        // content shows only when the file is opened. So the notice is waited for.
        QVERIFY(dragAndDrop(data));
        QTRY_COMPARE(m_boxes.size(), 1);
        delete data;
    }
    QCOMPARE(m_boxes.size(), 1);
    // The two notices name the file differently: the EPUB one ends with the full path, the other
    // with the bare file name.
    QCOMPARE(m_boxes.first().text,
             name.endsWith(QLatin1String(".epub"))
                 ? QStringLiteral("EPUB 文件已损坏（不是有效的 zip 压缩包）：") + bad
                 : QStringLiteral("不是文本文件，无法打开：") + name);
    QCOMPARE(m_book->leftPageText(), left);
    QCOMPARE(m_book->book().state().CurrentPage, 20);
    QCOMPARE(m_book->currentBookPath(), book);
}

// The dialog starts in the folder of the book on show; with the start book, in the folder
// of the book read last (kept in books.json across starts); else at home. Never in the
// program's folder.
void TestFrmBookOpen::openFileDialogStartsWhereTheBooksAre()
{
    QString startedIn;
    // Notes the folder offered and returns an empty path, so no book is opened and the next check
    // starts from the same state.
    const auto recordFolder = [&startedIn](QWidget *, const QString &folder, const QStringList &) {
        startedIn = folder;
        return QString();
    };
    m_book->setOpenFileChooser(recordFolder);
    m_book->imgOpenFile_Click();
    QCOMPARE(startedIn, QDir::homePath());

    const QString shelf = m_dir->filePath(QStringLiteral("书架"));
    QVERIFY(QDir().mkpath(shelf));
    QVERIFY(m_book->openBook(writeBook(shelf + QStringLiteral("/book.txt"), 20)));
    m_book->imgOpenFile_Click();
    // The window reports the folder with symbolic links resolved, and a temporary folder may lie
    // behind one, so the expected path is resolved as well.
    QCOMPARE(startedIn, QFileInfo(shelf).canonicalFilePath());

    // The next start shows the start book: the folder comes from books.json.
    QVERIFY(m_memory->flush());
    BookMemory memory(m_memory->filePath());
    frmBook nextStart(*m_companions, &memory, nullptr, m_messageBoxes);
    nextStart.setProgramFolder(m_dir->path());
    nextStart.setOpenFileChooser(recordFolder);
    nextStart.imgOpenFile_Click();
    QCOMPARE(startedIn, QFileInfo(shelf).canonicalFilePath());

    // A remembered folder that no longer exists is not offered; the dialog falls back to the home
    // folder.
    QVERIFY(QDir(shelf).removeRecursively());
    nextStart.imgOpenFile_Click();
    QCOMPARE(startedIn, QDir::homePath());
}

void TestFrmBookOpen::spreadComesBackByEveryRoad_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("open-file dialog") << QStringLiteral("dialog");
    QTest::newRow("taken page (InitBook)") << QStringLiteral("InitBook");
    QTest::newRow("command line, second start, recent books") << QStringLiteral("openBook");
    QTest::newRow("drop") << QStringLiteral("drop");
}

void TestFrmBookOpen::spreadComesBackByEveryRoad()
{
    QFETCH(QString, road);
    const QString first = writeBook(m_dir->filePath(QStringLiteral("first.txt")), 600);
    const QString second = writeBook(m_dir->filePath(QStringLiteral("second.htm")), 20);

    openBy(road, first);
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    // Page Down leads from 0 to 20 and the right arrow one spread of two pages further, to 22.
    m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
    m_book->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(m_memory->spreadOf(first, sizeOf(first)).value_or(-1), 22);

    openBy(road, second);
    QCOMPARE(m_book->book().state().PageCount, 4);
    QCOMPARE(m_book->book().state().CurrentPage, 0);
    // Space turns one spread, from 0 to 2; that 2 is looked for in the recent books below.
    m_book->Form_KeyDown(frmBook::KeySpace, 0);

    openBy(road, first);
    QCOMPARE(m_book->book().state().CurrentPage, 22);
    QCOMPARE(m_book->leftPageNumber(), QStringLiteral("- 22 -"));
    QCOMPARE(m_book->leftPageText(), m_book->book().state().BookPages.at(22));
    // The list runs from the book opened last to older ones. The first book was just reopened, so
    // it leads, and the second follows with its spread 2.
    QCOMPARE(m_memory->recentBooks().first().path, first);
    QCOMPARE(m_memory->recentBooks().at(1).spread, 2);
    QVERIFY(m_boxes.isEmpty());
}

void TestFrmBookOpen::rememberedSpreadIsClamped()
{
    // The memory says spread 40 of this very file, which lays out into 4 pages (other
    // layout rules then): the last spread it has.
    const QString book = writeBook(m_dir->filePath(QStringLiteral("short.txt")), 20);
    m_memory->remember(book, sizeOf(book), 40, 100);
    QVERIFY(m_book->openBook(book));
    QCOMPARE(m_book->book().state().PageCount, 4);
    // Pages 0 to 3 make the spreads 0 and 2, so the remembered 40 becomes 2, whose right-hand page
    // is number 3 of 4.
    QCOMPARE(m_book->book().state().CurrentPage, 2);
    QCOMPARE(m_book->rightPageNumber(), QStringLiteral("- 3/4 -"));
    // The corrected spread replaces the 40 in the memory too.
    QCOMPARE(m_memory->spreadOf(book, sizeOf(book)).value_or(-1), 2);
}

void TestFrmBookOpen::replacedFileStartsAtTheBeginning()
{
    const QString path = m_dir->filePath(QStringLiteral("book.txt"));
    writeBook(path, 600);
    QVERIFY(m_book->openBook(path));
    m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
    // The new word has two characters more, at 2 bytes each in GB18030, so 600 lines add 2400
    // bytes. The size no longer matches the entry, and its spread 20 is not used.
    writeBook(path, 600, QStringLiteral("别的文字")); // another text: another size
    QVERIFY(m_book->openBook(path));
    QCOMPARE(m_book->book().state().CurrentPage, 0);
}

void TestFrmBookOpen::startBookIsNeverRemembered()
{
    // 600 lines make the start book long enough for Page Down to reach page 20, so there is a turn
    // that could have been remembered.
    writeBook(m_dir->filePath(QStringLiteral("help.txt")), 600);
    m_book->Form_Load();
    m_book->Form_KeyDown(frmBook::KeyPageDown, 0);
    QCOMPARE(m_book->book().state().CurrentPage, 20);
    QVERIFY(m_book->currentBookPath().isEmpty());
    QVERIFY(m_memory->books().isEmpty());
    // Neither loading the start book nor turning its pages may leave something to write, or
    // books.json would change without a book having been opened.
    QVERIFY(!m_memory->hasUnwrittenChanges());
}

void TestFrmBookOpen::startWithABook_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("a book") << true;
    QTest::newRow("a missing book: help.txt instead") << false;
}

void TestFrmBookOpen::startWithABook()
{
    QFETCH(bool, exists);
    const QString help = writeBook(m_dir->filePath(QStringLiteral("help.txt")), 20);
    const QString book = m_dir->filePath(QStringLiteral("book.txt"));
    if (exists) {
        writeBook(book, 600);
        // Spread 6 lies well within the book's 30 and more pages, so it is expected back
        // unchanged.
        m_memory->remember(book, sizeOf(book), 6, 24);
    }
    m_book->Form_Load(book);
    if (exists) {
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_book->currentBookPath(), book);
        QCOMPARE(m_book->book().state().CurrentPage, 6);
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().title, QStringLiteral("提示"));
        // The variable holds the path of help.txt, not its text: the left page of the first spread
        // shows the path of the book, which tells that the start book was loaded.
        QVERIFY(m_book->leftPageText().contains(help));
        QCOMPARE(m_book->book().state().CurrentPage, 0);
        QVERIFY(m_book->currentBookPath().isEmpty());
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFrmBookOpen::drop_data()
{
    QTest::addColumn<QStringList>("names"); // files in the test folder, or URLs
    QTest::addColumn<QString>("opened");    // the book that opens; empty: the drop is refused
    QTest::newRow(".txt") << QStringList{"a.txt"} << QStringLiteral("a.txt");
    // The suffix is compared without regard to case.
    QTest::newRow(".HTM") << QStringList{"b.HTM"} << QStringLiteral("b.HTM");
    QTest::newRow("a picture") << QStringList{"c.png"} << QString();
    // The address ends in .txt, yet it is refused because it is not a local file.
    QTest::newRow("a web address") << QStringList{"http://example.com/d.txt"} << QString();
    QTest::newRow("no name suffix") << QStringList{"e"} << QString();
    // The picture comes first and is passed over; one readable book among the files is enough for
    // the drop to be taken.
    QTest::newRow("a picture and a book")
        << QStringList{"c.png", "a.txt"} << QStringLiteral("a.txt");
}

void TestFrmBookOpen::drop()
{
    QFETCH(QStringList, names);
    QFETCH(QString, opened);
    const QString start = writeBook(m_dir->filePath(QStringLiteral("start.txt")), 600);
    QVERIFY(m_book->openBook(start));
    QList<QUrl> urls;
    for (const QString &name : names) {
        // A colon marks a complete URL; the plain file names in the table contain none.
        if (name.contains(QLatin1Char(':'))) {
            urls << QUrl(name);
            continue;
        }
        // Even c.png and the file without a suffix get proper book text, so a refusal can only
        // come from the name.
        urls << QUrl::fromLocalFile(writeBook(m_dir->filePath(name), 20));
    }
    QMimeData data;
    data.setUrls(urls);
    data.setText(urls.first().toString());
    QCOMPARE(dragAndDrop(&data), !opened.isEmpty());
    if (opened.isEmpty()) {
        // Nothing signals that a book did not open, so the event loop runs for a moment to let a
        // late opening show itself.
        QTest::qWait(50);
        QCOMPARE(m_book->currentBookPath(), start);
        return;
    }
    QTRY_COMPARE(m_book->currentBookPath(), m_dir->filePath(opened));
    // The start book has over 30 pages, so 4 pages show that the dropped book was laid out, not
    // just its path taken over.
    QCOMPARE(m_book->book().state().PageCount, 4);
    QVERIFY(m_boxes.isEmpty());
}

void TestFrmBookOpen::menuKeysOpenTheMainMenu()
{
    // The main menu is reachable without a mouse: the menu key and Shift+F10 open it
    // under its image.
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book));
    QTest::keyClick(m_book, Qt::Key_Menu);
    QTest::keyClick(m_book, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(m_book, Qt::Key_F10); // F10 alone is not it
    // Three keys were pressed and two requests are expected; a plain F10 that opened the menu
    // would make it three.
    QCOMPARE(m_companions->menuPositions.size(), 2);
    QWidget *image = m_book->findChild<QWidget *>(QStringLiteral("imgMenu"));
    QVERIFY(image);
    for (const QPoint &place : m_companions->menuPositions)
        QCOMPARE(place, image->mapToGlobal(image->rect().bottomLeft()));
}

// Makes the QApplication that widgets need and runs the test slots, with init and cleanup around
// each row of data. The .moc file is included below because the Q_OBJECT class is declared in a
// source file.
QTEST_MAIN(TestFrmBookOpen)
#include "tst_frmbookopen.moc"
