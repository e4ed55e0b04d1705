// "编码" in the main menu: the book laid out again in the encoding chosen, the choice
// remembered with the book (and the page index entry noted in books.json made again in
// it), 自动 back to the detection. The reader runs with a real tray module and main menu.

#include "core/bookmemory.h"
#include "core/textcodec.h"
#include "tray/trayfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

Q_DECLARE_METATYPE(Qel3::TextEncoding)

namespace {

// Characters that Big5 has as well as GB18030.
QString novel(int paragraphs)
{
    QStringList lines;
    for (int i = 1; i <= paragraphs; ++i) {
        if (i % 40 == 1)
            lines << QStringLiteral("第%1章 山水").arg(i / 40 + 1);
        lines << QStringLiteral("　　正文第%1段，天地日月。").arg(i);
    }
    return lines.join(QLatin1String("\r\n"));
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace

class TestBookEncoding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chosenFromTheMenu_data();
    void chosenFromTheMenu();
    void bigBookIndexEntryFollowsTheChoice();
    void utf16WithoutAMarkOpensAsIs();

private:
    frmBook *book() const { return m_reader->book.get(); }
    QMenu *menu() const { return m_reader->menu->mnuEncoding(); }
    void choose(const QString &name);
    QString checked();

    QTemporaryDir *m_dir = nullptr;
    BookMemory *m_memory = nullptr;
    ReaderWithTray *m_reader = nullptr;
};

void TestBookEncoding::init()
{
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_reader = new ReaderWithTray(m_dir->path(), nullptr, 400, nullptr, m_memory);
    QVERIFY(menu());
    QCOMPARE(menu()->title(), QStringLiteral("编码"));
}

void TestBookEncoding::cleanup()
{
    delete m_reader;
    delete m_memory;
    delete m_dir;
}

void TestBookEncoding::choose(const QString &name)
{
    // The menu's items are the reader's actions.
    for (QAction *action : menu()->actions()) {
        if (action->objectName() == name) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(name));
}

QString TestBookEncoding::checked()
{
    emit menu()->aboutToShow();
    for (QAction *action : menu()->actions()) {
        if (action->isChecked())
            return action->text();
    }
    return QString();
}

void TestBookEncoding::chosenFromTheMenu_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("wrong"); // another choice, that lays the book out wrongly
    QTest::newRow("GB18030") << TextEncoding::Gb18030 << "mnuEncodingGb18030"
                             << "GB18030"
                             << "mnuEncodingBig5";
    QTest::newRow("Big5") << TextEncoding::Big5 << "mnuEncodingBig5"
                          << "Big5"
                          << "mnuEncodingGb18030";
    QTest::newRow("UTF-8") << TextEncoding::Utf8 << "mnuEncodingUtf8"
                           << "UTF-8"
                           << "mnuEncodingGb18030";
    QTest::newRow("UTF-16LE") << TextEncoding::Utf16Le << "mnuEncodingUtf16Le"
                              << "UTF-16LE"
                              << "mnuEncodingUtf16Be";
    QTest::newRow("UTF-16BE") << TextEncoding::Utf16Be << "mnuEncodingUtf16Be"
                              << "UTF-16BE"
                              << "mnuEncodingUtf16Le";
}

// Each encoding: after a wrong choice the pages are not the book's; the right one lays it
// out again as written, at the spread the reader was at, with its headings; the choice
// comes back with the book and goes with 自动.
void TestBookEncoding::chosenFromTheMenu()
{
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QString, wrong);
    const QString text = novel(400);
    const QString path = m_dir->filePath(QStringLiteral("novel.txt"));
    QVERIFY(writeBytes(path, encodeText(text, encoding)));
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeTextFile(other, novel(20)));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const qint64 size = QFileInfo(path).size();

    book()->InitBook(path);
    QCOMPARE(checked(), QStringLiteral("自动"));
    book()->Form_KeyDown(frmBook::KeyRight, 0);
    QCOMPARE(book()->book().state().CurrentPage, 2);

    choose(wrong);
    QVERIFY(!book()->book().state().BookPages.at(2).contains(QStringLiteral("正文第")));
    choose(action);
    QCOMPARE(checked(), caption);
    QCOMPARE(book()->book().state().CurrentPage, 2);
    QVERIFY(book()->leftPageText().contains(QStringLiteral("正文第")));
    QCOMPARE(book()->book().state().Chapters.size(), 10);
    QCOMPARE(book()->book().state().Chapters.at(1).title, QStringLiteral("第2章 山水"));
    QCOMPARE(m_memory->encodingOf(canonical, size), encodingName(encoding));

    // Another book is read as detected; this one comes back in its choice.
    book()->InitBook(other);
    QCOMPARE(checked(), QStringLiteral("自动"));
    book()->InitBook(path);
    QCOMPARE(checked(), caption);
    QVERIFY(book()->leftPageText().contains(QStringLiteral("正文第")));
    {
        // And after a restart.
        m_memory->flush();
        BookMemory again(m_memory->filePath());
        QCOMPARE(again.encodingOf(canonical, size), encodingName(encoding));
    }

    choose(QStringLiteral("mnuEncodingAuto"));
    QCOMPARE(checked(), QStringLiteral("自动"));
    QVERIFY(m_memory->encodingOf(canonical, size).isEmpty());
}

// A big book notes the index entry of its spread in books.json: after a choice of
// encoding the entry is the new layout's, never the one of the encoding before.
void TestBookEncoding::bigBookIndexEntryFollowsTheChoice()
{
    book()->book().setBackgroundIndexFrom(1024);
    const QString path = m_dir->filePath(QStringLiteral("big.txt"));
    QVERIFY(writeBytes(path, encodeText(novel(4000), TextEncoding::Utf8)));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const qint64 size = QFileInfo(path).size();
    book()->InitBook(path);
    QTRY_VERIFY(book()->book().indexDone());
    book()->Form_KeyDown(frmBook::KeyPageDown, 0);
    const qint32 spread = book()->book().state().CurrentPage;
    QCOMPARE(m_memory->knownStartOf(canonical, size).value_or(KnownPageStart{}).encoding,
             QStringLiteral("UTF-8"));

    choose(QStringLiteral("mnuEncodingGb18030"));
    const auto entry = m_memory->knownStartOf(canonical, size);
    QVERIFY(!entry || entry->encoding == QStringLiteral("GB18030"));
    QTRY_VERIFY(book()->book().indexDone());
    choose(QStringLiteral("mnuEncodingUtf8"));
    QTRY_VERIFY(book()->book().indexDone());
    QCOMPARE(book()->book().state().CurrentPage, spread);
    QVERIFY(book()->leftPageText().contains(QStringLiteral("正文第")));
    const auto again = m_memory->knownStartOf(canonical, size);
    QVERIFY(!again || again->encoding == QStringLiteral("UTF-8"));
}

// A UTF-16 book without a byte-order mark is no "not a text file": it opens, detected.
void TestBookEncoding::utf16WithoutAMarkOpensAsIs()
{
    for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        const QString path = m_dir->filePath(QStringLiteral("utf16.txt"));
        QVERIFY(writeBytes(path, encodeText(novel(200), encoding)));
        book()->InitBook(path);
        QCOMPARE(book()->book().state().BookPages.encoding(), encodingName(encoding));
        QVERIFY(book()->rightPageText().contains(QStringLiteral("正文第")));
        QCOMPARE(checked(), QStringLiteral("自动"));
    }
}

QTEST_MAIN(TestBookEncoding)
#include "tst_bookencoding.moc"
