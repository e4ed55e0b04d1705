#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// The auto page-turn ("自动翻页"): a spread is turned after a time of its own, every N
// seconds or at a reading speed in characters per minute (the spread's own characters
// set its time, so a short last page turns sooner). It pauses and goes on, its pace
// changes while it runs, and it stops at the end of the book and when the reader keeps
// turning by hand.

namespace Qel3 {

// A one-shot timer; tests hand in one they fire themselves.
class TurnTimer
{
public:
    virtual ~TurnTimer() = default;
    // (Re)starts: fired() is called once, ms from now.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    // The time left before it fires; -1 when it is not running.
    virtual int remaining() const = 0;

    std::function<void()> fired;
};

// The real one, over QTimer.
class QtTurnTimer : public TurnTimer
{
public:
    QtTurnTimer();
    void start(int ms) override;
    void stop() override;
    int remaining() const override;

private:
    QTimer m_timer;
};

class AutoTurner : public QObject
{
    Q_OBJECT

public:
    enum class Pace { Seconds, CharactersPerMinute };
    enum class StopReason { User, EndOfBook, TurnedByHand };

    // What it turns: the characters of the spread on show, whether the spread is the
    // book's last, and the turn itself.
    struct Book
    {
        std::function<int()> spreadCharacters;
        std::function<bool()> atEnd;
        std::function<void()> turn;
    };

    // timer: null for the real one.
    explicit AutoTurner(Book book, std::unique_ptr<TurnTimer> timer = nullptr,
                        QObject *parent = nullptr);
    ~AutoTurner() override;

    // Another timer (tests: one they fire themselves); before start().
    void setTimer(std::unique_ptr<TurnTimer> timer);

    void start();
    void stop(StopReason reason = StopReason::User);
    bool running() const { return m_running; }

    // Pause (Space, a click on the page) and go on; going on gives the spread its whole
    // time again.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    Pace pace() const { return m_pace; }
    void setPace(Pace pace);
    int seconds() const { return m_seconds; }
    void setSeconds(int seconds);
    int charactersPerMinute() const { return m_charsPerMinute; }
    void setCharactersPerMinute(int chars);
    // One step faster or slower (the + and - keys): a second less or more a spread, or
    // 20 characters a minute more or less. The spread on show takes the new pace at once.
    void faster();
    void slower();

    // The time the spread on show gets, in milliseconds.
    int spreadTime() const;

    // The reader turned by hand: the new spread gets its whole time. Hand turns in a row,
    // with no turn of the auto-turn's own between them, stop it: the reader has taken over.
    void handTurned();

    static constexpr int kMinSeconds = 2;
    static constexpr int kMaxSeconds = 600;
    static constexpr int kMinCharsPerMinute = 60;
    static constexpr int kMaxCharsPerMinute = 3000;
    static constexpr int kDefaultSeconds = 20;
    static constexpr int kDefaultCharsPerMinute = 400;
    // A spread of (almost) nothing still stays this long.
    static constexpr int kShortestSpreadMs = 1500;
    // Hand turns in a row that stop it.
    static constexpr int kHandTurnsToStop = 3;

    // "每 20 秒一页" or "每分钟 400 字", and "已暂停" when paused.
    QString paceText() const;

signals:
    void runningChanged(bool running);
    void stopped(Qel3::AutoTurner::StopReason reason);
    // Paused, going on, or a new pace.
    void stateChanged();

private:
    void fire();
    void schedule();

    Book m_book;
    std::unique_ptr<TurnTimer> m_timer;
    Pace m_pace = Pace::Seconds;
    int m_seconds = kDefaultSeconds;
    int m_charsPerMinute = kDefaultCharsPerMinute;
    bool m_running = false;
    bool m_paused = false;
    int m_handTurns = 0;
};

} // namespace Qel3
