#pragma once

#include "browsertestcase.h"

#include "browserlink/browserhost.h"

#include "reader/readercompanions.h"
#include "support/fakesound.h"

#include <QDir>
#include <QPointer>
#include <QStringList>

namespace Qel3 {
class frmBook;
}

// What the tests share in which the browser hands pages and files to the reader: the
// real reader window behind a host that records its requests, the page sound recorded,
// and a current directory of each test's own.

namespace Qel3::Test {

// The reader side: the real reader window, and a record of the requests in the order
// they came.
class ReaderHost : public BoxesHost
{
public:
    explicit ReaderHost(FakeSoundBackend *sound) : m_sound(sound) {}

    void hideReaderWindow() override { calls.append(QStringLiteral("hide")); }
    void openBookInReader(const QString &path) override;
    void playPageSound() override { m_sound->pageSound()->play(); }
    // The sound plays between opening the book and showing the reader.
    void showReaderWindow() override;

    QPointer<frmBook> book;
    QStringList calls;

private:
    FakeSoundBackend *m_sound;
    qsizetype m_soundsAtOpen = 0;
};

class ReaderTestCase : public BrowserTestCase
{
    Q_OBJECT

protected:
    // From initTestCase, before the pages are added; as setUpBrowser, a failed check
    // shows in QTest::currentTestFailed().
    void setUpReader();
    // From init: the test's own current directory, nothing recorded, the reader hidden.
    void startTest();
    // From cleanup.
    void endTest();
    // From cleanupTestCase.
    void tearDownReader();

    QDir m_cwd;
    QString m_oldCwd;
    FakeSoundBackend m_sound;
    ReaderHost m_host{&m_sound};
    ReaderCompanions m_companions; // the reader window on its own
    frmBook *m_book = nullptr;
};

} // namespace Qel3::Test
