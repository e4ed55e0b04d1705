/*
 * Drives a whole Application through its boss key, with a fake global shortcut standing in for the
 * desktop's, so that a press is a direct call and a refusal can be arranged beforehand. init()
 * gives each test its own registry, shortcut and message boxes, and the test builds an Application
 * around raw pointers to them. The tests follow the key from the stored settings to the shortcut,
 * through the settings dialog and back to the registry, and follow a press to the windows it hides
 * and shows. The last one supplies no shortcut and expects the dialog to give the reason.
 */
#include "app/application.h"
#include "app/bosskey.h"
#include "platform/globalshortcut.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/frmchapters.h"
#include "reader/frmsettings.h"
#include "reader/readerbook.h"
#include "reader/readersettings.h"
#include "support/fakeglobalshortcut.h"
#include "support/tempregistry.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

class TestBossKey : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hidesEverythingAndBringsItBack();
    void keyComesFromTheSettings();
    void settingsDialogChangesTheKey();
    void withoutAGlobalKeyTheSettingsSaySo();

private:
    // Lives as long as the test object, unlike the members below, so the tests all hand start()
    // the same books.json path.
    QTemporaryDir m_dir;
    std::unique_ptr<Test::TempRegistry> m_registry;
    std::unique_ptr<Test::FakeGlobalShortcut> m_shortcut;
    std::unique_ptr<MessageBoxes> m_boxes;
    std::unique_ptr<Application> m_application;
};

void TestBossKey::init()
{
    m_registry = std::make_unique<Test::TempRegistry>();
    m_shortcut = std::make_unique<Test::FakeGlobalShortcut>();
    // The handler answers Ok to whatever it is asked, so no box waits for a user.
    m_boxes = std::make_unique<MessageBoxes>(
        [](const MessageBoxRequest &) { return QMessageBox::Ok; });
}

void TestBossKey::cleanup()
{
    // The application holds raw pointers to the other three, so it goes first. In a test that kept
    // its application in a local variable this is a reset of null, which does nothing.
    m_application.reset();
    m_boxes.reset();
    m_shortcut.reset();
    m_registry.reset();
}

void TestBossKey::hidesEverythingAndBringsItBack()
{
    m_application = std::make_unique<Application>(
        DesktopServices{.registry = &m_registry->registry(),
                        .messageBoxes = m_boxes.get(),
                        .globalShortcut = m_shortcut.get()});
    m_application->start(QString(), m_dir.filePath(QStringLiteral("books.json")));
    frmBook *reader = m_application->readerWindow();
    QVERIFY(QTest::qWaitForWindowExposed(reader));
    reader->showChapters();
    QWidget *chapters = reader->chaptersWindow();
    QVERIFY(chapters->isVisible());
    // A window the reader closed stays closed.
    QWidget closed;
    // Shown once and hidden before the press: restoring must tell a window that was already hidden
    // from those the press hid.
    closed.show();
    closed.hide();
    BossKey *boss = m_application->bossKey();
    QVERIFY(boss);
    QSignalSpy hiding(boss, &BossKey::hiding);
    QSignalSpy restored(boss, &BossKey::restored);

    m_shortcut->press();
    // Checked straight after the press with no event loop in between, so the hiding has to happen
    // within press() itself.
    QVERIFY(boss->hidden());
    QVERIFY(!reader->isVisible());
    QVERIFY(!chapters->isVisible());
    QCOMPARE(hiding.size(), 1);
    QCOMPARE(restored.size(), 0);

    m_shortcut->press();
    QVERIFY(!boss->hidden());
    QVERIFY(reader->isVisible());
    QVERIFY(chapters->isVisible());
    QVERIFY(!closed.isVisible());
    QCOMPARE(restored.size(), 1);
    // As it was: the same book, spread and place.
    QCOMPARE(reader->book().currentPage(), 0);
}

void TestBossKey::keyComesFromTheSettings()
{
    // Ctrl+Alt+Z unless the user chose another.
    {
        // The inner scope ends this application before the second one is built on the same fake
        // shortcut.
        Application application(DesktopServices{.registry = &m_registry->registry(),
                                                .messageBoxes = m_boxes.get(),
                                                .globalShortcut = m_shortcut.get()});
        application.start(QString(), m_dir.filePath(QStringLiteral("books.json")));
        QCOMPARE(m_shortcut->key(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
        QVERIFY(application.bossKeyProblem().isEmpty());
    }
    // Written while no application exists, so the second one can learn the key only from the
    // registry.
    ReaderSettings(&m_registry->registry()).setBossKey(QStringLiteral("Ctrl+Shift+F12"));
    m_shortcut->refused << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12);
    Application application(DesktopServices{.registry = &m_registry->registry(),
                                            .messageBoxes = m_boxes.get(),
                                            .globalShortcut = m_shortcut.get()});
    application.start(QString(), m_dir.filePath(QStringLiteral("books.json")));
    // The key is refused here, so the test looks at what was asked for, not at the key in force.
    QCOMPARE(m_shortcut->asked.constLast(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    // Held by another program: the settings say why.
    QVERIFY(application.bossKeyProblem().contains(QStringLiteral("占用")));
}

void TestBossKey::settingsDialogChangesTheKey()
{
    m_application = std::make_unique<Application>(
        DesktopServices{.registry = &m_registry->registry(),
                        .messageBoxes = m_boxes.get(),
                        .globalShortcut = m_shortcut.get()});
    m_application->start(QString(), m_dir.filePath(QStringLiteral("books.json")));
    frmBook *reader = m_application->readerWindow();
    reader->showSettings();
    auto *dialog = reader->findChild<frmSettings *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->bossKey(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));

    // A key another program holds: the dialog stays, saying so; the old key is kept.
    const QKeySequence taken(Qt::CTRL | Qt::ALT | Qt::Key_B);
    m_shortcut->refused << taken;
    // The refusal has to come from accept(): until then the new key is only text in the editor.
    dialog->bossKeyEdit()->setKeySequence(taken);
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->problemLabel()->text().contains(QStringLiteral("占用")));
    QCOMPARE(ReaderSettings(&m_registry->registry()).bossKey(), QStringLiteral("Ctrl+Alt+Z"));

    // A free one is taken and remembered, with the auto-turn's pace.
    dialog->bossKeyEdit()->setKeySequence(QKeySequence(Qt::META | Qt::Key_H));
    // By characters, 30 seconds, 640 characters a minute: both numbers are read back below, though
    // only one way of pacing is chosen.
    dialog->setPace(true, 30, 640);
    dialog->accept();
    // The dialog goes away through the event loop, so this waits until the reader has no such
    // child. The dialog pointer must not be used after this.
    QTRY_VERIFY(!reader->findChild<frmSettings *>());
    QCOMPARE(m_shortcut->key(), QKeySequence(Qt::META | Qt::Key_H));
    const ReaderSettings saved(&m_registry->registry());
    QCOMPARE(saved.bossKey(), QStringLiteral("Meta+H"));
    QVERIFY(saved.autoTurnByCharacters());
    QCOMPARE(saved.autoTurnCharsPerMinute(), 640);
    QCOMPARE(saved.autoTurnSeconds(), 30);
}

void TestBossKey::withoutAGlobalKeyTheSettingsSaySo()
{
    // Neither an X display nor a Wayland portal (the tests' offscreen platform).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("runs where there is no global key");
    // The real factory this time, not the fake; both calls must fail with the same text.
    std::unique_ptr<GlobalShortcut> none = makeDesktopGlobalShortcut();
    QString why;
    QVERIFY(!none->available(&why));
    QCOMPARE(why, globalShortcutUnavailableText());
    QVERIFY(!none->setKey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), &why));
    QCOMPARE(why, globalShortcutUnavailableText());

    m_application = std::make_unique<Application>(
        DesktopServices{.registry = &m_registry->registry(), .messageBoxes = m_boxes.get()});
    m_application->start(QString(), m_dir.filePath(QStringLiteral("books.json")));
    QCOMPARE(m_application->bossKeyProblem(), globalShortcutUnavailableText());
    frmBook *reader = m_application->readerWindow();
    reader->showSettings();
    auto *dialog = reader->findChild<frmSettings *>();
    QVERIFY(dialog);
    // isVisibleTo() asks whether the label would show if the dialog did, so the check does not
    // depend on the dialog being on screen.
    QVERIFY(dialog->problemLabel()->isVisibleTo(dialog));
    QCOMPARE(dialog->problemLabel()->text(), globalShortcutUnavailableText());
    // The key left as it was, the pace is saved all the same.
    dialog->setPace(false, 12, 400);
    // The key was not edited, so the missing shortcut must not keep the dialog from closing.
    dialog->accept();
    QTRY_VERIFY(!reader->findChild<frmSettings *>());
    QCOMPARE(ReaderSettings(&m_registry->registry()).autoTurnSeconds(), 12);
}

QTEST_MAIN(TestBossKey)
#include "tst_bosskey.moc"
