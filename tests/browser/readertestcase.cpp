/*
 * Puts a real frmBook behind a recording host, so tests can check the order in which a book is
 * opened, the page sound played and the reader shown. startTest and endTest bracket each test,
 * between setUpReader and tearDownReader.
 */
#include "readertestcase.h"

#include "reader/frmbook.h"

#include <QTest>

namespace Qel3::Test {

void ReaderHost::openBookInReader(const QString &path)
{
    calls.append(QStringLiteral("open:") + path);
    m_soundsAtOpen = m_sound->played().size();
    if (book)
        book->InitBook(path);
}

void ReaderHost::showReaderWindow()
{
    // Exactly one sound must have played since the book was opened: with 3 at that point, 4 now
    // records "show", while 3 or 5 records "show without sound".
    const bool soundBefore = m_sound->played().size() == m_soundsAtOpen + 1;
    calls.append(soundBefore ? QStringLiteral("show") : QStringLiteral("show without sound"));
    if (book)
        book->show();
}

void ReaderTestCase::setUpReader()
{
    setUpBrowser({.host = &m_host});
    if (QTest::currentTestFailed())
        return;
    m_sound.pageSound()->setPageSoundPath(m_dir.filePath("page.wav"));
    m_oldCwd = QDir::currentPath();

    m_book = new frmBook(m_companions, nullptr, nullptr, m_messageBoxes);
    m_book->setProgramFolder(m_dir.path());
    m_host.book = m_book;
}

void ReaderTestCase::startTest()
{
    // Each test works in a current directory of its own.
    QString cwd = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    // Each tagged data row gets its own folder too: function f with tag "a b" works in f-a_b.
    if (QTest::currentDataTag())
        cwd += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    QVERIFY(QDir().mkpath(cwd));
    QVERIFY(QDir::setCurrent(cwd));
    m_cwd = QDir(cwd);
    m_host.calls.clear();
    m_sound.clear();
    m_boxes.clear();
    m_book->hide();
}

void ReaderTestCase::endTest()
{
    closeBrowserWindows();
    QDir::setCurrent(m_oldCwd);
}

void ReaderTestCase::tearDownReader()
{
    tearDownBrowser();
    // This also nulls the host's QPointer, so its book checks hold afterwards.
    delete m_book;
}

} // namespace Qel3::Test
