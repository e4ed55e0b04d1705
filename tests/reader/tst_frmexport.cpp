/*
 * Drives the reader's export window against a real book window and checks the written files by
 * reading them back. Before a test, init builds a temporary folder, a three-chapter novel, the
 * book window and its export window; cleanup takes them down again. A test sets m_target, which
 * the replaced save chooser hands to the export, then either clicks a button or calls
 * exportBookNow. Notices land in m_boxes instead of on screen, so a test can check their wording
 * without a modal box stopping the run.
 */
#include "core/bookexport.h"
#include "core/bookmemory.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/frmexport.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

namespace {

// Overrides nothing, so the book window runs on the base class's own behaviour. It can be created
// only as long as ReaderCompanions has no pure virtual method.
class NoCompanions : public ReaderCompanions
{
};

// Writes a title line and three chapters of a heading plus 30 numbered lines, 94 lines in GB18030.
// The numbers let a test tell from the text alone which chapter and line it has reached. Returns
// an empty string when the file can't be opened, which makes init's check of openBook the place
// where that shows.
QString writeNovel(const QString &path)
{
    QStringList text{QStringLiteral("山中岁月")};
    for (int c = 1; c <= 3; ++c) {
        // One arg call fills both places marked %1, so chapter 2 is headed "第2章 第2个".
        text << QStringLiteral("第%1章 第%1个").arg(c);
        for (int i = 1; i <= 30; ++i)
            text << QStringLiteral("　　第%1章第%2行。").arg(c).arg(i);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // join puts line ends only between lines, so the last one is added here.
    file.write(toGb18030(text.join(QLatin1String("\r\n"))) + "\r\n");
    return path;
}

} // namespace

// "导出…" from the reader window: the book on show with its chapters and bookmarks, and an
// exported EPUB reopened in the reader with its table of contents.
class TestFrmExport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test slot, on the same TestFrmExport
    // object, so fields carry over between tests unless they are reset.
    void init();
    void cleanup();
    void exportsTheBookOnShow();
    void failureKeepsTheDialog();
    void bookmarksGoOut();
    void epubReadsWithItsChapters();
    void followsTheBookOnShow();
    void cleanAsTheBookIs();

private:
    QTemporaryDir *m_dir = nullptr;
    BookMemory *m_memory = nullptr;
    NoCompanions *m_companions = nullptr;
    frmBook *m_book = nullptr;
    // The answer of the save chooser, read when the export asks for it, so a test must set it
    // before exporting.
    QString m_target;
    QList<MessageBoxRequest> m_boxes;
    // Records the request and answers OK at once. The lambda holds this, so m_boxes gathers the
    // notices of whichever window init made last.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes << request;
        return QMessageBox::Ok;
    }};
};

void TestFrmExport::init()
{
    // Sends standard paths to Qt's test locations, away from the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    m_boxes.clear();
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_companions = new NoCompanions;
    m_book = new frmBook(*m_companions, m_memory, nullptr, m_messageBoxes);
    m_book->setProgramFolder(m_dir->path());
    m_book->book().setLayout(18, 23);
    QVERIFY(m_book->openBook(writeNovel(m_dir->filePath(QStringLiteral("山中岁月.txt")))));
    m_book->show();
    m_book->showExport();
    QVERIFY(m_book->exportWindow());
    m_book->exportWindow()->setSaveChooser(
        [this](QWidget *, const QString &, const QString &) { return m_target; });
}

// The window goes first, since it was given the companions and the memory; the folder goes last,
// since deleting it removes the files on disk.
void TestFrmExport::cleanup()
{
    delete m_book;
    delete m_companions;
    delete m_memory;
    delete m_dir;
}

// The chosen format, encoding and chapters are what is written.
void TestFrmExport::exportsTheBookOnShow()
{
    frmExport *dialog = m_book->exportWindow();
    QVERIFY(dialog->isVisible());
    auto *encoding = dialog->findChild<QComboBox *>(QStringLiteral("cboEncoding"));
    QVERIFY(!encoding->isEnabled()); // EPUB first
    dialog->findChild<QComboBox *>(QStringLiteral("cboFormat"))->setCurrentIndex(1);
    QVERIFY(encoding->isEnabled());
    encoding->setCurrentIndex(1); // UTF-8
    // The upper limit is the number of chapters in the book, here 3.
    QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("spnTo"))->maximum(), 3);
    dialog->findChild<QRadioButton *>(QStringLiteral("optRange"))->setChecked(true);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnFrom"))->setValue(2);
    dialog->findChild<QSpinBox *>(QStringLiteral("spnTo"))->setValue(2);
    m_target = m_dir->filePath(QStringLiteral("第二章.txt"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdExport")),
                      Qt::LeftButton);

    // A failed check leaves the test here, so first() below is never called on an empty list.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("已导出：") + m_target);
    QVERIFY(!dialog->isVisible());
    QFile file(m_target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The range 2 to 2 leaves out the title line and chapter 1, so the file starts right at the
    // second heading.
    QVERIFY(text.startsWith(QStringLiteral("第2章 第2个\r\n　　第2章第1行。\r\n")));
    QVERIFY(!text.contains(QStringLiteral("第3章")));
}

// A file that cannot be written: the notice says why, the dialog stays for another try.
void TestFrmExport::failureKeepsTheDialog()
{
    frmExport *dialog = m_book->exportWindow();
    // The parent folder doesn't exist, so opening the file for writing fails.
    m_target = m_dir->filePath(QStringLiteral("没有的文件夹/书.epub"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdExport")),
                      Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().text.startsWith(QStringLiteral("导出失败：无法写入文件：")),
             qPrintable(m_boxes.first().text));
    QVERIFY(dialog->isVisible());
    // The book itself is never the target.
    m_target = m_book->currentBookPath();
    QVERIFY(!dialog->exportBookNow());
    // last() is needed because the notice of the failed write is still first in the list.
    QCOMPARE(m_boxes.last().text, QStringLiteral("不能导出到正在阅读的书本身：") + m_target);
}

// The bookmarks as Markdown: chapter, page, name and the line at the mark.
void TestFrmExport::bookmarksGoOut()
{
    m_book->goToPage(4);
    m_book->toggleBookmark();
    // The window was already shown by init, before the bookmark existed; showing it again comes
    // before the check that the button is enabled.
    m_book->showExport();
    frmExport *dialog = m_book->exportWindow();
    auto *bookmarks = dialog->findChild<QPushButton *>(QStringLiteral("cmdBookmarks"));
    QVERIFY(bookmarks->isEnabled());
    m_target = m_dir->filePath(QStringLiteral("书签.md"));
    QTest::mouseClick(bookmarks, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("已导出 1 个书签：") + m_target);
    QFile file(m_target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = fromGb18030(file.readAll());
    const QString page = m_book->book().viewedPage(4);
    QVERIFY2(text.contains(QStringLiteral("| 4 | ")), qPrintable(text));
    // Spread 4 shows the end of the second chapter and the heading of the third.
    QVERIFY(page.startsWith(QStringLiteral("　　第2章第21行。")));
    // The mark is in the chapter the spread begins in.
    QVERIFY2(text.contains(QStringLiteral("| 第2章 第2个 | 4 | 第2章 第2个：")), qPrintable(text));
    // The page's line starts with two full-width spaces, but the table cell holds it without them.
    QVERIFY(text.contains(QStringLiteral(" | 第2章第21行。 |\r\n")));
}

// An exported EPUB opens in the reader: its chapters in 目录, Ctrl+→ to the next one.
void TestFrmExport::epubReadsWithItsChapters()
{
    m_target = m_dir->filePath(QStringLiteral("山中岁月.epub"));
    QVERIFY(m_book->exportWindow()->exportBookNow());
    // A copy, because opening the EPUB below replaces the chapters of the book on show.
    const QList<ChapterHeading> fromText = m_book->book().chapters();
    QVERIFY(m_book->openBook(m_target));
    QCOMPARE(m_book->currentBookPath(), m_target);
    QCOMPARE(m_book->book().chapters().size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        QCOMPARE(m_book->book().chapters().at(i).title, fromText.at(i).title);
    // Ctrl+→ to the chapters' spreads in turn.
    const QList<ChapterHeading> &chapters = m_book->book().chapters();
    const qint32 second = Chapters::spreadOf(chapters.at(1).page);
    // The number of presses depends on where the reopened book starts. The limit of three makes
    // broken navigation fail the comparison below instead of looping forever.
    for (int i = 0; i < 3 && m_book->book().state().CurrentPage != second; ++i)
        m_book->Form_KeyDown(frmBook::KeyRight, frmBook::CtrlKeyMask);
    QCOMPARE(m_book->book().state().CurrentPage, second);
    m_book->Form_KeyDown(frmBook::KeyRight, frmBook::CtrlKeyMask);
    QCOMPARE(m_book->book().state().CurrentPage, Chapters::spreadOf(chapters.at(2).page));
    QVERIFY2(m_book->trayTip().contains(QStringLiteral("第3章 第3个")),
             qPrintable(m_book->trayTip()));
}

// An open export window takes the book opened meanwhile.
void TestFrmExport::followsTheBookOnShow()
{
    frmExport *dialog = m_book->exportWindow();
    QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("spnTo"))->maximum(), 3);
    QFile other(m_dir->filePath(QStringLiteral("other.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(toGb18030(QStringLiteral("第一章 甲\r\n　　一。\r\n第二章 乙\r\n　　二。\r\n")));
    // Closing flushes the text to disk before the reader opens the file.
    other.close();
    QVERIFY(m_book->openBook(other.fileName()));
    // The same dialog goes from 3 chapters to 2 without another call of showExport.
    QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("spnTo"))->maximum(), 2);
    m_target = m_dir->filePath(QStringLiteral("other.epub"));
    QVERIFY(dialog->exportBookNow());
    // The text's first line is a chapter heading, so the title doesn't come from there; "other" is
    // the base name of the book file.
    QCOMPARE(readEpub(m_target).title, QStringLiteral("other"));
}

// 净化: on in the window when the book's is on, and the text goes out cleaned.
void TestFrmExport::cleanAsTheBookIs()
{
    frmExport *dialog = m_book->exportWindow();
    auto *clean = dialog->findChild<QCheckBox *>(QStringLiteral("chkClean"));
    QVERIFY(clean->isEnabled()); // the shipped rules apply
    QVERIFY(!clean->isChecked());
    QFile ads(m_dir->filePath(QStringLiteral("ads.txt")));
    QVERIFY(ads.open(QIODevice::WriteOnly));
    ads.write(toGb18030(QStringLiteral("第一章 甲\r\n　　一。\r\n请记住本站域名：biquge.com\r\n")));
    ads.close();
    QVERIFY(m_book->openBook(ads.fileName()));
    m_book->book().setCleaning(true);
    // The box is checked after the window is shown again, once the book's own switch is on.
    m_book->showExport();
    QVERIFY(clean->isChecked());
    dialog->findChild<QComboBox *>(QStringLiteral("cboFormat"))->setCurrentIndex(1);
    dialog->findChild<QComboBox *>(QStringLiteral("cboEncoding"))->setCurrentIndex(1);
    m_target = m_dir->filePath(QStringLiteral("clean.txt"));
    QVERIFY(dialog->exportBookNow());
    QFile out(m_target);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The whole text is compared, so the removed line must not leave an empty one behind: three
    // lines go in and two come out.
    QCOMPARE(QString::fromUtf8(out.readAll()), QStringLiteral("第一章 甲\r\n　　一。\r\n"));
}

// Supplies a main with a QApplication, which the widgets need, and runs the test slots.
QTEST_MAIN(TestFrmExport)
#include "tst_frmexport.moc"
