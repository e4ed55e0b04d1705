// The reader's tool windows as the X server holds them: 查找, 书签, 跳转 and the heading
// rule keep one size (their size hints say so, and their Motif hints offer no maximise),
// come up in the middle of the book, and their texts keep to one line.

#include "core/bookmemory.h"
#include "reader/frmbook.h"
#include "reader/frmbookmarks.h"
#include "reader/frmgoto.h"
#include "reader/frmsearch.h"
#include "tray/trayfixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Runs a command and returns what it printed. If it cannot start or takes longer than ten seconds
// the result is empty, which xWindow turns into zero geometry and invalid sizes. The exit code is
// not looked at.
QString x11(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What the X server says of a window: its place and size on the screen, its size hints,
// and whether its Motif hints allow maximising.
struct XWindow
{
    QRect geometry;
    // Both sizes stay invalid when the window has no such hint, which checkDialog tells apart from
    // a real size.
    QSize minimum;
    QSize maximum;
    // Without a Motif hint nothing forbids maximising, so true is the starting value and a dialog
    // lacking the hint fails the test.
    bool maximisable = true;
};

XWindow xWindow(const QWidget *widget)
{
    const QString id = QString::number(widget->winId());
    XWindow w;
    const QString info = x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // Finds the first "label: number" in the xwininfo output. The minus sign is allowed because a
    // window may begin left of or above the screen. A label not found gives 0.
    const auto number = [&info](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    w.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"));
    const QString hints = x11(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS"),
                               QStringLiteral("_MOTIF_WM_HINTS")});
    // Turns "program specified minimum size: 300 by 200" into QSize(300, 200), and a missing hint
    // into an invalid size.
    const auto size = [&hints](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(\\d+) by (\\d+)"));
        const QRegularExpressionMatch m = re.match(hints);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    };
    w.minimum = size("program specified minimum size");
    w.maximum = size("program specified maximum size");
    // _MOTIF_WM_HINTS = flags, functions, decorations, ...: functions counted when flag 1
    // is set; 1 all, 0x10 maximise.
    const QRegularExpressionMatch motif =
        QRegularExpression(QStringLiteral("_MOTIF_WM_HINTS\\S* = (0x[0-9a-f]+), (0x[0-9a-f]+)"))
            .match(hints);
    if (motif.hasMatch()) {
        const uint flags = motif.captured(1).toUInt(nullptr, 16);
        const uint functions = motif.captured(2).toUInt(nullptr, 16);
        // With flags 0x3 and functions 0x2c, bit 1 is set and 0x2c & 0x11 is 0, so the window
        // cannot be maximised. With functions 0x3e the result is 0x10, and it can.
        w.maximisable = !(flags & 1) || (functions & 0x11) != 0;
    }
    return w;
}

} // namespace

class TestToolDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fixedAndCentredOnTheBook_data();
    void fixedAndCentredOnTheBook();
    void goToSaysItsPromptOnOneLine();
    void bookmarkLabelsOnOneLineAndF2RenamesThem();

private:
    frmBook *book() const { return m_reader->book.get(); }
    void checkDialog(QDialog *dialog);

    // The three pointers stay null when initTestCase skips early. Deleting null does nothing, so
    // cleanupTestCase needs no check.
    QTemporaryDir *m_dir = nullptr;
    ReaderWithTray *m_reader = nullptr;
    BookMemory *m_memory = nullptr;
    QString m_book;
    // Answers Yes to each request it is given, so that no question waits for a user. The reader
    // gets its address, so it has to outlive m_reader; as a member it does, since cleanupTestCase
    // deletes the reader first.
    const MessageBoxes m_boxes{[](const MessageBoxRequest &) { return QMessageBox::Yes; }};
};

void TestToolDialogs::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The checks read X properties, so another platform plugin has nothing to show them. A skip
    // here skips all the tests of the class.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    for (const char *tool : {"xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("needs xprop and xwininfo");
    }
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_reader = new ReaderWithTray(m_dir->path(), nullptr, 400, &m_boxes, m_memory);
    QStringList lines;
    // Six headings among 300 lines: d = 1, 51, 101, 151, 201 and 251 leave 1 when divided by 50,
    // and d / 50 + 1 numbers them 1 to 6.
    for (int d = 1; d <= 300; ++d)
        lines << (d % 50 == 1 ? QStringLiteral("第%1章 风起").arg(d / 50 + 1)
                              : QStringLiteral("　　正文第%1段，阅读。").arg(d));
    m_book = m_dir->filePath(QStringLiteral("novel.txt"));
    QVERIFY(writeTextFile(m_book, lines.join(QLatin1String("\r\n"))));
    QVERIFY(book()->openBook(m_book));
    book()->show();
    QVERIFY(QTest::qWaitForWindowExposed(book()));
    // Off the middle of the screen, so that "in the middle of the book" means something.
    book()->move(40, 30);
    // Moving a window is only a request to the window manager, so it gets time to carry it out
    // before positions are compared.
    QTest::qWait(200);
}

void TestToolDialogs::cleanupTestCase()
{
    delete m_reader;
    delete m_memory;
    delete m_dir;
}

// A failed check returns from this function only. The caller goes on and closes the dialog, so the
// next row does not find it open, and the failure is still recorded. The dialog must have a
// parent, since the owner is found through it.
void TestToolDialogs::checkDialog(QDialog *dialog)
{
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(100);
    const XWindow shown = xWindow(dialog);
    // Two missing hints would be equal as well, so validity is asked first.
    QVERIFY2(shown.minimum.isValid() && shown.minimum == shown.maximum,
             qPrintable(QStringLiteral("min %1x%2 max %3x%4")
                            .arg(shown.minimum.width())
                            .arg(shown.minimum.height())
                            .arg(shown.maximum.width())
                            .arg(shown.maximum.height())));
    QVERIFY(!shown.maximisable);
    const XWindow owner = xWindow(dialog->parentWidget()->window());
    const QPoint off = shown.geometry.center() - owner.geometry.center();
    // Manhattan length adds both offsets: 2 across and 2 down still pass, 3 and 2 do not. This
    // leaves room for halves lost in rounding.
    QVERIFY2(off.manhattanLength() <= 4,
             qPrintable(QStringLiteral("dialog centre %1,%2, window centre %3,%4")
                            .arg(shown.geometry.center().x())
                            .arg(shown.geometry.center().y())
                            .arg(owner.geometry.center().x())
                            .arg(owner.geometry.center().y())));
}

void TestToolDialogs::fixedAndCentredOnTheBook_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("查找") << QStringLiteral("search");
    QTest::newRow("书签") << QStringLiteral("bookmarks");
    QTest::newRow("目录 rule") << QStringLiteral("rule");
    QTest::newRow("跳转") << QStringLiteral("goto");
}

void TestToolDialogs::fixedAndCentredOnTheBook()
{
    QFETCH(QString, which);
    if (which == QLatin1String("search")) {
        book()->showSearch();
        checkDialog(book()->searchWindow());
        book()->searchWindow()->close();
    } else if (which == QLatin1String("bookmarks")) {
        book()->showBookmarks();
        checkDialog(book()->bookmarksWindow());
        book()->bookmarksWindow()->close();
    } else if (which == QLatin1String("rule")) {
        book()->editChapterRule();
        QDialog *rule = nullptr;
        // The search and the assignment are repeated until a dialog of this object name turns up,
        // so it need not exist yet when editChapterRule returns.
        QTRY_VERIFY((rule = book()->findChild<QDialog *>(QStringLiteral("frmChapterRule"))));
        checkDialog(rule);
        rule->reject();
    } else {
        bool checked = false;
        // The go-to dialog is modal and showGoTo is expected to return only once it is closed. The
        // check is therefore set up beforehand and runs from the dialog's own event loop, where
        // reject() lets showGoTo return.
        QTimer::singleShot(300, this, [this, &checked] {
            auto *dialog = qobject_cast<frmGoTo *>(QApplication::activeModalWidget());
            if (dialog) {
                checkDialog(dialog);
                // Says only that the dialog was reached. What checkDialog finds wrong is recorded
                // by its own checks.
                checked = true;
                dialog->reject();
            }
        });
        book()->showGoTo();
        QVERIFY(checked);
    }
}

void TestToolDialogs::goToSaysItsPromptOnOneLine()
{
    bool checked = false;
    QTimer::singleShot(300, this, [&checked] {
        auto *dialog = qobject_cast<frmGoTo *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QLabel *prompt = dialog->promptLabel();
        // One line means lower than two lines of the font, and wide enough for the whole text, so
        // a prompt that is cut off fails too.
        checked = prompt->height() < 2 * prompt->fontMetrics().height()
                  && prompt->width() >= prompt->fontMetrics().horizontalAdvance(prompt->text());
        dialog->reject();
    });
    book()->showGoTo();
    QVERIFY(checked);
}

void TestToolDialogs::bookmarkLabelsOnOneLineAndF2RenamesThem()
{
    // The label holds a line break, which the list has to show as a space. The bookmark is on page
    // 2, the value looked for in column 0 at the end.
    m_memory->addBookmark(m_book, QFileInfo(m_book).size(), book()->book().pageCount(), 2,
                          QStringLiteral("第一行\n第二行"));
    book()->showBookmarks();
    frmBookmarks *marks = book()->bookmarksWindow();
    QVERIFY(QTest::qWaitForWindowExposed(marks));
    QTreeWidget *list = marks->bookmarkList();
    QTreeWidgetItem *item = list->topLevelItem(0);
    QVERIFY(item);
    QCOMPARE(item->text(1), QStringLiteral("第一行 第二行"));
    QVERIFY(list->visualItemRect(item).height() < 2 * list->fontMetrics().height());

    // F2 on a row whose page cell is current edits the label, not the page.
    list->setFocus();
    list->setCurrentItem(item, 0);
    QTest::keyClick(list, Qt::Key_F2);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
    QCOMPARE(editor->text(), item->text(1));
    // Typing must replace the old label, not add to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Climax"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_memory->bookmarksOf(m_book, book()->book().pageCount()).first().label,
                 QStringLiteral("Climax"));
    // The list is filled afresh after the rename: its row again.
    QTRY_COMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Climax"));
    // The page is unchanged, so the edit went to the label although the page cell was current.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2"));
    marks->close();
}

QTEST_MAIN(TestToolDialogs)
#include "tst_tooldialogs.moc"
