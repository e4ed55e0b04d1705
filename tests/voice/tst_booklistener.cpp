// 听书 with a fake engine that reports the end of each sentence: the voice speaks the book
// sentence by sentence, the reader turns when a spread has been spoken, and the timer, a
// stop, the engine's error and the end of the book end it, the place kept.

#include "fakelisteninghost.h"
#include "fakereaderhost.h"
#include "platform/messagebox.h"
#include "support/fakespeech.h"
#include "voice/booklistener.h"
#include "voice/speechservice.h"
#include "voice/voicepanelholder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

const QList<SpeechVoice> Voices{{QStringLiteral("Chinese (Mandarin)"), true}};

// Pages of rows of at most 6 characters (the host's line length).
QList<QString> book(std::initializer_list<const char *> pages)
{
    QList<QString> list{QStringLiteral("信息页")};
    for (const char *page : pages)
        list << QString::fromUtf8(page);
    return list;
}

struct Fixture
{
    explicit Fixture(QList<QString> pages, qint32 spread = 2)
    {
        host.pages = std::move(pages);
        host.spread = spread;
        VoiceServices services;
        services.createEngine = fakeSpeechFactory(log, Voices);
        services.engineOnWorkerThread = false;
        services.messageBoxes = &boxes;
        holder = std::make_unique<VoicePanelHolder>(readAloud, services, &host);
        listener().setClock([this] { return clock; });
        // The reader's redraw goes to the panels while they are visible or listening.
        host.redrawn = [this] {
            if (holder->visible() || holder->listening())
                holder->readIfVisible();
        };
    }

    BookListener &listener() { return *holder->listener(); }
    FakeSpeechEngine &engine() { return *log->engine; }
    // What the engine was asked to say since the last call.
    QStringList said()
    {
        QStringList texts;
        for (const QString &call : log->take()) {
            if (call.startsWith(QLatin1String("say(")))
                texts << call.mid(4, call.size() - 5);
        }
        return texts;
    }
    // The sentence being spoken has been spoken; the listener's turn comes from the
    // event loop.
    void finish()
    {
        engine().finish();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeSpeechLog> log = std::make_shared<FakeSpeechLog>();
    FakeReaderHost readAloud{log};
    FakeListeningHost host;
    QStringList messages;
    const MessageBoxes boxes{[this](const MessageBoxRequest &request) {
        messages << request.text;
        return QMessageBox::Ok;
    }};
    qint64 clock = 1000;
    std::unique_ptr<VoicePanelHolder> holder;
};

} // namespace

class TestBookListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each sentence is one say(), the next once the engine reports the end of the one
    // before; the spread spoken, the reader turns (as any turn, sound included) and the
    // voice goes on; the mark follows the voice.
    void turnsAtTheEndOfASpreadAndMarksTheSentence()
    {
        Fixture f(book({"", "甲乙。丙丁。", "戊。", "己。", ""}));
        f.holder->toggleListening(false);
        QVERIFY(f.listener().isListening());
        QVERIFY(!f.holder->visible()); // started by key: no panel needed
        QCOMPARE(f.said(), QStringList{QStringLiteral("甲乙。")});
        QCOMPARE(f.host.take(), QStringList{QStringLiteral("mark(0,3)")});
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("丙丁。")});
        QCOMPARE(f.host.take(), QStringList{QStringLiteral("mark(3,6)")});
        f.finish();
        // The right page's sentence: marked in the two pages joined.
        QCOMPARE(f.said(), QStringList{QStringLiteral("戊。")});
        QCOMPARE(f.host.take(), QStringList{QStringLiteral("mark(6,8)")});
        QCOMPARE(f.host.spread, 2);
        f.finish();
        QCOMPARE(f.host.spread, 4);
        QCOMPARE(f.host.take(), (QStringList{QStringLiteral("unmark"), QStringLiteral("turn(4)"),
                                             QStringLiteral("mark(0,2)")}));
        QCOMPARE(f.said(), QStringList{QStringLiteral("己。")});
        QCOMPARE(f.host.tip, QStringLiteral("听书中"));
    }

    // A sentence running from the left page onto the right one is one say(); one running
    // onto the next spread is spoken whole before the turn, its part there not again, and
    // the voice goes on with the next sentence.
    void aSentenceOverThePageEdgeIsKeptWhole()
    {
        Fixture f(book({"", "甲。乙丙丁戊", "己庚。辛壬癸", "子丑。寅。", ""}));
        f.holder->toggleListening(false);
        QCOMPARE(f.said(), QStringList{QStringLiteral("甲。")});
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙丙丁戊己庚。")});
        f.host.take();
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("辛壬癸子丑。")});
        // Marked as far as the spread shows it.
        QCOMPARE(f.host.take(), QStringList{QStringLiteral("mark(9,12)")});
        QCOMPARE(f.host.spread, 2);
        f.finish();
        QCOMPARE(f.host.spread, 4);
        QCOMPARE(f.said(), QStringList{QStringLiteral("寅。")});
        QCOMPARE(f.host.take(), (QStringList{QStringLiteral("unmark"), QStringLiteral("turn(4)"),
                                             QStringLiteral("mark(3,5)")}));
    }

    // A turn by the user moves listening to the new spread's top; the engine's late word
    // of the old sentence changes nothing. The same spread drawn again speaks its
    // sentence again.
    void aTurnByTheUserMovesListening()
    {
        Fixture f(book({"", "甲。乙。", "", "丙。", "", "丁。戊。", ""}));
        f.holder->toggleListening(false);
        f.said();
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙。")});
        f.host.showSpread(6);
        QCOMPARE(f.said(), QStringList{QStringLiteral("丁。")});
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("戊。")});
        f.host.showSpread(6);
        QCOMPARE(f.said(), QStringList{QStringLiteral("戊。")});
        QCOMPARE(f.host.spread, 6);
    }

    // Empty spreads turn on at once, one after another; the last spread spoken, listening
    // stops there with a notice and no turn, and Ctrl+T there starts the spread again.
    void emptySpreadsTurnOnAndTheBookEnds()
    {
        Fixture f(book({"", "甲。", "", "", "", "", "", "乙。", ""}));
        f.holder->toggleListening(false);
        f.host.take();
        f.said();
        f.finish();
        QTRY_COMPARE(f.host.spread, 8);
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙。")});
        QCOMPARE(f.host.take(), (QStringList{QStringLiteral("unmark"), QStringLiteral("turn(4)"),
                                             QStringLiteral("unmark"), QStringLiteral("turn(6)"),
                                             QStringLiteral("unmark"), QStringLiteral("turn(8)"),
                                             QStringLiteral("mark(0,2)")}));
        QSignalSpy stopped(&f.listener(), &BookListener::stoppedWithNotice);
        f.finish();
        QCoreApplication::processEvents();
        QVERIFY(!f.listener().isListening());
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(f.listener().lastNotice(), QStringLiteral("全书已读完。"));
        QCOMPARE(f.host.spread, 8);
        QVERIFY(!f.host.take().contains(QStringLiteral("turn(10)")));
        f.said();
        f.holder->toggleListening(false);
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙。")});
    }

    // The engine errs: listening stops, says so in the panel (which comes up for it), and
    // keeps the sentence.
    void anEngineErrorStopsAndKeepsThePlace()
    {
        Fixture f(book({"", "甲。乙。", "", "", ""}));
        f.holder->toggleListening(false);
        f.finish();
        QVERIFY(!f.holder->visible());
        f.engine().fail(QStringLiteral("声音设备不见了"));
        QVERIFY(!f.listener().isListening());
        // Started by key without the panel: the panel comes up to say why.
        QVERIFY(f.holder->visible());
        QVERIFY(f.listener().lastNotice().contains(QStringLiteral("声音设备不见了")));
        frmVoice *panel = f.holder->panel();
        QVERIFY(!panel->continuousBox()->isChecked());
        QVERIFY(panel->listeningStatus()->toolTip().contains(QStringLiteral("声音设备不见了")));
        QVERIFY(f.host.place);
        QCOMPARE(f.host.place->spread, 2);
        QCOMPARE(f.host.place->offset, 2);
        QVERIFY(f.host.take().endsWith(QStringLiteral("unmark")));
        // Started again, it speaks the sentence the error cut off.
        f.said();
        f.holder->toggleListening(false);
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙。")});
    }

    // An engine that takes the text and never begins it: listening stops with a notice
    // instead of waiting for ever.
    void anEngineThatNeverBeginsStops()
    {
        Fixture f(book({"", "甲。乙。", "", "", ""}));
        f.log->begins = false;
        f.listener().setNoStartTimeout(50);
        f.holder->toggleListening(false);
        QTRY_VERIFY(!f.listener().isListening());
        QCOMPARE(f.listener().lastNotice(), QStringLiteral("语音引擎没有回应，听书已停止。"));
        QVERIFY(f.holder->visible());
        QCOMPARE(f.host.place->offset, 0);
    }

    // The place is kept with the book: after a restart (a new memory read from the file,
    // a new listener) Ctrl+T goes on with the sentence being spoken.
    void resumesAfterARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("books.json"));
        const QList<QString> pages = book({"", "甲。乙。", "丙。", "丁。", ""});
        {
            BookMemory memory(file);
            Fixture f(pages);
            f.host.memory = &memory;
            memory.remember(f.host.bookPath, 100, 2, qint32(pages.size()));
            f.holder->toggleListening(false);
            f.finish();
            f.finish();
            QCOMPARE(f.said().last(), QStringLiteral("丙。"));
            f.holder->toggleListening(false); // stop
            QVERIFY(!f.listener().isListening());
        }
        BookMemory memory(file);
        QCOMPARE(memory.spreadOf(QStringLiteral("/books/听书.txt"), 100), std::optional<qint32>(2));
        QCOMPARE(memory.listeningPlaceOf(QStringLiteral("/books/听书.txt"), 100),
                 std::optional(ListeningPlace{2, 4}));
        Fixture f(pages);
        f.host.memory = &memory;
        f.holder->toggleListening(false);
        QCOMPARE(f.said(), QStringList{QStringLiteral("丙。")});
    }

    // A timer of minutes stops listening when its time is up: checked each second and at
    // each sentence; the time left is shown in the panel and the tip.
    void aTimerOfMinutesStops()
    {
        Fixture f(book({"", "甲。乙。丙。", "", "", ""}));
        f.holder->show();
        f.listener().setTimer(BookListener::Timer15);
        QCOMPARE(f.host.timerChoice, 15); // remembered
        f.holder->toggleListening(false);
        QCOMPARE(f.listener().timerText(), QStringLiteral("定时：还剩 15:00"));
        f.clock += 61 * 1000;
        QCOMPARE(f.listener().timerText(), QStringLiteral("定时：还剩 13:59"));
        f.finish();
        QCOMPARE(f.host.tip, QStringLiteral("听书中 · 定时：还剩 13:59"));
        QCOMPARE(f.holder->panel()->timerBox()->currentText(), QStringLiteral("15 分钟"));
        f.said();
        f.clock += 14 * 60 * 1000;
        f.finish();
        QVERIFY(!f.listener().isListening());
        QCOMPARE(f.said(), QStringList());
        QCOMPARE(f.listener().lastNotice(), QStringLiteral("定时停止：时间到。"));
        QCOMPARE(f.host.tip, QString());

        // The choice kept from before is the next session's.
        Fixture next(book({"", "甲。", "", "", ""}));
        next.host.timerChoice = 60;
        next.holder->show();
        QCOMPARE(next.holder->panel()->timerBox()->currentText(), QStringLiteral("60 分钟"));
        next.holder->toggleListening(false);
        QCOMPARE(next.listener().timerText(), QStringLiteral("定时：还剩 60:00"));
    }

    // "本章结束" stops where the next chapter's heading begins, on the same page too.
    void theEndOfTheChapterStops()
    {
        Fixture f(book({"", "甲。", "", "乙。\r\n\r\n第二章\r\n\r\n丙。", ""}));
        f.host.headings = {{QStringLiteral("第一章"), 2, 1}, {QStringLiteral("第二章"), 4, 1}};
        f.listener().setTimer(BookListener::TimerChapterEnd);
        f.holder->toggleListening(false);
        QCOMPARE(f.listener().timerText(), QStringLiteral("定时：本章结束"));
        QCOMPARE(f.said(), QStringList{QStringLiteral("甲。")});
        f.finish();
        QCOMPARE(f.said(), QStringList{QStringLiteral("乙。")});
        f.finish();
        QVERIFY(!f.listener().isListening());
        QCOMPARE(f.said(), QStringList());
        QCOMPARE(f.listener().lastNotice(), QStringLiteral("定时停止：本章已读完。"));
        QCOMPARE(f.host.spread, 4);
    }

    // With 听书 off the panel does as it always did: the spread at once, and when it has
    // been spoken, reading stops there; Stop stops listening and the next turn re-arms it.
    void offKeepsTheSpreadStop()
    {
        Fixture f(book({"", "甲。乙。", "丙。", "丁。", ""}));
        f.readAloud.left = f.host.pages.at(2);
        f.readAloud.right = f.host.pages.at(3);
        f.holder->show();
        f.log->take();
        f.holder->readIfVisible();
        QCOMPARE(f.said(), QStringList{QStringLiteral("甲。乙。丙。")});
        f.finish();
        QCOMPARE(f.said(), QStringList());
        QCOMPARE(f.host.take(), QStringList());
        QCOMPARE(f.host.spread, 2);

        // The panel's box starts listening, its Stop ends it.
        frmVoice *panel = f.holder->panel();
        panel->continuousBox()->click();
        QVERIFY(f.listener().isListening());
        QCOMPARE(f.said(), QStringList{QStringLiteral("甲。")});
        panel->imgStop_Click();
        QVERIFY(!f.listener().isListening());
        QVERIFY(!panel->continuousBox()->isChecked());
        f.readAloud.left = f.host.pages.at(4);
        f.readAloud.right = f.host.pages.at(5);
        f.said();
        f.host.showSpread(4);
        QCOMPARE(f.said(), QStringList{QStringLiteral("丁。")}); // the design's read, whole
    }

    // Closing the panel ends listening too, as its speech stops.
    void closingThePanelStopsListening()
    {
        Fixture f(book({"", "甲。乙。", "", "", ""}));
        f.holder->show();
        f.holder->toggleListening(false);
        f.holder->panel()->close();
        QVERIFY(!f.listener().isListening());
    }
};

QTEST_MAIN(TestBookListener)
#include "tst_booklistener.moc"
