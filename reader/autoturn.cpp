/*
 * Turns a book's spreads on a one-shot timer that is started anew for each spread. start()
 * schedules the first wait; when it runs out, fire() either stops at the end of the book or turns
 * and schedules the next. Hand turns and changes of the pace in use restart the wait for the
 * spread on show, while stopping or pausing ends it. The book is reached only through callbacks,
 * and an unset one is skipped.
 */
#include "reader/autoturn.h"

#include <algorithm>

namespace Qel3 {

QtTurnTimer::QtTurnTimer()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (fired)
            fired();
    });
}

void QtTurnTimer::start(int ms)
{
    m_timer.start(ms);
}

void QtTurnTimer::stop()
{
    m_timer.stop();
}

int QtTurnTimer::remaining() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
}

AutoTurner::AutoTurner(Book book, std::unique_ptr<TurnTimer> timer, QObject *parent)
    : QObject(parent)
    , m_book(std::move(book))
    , m_timer(timer ? std::move(timer) : std::make_unique<QtTurnTimer>())
{
    m_timer->fired = [this] { fire(); };
}

AutoTurner::~AutoTurner()
{
    // The callback holds this object's address, so it is taken away before the timer is stopped
    // and destroyed.
    m_timer->fired = nullptr;
    m_timer->stop();
}

void AutoTurner::setTimer(std::unique_ptr<TurnTimer> timer)
{
    if (!timer)
        return;
    m_timer->fired = nullptr;
    m_timer->stop();
    m_timer = std::move(timer);
    m_timer->fired = [this] { fire(); };
    if (m_running && !m_paused)
        schedule();
}

void AutoTurner::start()
{
    if (m_running)
        return;
    m_running = true;
    m_paused = false;
    m_handTurns = 0;
    schedule();
    emit runningChanged(true);
    emit stateChanged();
}

void AutoTurner::stop(StopReason reason)
{
    if (!m_running)
        return;
    // The flags and the timer are settled before any signal goes out, so a slot that asks finds
    // the turner stopped.
    m_running = false;
    m_paused = false;
    m_timer->stop();
    emit runningChanged(false);
    emit stopped(reason);
    emit stateChanged();
}

void AutoTurner::setPaused(bool paused)
{
    if (!m_running || paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        m_timer->stop();
    else
        schedule();
    emit stateChanged();
}

void AutoTurner::setPace(Pace pace)
{
    if (pace == m_pace)
        return;
    m_pace = pace;
    if (m_running && !m_paused)
        schedule();
    emit stateChanged();
}

void AutoTurner::setSeconds(int seconds)
{
    m_seconds = std::clamp(seconds, kMinSeconds, kMaxSeconds);
    // Only the pace in use restarts the wait; otherwise the number is just kept until setPace()
    // selects it.
    if (m_running && !m_paused && m_pace == Pace::Seconds)
        schedule();
    emit stateChanged();
}

void AutoTurner::setCharactersPerMinute(int chars)
{
    m_charsPerMinute = std::clamp(chars, kMinCharsPerMinute, kMaxCharsPerMinute);
    if (m_running && !m_paused && m_pace == Pace::CharactersPerMinute)
        schedule();
    emit stateChanged();
}

void AutoTurner::faster()
{
    if (m_pace == Pace::Seconds)
        setSeconds(m_seconds - 1);
    else
        setCharactersPerMinute(m_charsPerMinute + 20);
}

void AutoTurner::slower()
{
    if (m_pace == Pace::Seconds)
        setSeconds(m_seconds + 1);
    else
        setCharactersPerMinute(m_charsPerMinute - 20);
}

int AutoTurner::spreadTime() const
{
    if (m_pace == Pace::Seconds)
        return m_seconds * 1000;
    const qint64 chars = m_book.spreadCharacters ? m_book.spreadCharacters() : 0;
    // At 400 characters a minute, 600 characters get 600 * 60000 / 400 = 90000 ms, while 5 would
    // get 750 and are raised to 1500. The product is 64-bit because 36000 characters already take
    // it past an int.
    return int(std::max<qint64>(kShortestSpreadMs, chars * 60000 / m_charsPerMinute));
}

void AutoTurner::handTurned()
{
    if (!m_running)
        return;
    if (++m_handTurns >= kHandTurnsToStop) {
        stop(StopReason::TurnedByHand);
        return;
    }
    if (!m_paused)
        schedule();
}

QString AutoTurner::paceText() const
{
    const QString pace = m_pace == Pace::Seconds
                             ? QStringLiteral("每 %1 秒一页").arg(m_seconds)
                             : QStringLiteral("每分钟 %1 字").arg(m_charsPerMinute);
    return m_paused ? pace + QStringLiteral(" · 已暂停") : pace;
}

void AutoTurner::schedule()
{
    m_timer->start(spreadTime());
}

void AutoTurner::fire()
{
    if (!m_running || m_paused)
        return;
    // The last spread has had its time: the book is read.
    if (m_book.atEnd && m_book.atEnd()) {
        stop(StopReason::EndOfBook);
        return;
    }
    // This turn is the timer's own, so the run of hand turns is broken and counts from zero again.
    m_handTurns = 0;
    if (m_book.turn)
        m_book.turn();
    // turn() runs outside code that may have called stop(), so the flag is asked again before the
    // next wait.
    if (m_running)
        schedule();
}

} // namespace Qel3
