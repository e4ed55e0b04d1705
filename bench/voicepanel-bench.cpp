// The read-aloud panel's open time while the reader turns pages, and how long the
// reader's event loop stalls while the speech engine is made.
//
//   qel3-voicepanel-bench worker|uithread [seconds]
//
// Run it through bench/voicepanel-bench.sh, which runs both modes, each in a fresh
// headless session (PulseAudio and speech-dispatcher started anew, so both start cold),
// and prints the ratios. The reader turns a page every 40 ms throughout; the longest gap
// between two turns is how long the reader froze.
//   worker:   the program: the panel opens at once, the engine is made on its thread.
//   uithread: the previous design: the engine made on the user-interface thread at the
//             click, before the panel could appear.
// Both print the longest gap of 3 s of turning before the click (the machine's own
// noise) and a bare window's show-to-first-paint time as references.

#include "core/book.h"
#include "platform/messagebox.h"
#include "platform/qtspeechengine.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "voice/frmvoice.h"
#include "voice/readaloudhost.h"
#include "voice/speechservice.h"
#include "voice/voicepanelholder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

using namespace Qel3;

namespace {

// Notes the time of a widget's first paint.
class FirstPaint final : public QObject
{
public:
    FirstPaint(QWidget *widget, QElapsedTimer &clock) : m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = m_clock.nsecsElapsed() / 1000;
        return false;
    }

private:
    QElapsedTimer &m_clock;
};

// Turns pages on a timer and keeps the longest gap between two turns.
class PageTurner
{
public:
    explicit PageTurner(frmBook &reader)
    {
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, &reader] {
            const qint64 now = m_clock.elapsed();
            if (m_last >= 0)
                m_longest = qMax(m_longest, now - m_last);
            m_last = now;
            ++m_turns;
            const ReaderBook &book = reader.book();
            reader.Form_KeyDown(book.currentPage() + 2 >= book.pageCount() ? frmBook::KeyPageUp
                                                                           : frmBook::KeySpace,
                                0);
        });
        m_clock.start();
        m_timer.start();
    }
    // Starts a new measurement.
    void reset()
    {
        m_longest = 0;
        m_last = m_clock.elapsed();
        m_turns = 0;
    }
    qint64 longestGapMs() const { return m_longest; }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    int m_turns = 0;
};

void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void fillBook(ReaderBook &reader, int pages)
{
    BookState book;
    book.BookPages.clear();
    for (int i = 0; i < pages; ++i)
        book.BookPages << QStringLiteral("第%1页\r\n　　天色渐渐暗了下来，他还在路上走着。").arg(i);
    book.PageCount = pages;
    book.CurrentPage = 0;
    reader.setBook(std::move(book));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool onUiThread = argc > 1 && QByteArray(argv[1]) == "uithread";
    const int limitMs = (argc > 2 ? QByteArray(argv[2]).toInt() : 120) * 1000;

    ReaderCompanions alone;
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    frmBook reader(alone, nullptr, nullptr, noBoxes);
    fillBook(reader.book(), 200);
    reader.Form_KeyDown(frmBook::KeyLeft, 0); // draws the first spread
    reader.show();
    ReaderWindowHost<frmBook> host(&reader);
    VoiceServices services;
    services.messageBoxes = &noBoxes;
    VoicePanelHolder holder(host, services);
    waitUntil([] { return false; }, 500);
    PageTurner turner(reader);
    waitUntil([] { return false; }, 500);

    // The machine's own noise: the longest gap of 3 s of plain turning.
    turner.reset();
    waitUntil([] { return false; }, 3000);
    const qint64 baselineGap = turner.longestGapMs();

    // A bare window, show to first paint.
    QElapsedTimer clock;
    QWidget bare;
    bare.resize(347, 74);
    clock.start();
    FirstPaint bareShown(&bare, clock);
    bare.show();
    waitUntil([&] { return bareShown.at >= 0; }, 5000);
    bare.hide();
    waitUntil([] { return false; }, 300);
    std::printf("baseline longest gap between turns: %lld ms\n",
                static_cast<long long>(baselineGap));
    std::printf("bare window show to first paint: %.1f ms\n", bareShown.at / 1000.0);

    turner.reset();
    clock.restart();
    if (onUiThread) {
        // The click, as the panel used to answer it: the engine first, then the panel.
        QString error;
        std::unique_ptr<SpeechEngine> engine = QtSpeechEngine::create(&error);
        const qsizetype voices = engine ? engine->availableVoices().size() : 0;
        const qint64 madeMs = clock.elapsed();
        waitUntil([&] { return turner.turns() > 3; }, 5000);
        std::printf("engine (%s, %lld voices) made on the user-interface thread after: %lld ms\n",
                    engine ? qPrintable(engine->engineName()) : qPrintable(error),
                    static_cast<long long>(voices), static_cast<long long>(madeMs));
        std::printf("panel click to first paint: at least %lld ms\n",
                    static_cast<long long>(madeMs));
        std::printf("longest gap between turns while the engine is made: %lld ms\n",
                    static_cast<long long>(turner.longestGapMs()));
        return 0;
    }

    // The panel, opened as the voice image opens it, while the pages turn.
    holder.show();
    FirstPaint panelShown(holder.panel(), clock);
    const qint64 showReturned = clock.nsecsElapsed() / 1000;
    waitUntil([&] { return panelShown.at >= 0; }, 10000);
    waitUntil([&] { return holder.panel()->voiceListReady(); }, limitMs);
    const qint64 readyMs = clock.elapsed();
    const bool ready = holder.panel()->voiceListReady();
    std::printf("panel click to first paint: %.1f ms (show() returned after %.1f ms)\n",
                panelShown.at / 1000.0, showReturned / 1000.0);
    std::printf("engine made on its worker thread, voice list ready after: %lld ms (%s, %d "
                "voices listed)\n",
                static_cast<long long>(readyMs), ready ? "ready" : "NOT READY",
                ready ? int(holder.speech().voices().size()) : 0);
    std::printf("longest gap between turns while the engine is made: %lld ms (%d turns)\n",
                static_cast<long long>(turner.longestGapMs()), turner.turns());
    holder.unload();
    return 0;
}
