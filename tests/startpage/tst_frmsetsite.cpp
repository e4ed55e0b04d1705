#include "startpage/frmsetsite.h"

#include "core/config.h"
#include "platform/registry.h"
#include "platform/registryreader.h"
#include "support/tempregistry.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qel3;
using Qel3::Test::TempRegistry;

namespace {

const char kMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

// A store file holding "Start Page" (and, when given, one more value) under the browser's key.
QByteArray storeWith(const char *rootName, const QString &startPage,
                     const QByteArray &otherValue = QByteArray())
{
    QByteArray text = "Windows Registry Editor Version 5.00\n\n[";
    text += rootName;
    text += "\\Software\\Microsoft\\Internet Explorer\\Main]\n";
    if (!startPage.isNull())
        text += "\"Start Page\"=\"" + startPage.toUtf8() + "\"\n";
    if (!otherValue.isEmpty())
        text += otherValue + '\n';
    return text;
}

QByteArray userStore(const QString &startPage, const QByteArray &otherValue = QByteArray())
{
    return storeWith("HKEY_CURRENT_USER", startPage, otherValue);
}

QByteArray machineStore(const QString &startPage)
{
    return storeWith("HKEY_LOCAL_MACHINE", startPage);
}

// Writes the stores a row gives; an empty one stays without a file.
bool writeStores(const TempRegistry &registry, const QByteArray &user, const QByteArray &machine)
{
    return (user.isEmpty() || registry.setContent(HKEY_CURRENT_USER, user))
           && (machine.isEmpty() || registry.setContent(HKEY_LOCAL_MACHINE, machine));
}

// Reads a value back with read rights only (so a store that refuses writes still answers).
QString readValue(Registry &reg, HKEY root, const QString &name)
{
    HKEY key = 0;
    if (reg.RegOpenKeyEx(root, QLatin1String(kMainKey), KEY_READ, &key) != ERROR_SUCCESS)
        return QStringLiteral("<no key>");
    QByteArray buffer(4096, '\0');
    DWORD size = DWORD(buffer.size());
    DWORD type = 0;
    const LONG rc = reg.RegQueryValueEx(key, name, &type, reinterpret_cast<uchar *>(buffer.data()),
                                        &size);
    reg.RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return QStringLiteral("<no value>");
    if (type != REG_SZ)
        return QStringLiteral("<type %1>").arg(type);
    return QString::fromUtf8(buffer.constData()); // the test's values are ASCII
}

// Counts the dialog's show and paint events: a dialog closed by its start-page check must
// never get either.
class ShowWatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Paint)
            ++shown;
        return false;
    }
    int shown = 0;
};

// Runs the dialog's modal show; once it is on screen, `answer` is given the dialog.
// Returns the dialog's result; *appeared tells whether it came up at all.
int runOffer(frmSetSite &dialog, const std::function<void(frmSetSite &)> &answer, bool *appeared)
{
    *appeared = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible())
            return;
        poll.stop();
        *appeared = true;
        answer(dialog);
    });
    // A dialog left open by a broken answer is closed after a while, and the test fails.
    QTimer::singleShot(10000, &dialog, [&] {
        if (dialog.isVisible()) {
            QWARN("the dialog did not close after its answer");
            dialog.done(-1);
        }
    });
    poll.start();
    return dialog.showModal();
}

void clickNo(frmSetSite &dialog)
{
    dialog.noButton()->click();
}

// Counts every message box that comes up in the process, whoever shows it, and closes
// it.
class MessageBoxCounter : public QObject
{
public:
    explicit MessageBoxCounter(QStringList *texts, QObject *parent)
        : QObject(parent)
        , m_texts(texts)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                *m_texts << box->text();
                QTimer::singleShot(0, box, &QMessageBox::reject);
            }
        }
        return false;
    }

private:
    QStringList *m_texts;
};

} // namespace

class TestFrmSetSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void startPageCheck_data();
    void startPageCheck();
    void yesWritesBothStores_data();
    void yesWritesBothStores();
    void answersThatWriteNothing_data();
    void answersThatWriteNothing();
    void offerFromTheUnloadSeam();
    void messageFitsItsBox();

private:
    QStringList m_messageBoxes;
};

void TestFrmSetSite::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Failures are never reported to the user: any message box is counted.
    new MessageBoxCounter(&m_messageBoxes, this);
}

void TestFrmSetSite::cleanup()
{
    QCOMPARE(m_messageBoxes, QStringList());
}

// What the current user's (and the machine's) start page is decides whether the offer
// comes up. Whatever the case, answering No leaves both stores as they were.
void TestFrmSetSite::startPageCheck_data()
{
    QTest::addColumn<QByteArray>("user");    // store file content; empty: no file
    QTest::addColumn<QByteArray>("machine"); // likewise
    QTest::addColumn<bool>("offered");

    const QString site = PublisherSitePage();
    const QString directory = PublisherDirectoryPage();
    QString otherCase = site;
    otherCase.replace(QLatin1String("site.htm"), QLatin1String("Site.htm"));
    QVERIFY(otherCase != site);

    QTest::newRow("site page") << userStore(site) << QByteArray() << false;
    QTest::newRow("site page with spaces around")
        << userStore(QLatin1String("   ") + site + QLatin1String("  ")) << QByteArray() << false;
    QTest::newRow("site page in other letter case") << userStore(otherCase) << QByteArray() << true;
    QTest::newRow("site page in upper case") << userStore(site.toUpper()) << QByteArray() << true;
    QTest::newRow("directory page") << userStore(directory) << QByteArray() << false;
    QTest::newRow("directory page with a leading space")
        << userStore(QLatin1Char(' ') + directory) << QByteArray() << false;
    QTest::newRow("tab is not a space")
        << userStore(site + QLatin1String("\t")) << QByteArray() << true;
    QTest::newRow("another page") << userStore(QStringLiteral("http://example.com/"))
                                  << QByteArray() << true;
    QTest::newRow("site page inside a longer address")
        << userStore(site + QLatin1String("?from=menu")) << QByteArray() << true;
    QTest::newRow("only the machine's page matches")
        << userStore(QStringLiteral("about:blank")) << machineStore(site) << true;
    QTest::newRow("only the machine has a page") << QByteArray() << machineStore(directory) << true;
    QTest::newRow("key without the value") << userStore(QString()) << QByteArray() << true;
    QTest::newRow("empty start page") << userStore(QStringLiteral("")) << QByteArray() << true;
    QTest::newRow("no stores at all") << QByteArray() << QByteArray() << true;
    QTest::newRow("unreadable store")
        << QByteArray("this is not a registry file\n[") << QByteArray() << true;
}

void TestFrmSetSite::startPageCheck()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, machine);
    QFETCH(bool, offered);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.isValid());
    QVERIFY(writeStores(registry, user, machine));

    frmSetSite dialog(reg);
    ShowWatcher watcher;
    dialog.installEventFilter(&watcher);
    bool appeared = false;
    const int result = runOffer(dialog, clickNo, &appeared);

    QCOMPARE(appeared, offered);
    if (!offered)
        QCOMPARE(watcher.shown, 0); // closed before it was ever drawn
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(registry.content(HKEY_CURRENT_USER), user);
    QCOMPARE(registry.content(HKEY_LOCAL_MACHINE), machine);
}

// Yes sets the publisher's site page for the current user and for the machine; a machine
// store the user may not change is left alone without a word.
void TestFrmSetSite::yesWritesBothStores_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("machine");
    QTest::addColumn<bool>("userWritable");
    QTest::addColumn<bool>("machineWritable");
    QTest::addColumn<QString>("answer"); // click, key Y, Alt+Y

    const QByteArray keepMe = "\"Search Page\"=\"http://search.example/\"";
    const QByteArray oldUser = userStore(QStringLiteral("http://example.com/"), keepMe);
    const QByteArray oldMachine = machineStore(QStringLiteral("http://example.org/"));

    QTest::newRow("no stores yet") << QByteArray() << QByteArray() << true << true << "click";
    QTest::newRow("replacing other pages") << oldUser << oldMachine << true << true << "click";
    QTest::newRow("machine store read-only") << oldUser << oldMachine << true << false << "click";
    QTest::newRow("machine store read-only, not there yet")
        << QByteArray() << QByteArray() << true << false << "click";
    // A refused first write does not keep the second from being tried.
    QTest::newRow("user store read-only") << oldUser << oldMachine << false << true << "click";
    QTest::newRow("key Y") << oldUser << oldMachine << true << true << "Y";
    QTest::newRow("Alt+Y") << oldUser << oldMachine << true << true << "Alt+Y";
}

void TestFrmSetSite::yesWritesBothStores()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, machine);
    QFETCH(bool, userWritable);
    QFETCH(bool, machineWritable);
    QFETCH(QString, answer);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.isValid());
    QVERIFY(writeStores(registry, user, machine));
    registry.setWritable(HKEY_CURRENT_USER, userWritable);
    registry.setWritable(HKEY_LOCAL_MACHINE, machineWritable);

    frmSetSite dialog(reg);
    bool appeared = false;
    const int result = runOffer(
        dialog,
        [&answer](frmSetSite &d) {
            if (answer == QLatin1String("click")) {
                d.yesButton()->click();
                return;
            }
            d.activateWindow();
            if (!QTest::qWaitForWindowActive(&d))
                qWarning("the dialog did not become active");
            if (answer == QLatin1String("Y"))
                QTest::keyClick(&d, Qt::Key_Y);
            else
                QTest::keyClick(&d, Qt::Key_Y, Qt::AltModifier);
        },
        &appeared);

    QVERIFY(appeared);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    const QString site = PublisherSitePage();
    if (userWritable) {
        QCOMPARE(readValue(reg, HKEY_CURRENT_USER, QStringLiteral("Start Page")), site);
        // Read back the way the next exit reads it: the offer is not repeated.
        QVERIFY(frmSetSite::isPublisherStartPage(GetKeyValue(
            reg, HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main"),
            QStringLiteral("Start Page"))));
        if (!user.isEmpty()) {
            QCOMPARE(readValue(reg, HKEY_CURRENT_USER, QStringLiteral("Search Page")),
                     QStringLiteral("http://search.example/"));
        }
    } else {
        QCOMPARE(registry.content(HKEY_CURRENT_USER), user);
    }
    if (machineWritable)
        QCOMPARE(readValue(reg, HKEY_LOCAL_MACHINE, QStringLiteral("Start Page")), site);
    else
        QCOMPARE(registry.content(HKEY_LOCAL_MACHINE), machine);
}

// No, its access key, Escape and the close box all leave the registry alone.
void TestFrmSetSite::answersThatWriteNothing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("click No") << "click";
    QTest::newRow("key N") << "N";
    QTest::newRow("Alt+N") << "Alt+N";
    QTest::newRow("Return on the focused button") << "Return";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close box") << "close";
}

void TestFrmSetSite::answersThatWriteNothing()
{
    QFETCH(QString, answer);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.isValid());
    const QByteArray user = userStore(QStringLiteral("http://example.com/"));
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, user));

    frmSetSite dialog(reg);
    bool appeared = false;
    const int result = runOffer(
        dialog,
        [&answer](frmSetSite &d) {
            if (answer == QLatin1String("click")) {
                d.noButton()->click();
                return;
            }
            if (answer == QLatin1String("close")) {
                d.close();
                return;
            }
            d.activateWindow();
            if (!QTest::qWaitForWindowActive(&d))
                qWarning("the dialog did not become active");
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
            if (answer == QLatin1String("N"))
                QTest::keyClick(target, Qt::Key_N);
            else if (answer == QLatin1String("Alt+N"))
                QTest::keyClick(target, Qt::Key_N, Qt::AltModifier);
            else if (answer == QLatin1String("Return"))
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::keyClick(target, Qt::Key_Escape);
        },
        &appeared);

    QVERIFY(appeared);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(registry.content(HKEY_CURRENT_USER), user);
    QVERIFY(!QFile::exists(registry.path(HKEY_LOCAL_MACHINE)));
}

// The function the reader window's unload calls: a modal dialog without owner, centred,
// that returns once answered.
void TestFrmSetSite::offerFromTheUnloadSeam()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.isValid());

    bool sawDialog = false;
    bool hasOwner = true;
    bool modal = false;
    QString title;
    int offCentre = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<frmSetSite *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        sawDialog = true;
        hasOwner = dialog->parentWidget() != nullptr;
        modal = dialog->isModal();
        title = dialog->windowTitle();
        const QRect screen = dialog->screen()->availableGeometry();
        offCentre = (dialog->geometry().center() - screen.center()).manhattanLength();
        dialog->yesButton()->click();
    });
    poll.start();
    ShowStartPageOffer(reg);

    QVERIFY(sawDialog);
    QVERIFY(!hasOwner);
    QVERIFY(modal);
    QCOMPARE(title, QStringLiteral("提示"));
    QVERIFY2(offCentre >= 0 && offCentre <= 2, qPrintable(QString::number(offCentre)));
    QCOMPARE(readValue(reg, HKEY_CURRENT_USER, QStringLiteral("Start Page")), PublisherSitePage());

    // The next exit finds the page in place and asks nothing.
    sawDialog = false;
    poll.start();
    ShowStartPageOffer(reg);
    poll.stop();
    QVERIFY(!sawDialog);
}

// The message is wrapped in its box: no line may fall off its bottom, and the boxes stay
// apart inside the frame.
void TestFrmSetSite::messageFitsItsBox()
{
    TempRegistry registry;
    frmSetSite dialog(registry.registry());
    auto *message = dialog.findChild<QLabel *>(QStringLiteral("lblMessage"));
    auto *question = dialog.findChild<QLabel *>(QStringLiteral("lblQuestion"));
    QVERIFY(message && question);
    QVERIFY(message->text().startsWith(QChar(0x3000)));
    for (QLabel *label : {message, question}) {
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(QPoint(), label->size()),
                                               int(label->alignment()) | Qt::TextWordWrap,
                                               label->text());
        QVERIFY2(needed.height() <= label->height() && needed.width() <= label->width(),
                 qPrintable(QStringLiteral("%1 needs %2 x %3 px, has %4 x %5")
                                .arg(label->objectName())
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(label->width())
                                .arg(label->height())));
        QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    }
    QVERIFY(!message->geometry().intersects(question->geometry()));
}

QTEST_MAIN(TestFrmSetSite)
#include "tst_frmsetsite.moc"
