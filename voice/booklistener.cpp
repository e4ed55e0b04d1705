/*
 * Reads a book aloud one sentence at a time and has the host turn the spreads. speakCurrent()
 * hands one sentence to the speech service; the finished signal advances m_index and leads back to
 * speakCurrent(). When a spread has no words left, endOfSpread() queues a turn, and listening
 * resumes once the host calls spreadShown(). m_utterance is the id being waited for and is zeroed
 * before the voice is cut off, so late reports of dropped utterances match nothing. m_turningTo
 * likewise tells a turn asked for here from one the user made.
 */
#include "voice/booklistener.h"

#include "voice/speechservice.h"

#include <QElapsedTimer>

namespace Qel3 {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;

} // namespace

// timer() and setTimer() accept only values in this list, so a choice added to the enum alone
// would be refused.
QList<int> BookListener::timerChoices()
{
    return {TimerOff, Timer15, Timer30, Timer60, Timer90, TimerChapterEnd};
}

QString BookListener::timerCaption(int choice)
{
    switch (choice) {
    case TimerOff:
        return QStringLiteral("不定时");
    case TimerChapterEnd:
        return QStringLiteral("本章结束");
    default:
        return QStringLiteral("%1 分钟").arg(choice);
    }
}

BookListener::BookListener(ListeningHost &host, SpeechService &speech, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_speech(speech)
{
    // The lambda shares ownership of the timer, which therefore lives as long as m_clock or a copy
    // of it.
    const auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    m_clock = [steady] { return steady->elapsed(); };
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &BookListener::tick);
    m_noStart.setSingleShot(true);
    m_noStart.setInterval(kNoStartMs);
    // stopWith() comes first, so receivers of engineFailed() find listening already over and the
    // notice set.
    connect(&m_noStart, &QTimer::timeout, this, [this] {
        stopWith(QStringLiteral("语音引擎没有回应，听书已停止。"));
        emit engineFailed();
    });
    connect(&m_speech, &SpeechService::utteranceStarted, this, &BookListener::onStarted);
    connect(&m_speech, &SpeechService::utteranceFinished, this, &BookListener::onFinished);
    connect(&m_speech, &SpeechService::utteranceFailed, this, &BookListener::onFailed);
    // The engine's making takes seconds: an utterance waiting for it is not late.
    connect(&m_speech, &SpeechService::ready, this, [this] {
        if (m_listening && m_utterance)
            m_noStart.start();
    });
}

BookListener::~BookListener() = default;

// A saved value that is not among the choices, such as 45, leaves the timer off. The loaded flag
// keeps the host from being asked twice.
int BookListener::timer() const
{
    // Read when first asked for (the panel, the menu, a start), not at the reader's start.
    if (!m_timerLoaded) {
        m_timerLoaded = true;
        const int saved = m_host.savedTimerChoice();
        if (timerChoices().contains(saved))
            m_timerChoice = saved;
    }
    return m_timerChoice;
}

// A deadline already armed stays a reading of the old clock, so the clock belongs in place before
// listening starts. It must be callable, since now() calls it unchecked.
void BookListener::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 BookListener::now() const
{
    return m_clock();
}

void BookListener::start()
{
    if (m_listening)
        return;
    m_listening = true;
    m_notice.clear();
    const qint32 spread = m_host.currentSpread();
    loadSpread(spread, 0);
    // 继续听书: the sentence it stopped at, when that is on this spread.
    const std::optional<ListeningPlace> place = m_host.listeningPlace();
    // An offset behind the last sentence, as the end of the book leaves it, fails the size test
    // and keeps the index at the top.
    if (place && place->spread == spread && sentenceAt(place->offset) < m_sentences.size())
        m_index = sentenceAt(place->offset);
    // Needs m_spread and m_index settled: the chapter-end timer searches from the sentence about
    // to be spoken.
    armTimer();
    emit listeningChanged(true);
    speakCurrent();
}

void BookListener::stop()
{
    if (!m_listening)
        return;
    // State is cleared before the engine is silenced, so a report arriving during the stop is
    // ignored. A turn still queued finds m_turningTo at -1 and does nothing.
    m_listening = false;
    m_utterance = 0;
    m_turningTo = -1;
    m_noStart.stop();
    m_tick.stop();
    m_deadline = -1;
    m_chapterEndArmed = false;
    m_speech.stop();
    m_host.markSpoken(-1, -1);
    updateTip();
    emit sentenceChanged();
    emit timerChanged();
    emit listeningChanged(false);
}

void BookListener::toggle()
{
    if (m_listening)
        stop();
    else
        start();
}

// stop() has already emitted listeningChanged(false) when the notice is set, so a slot that needs
// the text must wait for stoppedWithNotice().
void BookListener::stopWith(const QString &notice)
{
    stop();
    m_notice = notice;
    emit stoppedWithNotice(notice);
}

void BookListener::loadSpread(qint32 spread, qsizetype skip)
{
    m_spread = spread;
    const QString left = m_host.pageText(spread);
    const QString right = m_host.pageText(spread + 1);
    QString nextLeft;
    QString nextRight;
    // The next spread's text lets a sentence that runs over the break be spoken whole. On the last
    // spread it stays empty.
    if (spread + 2 <= m_host.lastSpread()) {
        nextLeft = m_host.pageText(spread + 2);
        nextRight = m_host.pageText(spread + 3);
    }
    const Sentences::SpreadSentences spoken = Sentences::ofSpread(
        {left, right}, {nextLeft, nextRight}, skip, m_host.charsPerLine());
    // Sentence spans index this string, so the order of the pages is fixed. With pages of 400 and
    // 380 characters, m_spreadSize is 780 and offset 400 is the right page's first character.
    m_joined = left + right + nextLeft + nextRight;
    m_spreadSize = left.size() + right.size();
    m_sentences = spoken.sentences;
    // How far the last sentence reaches into the next spread; spreadShown() passes it as skip
    // there, so that part is not spoken twice.
    m_carried = spoken.carriedOver;
    m_index = 0;
}

// A span's end is exclusive. With spans 0-10 and 12-20, offsets 10 and 11 both give index 1, and
// 20 gives 2, the list's size, meaning none.
qsizetype BookListener::sentenceAt(qsizetype offset) const
{
    for (qsizetype i = 0; i < m_sentences.size(); ++i) {
        if (m_sentences.at(i).end > offset)
            return i;
    }
    return m_sentences.size();
}

ListeningPlace BookListener::placeOf(qsizetype index) const
{
    const qsizetype offset = index < m_sentences.size() ? m_sentences.at(index).start
                                                        : m_spreadSize;
    return {m_spread, qint32(offset)};
}

void BookListener::speakCurrent()
{
    if (!m_listening)
        return;
    // Spans without words are passed over here, so the engine is not given them and m_index rests
    // on a sentence that can be spoken.
    while (m_index < m_sentences.size()
           && !Sentences::hasWords(QStringView(m_joined).mid(m_sentences.at(m_index).start,
                                                             m_sentences.at(m_index).size())))
        ++m_index;
    if (m_index >= m_sentences.size()) {
        endOfSpread();
        return;
    }
    const ListeningPlace place = placeOf(m_index);
    // Both timer checks come before the place is remembered. A timed stop thus keeps the sentence
    // last spoken, and the next start repeats it.
    if (beyondChapterEnd(place)) {
        stopWith(QStringLiteral("定时停止：本章已读完。"));
        return;
    }
    // The tick looks only once a second; this check keeps a new sentence from beginning after the
    // deadline.
    if (m_deadline >= 0 && now() >= m_deadline) {
        stopWith(QStringLiteral("定时停止：时间到。"));
        return;
    }
    const TextSpan &span = m_sentences.at(m_index);
    // Of a sentence running onto the next spread, the part on this one is marked.
    m_host.markSpoken(span.start, qMin(span.end, m_spreadSize));
    m_host.rememberListeningPlace(place);
    m_utterance = m_speech.speak(Sentences::spokenText(m_joined, span));
    // While the engine is still being made no countdown runs; the ready handler starts it for the
    // waiting utterance.
    if (m_speech.isReady())
        m_noStart.start();
    if (m_deadline >= 0)
        updateTip();
    emit sentenceChanged();
}

void BookListener::endOfSpread()
{
    m_host.markSpoken(-1, -1);
    // A spread is named by its left page: after 10, which shows pages 10 and 11, comes 12.
    const qint32 next = m_spread + 2;
    if (m_host.lastSpreadKnown() && next > m_host.lastSpread()) {
        // Where it ends, the book starts again next time.
        m_host.rememberListeningPlace({m_spread, qint32(m_spreadSize)});
        stopWith(QStringLiteral("全书已读完。"));
        return;
    }
    // Out of the engine's report and the redraw: a run of empty spreads turns on one
    // after another without growing the stack.
    m_turningTo = next;
    // One queued call is enough, as turnToNext() reads m_turningTo only when it runs.
    if (m_turnQueued)
        return;
    m_turnQueued = true;
    QMetaObject::invokeMethod(this, &BookListener::turnToNext, Qt::QueuedConnection);
}

void BookListener::turnToNext()
{
    m_turnQueued = false;
    if (!m_listening || m_turningTo < 0)
        return;
    m_host.turnTo(m_turningTo);
}

void BookListener::spreadShown()
{
    if (!m_listening)
        return;
    const qint32 shown = m_host.currentSpread();
    if (m_turningTo >= 0) {
        // The turn asked for has arrived: go on behind the part already spoken with the previous
        // spread.
        if (shown == m_turningTo) {
            m_turningTo = -1;
            loadSpread(shown, m_carried);
            speakCurrent();
            return;
        }
        if (shown == m_spread && m_host.lastSpreadKnown() && shown >= m_host.lastSpread()) {
            // The book turned out shorter than the turn: its end.
            m_turningTo = -1;
            stopWith(QStringLiteral("全书已读完。"));
            return;
        }
    }
    // From here on the redraw was not the awaited turn, so the current utterance is dropped, its
    // id before its sound.
    m_turningTo = -1;
    m_utterance = 0;
    m_noStart.stop();
    m_speech.stop();
    if (shown == m_spread) {
        // The same spread drawn again (another 简繁 view, the last spread's turn): its
        // sentence again.
        const qsizetype offset = m_index < m_sentences.size() ? m_sentences.at(m_index).start : 0;
        // The first sentence's start is the skip this spread was loaded with or lies behind it, so
        // a carried-over opening stays unspoken.
        const qsizetype skip = m_sentences.isEmpty() ? 0 : m_sentences.first().start;
        loadSpread(shown, skip);
        m_index = sentenceAt(offset);
    } else {
        // The user moved here, so nothing counts as spoken and reading begins at the very top,
        // even in mid-sentence.
        loadSpread(shown, 0);
    }
    speakCurrent();
}

// Leaves the timer as it was armed: a deadline or chapter end is not counted afresh.
void BookListener::restartSpread()
{
    if (!m_listening)
        return;
    m_turningTo = -1;
    m_utterance = 0;
    m_speech.stop();
    loadSpread(m_host.currentSpread(), 0);
    speakCurrent();
}

// Ignored during a turn, when the sentences still belong to the old spread. Stepping past the last
// one makes speakCurrent() turn the page.
void BookListener::nextSentence()
{
    if (!m_listening || m_turningTo >= 0)
        return;
    m_utterance = 0;
    m_speech.stop();
    ++m_index;
    speakCurrent();
}

void BookListener::previousSentence()
{
    if (!m_listening || m_turningTo >= 0)
        return;
    m_utterance = 0;
    m_speech.stop();
    // Back over empty sentences to the one before; at the spread's top, its first again.
    qsizetype index = qMin(m_index, m_sentences.size()) - 1;
    // From index 5 the search begins at 4 and goes on to 3 if 4 has no words. If it reaches a
    // wordless first sentence, speakCurrent() moves forward again.
    while (index > 0
           && !Sentences::hasWords(QStringView(m_joined).mid(m_sentences.at(index).start,
                                                             m_sentences.at(index).size())))
        --index;
    m_index = qMax<qsizetype>(0, index);
    speakCurrent();
}

void BookListener::onStarted(quint64 utterance)
{
    if (utterance == m_utterance)
        m_noStart.stop();
}

void BookListener::onFinished(quint64 utterance)
{
    if (!m_listening || utterance != m_utterance)
        return;
    // Cleared so that a repeated report of the same utterance cannot advance the index twice.
    m_utterance = 0;
    m_noStart.stop();
    ++m_index;
    speakCurrent();
}

void BookListener::onFailed(quint64 utterance, const QString &description)
{
    if (!m_listening || utterance != m_utterance)
        return;
    stopWith(description.isEmpty()
                 ? QStringLiteral("语音引擎出错，听书已停止。")
                 : QStringLiteral("语音引擎出错，听书已停止：%1").arg(description));
    emit engineFailed();
}

// ---- the timer ------------------------------------------------------------------------

void BookListener::setTimer(int choice)
{
    if (!timerChoices().contains(choice))
        return;
    // Marks the choice as loaded, or a later timer() would replace it with the saved one.
    m_timerLoaded = true;
    m_timerChoice = choice;
    m_host.saveTimerChoice(choice);
    if (m_listening)
        armTimer();
    emit timerChanged();
}

void BookListener::armTimer()
{
    // Both kinds of timer are disarmed first, so switching between them leaves just one in force.
    m_deadline = -1;
    m_chapterEndArmed = false;
    m_tick.stop();
    const int choice = timer();
    if (choice > 0) {
        m_deadline = now() + choice * kMinuteMs;
        m_tick.start();
    } else if (choice == TimerChapterEnd) {
        findChapterEnd();
    }
    updateTip();
}

void BookListener::tick()
{
    if (!m_listening)
        return;
    // Unlike the check between sentences, this one cuts the voice off in mid-sentence.
    if (m_deadline >= 0 && now() >= m_deadline) {
        stopWith(QStringLiteral("定时停止：时间到。"));
        return;
    }
    updateTip();
    emit timerChanged();
}

qint64 BookListener::remainingMs() const
{
    if (!m_listening || m_deadline < 0)
        return -1;
    return qMax<qint64>(0, m_deadline - now());
}

QString BookListener::timerText() const
{
    if (!m_listening)
        return QString();
    if (m_chapterEndArmed)
        return QStringLiteral("定时：本章结束");
    const qint64 left = remainingMs();
    if (left < 0)
        return QString();
    // Rounded up, so 1 ms left still shows 0:01 and 0:00 appears only when the time is up. 65
    // seconds read 1:05.
    const qint64 seconds = (left + 999) / 1000;
    return QStringLiteral("定时：还剩 %1:%2")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void BookListener::updateTip()
{
    if (!m_listening) {
        m_host.setListeningTip(QString());
        return;
    }
    const QString timer = timerText();
    m_host.setListeningTip(timer.isEmpty() ? QStringLiteral("听书中")
                                           : QStringLiteral("听书中 · ") + timer);
}

// Positions in the book: the page, and the offset in that page's text.
namespace {
// The defaulted comparison goes by page first, then offset: page 5, offset 300 comes before page
// 6, offset 0.
struct BookPosition
{
    qint32 page;
    qsizetype offset;
    friend auto operator<=>(const BookPosition &, const BookPosition &) = default;
};
} // namespace

void BookListener::findChapterEnd()
{
    m_chapterEnd.reset();
    // Armed even if the search finds no heading, so beyondChapterEnd() can search again as more
    // headings arrive.
    m_chapterEndArmed = true;
    const ListeningPlace place = placeOf(m_index);
    const qsizetype leftSize = m_host.pageText(m_spread).size();
    // Turns an offset in the joined pages into one on its own page: with 400 characters on the
    // left, offset 450 becomes offset 50 on the right page.
    m_chapterFrom = place.offset < leftSize ? std::pair{m_spread, qsizetype(place.offset)}
                                            : std::pair{m_spread + 1, place.offset - leftSize};
    findNextHeading();
}

// Searches from where the timer was set, not from the current sentence, so a heading found late
// still counts. The first match wins, which relies on the headings being in book order.
void BookListener::findNextHeading()
{
    const BookPosition from{m_chapterFrom.first, m_chapterFrom.second};
    const QList<ChapterHeading> chapters = m_host.chapters();
    for (const ChapterHeading &heading : chapters) {
        if (heading.page < from.page)
            continue;
        const qsizetype offset = Sentences::headingOffset(m_host.pageText(heading.page),
                                                          heading.title);
        // Strictly later: a heading at the starting place itself opens the chapter being read and
        // does not end it.
        if (from < BookPosition{heading.page, offset}) {
            m_chapterEnd = std::pair{heading.page, offset};
            return;
        }
    }
    // In the last chapter (found so far): the end of the book ends it.
}

bool BookListener::beyondChapterEnd(const ListeningPlace &place)
{
    if (!m_chapterEndArmed)
        return false;
    // A big book's headings come in while its page index is built.
    if (!m_chapterEnd && !m_host.lastSpreadKnown())
        findNextHeading();
    if (!m_chapterEnd)
        return false;
    const qsizetype leftSize = m_host.pageText(m_spread).size();
    const BookPosition here = place.offset < leftSize
                                  ? BookPosition{place.spread, place.offset}
                                  : BookPosition{place.spread + 1, place.offset - leftSize};
    // Equality counts as beyond, so the next chapter's heading is not spoken. A sentence that
    // begins before the heading is still read to its end.
    return BookPosition{m_chapterEnd->first, m_chapterEnd->second} <= here;
}

// Also empty while a turn is pending after the last sentence, since m_index then equals the list's
// size.
std::optional<TextSpan> BookListener::sentence() const
{
    if (!m_listening || m_index >= m_sentences.size())
        return std::nullopt;
    return m_sentences.at(m_index);
}

QString BookListener::sentenceText() const
{
    const std::optional<TextSpan> span = sentence();
    return span ? Sentences::spokenText(m_joined, *span) : QString();
}

QString BookListener::chapterTitle() const
{
    // The last heading up to the page of the sentence being spoken.
    const QList<ChapterHeading> chapters = m_host.chapters();
    // m_spread is -1 until a spread is loaded; page 0 stands in for it.
    qint32 page = qMax(0, m_spread);
    if (const std::optional<TextSpan> span = sentence();
        span && span->start >= m_host.pageText(page).size())
        ++page;
    const qsizetype chapter = Chapters::lastUpTo(chapters, page);
    return chapter < 0 ? QString() : Chapters::fullTitle(chapters, chapter);
}

} // namespace Qel3
