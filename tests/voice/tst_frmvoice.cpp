#include "fakereaderhost.h"
#include "reader/messagebox.h"
#include "support/fakespeech.h"
#include "voice/frmvoice.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

const SpeechVoice English{QStringLiteral("English (America)"), false};
const SpeechVoice German{QStringLiteral("German"), false};
const SpeechVoice Hakka{QStringLiteral("Hakka Chinese"), false};
const SpeechVoice MandarinEnglish{QStringLiteral("Chinese (Mandarin, latin as English)"), true};
const SpeechVoice MandarinPinyin{QStringLiteral("Chinese (Mandarin, latin as Pinyin)"), true};

QList<SpeechVoice> defaultVoices()
{
    return {English, MandarinEnglish, MandarinPinyin};
}

// One panel over a fake engine and a fake reader window; message boxes are recorded as
// "title|text" instead of shown.
struct PanelFixture
{
    explicit PanelFixture(const QList<SpeechVoice> &voices = defaultVoices())
    {
        open(fakeSpeechFactory(log, voices));
    }
    explicit PanelFixture(SpeechEngineFactory factory) { open(std::move(factory)); }

    void open(SpeechEngineFactory factory)
    {
        VoiceServices services;
        services.createEngine = std::move(factory);
        services.inform = [this](QWidget *, const QString &title, const QString &text) {
            messages << title + u'|' + text;
        };
        panel = std::make_unique<frmVoice>(host, services);
    }

    template<typename T>
    T *child(const char *name) const
    {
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
    std::unique_ptr<frmVoice> panel;
};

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
        QCOMPARE(w.minimumSize(), QSize(347, 74));
        QCOMPARE(w.maximumSize(), QSize(347, 74));
        QCOMPARE(w.pos(), QPoint(0, 0));

        auto frame = w.findChild<QGroupBox *>();
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("中英文语音设置 (中文请选择Chinese相关语音)"));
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

    void setupSelectsVoice_data()
    {
        QTest::addColumn<QList<SpeechVoice>>("voices");
        QTest::addColumn<int>("selected");
        QTest::newRow("no Chinese voice: the first") << QList<SpeechVoice>{English, German} << 0;
        QTest::newRow("Chinese voice first") << QList<SpeechVoice>{MandarinEnglish, English} << 0;
        QTest::newRow("Chinese voice later")
            << QList<SpeechVoice>{English, Hakka, MandarinPinyin} << 2;
        QTest::newRow("the first of several Chinese voices")
            << QList<SpeechVoice>{English, MandarinEnglish, MandarinPinyin} << 1;
    }
    void setupSelectsVoice()
    {
        QFETCH(QList<SpeechVoice>, voices);
        QFETCH(int, selected);
        PanelFixture f(voices);

        QStringList names;
        for (const SpeechVoice &voice : voices)
            names << voice.name;
        QStringList listed;
        for (int i = 0; i < f.voiceList()->count(); ++i)
            listed << f.voiceList()->itemText(i);
        QCOMPARE(listed, names);
        QCOMPARE(f.voiceList()->currentIndex(), selected);
        // Set-up sets the speed and the voice; the volume is left for the first start.
        QCOMPARE(f.log->take(), (QStringList{QStringLiteral("setRate(0)"),
                                             QStringLiteral("setVoice(%1)").arg(selected)}));
        QVERIFY(f.messages.isEmpty());
    }

    void startSpeaksSpread_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("pages joined without a separator")
            << QStringLiteral("　　他推开门，看见") << QStringLiteral("窗外的雪。")
            << QStringList{QStringLiteral("say(　　他推开门，看见窗外的雪。)")};
        QTest::newRow("markup characters are text")
            << QStringLiteral("if a<b && c>d: <speak>&amp;") << QStringLiteral("</voice> x & y")
            << QStringList{QStringLiteral("say(if a<b && c>d: <speak>&amp;</voice> x & y)")};
        QTest::newRow("empty right page: the left page only")
            << QStringLiteral("全书完。") << QString()
            << QStringList{QStringLiteral("say(全书完。)")};
        QTest::newRow("empty spread: silence, nothing spoken")
            << QString() << QString() << QStringList();
    }
    void startSpeaksSpread()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, spoken);
        PanelFixture f;
        f.log->take();
        f.host.left = left;
        f.host.right = right;

        f.panel->imgRead_Click();

        const QStringList expected = startCalls(QStringLiteral("0"), QStringLiteral("1"), 1) +
                                     QStringList{QStringLiteral("stop")} + spoken +
                                     QStringList{QStringLiteral("showReader")};
        QCOMPARE(f.log->take(), expected);
    }

    void secondStartDropsTheFirst()
    {
        PanelFixture f;
        f.host.left = QStringLiteral("左页");
        f.host.right = QStringLiteral("右页");
        QTest::mouseClick(f.readButton(), Qt::LeftButton);
        f.log->take();

        QTest::mouseClick(f.readButton(), Qt::LeftButton);

        QCOMPARE(f.log->take(),
                 (startCalls(QStringLiteral("0"), QStringLiteral("1"), 1) +
                  QStringList{QStringLiteral("stop"), QStringLiteral("say(左页右页)"),
                              QStringLiteral("showReader")}));
    }

    void volumeAtOnceSpeedAndVoiceAtNextStart()
    {
        PanelFixture f;
        f.host.left = QStringLiteral("文字");
        f.log->take();

        f.volumeSlider()->setValue(40);
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("setVolume(0.4)")});
        f.volumeSlider()->setFocus();
        QTest::keyClick(f.volumeSlider(), Qt::Key_PageUp); // large change: 5
        QCOMPARE(f.log->take(), QStringList{QStringLiteral("setVolume(0.45)")});

        f.rateSlider()->setValue(-5);
        f.voiceList()->setCurrentIndex(2);
        QVERIFY(f.log->take().isEmpty());

        f.panel->imgRead_Click();
        QCOMPARE(f.log->take(), (startCalls(QStringLiteral("-0.5"), QStringLiteral("0.45"), 2) +
                                 QStringList{QStringLiteral("stop"), QStringLiteral("say(文字)"),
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
        QVERIFY(!f.panel->engine());
        QCOMPARE(f.voiceList()->count(), 0);

        f.host.left = QStringLiteral("文字");
        f.panel->imgRead_Click();
        f.panel->imgStop_Click();
        f.volumeSlider()->setValue(10);
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("showReader"), QStringLiteral("showReader")}));
        // Closing with nothing to release is fine too; the panel deletes itself.
        QPointer<frmVoice> panel = f.panel.release();
        panel->close();
        QTRY_VERIFY(!panel);
        QCOMPARE(f.messages.size(), 1);
    }

    void noticeGoesThroughTheProgramsMessageBox()
    {
        QList<MessageBoxRequest> boxes;
        setMessageBoxHandler([&](const MessageBoxRequest &request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        const auto restore = qScopeGuard([] { setMessageBoxHandler({}); });
        auto log = std::make_shared<FakeSpeechLog>();
        FakeReaderHost host(log);
        VoiceServices services;
        services.createEngine = missingSpeechFactory(QStringLiteral("找不到可用的语音引擎。"));

        frmVoice panel(host, services);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.first().text, QStringLiteral("找不到可用的语音引擎。"));
    }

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
        QCOMPARE(f.log->take(),
                 (QStringList{QStringLiteral("setRate(0)"), QStringLiteral("setVolume(1)"),
                              QStringLiteral("stop"), QStringLiteral("say(文字)"),
                              QStringLiteral("showReader")}));
    }
};

QTEST_MAIN(TestFrmVoice)
#include "tst_frmvoice.moc"
