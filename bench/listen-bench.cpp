// 听书: the silence at a turn against the silence between two sentences of one spread
// (recorded from the null sink), the time from Ctrl+T to the first sound, and a whole
// 20 MB book listened to with a fake engine on a fast-forwarded clock (memory, handles,
// every spread once and in order). Run it through scripts/headless.sh:
//
//   listen-bench gaps | firstsound | endurance BOOK.txt

#include "bench/procfs.h"
#include "core/book.h"
#include "core/bookmemory.h"
#include "core/sentences.h"
#include "platform/messagebox.h"
#include "platform/qtspeechengine.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "support/fakespeech.h"
#include "voice/booklistener.h"
#include "voice/readaloudhost.h"
#include "voice/speechservice.h"
#include "voice/voicepanelholder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qel3;

namespace {

// Spends at least ms milliseconds while still handing out Qt events, so speech signals, timers and
// painting go on; a plain sleep would hold them all up. It runs over when an event handler takes
// long.
void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Handles events until done() holds and tells whether it did within about ms milliseconds. The
// condition is tested before the clock, so one that already holds returns true without handling an
// event, and one met during the last round still counts although the time is up.
template<typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sorts its own copy, so the caller's list keeps its order. Of {3, 1, 2} it gives 2; of {4, 1, 3,
// 2} the mean of the middle two, 2.5. With no values it gives -1 as the mark for nothing measured.
double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// The reader window with listening as the program wires it (app/application.cpp), without
// the tray and the menu.
class Reader final : public ReaderCompanions, public ReadAloudHost, public ListeningHost
{
public:
    // The window is made first, since the holder gets this object as its host and the host's
    // answers are read from the window. Services that bring no message boxes get m_boxes, so a box
    // is answered with Ok and does not stall an unattended run.
    Reader(VoiceServices services, BookMemory *memory) : m_memory(memory)
    {
        window = std::make_unique<frmBook>(*this, memory, nullptr, m_boxes);
        if (!services.messageBoxes)
            services.messageBoxes = &m_boxes;
        holder = std::make_unique<VoicePanelHolder>(*this, std::move(services), this);
    }
    // The holder goes first, while the window that its host calls read from still exists. The
    // explicit resets keep this order even if the members are declared in another one.
    ~Reader() override
    {
        holder.reset();
        window.reset();
    }

    // ReaderCompanions
    bool voicePanelVisible() const override { return holder && holder->visible(); }
    void voicePanelRead() override { holder->readIfVisible(); }
    // The holder is null while the window is being constructed and again once the destructor has
    // reset it; the test makes the answer false at those times.
    bool listening() const override { return holder && holder->listening(); }
    void toggleListening() override { holder->toggleListening(false); }
    // ReadAloudHost
    QString leftPageText() const override { return window->leftPageText(); }
    QString rightPageText() const override { return window->rightPageText(); }
    void showReaderWindow() override {}
    // ListeningHost
    qint32 currentSpread() const override { return window->book().currentPage(); }
    // A spread is named by its left page, so a book of 10 pages ends at spread 8. The lower bound
    // keeps a book of fewer than two pages at spread 0.
    qint32 lastSpread() const override { return qMax(0, window->book().pageCount() - 2); }
    bool lastSpreadKnown() const override { return window->book().indexDone(); }
    QString pageText(qint32 page) const override { return window->book().viewedPage(page); }
    int charsPerLine() const override { return window->book().state().CharsPerLine; }
    void turnTo(qint32 spread) override { window->goToPage(spread); }
    void markSpoken(qsizetype start, qsizetype end) override { window->setSpokenMark(start, end); }
    QList<ChapterHeading> chapters() const override { return window->book().viewedChapters(); }
    QString bookTitle() const override { return QStringLiteral("bench"); }
    // Places are looked up by the book's path together with its size, the same pair that
    // rememberListeningPlace stores under. Without a memory, as in gaps and firstSound, there is
    // no place to return to.
    std::optional<ListeningPlace> listeningPlace() const override
    {
        return m_memory ? m_memory->listeningPlaceOf(window->book().path(), window->book().size())
                        : std::nullopt;
    }
    void rememberListeningPlace(const ListeningPlace &place) override
    {
        if (m_memory)
            m_memory->setListeningPlace(window->book().path(), window->book().size(), place);
    }

    BookListener &listener() const { return *holder->listener(); }
    // sendEvent delivers the key before it returns, so a time taken just before this call includes
    // the whole handling of the shortcut. Pressing it again while listening stops it.
    void pressCtrlT()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier);
        QCoreApplication::sendEvent(window.get(), &press);
    }

    // Every box answered at once, none on screen.
    const MessageBoxes m_boxes{[](const MessageBoxRequest &) { return QMessageBox::Ok; }};
    std::unique_ptr<frmBook> window;
    std::unique_ptr<VoicePanelHolder> holder;

private:
    BookMemory *m_memory;
};

// The null sink recorded as 16 kHz mono samples; sound found in 10 ms frames.
class Recording
{
public:
    // Returns only once sound data is arriving, so that times from now() match positions in the
    // file. False means parec could not be started or sent nothing within five seconds.
    bool start()
    {
        m_path = m_dir.filePath(QStringLiteral("sink.raw"));
        m_parec.setStandardOutputFile(m_path);
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=null.monitor"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=10")});
        if (!m_parec.waitForStarted(5000))
            return false;
        // The stream's first bytes mark the recording's start.
        if (!waitFor([this] { return QFileInfo(m_path).size() > 0; }, 5000))
            return false;
        // The clock and the file size are taken one right after the other: together they say which
        // byte of the file belongs to time 0.
        m_clock.start();
        m_startBytes = QFileInfo(m_path).size();
        return true;
    }
    // Seconds since the first bytes came.
    double now() const { return m_clock.nsecsElapsed() / 1e9; }

    // Ends the recording and works out m_sound, one entry for each 10 ms frame counted from the
    // clock's start. The searches below read m_sound, so they find nothing until this has run.
    void stop()
    {
        m_parec.terminate();
        m_parec.waitForFinished(5000);
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = file.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
        const qsizetype count = data.size() / 2;
        // The bytes before the clock started are the stream's first; skip them.
        const qsizetype skip = m_startBytes / 2;
        // With 3200 bytes in the file at the clock's start, 1600 samples (100 ms) are skipped and
        // frame 0 begins at time 0. A last piece shorter than a frame is dropped, which keeps the
        // inner loop within the data.
        for (qsizetype frame = skip; frame + kFrame <= count; frame += kFrame) {
            double sum = 0;
            for (qsizetype i = frame; i < frame + kFrame; ++i)
                sum += double(samples[i]) * samples[i];
            // The root mean square is scaled to 0..1 by the 16-bit range, so a frame counts as
            // sound when its level is above about 328 of 32768. Fainter noise counts as silence.
            m_sound.append(std::sqrt(sum / kFrame) / 32768.0 > kSoundRms);
        }
    }

    // The first frame with sound at or after t (seconds), as seconds; -1 for none.
    double onsetAfter(double t) const
    {
        // The frame that contains t is looked at too: for t = 1.234 the search begins at frame
        // 123, so the answer can be 1.23, slightly before t.
        for (qsizetype f = qMax<qsizetype>(0, qsizetype(t / kFrameSeconds)); f < m_sound.size();
             ++f) {
            if (m_sound.at(f))
                return f * kFrameSeconds;
        }
        return -1;
    }
    // The end of the last frame with sound before t.
    double offsetBefore(double t) const
    {
        // The search goes backwards from the frame before the one containing t, and f + 1 gives
        // the end of the frame found. A t past the recording's end is cut to its last frame.
        for (qsizetype f = qMin<qsizetype>(m_sound.size(), qsizetype(t / kFrameSeconds)) - 1;
             f >= 0; --f) {
            if (m_sound.at(f))
                return (f + 1) * kFrameSeconds;
        }
        return -1;
    }
    // The longest silence strictly inside from..to (seconds).
    double longestSilence(double from, double to) const
    {
        // A silence is counted only when sound ends it: sound up to frame 9, silence in frames 10
        // to 34 and sound in frame 35 give 0.25 s. Silence still open at the end is left out, so
        // callers pass a range that ends with sound.
        double longest = 0;
        double silentSince = -1;
        for (qsizetype f = qsizetype(from / kFrameSeconds);
             f < qMin<qsizetype>(m_sound.size(), qsizetype(to / kFrameSeconds)); ++f) {
            if (!m_sound.at(f)) {
                if (silentSince < 0)
                    silentSince = f * kFrameSeconds;
            } else if (silentSince >= 0) {
                longest = qMax(longest, f * kFrameSeconds - silentSince);
                silentSince = -1;
            }
        }
        return longest;
    }

private:
    // These two belong together and to parec's --rate: 16000 samples a second times 0.01 s is 160.
    // Changing one alone would shift every time read from the recording.
    static constexpr qsizetype kFrame = 160; // 10 ms at 16 kHz
    static constexpr double kFrameSeconds = 0.01;
    static constexpr double kSoundRms = 0.01;
    QTemporaryDir m_dir;
    QString m_path;
    QProcess m_parec;
    QElapsedTimer m_clock;
    qint64 m_startBytes = 0;
    QList<bool> m_sound;
};

// Hands over a way to make the engine, not an engine. Nothing is made until the factory is called,
// which is what leaves firstSound a cold start to time.
SpeechEngineFactory speechd()
{
    return [](QString *error) {
        return QtSpeechEngine::createNamed(QStringLiteral("speechd"), error);
    };
}

// Lays pages out as a finished book: a title spread at pages 0 and 1, the text from page 2, and an
// empty page if the number is odd. PageCount is taken before the end entry is added, so eight text
// pages give a PageCount of 10 and 11 entries.
BookState bookOf(const QList<QString> &textPages)
{
    BookState book;
    book.BookPages.clear();
    book.BookPages << QStringLiteral("栎舟电子书下载阅读器") << QString();
    for (const QString &page : textPages)
        book.BookPages << page;
    if (book.BookPages.size() % 2)
        book.BookPages << QString();
    book.PageCount = qint32(book.BookPages.size());
    book.BookPages << QString(); // the end entry
    return book;
}

// ---- the silence at a turn ------------------------------------------------------------

int gaps()
{
    Recording recording;
    if (!recording.start()) {
        std::fprintf(stderr, "cannot record the null sink (run through scripts/headless.sh)\n");
        return 1;
    }
    VoiceServices services;
    services.createEngine = speechd();
    Reader reader(services, nullptr);
    const QStringList left{QStringLiteral("天色渐渐暗了下来。他还在路上走着。"),
                           QStringLiteral("远处传来几声狗叫。风从林子里吹过来。"),
                           QStringLiteral("她笑了笑说快回家吧。他点了点头。"),
                           QStringLiteral("山路弯弯曲曲的。月亮升起来了。")};
    // Four spreads of two pages with two sentences each. Taken sentence by sentence that is 16
    // sentences and 15 gaps: 12 inside a spread and 3 at turns.
    QList<QString> pages;
    for (int spread = 0; spread < 4; ++spread)
        pages << left.at(spread) << left.at((spread + 1) % 4);
    reader.window->book().setBook(bookOf(pages));
    reader.window->book().setCurrentPage(2);

    SpeechService &speech = reader.holder->speech();
    speech.prepare();
    if (!waitFor([&] { return speech.isReady(); }, 60000) || !speech.hasEngine()) {
        std::fprintf(stderr, "no speech-dispatcher engine: %s\n", qPrintable(speech.errorString()));
        return 1;
    }
    // Warm: the engine has spoken once.
    bool done = false;
    QObject::connect(&speech, &SpeechService::utteranceFinished, [&] { done = true; });
    speech.speak(QStringLiteral("准备。"));
    waitFor([&] { return done; }, 20000);
    wait(500);

    // The engine's own pause between two sentences of one text, three times.
    QList<QPair<double, double>> wholeTexts;
    for (int i = 0; i < 3; ++i) {
        done = false;
        const double from = recording.now();
        speech.speak(left.at(i));
        waitFor([&] { return done; }, 30000);
        wholeTexts.append({from, recording.now()});
        // This pause must stay longer than the 0.3 s added to the end time further down, or the
        // search for one text's last sound could reach into the next text.
        wait(400);
    }

    // Listening: when each sentence was handed to the engine, and on which spread.
    struct Said
    {
        double at;
        qint32 spread;
    };
    QList<Said> said;
    BookListener &listener = reader.listener();
    // The hand-over time is noted here and the sound looked up after the recording ends. Changes
    // signalled once listening is over are left out, as no sentence follows them.
    QObject::connect(&listener, &BookListener::sentenceChanged, [&] {
        if (listener.isListening())
            said.append({recording.now(), listener.spread()});
    });
    reader.pressCtrlT();
    waitFor([&] { return !listener.isListening(); }, 180000);
    // The end of listening can be signalled before the last sound has reached the file, so the
    // recorder runs on a little.
    wait(300);
    recording.stop();

    QList<double> engineGaps;
    for (const auto &[from, to] : wholeTexts) {
        const double on = recording.onsetAfter(from);
        // The finished signal may come before the sound has been recorded to its end; the extra
        // 0.3 s takes in that tail. With on and off both at sound, the longest silence between
        // them is the pause between the two sentences.
        const double off = recording.offsetBefore(to + 0.3);
        engineGaps << recording.longestSilence(on, off);
    }
    QList<double> within;
    QList<double> turns;
    for (qsizetype k = 0; k + 1 < said.size(); ++k) {
        // The gap runs from sound to sound, not from the hand-over. A sentence handed over at 5.00
        // s and heard from 5.12 s, after sound that ended at 4.90 s, gives 0.22 s.
        const double next = recording.onsetAfter(said.at(k + 1).at);
        const double gap = next - recording.offsetBefore(next);
        (said.at(k).spread == said.at(k + 1).spread ? within : turns) << gap;
    }
    const double engine = median(engineGaps);
    const double sentence = median(within);
    const double turn = median(turns);
    const double worstTurn = turns.isEmpty() ? -1 : *std::max_element(turns.begin(), turns.end());
    std::printf("sentences spoken: %lld, turns: %lld\n", (long long)said.size(),
                (long long)turns.size());
    std::printf("engine's pause between two sentences of one text: %.0f ms\n", engine * 1000);
    std::printf("silence between two sentences of one spread: %.0f ms (median of %lld)\n",
                sentence * 1000, (long long)within.size());
    std::printf("silence at a turn: %.0f ms (median), %.0f ms (longest)\n", turn * 1000,
                worstTurn * 1000);
    std::printf("turn / sentences of one spread: ratio %.2f (longest %.2f; limit 1.5)\n",
                turn / sentence, worstTurn / sentence);
    std::printf("turn / engine's own pause: ratio %.2f (longest %.2f)\n", turn / engine,
                worstTurn / engine);
    // The limits are only printed. The exit code says that the measurement ran, not that the
    // figures are within them.
    return 0;
}

// ---- from Ctrl+T to the first sound ---------------------------------------------------

int firstSound()
{
    Recording recording;
    if (!recording.start()) {
        std::fprintf(stderr, "cannot record the null sink (run through scripts/headless.sh)\n");
        return 1;
    }
    VoiceServices services;
    services.createEngine = speechd();
    Reader reader(services, nullptr);
    QList<QString> pages;
    for (int i = 0; i < 6; ++i)
        pages << QStringLiteral("天色渐渐暗了下来。他还在路上走着。远处传来几声狗叫。");
    reader.window->book().setBook(bookOf(pages));
    reader.window->book().setCurrentPage(2);
    reader.window->show();
    wait(300);

    // Cold: nothing of the engine made yet (and, in a fresh session, no speech server).
    const double coldAt = recording.now();
    reader.pressCtrlT();
    // Fixed waits are enough, because the first sound is looked up in the recording afterwards.
    // This one has to cover making the engine as well as its first words.
    wait(12000);
    reader.pressCtrlT(); // stop
    // Lets the stopped speech die away. onsetAfter takes the first sound it meets, so a remnant
    // after warmAt would pass for the answer to the next key press.
    wait(1500);
    // Warm: the engine up, on another spread.
    reader.window->goToPage(4);
    wait(500);
    const double warmAt = recording.now();
    reader.pressCtrlT();
    wait(4000);
    reader.pressCtrlT();
    wait(1500);
    // The engine's own answer to a say(), warm, through the same service.
    const double sayAt = recording.now();
    reader.holder->speech().say(QStringLiteral("远处传来几声狗叫。"));
    wait(4000);
    reader.holder->speech().stop();
    wait(300);
    recording.stop();

    // onsetAfter gives a time since the recording's start, so the moment of the key press is taken
    // off. If no sound follows, its -1 makes the result negative.
    const double cold = recording.onsetAfter(coldAt) - coldAt;
    const double warm = recording.onsetAfter(warmAt) - warmAt;
    const double say = recording.onsetAfter(sayAt) - sayAt;
    std::printf("Ctrl+T to the first sound, cold: %.0f ms (limit 3000 ms: ratio %.2f)\n",
                cold * 1000, cold / 3.0);
    std::printf("Ctrl+T to the first sound, warm: %.0f ms (limit 500 ms: ratio %.2f)\n",
                warm * 1000, warm / 0.5);
    std::printf("the engine's own say() to the first sound, warm: %.0f ms: Ctrl+T ratio %.2f\n",
                say * 1000, warm / say);
    return 0;
}

// ---- a whole book on a fast-forwarded clock ----------------------------------------------

qint64 openHandles()
{
    // The folder is read anew at each call, so counts from two moments show whether handles pile
    // up in between.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

int endurance(const QString &path)
{
    // The book memory is a new file in a temporary folder, so no place from an earlier run is
    // found. Both are declared before the reader and so outlive it.
    QTemporaryDir dir;
    BookMemory memory(dir.filePath(QStringLiteral("books.json")));
    auto log = std::make_shared<Test::FakeSpeechLog>();
    log->keepCalls = false;
    log->autoFinishMs = 0;
    VoiceServices services;
    services.createEngine = Test::fakeSpeechFactory(log, {{QStringLiteral("fake"), true}});
    services.engineOnWorkerThread = false;
    Reader reader(services, &memory);
    if (!reader.window->openBook(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    BookListener &listener = reader.listener();
    // The voice speaks four characters a second.
    qint64 simulated = 0;
    // The listener's time is the simulated counter, which moves only when a sentence starts. Hours
    // of listening then take only as long as the program needs to work through the text.
    listener.setClock([&simulated] { return simulated; });
    constexpr qint64 kMsPerChar = 250;
    constexpr qint64 kMinute = 60 * 1000;
    constexpr qint64 kEightHours = 8 * 60 * kMinute;
    qint64 peakAfterMinute = -1;
    qint64 peakAtEightHours = -1;
    qint64 handlesAfterMinute = -1;
    qint32 lastSpread = -1;
    qint64 spreadsSpoken = 0;
    qint64 outOfOrder = 0;
    QElapsedTimer wall;
    wall.start();
    QObject::connect(&listener, &BookListener::sentenceChanged, [&] {
        if (!listener.isListening())
            return;
        // A sentence of 20 characters moves the clock on by 5 seconds. At this pace a minute is
        // 240 characters and eight hours are 115,200.
        simulated += listener.sentenceText().size() * kMsPerChar;
        const qint32 spread = listener.spread();
        // Only the first sentence of a spread gets past this test. Going from spread 4 to spread
        // 10 is in order only if 6 and 8 hold no words; going back to an earlier spread never is.
        if (spread != lastSpread) {
            // Only spreads without words may be passed over.
            const ReaderBook &book = reader.window->book();
            bool inOrder = spread > lastSpread;
            for (qint32 between = lastSpread + 2; inOrder && between < spread; between += 2)
                inOrder = !Sentences::hasWords(book.viewedPage(between)
                                               + book.viewedPage(between + 1));
            outOfOrder += !inOrder;
            ++spreadsSpoken;
            lastSpread = spread;
        }
        // The -1 means not yet taken, so each reading is made once, at the first sentence to reach
        // its time. A book that is over before eight hours leaves the second one at -1.
        if (peakAfterMinute < 0 && simulated >= kMinute) {
            peakAfterMinute = Bench::statusKiB(getpid(), "VmHWM");
            handlesAfterMinute = openHandles();
        }
        if (peakAtEightHours < 0 && simulated >= kEightHours)
            peakAtEightHours = Bench::statusKiB(getpid(), "VmHWM");
    });
    reader.window->book().setCurrentPage(0);
    reader.pressCtrlT();
    // Up to one real hour. The result is not looked at: a run cut short still prints its report,
    // where fewer spreads spoken than have words shows it.
    waitFor([&] { return !listener.isListening(); }, 3600 * 1000);
    // VmHWM is a high-water mark that does not sink again, so it has to be read before the loop
    // below goes through the whole book and might raise it.
    const qint64 peakAtEnd = Bench::statusKiB(getpid(), "VmHWM");
    const qint64 handlesAtEnd = openHandles();

    // The spreads with words, and the gaps between spoken spreads that only empty
    // spreads fill.
    ReaderBook &book = reader.window->book();
    qint64 withWords = 0;
    // Adds 1 for a spread whose two pages together hold words. The pages are joined just as in the
    // order check above, so both judge a spread alike.
    for (qint32 spread = 0; spread <= book.pageCount() - 2; spread += 2)
        withWords += Sentences::hasWords(book.viewedPage(spread) + book.viewedPage(spread + 1));
    std::printf("book: %.1f MB, %d pages; listened to the end in %.1f s (simulated %.1f hours)\n",
                QFileInfo(path).size() / 1048576.0, book.pageCount(), wall.elapsed() / 1000.0,
                simulated / 3600000.0);
    std::printf("sentences: %lld; spreads spoken: %lld of %lld with words; turns out of order: "
                "%lld; notice: %s\n",
                (long long)log->says, (long long)spreadsSpoken, (long long)withWords,
                (long long)outOfOrder, qPrintable(listener.lastNotice()));
    std::printf("peak memory after the first minute: %.1f MB, after 8 hours: %.1f MB (ratio %.3f), "
                "at the end: %.1f MB (ratio %.3f; limit 1.1)\n",
                peakAfterMinute / 1024.0, peakAtEightHours / 1024.0,
                double(peakAtEightHours) / peakAfterMinute, peakAtEnd / 1024.0,
                double(peakAtEnd) / peakAfterMinute);
    std::printf("open handles after the first minute: %lld, at the end: %lld (ratio %.2f)\n",
                (long long)handlesAfterMinute, (long long)handlesAtEnd,
                double(handlesAtEnd) / handlesAfterMinute);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Taken from the application, which has already removed Qt's own options, so the mode is at
    // position 1 even after something like -platform. With no argument value(1) is an empty string
    // and the usage text follows.
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("gaps"))
        return gaps();
    if (mode == QLatin1String("firstsound"))
        return firstSound();
    if (mode == QLatin1String("endurance") && args.size() > 2)
        return endurance(args.at(2));
    std::fprintf(stderr, "usage: %s gaps | firstsound | endurance BOOK.txt\n", argv[0]);
    // 2 stands for a wrong command line, 1 for a mode that could not be set up (no recording,
    // engine or book), and 0 for one that ran.
    return 2;
}
