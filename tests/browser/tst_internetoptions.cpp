/*
 * Checks the Internet options dialog against a registry that lives only for one test. One Browser
 * serves the whole run, while init makes a fresh TempRegistry, fills m_host with it and the
 * recording message boxes, and attaches that host; cleanup detaches it again. Each test sets up
 * registry content first, builds the dialog on the browser, clicks its buttons, then reads back
 * the registry, the boxes in m_boxes or the browser's settings. The history belongs to the shared
 * browser and is not reset between tests.
 */
#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/profile/internetoptions.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/registryreader.h"
#include "platform/urlcache.h"
#include "platform/urlhistory.h"

#include "support/browsertestkit.h"
#include "support/tempregistry.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Relative to a root key, so the same path serves the user's and the machine's root. It has to
// name the key that startPageStore writes, or the checks would read a different one.
const QString kMainKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");

// Builds the text of a registry export with one key and one string value. The page goes in as it
// is, so it must contain no quote or backslash, which this format escapes. The root has to be the
// name of the root key that setContent is called with.
QByteArray startPageStore(const QByteArray &root, const QByteArray &page)
{
    return "Windows Registry Editor Version 5.00\n\n[" + root
           + "\\Software\\Microsoft\\Internet Explorer\\Main]\n\"Start Page\"=\"" + page + "\"\n";
}

} // namespace

// The Internet options dialog: the home page in the registry, clearing, data locations.
// The reader behind the browser lends it the test's registry and message boxes.
class RegistryHost : public BoxesHost
{
public:
    Registry *registry() override { return registryInUse; }
    const MessageBoxes *messageBoxes() override { return boxesInUse; }
    // Both pointers are borrowed and null until init sets them; the host hands them out as they
    // are.
    Registry *registryInUse = nullptr;
    const MessageBoxes *boxesInUse = nullptr;
};

class TestInternetOptions : public QObject
{
    Q_OBJECT

public:
    // Called by QTEST_MAIN before the application is made.
    static void initMain();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsCurrentHomePage();
    void writesHomePage_data();
    void writesHomePage();
    void cancelWritesNothing();
    void refusedWrite();
    void showsDataLocations();
    void clearHistoryAsks();

private:
    Browser &browser() const { return *m_browser; }

    QTemporaryDir m_dir;
    // The browser is constructed on this host, so it is declared before m_browser and destroyed
    // after it.
    BoxesHost m_firstHost; // before the first test's
    std::unique_ptr<Browser> m_browser;
    // Made anew for each test, so content and a refused write do not carry over to the next one.
    std::unique_ptr<TempRegistry> m_registry;
    RegistryHost m_host;
    QList<MessageBoxRequest> m_boxes;
    // Every box recorded; a question answered No.
    const MessageBoxes m_messageBoxes{[this](const MessageBoxRequest &request) {
        m_boxes.append(request);
        return request.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    }};
};

void TestInternetOptions::initMain()
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists, which is too early for initTestCase.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void TestInternetOptions::initTestCase()
{
    // Comes before the browser is made, so that standard paths it asks for already point to Qt's
    // test locations and not to the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_browser = std::make_unique<Browser>(m_firstHost, m_dir.filePath("browser"));
}

void TestInternetOptions::init()
{
    m_registry = std::make_unique<TempRegistry>();
    QVERIFY(m_registry->isValid());
    // The host is filled before the browser gets it, so whatever is read through it from then on
    // comes from this test's registry.
    m_host.registryInUse = &m_registry->registry();
    m_host.boxesInUse = &m_messageBoxes;
    browser().setHost(&m_host);
    m_boxes.clear();
}

void TestInternetOptions::cleanup()
{
    // The host holds a bare pointer to the registry, so it is detached before the registry is
    // destroyed. This also runs after a failed test.
    browser().setHost(nullptr);
    m_registry.reset();
}

void TestInternetOptions::showsCurrentHomePage()
{
    QVERIFY(m_registry->setContent(
        HKEY_CURRENT_USER, startPageStore("HKEY_CURRENT_USER", "http://127.0.0.1/home.htm")));
    InternetOptionsDialog dialog(browser());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Internet 选项"));
    QCOMPARE(dialog.txtHomePage()->text(), QStringLiteral("http://127.0.0.1/home.htm"));
    // No current page has been given yet, so there is nothing to take over. After setCurrentPage
    // the button copies that address into the box.
    QVERIFY(!dialog.cmdCurrentPage()->isEnabled());
    dialog.setCurrentPage(QStringLiteral("http://127.0.0.1/now.htm"));
    dialog.cmdCurrentPage()->click();
    QCOMPARE(dialog.txtHomePage()->text(), QStringLiteral("http://127.0.0.1/now.htm"));
}

void TestInternetOptions::writesHomePage_data()
{
    // Columns: the text put in the box, whether the blank page button is clicked after it, OK or
    // Apply, the value expected in the user's key, and the home page the browser then reports.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("blankButton");
    QTest::addColumn<bool>("okButton");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("homePage");

    const QString machine = QStringLiteral("http://127.0.0.1/machine.htm");
    // The spaces around the address are expected to be gone from the written value, and the
    // Chinese characters kept as they are.
    QTest::newRow("address, OK") << "  http://127.0.0.1/新主页.htm " << false << true
                                 << "http://127.0.0.1/新主页.htm"
                                 << "http://127.0.0.1/新主页.htm";
    QTest::newRow("address, apply")
        << "http://127.0.0.1/a.htm" << false << false << "http://127.0.0.1/a.htm"
        << "http://127.0.0.1/a.htm";
    // The user's value becomes about:blank, yet the home page in effect is the machine's
    // machine.htm, not a blank page.
    QTest::newRow("blank page falls back to the machine's")
        << QString() << true << true << "about:blank" << machine;
    QTest::newRow("empty falls back to the machine's") << "" << false << true << "" << machine;
}

void TestInternetOptions::writesHomePage()
{
    QFETCH(QString, typed);
    QFETCH(bool, blankButton);
    QFETCH(bool, okButton);
    QFETCH(QString, written);
    QFETCH(QString, homePage);
    QVERIFY(m_registry->setContent(
        HKEY_CURRENT_USER, startPageStore("HKEY_CURRENT_USER", "http://127.0.0.1/old.htm")));
    // Both roots get a start page, so a fallback to the machine's page can be told apart from the
    // user's old.htm staying in force.
    QVERIFY(m_registry->setContent(
        HKEY_LOCAL_MACHINE, startPageStore("HKEY_LOCAL_MACHINE", "http://127.0.0.1/machine.htm")));

    InternetOptionsDialog dialog(browser());
    dialog.txtHomePage()->setText(typed);
    if (blankButton)
        dialog.cmdBlankPage()->click();
    (okButton ? dialog.cmdOK() : dialog.cmdApply())->click();

    // Apply does not finish the dialog, so its result is still the initial 0, the same number as
    // Rejected.
    QCOMPARE(dialog.result(), okButton ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(ReadRegistryString(m_registry->registry(), HKEY_CURRENT_USER, kMainKey,
                                QStringLiteral("Start Page")),
             written);
    Registry &registry = m_registry->registry();
    HKEY key = 0;
    QCOMPARE(registry.RegOpenKeyEx(HKEY_CURRENT_USER, kMainKey, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    // Null data and size pointers ask for the type alone. The value must be stored as a plain
    // string, which the text comparison above would not show.
    QCOMPARE(registry.RegQueryValueEx(key, QStringLiteral("Start Page"), &type, nullptr, nullptr),
             ERROR_SUCCESS);
    registry.RegCloseKey(key);
    QCOMPARE(type, REG_SZ);
    // The machine's page is left alone.
    QCOMPARE(ReadRegistryString(m_registry->registry(), HKEY_LOCAL_MACHINE, kMainKey,
                                QStringLiteral("Start Page")),
             QStringLiteral("http://127.0.0.1/machine.htm"));
    QCOMPARE(browser().settings().HomePageURL, homePage);
}

void TestInternetOptions::cancelWritesNothing()
{
    const QByteArray before = startPageStore("HKEY_CURRENT_USER", "http://127.0.0.1/old.htm");
    QVERIFY(m_registry->setContent(HKEY_CURRENT_USER, before));
    InternetOptionsDialog dialog(browser());
    dialog.txtHomePage()->setText(QStringLiteral("http://127.0.0.1/other.htm"));
    dialog.cmdCancel()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Compares the whole stored content byte for byte, so a rewrite that left the address
    // unchanged but altered anything else would fail too.
    QCOMPARE(m_registry->content(HKEY_CURRENT_USER), before);
}

void TestInternetOptions::refusedWrite()
{
    const QByteArray before = startPageStore("HKEY_CURRENT_USER", "http://127.0.0.1/old.htm");
    QVERIFY(m_registry->setContent(HKEY_CURRENT_USER, before));
    // Locked after the content is set, since the test itself still has to write the old page.
    m_registry->setWritable(HKEY_CURRENT_USER, false);
    InternetOptionsDialog dialog(browser());
    dialog.show();
    dialog.txtHomePage()->setText(QStringLiteral("http://127.0.0.1/other.htm"));
    dialog.cmdOK()->click();

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
    // The message is expected to end with the error number, so the text before it can change
    // without breaking this check.
    QVERIFY(m_boxes.first().text.endsWith(QString::number(ERROR_ACCESS_DENIED)));
    QVERIFY(dialog.isVisible()); // stays open, the address still there
    QCOMPARE(dialog.txtHomePage()->text(), QStringLiteral("http://127.0.0.1/other.htm"));
    QCOMPARE(m_registry->content(HKEY_CURRENT_USER), before);
}

void TestInternetOptions::showsDataLocations()
{
    InternetOptionsDialog dialog(browser());
    // The order counts: profile storage, cache, history file, then the file behind the user's
    // registry root, each with native separators.
    const QStringList expected = {
        QDir::toNativeSeparators(browser().profile()->persistentStoragePath()),
        QDir::toNativeSeparators(browser().profile()->cachePath()),
        QDir::toNativeSeparators(browser().urlHistory()->filePath()),
        QDir::toNativeSeparators(m_registry->path(HKEY_CURRENT_USER)),
    };
    QCOMPARE(dialog.dataLocations(), expected);
    // Shows that the profile really lies in the temporary folder given to the browser.
    QVERIFY(expected.at(0).startsWith(QDir::toNativeSeparators(m_dir.path())));
}

// The dialog's clear button asks the same question; No leaves the history alone.
void TestInternetOptions::clearHistoryAsks()
{
    UrlHistory *history = browser().urlHistory();
    history->add(QStringLiteral("http://127.0.0.1/kept.htm"));
    InternetOptionsDialog dialog(browser());
    dialog.cmdClearHistory()->click();
    QCOMPARE(m_boxes.size(), 1);
    // The recorded question offered No, so m_messageBoxes answered No and the entry added above
    // must still be there.
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("本操作将清除所有浏览器相关数据，清除后不可恢复，是否继续？"));
    QVERIFY(history->urls().contains(QStringLiteral("http://127.0.0.1/kept.htm")));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end.
QTEST_MAIN(TestInternetOptions)
#include "tst_internetoptions.moc"
