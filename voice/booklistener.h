#pragma once

#include "core/bookmemory.h"
#include "core/chapters.h"
#include "core/sentences.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// 听书: listening to a whole book hands free. The voice speaks the book sentence by
// sentence, the sentence being spoken marked on the page; when the spread has been
// spoken the reader turns to the next and the voice goes on, to the end of the book, a
// timer or a stop.

namespace Qel3 {

class SpeechService;

// What listening needs of the reader window.
class ListeningHost
{
public:
    virtual ~ListeningHost() = default;

    // The spread on show (its left page).
    virtual qint32 currentSpread() const = 0;
    // The last spread that can be shown so far, and whether it is the book's last (a
    // big book's page index may still be built).
    virtual qint32 lastSpread() const = 0;
    virtual bool lastSpreadKnown() const = 0;
    // Entry page of the page table as the page shows it (the 简繁 view); empty outside.
    virtual QString pageText(qint32 page) const = 0;
    virtual int charsPerLine() const = 0;
    // Turns to spread with the page sound, as a turn by the user does. The reader redraws
    // it (at once, or once a big book's index has reached it) and calls spreadShown().
    virtual void turnTo(qint32 spread) = 0;
    // Marks start to end - 1 of the spread's two pages joined (left, then right) as the
    // sentence being spoken; start -1 takes the mark away.
    virtual void markSpoken(qsizetype start, qsizetype end) = 0;
    // The book's headings as they are shown, and the book's name (for the desktop's media
    // controls).
    virtual QList<ChapterHeading> chapters() const = 0;
    virtual QString bookTitle() const = 0;
    // The place listening stopped at in the book on show, and keeping it with the book.
    virtual std::optional<ListeningPlace> listeningPlace() const = 0;
    virtual void rememberListeningPlace(const ListeningPlace &place) = 0;
    // The timer chosen last (BookListener::TimerChoice as a number), kept for the next
    // session.
    virtual int savedTimerChoice() const { return 0; }
    virtual void saveTimerChoice(int choice) { Q_UNUSED(choice) }
    // A line for the notification-area icon's tip while listening (the time left); empty:
    // none.
    virtual void setListeningTip(const QString &line) { Q_UNUSED(line) }
};

class BookListener : public QObject
{
    Q_OBJECT

public:
    // "定时停止": minutes, or at the end of the chapter being spoken.
    enum TimerChoice : int {
        TimerOff = 0,
        Timer15 = 15,
        Timer30 = 30,
        Timer60 = 60,
        Timer90 = 90,
        TimerChapterEnd = -1,
    };
    static QList<int> timerChoices();
    static QString timerCaption(int choice);

    // Milliseconds of a steady clock (QElapsedTimer's by default); tests hand in theirs.
    using Clock = std::function<qint64()>;
    // An utterance that has not begun this long after the engine had it is taken as the
    // engine failing.
    static constexpr int kNoStartMs = 20000;

    // host and speech (not owned) outlive the listener.
    BookListener(ListeningHost &host, SpeechService &speech, QObject *parent = nullptr);
    ~BookListener() override;

    void setClock(Clock clock);
    // How long an utterance may wait for the engine to begin it (kNoStartMs; tests).
    void setNoStartTimeout(int ms) { m_noStart.setInterval(ms); }

    bool isListening() const { return m_listening; }
    // Starts listening at the spread on show: from the sentence it stopped at when that
    // is on this spread (继续听书), else from the spread's top. Does nothing while
    // listening.
    void start();
    // Stops the voice; the place stays remembered.
    void stop();
    void toggle();

    // The reader redrew its spread. A turn listening asked for goes on with the next
    // sentence; a turn by the user moves listening there (from the top); the same spread
    // drawn again speaks its sentence again.
    void spreadShown();
    // Speaks the spread on show from its top (the panel's start while listening).
    void restartSpread();
    // The next and the previous sentence (the desktop's media controls).
    void nextSentence();
    void previousSentence();

    // The timer: one of timerChoices(), counted from now (or from the start of listening
    // when not listening). It is remembered through the host.
    void setTimer(int choice);
    int timer() const;
    // Milliseconds left of a timer of minutes while listening; -1 otherwise.
    qint64 remainingMs() const;
    // What the panel and the tip show of the timer: "定时：还剩 14:59", "定时：本章结束";
    // empty without one.
    QString timerText() const;

    // The sentence being spoken, as a span of the spread's pages joined; empty when not
    // listening.
    qint32 spread() const { return m_spread; }
    std::optional<TextSpan> sentence() const;
    QString sentenceText() const;
    // The chapter of the sentence being spoken ("第三卷 · 第十二章 归来"): the last heading on
    // or before its page; empty when none.
    QString chapterTitle() const;
    QString bookTitle() const { return m_host.bookTitle(); }
    // Why listening stopped on its own (the engine's error, the end of the book, the
    // timer); empty after a stop by the user.
    QString lastNotice() const { return m_notice; }

signals:
    void listeningChanged(bool listening);
    // Another sentence is being spoken (or none).
    void sentenceChanged();
    // The timer or the time left changed.
    void timerChanged();
    // Listening stopped on its own, with notice as lastNotice().
    void stoppedWithNotice(const QString &notice);
    // It stopped because the engine failed (after stoppedWithNotice).
    void engineFailed();

private:
    // Takes the spread's sentences in, skipping the part the spread before spoke.
    void loadSpread(qint32 spread, qsizetype skip);
    // Speaks sentence m_index, or ends the spread.
    void speakCurrent();
    void endOfSpread();
    void turnToNext();
    void onStarted(quint64 utterance);
    void onFinished(quint64 utterance);
    void onFailed(quint64 utterance, const QString &description);
    void stopWith(const QString &notice);
    void armTimer();
    void tick();
    // Where sentence index begins: page and offset in it.
    ListeningPlace placeOf(qsizetype index) const;
    // The index of the sentence with offset in it (or the first after it).
    qsizetype sentenceAt(qsizetype offset) const;
    // The chapter-end timer: where the next chapter begins after the sentence spoken.
    void findChapterEnd();
    void findNextHeading();
    bool beyondChapterEnd(const ListeningPlace &place);
    qint64 now() const;
    void updateTip();

    ListeningHost &m_host;
    SpeechService &m_speech;
    Clock m_clock;
    bool m_listening = false;

    qint32 m_spread = -1;
    QString m_joined; // the spread's pages and the next spread's, joined
    qsizetype m_spreadSize = 0;
    QList<TextSpan> m_sentences;
    qsizetype m_carried = 0;
    qsizetype m_index = 0;
    quint64 m_utterance = 0;
    qint32 m_turningTo = -1; // the turn asked for and not yet shown
    bool m_turnQueued = false;

    mutable int m_timerChoice = TimerOff;
    mutable bool m_timerLoaded = false;
    qint64 m_deadline = -1; // on the clock; -1: none
    // The chapter-end timer's stop: the next heading's page and its offset there.
    std::optional<std::pair<qint32, qsizetype>> m_chapterEnd;
    bool m_chapterEndArmed = false;
    std::pair<qint32, qsizetype> m_chapterFrom; // where the chapter-end timer was set
    QTimer m_tick;                              // the time left, once a second
    QTimer m_noStart;                           // the engine's answer to an utterance
    QString m_notice;
};

} // namespace Qel3
