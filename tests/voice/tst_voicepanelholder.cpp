/*
 * Tests that a voice panel holder opens, reuses, closes and unloads its panel while the speech
 * engine lives on until the holder goes. A fixture joins the holder to a fake reader host and a
 * fake engine, which write into one shared log, so a test can compare the exact order of calls
 * across both. Tests act on the holder or the panel's widgets, then take the log, which also
 * empties it for the next step. Separate cases cover bringing back a real widget window and an
 * engine that cannot be created.
 */
#include "fakereaderhost.h"
#include "platform/messagebox.h"
#include "support/fakespeech.h"
#include "voice/speechservice.h"
#include "voice/voicepanelholder.h"

#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Listed Chinese first: the list's 0, 1, 2 are the engine's 1, 2, 0.
const QList<SpeechVoice> Voices{
    {QStringLiteral("English (America)"), false, VoiceLanguage::English},
    {QStringLiteral("Chinese (Mandarin, latin as English)"), true},
    {QStringLiteral("Chinese (Mandarin, latin as Pinyin)"), true}};

struct HolderFixture
{
    // The body runs after the member initialisers, so log, host and boxes already exist when the
    // holder receives them.
    HolderFixture()
    {
        VoiceServices services;
        services.createEngine = fakeSpeechFactory(log, Voices);
        // With the engine off a worker thread, its calls are in the log when a holder method
        // returns, so tests compare them without running the event loop.
        services.engineOnWorkerThread = false;
        services.messageBoxes = &boxes;
        holder = std::make_unique<VoicePanelHolder>(host, services);
    }

    // Looks the widget up by object name among the panel's descendants; panel() is null before
    // show() and after a close, so call this only while a panel exists.
    QSlider *slider(const char *name) const
    {
        return holder->panel()->findChild<QSlider *>(QLatin1String(name));
    }
    QComboBox *voiceList() const
    {
        return holder->panel()->findChild<QComboBox *>(QStringLiteral("VoiceCB"));
    }

    std::shared_ptr<FakeSpeechLog> log = std::make_shared<FakeSpeechLog>();
    // Takes the same log as the engine, which is how "showReader" appears in sequence with
    // "say(...)".
    FakeReaderHost host{log};
    QStringList messages;
    // Answers Ok at once, so no dialog blocks the run, and keeps "title|text" for comparison. The
    // lambda captures this, so the fixture must stay where it was built.
    const MessageBoxes boxes{[this](const MessageBoxRequest &request) {
        messages << request.title + u'|' + request.text;
        return QMessageBox::Ok;
    }};
    // Declared last so that it is destroyed first, while the host and message boxes it was given
    // still exist.
    std::unique_ptr<VoicePanelHolder> holder;
};

// A reader window as the panel sees it: a widget with two page texts.
class StubReaderWindow : public QWidget
{
public:
    QString leftPageText() const { return QStringLiteral("左"); }
    QString rightPageText() const { return QStringLiteral("右"); }
};

} // namespace

class TestVoicePanelHolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void pageTurnWithoutPanelCreatesNothing()
    {
        HolderFixture f;
        f.host.left = QStringLiteral("第一页");
        QVERIFY(!f.holder->visible());
        f.holder->readIfVisible();
        QVERIFY(!f.holder->panel());
        QCOMPARE(f.log->created, 0);
        QVERIFY(f.log->calls.isEmpty());
        QVERIFY(f.messages.isEmpty());
    }

    void pageTurnSpeaksNewSpreadWhileVisible()
    {
        HolderFixture f;
        f.holder->show();
        QVERIFY(f.holder->visible());
        QCOMPARE(f.holder->panel()->pos(), QPoint(0, 0));
        // Drops whatever show() logged, leaving the next comparison with the page turn alone.
        f.log->take();

        f.host.left = QStringLiteral("第三页");
        f.host.right = QStringLiteral("第四页");
        f.holder->readIfVisible();
        // Settings go to the engine before the old speech is stopped and the new begins. Volume
        // 100 on the slider arrives as 1, list entry 0 as engine voice 1, and the two pages are
        // joined with nothing between them.
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("setRate(0)"), QStringLiteral("setVolume(1)"),
                              QStringLiteral("setVoice(1)"), QStringLiteral("stop"),
                              QStringLiteral("say(第三页第四页)"), QStringLiteral("showReader")}));

        // A hidden panel does not follow the pages.
        f.holder->panel()->hide();
        QVERIFY(!f.holder->visible());
        f.holder->readIfVisible();
        QVERIFY(f.log->calls.isEmpty());
    }

    void showAgainKeepsTheUsersSettings()
    {
        HolderFixture f;
        f.holder->show();
        frmVoice *first = f.holder->panel();
        // All three values differ from the starting 0, 100 and 0, so a panel that was rebuilt or
        // reset would be noticed.
        f.slider("RateSldr")->setValue(4);
        f.slider("VolumeSldr")->setValue(30);
        f.voiceList()->setCurrentIndex(2);

        f.holder->show();
        QCOMPARE(f.holder->panel(), first);
        QCOMPARE(f.log->created, 1);
        QCOMPARE(f.slider("RateSldr")->value(), 4);
        QCOMPARE(f.slider("VolumeSldr")->value(), 30);
        QCOMPARE(f.voiceList()->currentIndex(), 2);
    }

    void closeUnloadsAndNextShowStartsAfresh_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }
    void closeUnloadsAndNextShowStartsAfresh()
    {
        QFETCH(bool, byEsc);
        HolderFixture f;
        f.holder->show();
        f.slider("RateSldr")->setValue(-3);
        f.slider("VolumeSldr")->setValue(20);
        f.voiceList()->setCurrentIndex(2);
        f.host.left = QStringLiteral("正在朗读");
        f.holder->readIfVisible();
        f.log->take();

        // The holder drops its pointer during the close, but the widget is destroyed later; the
        // QPointer turns null at that moment, and QTRY_VERIFY below runs the event loop until it
        // does.
        QPointer<frmVoice> closed = f.holder->panel();
        if (byEsc)
            QTest::keyClick(closed, Qt::Key_Escape);
        else
            QVERIFY(closed->close());
        // Speech stops at once and the holder forgets the panel; the engine stays for
        // the session.
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("stop")});
        QCOMPARE(f.log->alive, 1);
        QVERIFY(!f.holder->panel());
        QVERIFY(!f.holder->visible());
        f.holder->readIfVisible();
        QVERIFY(f.log->calls.isEmpty());
        QTRY_VERIFY(!closed);

        f.holder->show();
        // Still 1: the new panel takes over the engine of the closed one, while its sliders and
        // voice list return to their defaults.
        QCOMPARE(f.log->created, 1);
        QCOMPARE(f.slider("RateSldr")->value(), 0);
        QCOMPARE(f.slider("VolumeSldr")->value(), 100);
        QCOMPARE(f.voiceList()->currentIndex(), 0);
        QCOMPARE(f.voiceList()->count(), 3);
        f.log->take();
        f.holder->readIfVisible();
        // Only the first three calls matter here: they show that the defaults, not the -3, 20 and
        // voice 2 set earlier, reach the engine.
        QCOMPARE(f.log->calls.mid(0, 3),
                 (QStringList{QStringLiteral("setRate(0)"), QStringLiteral("setVolume(1)"),
                              QStringLiteral("setVoice(1)")}));
    }

    void unloadAtExitStopsSpeech()
    {
        HolderFixture f;
        f.holder->show();
        f.holder->readIfVisible();
        f.log->take();

        // The exit question silences speech with the panel still up.
        f.holder->stopSpeech();
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("stop")});
        QVERIFY(f.holder->visible());

        f.holder->unload();
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("stop")});
        QVERIFY(!f.holder->panel());
        f.holder->unload(); // nothing left to unload
        QVERIFY(f.log->calls.isEmpty());
        // Destroying the holder releases the engine, which unload() left alive; the log outlives
        // it through the fixture's shared pointer.
        f.holder.reset();
        QCOMPARE(f.log->take(), (QStringList{QStringLiteral("stop"), QStringLiteral("released")}));
        QCOMPARE(f.log->alive, 0);
    }

    void engineMadeInAdvanceOnce()
    {
        HolderFixture f;
        f.holder->prepareSpeech();
        QCOMPARE(f.log->created, 1);
        // Ready straight after prepareSpeech(), with no panel yet; neither show() nor a second
        // prepareSpeech() creates another engine.
        QVERIFY(f.holder->speech().isReady());
        f.holder->show();
        f.holder->prepareSpeech();
        QCOMPARE(f.log->created, 1);
        QCOMPARE(f.voiceList()->count(), 3);
        QVERIFY(f.holder->panel()->voiceListReady());
    }

    void readerWindowComesBack_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimised") << true;
    }
    void readerWindowComesBack()
    {
        QFETCH(bool, minimised);
        // Never shown in the "hidden" row, so showReaderWindow() has to cope with both a hidden
        // and a minimised window.
        StubReaderWindow window;
        if (minimised)
            window.showMinimized();
        ReaderWindowHost<StubReaderWindow> host(&window);
        QCOMPARE(host.leftPageText() + host.rightPageText(), QStringLiteral("左右"));

        host.showReaderWindow();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }

    void setupFailureStillOpensThePanel()
    {
        std::shared_ptr<FakeSpeechLog> log = std::make_shared<FakeSpeechLog>();
        FakeReaderHost host(log);
        QStringList messages;
        VoiceServices services;
        services.createEngine = missingSpeechFactory(QStringLiteral("找不到可用的语音引擎。"));
        services.engineOnWorkerThread = false;
        const MessageBoxes boxes([&](const MessageBoxRequest &request) {
            messages << request.title + u'|' + request.text;
            return QMessageBox::Ok;
        });
        services.messageBoxes = &boxes;
        VoicePanelHolder holder(host, services);

        holder.show();
        QCOMPARE(messages, QStringList{QStringLiteral("提示|找不到可用的语音引擎。")});
        QVERIFY(holder.visible());
        holder.readIfVisible();
        // The log is fed by the host alone here. Without an engine a page turn sends no settings
        // and no text, yet the reader window is still brought forward.
        QCOMPARE(log->take(), QStringList{QStringLiteral("showReader")});
    }
};

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestVoicePanelHolder)
#include "tst_voicepanelholder.moc"
