/*
 * Drives the read-aloud panel through its widgets and click methods, and checks what reaches the
 * speech engine and in what order. The fixture makes a SpeechService from a fake engine's factory,
 * then a frmVoice over that service and a fake reader window. Engine and reader window write into
 * one shared log, so a test acts, takes the log and compares the whole sequence of calls,
 * "showReader" included. Since taking the log empties it, a test first takes the calls of the
 * set-up when it wants to see its own action alone. Two tests make the engine on a worker thread
 * and hold it back with a semaphore, to see what happens before it exists.
 */
#include "fakereaderhost.h"
#include "platform/messagebox.h"
#include "support/fakespeech.h"
#include "voice/frmvoice.h"
#include "voice/speechservice.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

const SpeechVoice English{QStringLiteral("English (America)"), false, VoiceLanguage::English};
const SpeechVoice EnglishScotland{QStringLiteral("English (Scotland)"), false,
                                  VoiceLanguage::English};
const SpeechVoice German{QStringLiteral("German"), false};
const SpeechVoice French{QStringLiteral("French"), false};
// Chinese by language but with the flag false, unlike the two Mandarin voices: it is listed among
// the Chinese voices, yet the default choice passes over it for a Mandarin one.
const SpeechVoice Hakka{QStringLiteral("Hakka Chinese"), false, VoiceLanguage::Chinese};
const SpeechVoice MandarinEnglish{QStringLiteral("Chinese (Mandarin, latin as English)"), true};
const SpeechVoice MandarinPinyin{QStringLiteral("Chinese (Mandarin, latin as Pinyin)"), true};

// Listed as MandarinEnglish, MandarinPinyin, English: the Chinese voices come first. The
// engine's indexes are 1, 2, 0.
QList<SpeechVoice> defaultVoices()
{
    // With English at engine index 0, list rows and engine indexes differ for all three voices. A
    // list row handed to the engine unconverted would show at once: row 0 would give English
    // instead of MandarinEnglish, which is engine index 1.
    return {English, MandarinEnglish, MandarinPinyin};
}

QStringList namesOf(const QList<SpeechVoice> &voices)
{
    QStringList names;
    for (const SpeechVoice &voice : voices)
        names << voice.name;
    return names;
}

// One panel over a fake engine (made on the test's thread) and a fake reader window;
// message boxes are recorded as "title|text" instead of shown.
struct PanelFixture
{
    explicit PanelFixture(const QList<SpeechVoice> &voices = defaultVoices())
    {
        open(fakeSpeechFactory(log, voices));
    }
    explicit PanelFixture(SpeechEngineFactory factory) { open(std::move(factory)); }
    // The engine is made on a worker thread, and only once the gate opens.
    PanelFixture(std::shared_ptr<QSemaphore> gate, const QList<SpeechVoice> &voices)
    {
        // The lambda copies the shared pointers, log included, instead of capturing this, because
        // it runs on the worker thread and must not depend on the fixture's lifetime.
        open(
            [gate, log = log, voices](QString *) -> std::unique_ptr<SpeechEngine> {
                // A semaphore made without a count has nothing to acquire, so the worker blocks
                // here until the test calls release().
                gate->acquire(); // speech-dispatcher starting
                return std::make_unique<FakeSpeechEngine>(log, voices);
            },
            SpeechService::Threading::WorkerThread);
    }

    // Common end of the three constructors. The service comes first because the panel is built on
    // it. With CallerThread the engine has been made, or has failed, by the time the panel is
    // constructed, so the list and any notice can be checked without running the event loop.
    void open(SpeechEngineFactory factory,
              SpeechService::Threading threading = SpeechService::Threading::CallerThread)
    {
        speech = std::make_unique<SpeechService>(std::move(factory), threading);
        VoiceServices services;
        services.messageBoxes = &boxes;
        panel = std::make_unique<frmVoice>(host, *speech, services);
    }

    template<typename T>
    T *child(const char *name) const
    {
        // Looks a control up by object name and type. A renamed control, or one of another class,
        // gives null, and the tests use the result without checking it, so the names below must
        // match those the panel sets.
        return panel->findChild<T *>(QLatin1String(name));
    }
    QComboBox *voiceList() const { return child<QComboBox>("VoiceCB"); }
    QSlider *rateSlider() const { return child<QSlider>("RateSldr"); }
    QSlider *volumeSlider() const { return child<QSlider>("VolumeSldr"); }
    QToolButton *readButton() const { return child<QToolButton>("imgRead"); }
    QToolButton *stopButton() const { return child<QToolButton>("imgStop"); }

    std::shared_ptr<FakeSpeechLog> log = std::make_shared<FakeSpeechLog>();
    FakeReaderHost host{log};
    QStringList messages;
    // The callback captures this, so a fixture must stay where it was built. Answering Ok at once
    // keeps a notice from blocking the test.
    const MessageBoxes boxes{[this](const MessageBoxRequest &request) {
        messages << request.title + u'|' + request.text;
        return QMessageBox::Ok;
    }};
    // Members are destroyed in reverse order: the panel goes before the service it uses, and both
    // go before boxes, host and log. Keep these two last, in this order.
    std::unique_ptr<SpeechService> speech;
    std::unique_ptr<frmVoice> panel;
};

// The calls that open each start when a voice is selected, in engine units: the rate slider's -10
// to 10 becomes -1 to 1 and the volume's 0 to 100 becomes 0 to 1, so -5 is "-0.5" and 45 is
// "0.45". The voice is the engine's index, not the list row.
QStringList startCalls(const QString &rate, const QString &volume, int voice)
{
    return {QStringLiteral("setRate(%1)").arg(rate), QStringLiteral("setVolume(%1)").arg(volume),
            QStringLiteral("setVoice(%1)").arg(voice)};
}

} // namespace

class TestFrmVoice : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. In test mode QStandardPaths gives separate locations, so
    // anything kept under them stays apart from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void windowTextsAndPlaces()
    {
        PanelFixture f;
        frmVoice &w = *f.panel;
        QCOMPARE(w.windowTitle(), QStringLiteral("语音朗读"));
        QVERIFY(w.windowFlags().testFlag(Qt::Tool));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Fixed in size: 347 × 74, wider where the desktop's font needs room for the caption.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.height(), 74);
        QVERIFY(w.width() >= 347);
        QCOMPARE(w.pos(), QPoint(0, 0));

        auto frame = w.findChild<QGroupBox *>();
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("中英文语音设置 (中文请选择Chinese相关语音)"));
        // QRect's right() is x + width - 1, the last column inside, hence the strict comparison.
        QVERIFY(frame->geometry().right() < w.width());
        QVERIFY(QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + 16
                <= frame->width());
        // Only direct children have their geometry in the frame's coordinates. Widgets nested
        // deeper, such as the parts of a combo box, are placed relative to their own parents and
        // could not be compared with the frame's rect.
        for (QWidget *control : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(frame->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        QStringList labels;
        for (const QLabel *label : frame->findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("语音："), QStringLiteral("速度："),
                                      QStringLiteral("音量：")}));

        QCOMPARE(f.readButton()->toolTip(), QStringLiteral("开始朗读"));
        QCOMPARE(f.stopButton()->toolTip(), QStringLiteral("停止朗读"));
        for (const QToolButton *button : {f.readButton(), f.stopButton()}) {
            QCOMPARE(button->size(), QSize(16, 16));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(f.rateSlider()->toolTip(), QStringLiteral("Changes voice playback rate"));
        QCOMPARE(f.volumeSlider()->toolTip(), QStringLiteral("Changes voice playback volume"));
        QCOMPARE(f.rateSlider()->minimum(), -10);
        QCOMPARE(f.rateSlider()->maximum(), 10);
        QCOMPARE(f.rateSlider()->value(), 0);
        QCOMPARE(f.volumeSlider()->minimum(), 0);
        QCOMPARE(f.volumeSlider()->maximum(), 100);
        QCOMPARE(f.volumeSlider()->value(), 100);
        QVERIFY(!f.voiceList()->isEditable());
        QVERIFY(f.messages.isEmpty());
    }

    void setupListsChineseThenEnglish_data()
    {
        QTest::addColumn<QList<SpeechVoice>>("voices");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("engineVoice"); // the engine's index of the selected voice
        // German and French are dropped, and German stands before English, so list row 0 is engine
        // index 1.
        QTest::newRow("no Chinese voice: English only, the first")
            << QList<SpeechVoice>{German, English, French, EnglishScotland}
            << namesOf({English, EnglishScotland}) << 0 << 1;
        QTest::newRow("Chinese voice first") << QList<SpeechVoice>{MandarinEnglish, English}
                                             << namesOf({MandarinEnglish, English}) << 0 << 0;
        // German is dropped and the list becomes Hakka, MandarinPinyin, English, EnglishScotland.
        // Row 0 is Chinese but not flagged, so row 1 is selected, which is index 3 in the engine's
        // order.
        QTest::newRow("Chinese before English, engine order within each; the first Mandarin")
            << QList<SpeechVoice>{English, Hakka, German, MandarinPinyin, EnglishScotland}
            << namesOf({Hakka, MandarinPinyin, English, EnglishScotland}) << 1 << 3;
        // With nothing to prefer, the filter gives way, so that the user is not left with an empty
        // list.
        QTest::newRow("neither Chinese nor English: all voices")
            << QList<SpeechVoice>{German, French} << namesOf({German, French}) << 0 << 0;
    }
    // Runs once for each row above. After the list and the default choice it starts speech from
    // every entry in turn, to prove that the way from list row to engine index holds for the whole
    // list and not just for the default.
    void setupListsChineseThenEnglish()
    {
        QFETCH(QList<SpeechVoice>, voices);
        QFETCH(QStringList, listed);
        QFETCH(int, selected);
        QFETCH(int, engineVoice);
        PanelFixture f(voices);

        QStringList shown;
        for (int i = 0; i < f.voiceList()->count(); ++i)
            shown << f.voiceList()->itemText(i);
        QCOMPARE(shown, listed);
        QCOMPARE(f.voiceList()->currentIndex(), selected);
        QVERIFY(f.voiceList()->isEnabled());
        // The open list is wide enough for every whole name.
        for (const QString &name : listed) {
            QVERIFY(QFontMetrics(f.voiceList()->view()->font()).horizontalAdvance(name)
                    < f.voiceList()->view()->minimumWidth());
        }
        QCOMPARE(f.voiceList()->toolTip(), listed.at(selected));
        // The engine takes the default voice as soon as it is made; the set-up then sets
        // the speed and the voice. The volume is left for the first start.
        const QString voice = QStringLiteral("setVoice(%1)").arg(engineVoice);
        QCOMPARE(f.log->take(), (QStringList{voice, QStringLiteral("setRate(0)"), voice}));
        QVERIFY(f.messages.isEmpty());

        // Every list entry names its own voice of the engine.
        f.host.left = QStringLiteral("文字");
        // Choosing an entry logs nothing by itself, so the six calls all belong to the start:
        // setRate, setVolume, setVoice, stop, say, showReader.
        for (int i = 0; i < listed.size(); ++i) {
            f.voiceList()->setCurrentIndex(i);
            f.panel->imgRead_Click();
            const QStringList calls = f.log->take();
            QCOMPARE(calls.size(), 6);
            // mid(9) drops "setVoice(" and chopped(1) the closing bracket: "setVoice(3)" gives 3.
            const int index = calls.at(2).mid(9).chopped(1).toInt(); // "setVoice(n)"
            QCOMPARE(voices.at(index).name, listed.at(i));
        }
    }

    void startSpeaksSpread_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("pages joined without a separator")
            << QStringLiteral("　　他推开门，看见") << QStringLiteral("窗外的雪。")
            << QStringList{QStringLiteral("say(　　他推开门，看见窗外的雪。)")};
        // The text must reach the engine unescaped and unshortened; an entity such as &amp; is
        // neither made nor resolved on the way.
        QTest::newRow("markup characters are text")
            << QStringLiteral("if a<b && c>d: <speak>&amp;") << QStringLiteral("</voice> x & y")
            << QStringList{QStringLiteral("say(if a<b && c>d: <speak>&amp;</voice> x & y)")};
        QTest::newRow("empty right page: the left page only")
            << QStringLiteral("全书完。") << QString()
            << QStringList{QStringLiteral("say(全书完。)")};
        // Only the say() is left out; the calls before it and showReader are still expected.
        QTest::newRow("empty spread: silence, nothing spoken")
            << QString() << QString() << QStringList();
    }
    void startSpeaksSpread()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, spoken);
        PanelFixture f;
        // Drops the set-up's setVoice, setRate and setVoice, which would otherwise stand before
        // the start's calls.
        f.log->take();
        f.host.left = left;
        f.host.right = right;

        f.panel->imgRead_Click();

        // The default selection is MandarinEnglish, engine index 1, and the volume slider stands
        // at 100, hence "1". The stop always comes before the text, and the reader is shown last.
        const QStringList expected = startCalls(QStringLiteral("0"), QStringLiteral("1"), 1)
                                     + QStringList{QStringLiteral("stop")} + spoken
                                     + QStringList{QStringLiteral("showReader")};
        QCOMPARE(f.log->take(), expected);
    }

    // The second click repeats the full sequence although the spread is the same. The stop ahead
    // of say() is what keeps the two readings from queueing one behind the other.
    void secondStartDropsTheFirst()
    {
        PanelFixture f;
        f.host.left = QStringLiteral("左页");
        f.host.right = QStringLiteral("右页");
        QTest::mouseClick(f.readButton(), Qt::LeftButton);
        f.log->take();

        QTest::mouseClick(f.readButton(), Qt::LeftButton);

        QCOMPARE(f.log->take(),
                 (startCalls(QStringLiteral("0"), QStringLiteral("1"), 1)
                  + QStringList{QStringLiteral("stop"), QStringLiteral("say(左页右页)"),
                                QStringLiteral("showReader")}));
    }

    // The volume goes to the engine as the slider moves, while speed and voice are only read from
    // the controls by the next start. The empty log after changing both is the proof of the second
    // half.
    void volumeAtOnceSpeedAndVoiceAtNextStart()
    {
        PanelFixture f;
        f.host.left = QStringLiteral("文字");
        f.log->take();

        f.volumeSlider()->setValue(40);
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("setVolume(0.4)")});
        f.volumeSlider()->setFocus();
        // Page Up moves the slider by its page step, from 40 to 45, and so checks that keyboard
        // moves reach the engine like setValue() does.
        QTest::keyClick(f.volumeSlider(), Qt::Key_PageUp); // large change: 5
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("setVolume(0.45)")});

        f.rateSlider()->setValue(-5);
        f.voiceList()->setCurrentIndex(2); // English (America), the engine's voice 0
        QVERIFY(f.log->take().isEmpty());

        f.panel->imgRead_Click();
        QCOMPARE(f.log->take(), (startCalls(QStringLiteral("-0.5"), QStringLiteral("0.45"), 0)
                                 + QStringList{QStringLiteral("stop"), QStringLiteral("say(文字)"),
                                               QStringLiteral("showReader")}));
    }

    void stopSilencesAndShowsReader()
    {
        PanelFixture f;
        f.log->take();
        QTest::mouseClick(f.stopButton(), Qt::LeftButton);
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("stop"), QStringLiteral("showReader")}));
    }

    void withoutEngineOnlyShowsReader()
    {
        PanelFixture f(missingSpeechFactory(QStringLiteral("找不到可用的语音引擎。")));
        QCOMPARE(f.messages, QStringList{QStringLiteral("提示|找不到可用的语音引擎。")});
        // Ready means that the making of the engine is over, not that it worked; whether there is
        // an engine is told by hasEngine().
        QVERIFY(f.speech->isReady());
        QVERIFY(!f.speech->hasEngine());
        QCOMPARE(f.voiceList()->count(), 0);

        f.host.left = QStringLiteral("文字");
        f.panel->imgRead_Click();
        f.panel->imgStop_Click();
        f.volumeSlider()->setValue(10);
        // One showReader from the start and one from the stop. The volume change leaves no trace,
        // as there is no engine to take it.
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("showReader"), QStringLiteral("showReader")}));
        // Closing with nothing to release is fine too; the panel deletes itself.
        QPointer<frmVoice> panel = f.panel.release();
        // The fixture's pointer had to give the panel up first, or it would be deleted twice. The
        // QPointer turns null when the panel is gone, which may take a turn of the event loop, so
        // the next line waits.
        panel->close();
        QTRY_VERIFY(!panel);
        QCOMPARE(f.messages.size(), 1);
    }

    // Built without the fixture, whose recorder keeps only title and text, so that the icon can be
    // checked as well.
    void noticeGoesThroughTheProgramsMessageBox()
    {
        QList<MessageBoxRequest> boxes;
        const MessageBoxes recorder([&](const MessageBoxRequest &request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        VoiceServices services;
        services.messageBoxes = &recorder;
        auto log = std::make_shared<FakeSpeechLog>();
        FakeReaderHost host(log);
        SpeechService speech(missingSpeechFactory(QStringLiteral("找不到可用的语音引擎。")),
                             SpeechService::Threading::CallerThread);

        // This panel lives on the stack and must not be closed here, since closing makes a panel
        // delete itself. The notice comes during construction, so it can be counted straight away.
        frmVoice panel(host, speech, services);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.first().text, QStringLiteral("找不到可用的语音引擎。"));
    }

    // An engine without voices is not the same as no engine: the set-up gives its notice and ends,
    // but the engine is there and still speaks.
    void withoutVoicesSetupStopsWithNotice()
    {
        PanelFixture f(QList<SpeechVoice>{});
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().startsWith(QStringLiteral("提示|")));
        QVERIFY(f.messages.first().contains(QStringLiteral("没有可用的语音")));
        QCOMPARE(f.voiceList()->count(), 0);
        QVERIFY(f.log->take().isEmpty()); // set-up ended before speed and voice

        // Start still runs its other steps; with no list entry the voice stays as it is.
        f.host.left = QStringLiteral("文字");
        f.panel->imgRead_Click();
        // Spelled out instead of using startCalls(), because setVoice is missing when the list has
        // no entry.
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("setRate(0)"), QStringLiteral("setVolume(1)"),
                              QStringLiteral("stop"), QStringLiteral("say(文字)"),
                              QStringLiteral("showReader")}));
    }

    // The engine is made on a worker thread that takes its time: the panel is there at
    // once with the list loading, a start meanwhile is spoken with the default voice as
    // soon as the engine is ready, and the list follows.
    void usableWhileTheEngineIsMade()
    {
        // The test holds the gate shut until the panel's loading state and an early start have
        // been checked.
        auto gate = std::make_shared<QSemaphore>();
        PanelFixture f(gate, defaultVoices());

        QVERIFY(!f.panel->voiceListReady());
        QCOMPARE(f.voiceList()->count(), 1);
        QCOMPARE(f.voiceList()->currentText(), frmVoice::loadingText());
        QVERIFY(!f.voiceList()->isEnabled());
        f.host.left = QStringLiteral("第一页");
        f.host.right = QStringLiteral("第二页");
        f.panel->imgRead_Click();
        // The reader comes back at once; the speech waits for the engine.
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("showReader")});

        gate->release();
        QTRY_VERIFY(f.panel->voiceListReady());
        QCOMPARE(f.voiceList()->count(), 3);
        QCOMPARE(f.voiceList()->currentText(), MandarinEnglish.name);
        QVERIFY(f.voiceList()->isEnabled());
        QStringList calls;
        // The engine's calls arrive from the worker thread over several polls, and each take()
        // empties the log, so every poll adds to calls until all seven are there.
        QTRY_COMPARE((calls += f.log->take()).size(), 7);
        // The early start asks for no voice, since the list held only its loading entry then; its
        // text is spoken with the default voice, index 1, set when the engine was made.
        QCOMPARE(calls, (QStringList{QStringLiteral("setVoice(1)"), // the default, when made
                                     QStringLiteral("setRate(0)"), QStringLiteral("setVolume(1)"),
                                     QStringLiteral("stop"), QStringLiteral("say(第一页第二页)"),
                                     // the list's set-up
                                     QStringLiteral("setRate(0)"), QStringLiteral("setVoice(1)")}));
        QCOMPARE(f.messages, QStringList());
    }

    // A speech server that is slow to start does not hold the program's end up: the
    // service goes at once, and the engine is let go once it has been made.
    void endDoesNotWaitForTheEngine()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto log = std::make_shared<FakeSpeechLog>();
        QElapsedTimer clock;
        {
            // The inner scope ends the service while its engine is still held back. The lambda has
            // its own shares of gate and log, as it goes on running after the service is gone.
            SpeechService speech(
                [gate, log](QString *) -> std::unique_ptr<SpeechEngine> {
                    gate->acquire();
                    return std::make_unique<FakeSpeechEngine>(log, defaultVoices());
                },
                SpeechService::Threading::WorkerThread);
            speech.say(QStringLiteral("文字"));
            // Started as the last step of the scope, so the time measured is that of the service's
            // destructor. A destructor that waited for the engine would hang here, because the
            // gate opens only afterwards.
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        gate->release();
        QStringList calls;
        // Collects the calls over the polls until the engine's release has been logged, which
        // makes the sequence complete.
        QTRY_VERIFY(((calls += log->take())).contains(QStringLiteral("released")));
        // What was asked before the end is done first; speech stops before the engine goes.
        QCOMPARE(calls, (QStringList{QStringLiteral("setVoice(1)"), QStringLiteral("say(文字)"),
                                     QStringLiteral("stop"), QStringLiteral("released")}));
    }
};

// Makes the application object that widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFrmVoice)
#include "tst_frmvoice.moc"
