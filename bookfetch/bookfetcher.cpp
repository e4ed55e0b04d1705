/*
 * Downloads a list of chapter pages from one site and joins their texts into one book file.
 * start() takes chapters kept by an earlier run from the state folder and queues the rest; pump()
 * then launches requests as the limits on number and pace allow. Each answer returns through
 * onPage() or onScriptPage(), which marks its chapter done, failed or waiting again and calls
 * pump() once more. When the queue is empty and nothing is under way, finish() writes the book and
 * reports the end. Chapters are known by their index in one list, and a ticket ties an answer to
 * the request it belongs to.
 */
#include "bookfetch/bookfetcher.h"

#include "bookfetch/fetchstate.h"
#include "bookfetch/logging.h"
#include "bookfetch/pagerequest.h"
#include "core/safewrite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>

namespace Qel3 {

namespace {

// Limits the further addresses in Chapter::parts; the chapter's first page is not counted among
// them.
constexpr int MaxParts = 50; // pages of one chapter

enum class ChapterState { Waiting, Running, Done, Failed };

// A page decoded into mostly replacement characters, control characters or private-use
// characters (where undecodable bytes land) was not text: random or binary bytes.
bool looksLikeText(const QString &page)
{
    qsizetype bad = 0;
    for (const QChar c : page) {
        const char16_t u = c.unicode();
        if (u == 0xFFFD || (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
            || (u >= 0x7F && u < 0xA0) || (u >= 0xE000 && u < 0xF900))
            ++bad;
    }
    // A twentieth of the page may be bad, but at least 16 characters: 50 for a page of 1000, 16
    // for a page of 200. An empty page passes and is dealt with later as one without paragraphs.
    return bad <= std::max<qsizetype>(16, page.size() / 20);
}

// One chapter's progress. The link stays fixed, and its address is the key under which the text is
// kept in the state folder; the address to ask moves on with redirects and further parts.
struct Chapter
{
    PageLink link;
    QUrl address; // where it is asked for: the link, or where the site sent it
    ChapterState state = ChapterState::Waiting;
    // Counted for the page being asked for now; takePage() sets it back to 0 for each further
    // part.
    int failures = 0;
    int redirects = 0;
    bool throughScripts = false; // its text comes only after the page's scripts ran
    qint64 notBefore = 0;        // a retry waits until then
    quint64 ticket = 0;          // of the request under way; late answers of others are ignored
    ChapterText text;            // of the parts read so far, for a chapter split over pages
    QList<QUrl> parts;           // the addresses of its further parts, as they were found
    QString failure;
};

} // namespace

class BookFetcher::Private
{
public:
    Private(BookFetcher *fetcher, QNetworkAccessManager *network) : q(fetcher), network(network)
    {
        // Runs for the fetcher's whole life, so notBefore, hostFreeAt and lastStart can be
        // compared with one another. runClock is separate and restarts with each run.
        clock.start();
        wake.setSingleShot(true);
        QObject::connect(&wake, &QTimer::timeout, q, [this] { pump(); });
    }

    void pump();
    void launch(int index);
    void onPage(int index, quint64 ticket, const PageResult &result);
    void onScriptPage(int index, quint64 ticket, const QString &html);
    void takePage(int index, const QString &html, const ChapterText &page);
    void accept(int index, ChapterText text);
    void retryLater(int index, qint64 waitMs, const QString &why);
    void fail(int index, const QString &why);
    void enqueue(int index);
    void endRequest(int index);
    void finish(bool cancelled);
    void writeBook();
    bool writeWhole(const QByteArray &bytes);
    bool keepOldBook();
    BookSource sourceOf(const QList<PageLink> &held, const QStringList &boilerplate) const;
    void keepSource(const QList<PageLink> &held, const QStringList &boilerplate,
                    const QByteArray &bytes);
    void updateProgress(const QString &title = QString());
    qint64 backoff(int failures) const;

    BookFetcher *q;
    QNetworkAccessManager *network;
    FetchSettings settings;
    ScriptPageLoader *loader = nullptr;
    QString stateFolder;

    BookJob job;
    QList<Chapter> chapters;
    std::unique_ptr<FetchState> state;
    QList<int> queue; // waiting chapters, in book order
    // Holds plain page requests only. A load through the script loader counts in inFlight but has
    // no entry here.
    QHash<int, PageRequest *> requests;
    int inFlight = 0;
    qint64 lastStart = -1; // of a request to the host, on clock
    qint64 hostFreeAt = 0; // the host asked to wait until then (Retry-After)
    // Not set back by start(), so a late answer from an earlier run cannot match a chapter of the
    // new one. It begins at 1 because 0 marks a chapter not yet launched.
    quint64 nextTicket = 1;
    int requestCount = 0;
    bool running = false;

    QElapsedTimer clock;
    QTimer wake;
    QElapsedTimer runClock;
    qint64 bytesThisRun = 0;
    // Chapters taken from the state folder are left out, as they took no time and would make the
    // estimate of the time left too short.
    int doneThisRun = 0;
    Progress progress;
    QString outputPath;
    QString oldBookPath;
    QString error;
};

qint64 BookFetcher::Private::backoff(int failures) const
{
    return settings.retryPolicy().backoff(failures);
}

// Inserts at the sorted place, so a retried chapter goes before later ones: 5 put into 3, 7, 9
// lands after 3. The chapter must not be in the queue already, or it would be there twice.
void BookFetcher::Private::enqueue(int index)
{
    chapters[index].state = ChapterState::Waiting;
    queue.insert(std::lower_bound(queue.begin(), queue.end(), index), index);
}

// Starts what may start now: at most perHost requests at a time, their starts at least
// pauseMs apart, none before the host's Retry-After has passed or before a chapter's
// retry wait; then sleeps until the next one may start.
void BookFetcher::Private::pump()
{
    // A timer or posted call may still arrive after finish().
    if (!running)
        return;
    // Both must hold, since a request under way can still put its chapter back into the queue. If
    // every chapter was already kept or refused, the first call ends the run here.
    if (queue.isEmpty() && inFlight == 0) {
        finish(false);
        return;
    }
    // With a limit of 0 the loop would not run and no timer would be set, so the fetch would stand
    // still; hence at least one.
    while (inFlight < std::max(1, settings.perHost) && !queue.isEmpty()) {
        const qint64 now = clock.elapsed();
        qint64 readyAt = std::numeric_limits<qint64>::max();
        int ready = -1;
        // Takes the first chapter in book order whose wait is over. If there is none, readyAt ends
        // as the earliest time at which one will be ready.
        for (int i = 0; i < queue.size(); ++i) {
            const qint64 at = chapters.at(queue.at(i)).notBefore;
            if (at <= now) {
                ready = i;
                break;
            }
            readyAt = std::min(readyAt, at);
        }
        qint64 hostAt = hostFreeAt;
        if (lastStart >= 0)
            hostAt = std::max(hostAt, lastStart + std::max(0, settings.pauseMs));
        if (ready < 0 || now < hostAt) {
            // Last start at 5000, pause 300, now 5100: the timer is set for 200 ms. It is set for
            // at least 1 ms, and pump() works everything out afresh when it fires, so waking too
            // early does no harm.
            wake.start(int(std::max(ready < 0 ? readyAt : hostAt, now + 1) - now));
            return;
        }
        // ready is a position in the queue; takeAt() returns the chapter's index stored there.
        launch(queue.takeAt(ready));
    }
}

void BookFetcher::Private::launch(int index)
{
    Chapter &chapter = chapters[index];
    chapter.state = ChapterState::Running;
    // A new ticket for each launch makes answers to this chapter's earlier requests void.
    chapter.ticket = nextTicket++;
    lastStart = clock.elapsed();
    ++inFlight;
    progress.hostWaitSeconds = 0;
    ++requestCount;
    updateProgress(chapter.link.text);

    const quint64 ticket = chapter.ticket;
    if (chapter.throughScripts && loader) {
        // The web engine has no timeout of its own here: the answer that comes too late
        // is ignored, and the chapter counts as failed once.
        QPointer<BookFetcher> guard(q);
        // This timer is not stopped when the answer comes, so it tests two things: the state is no
        // longer Running once the answer was taken, and the ticket differs once the chapter was
        // launched again. value() also copes with a shorter chapter list after another start().
        QTimer::singleShot(std::max(1, settings.timeoutMs), q, [this, index, ticket] {
            if (chapters.value(index).ticket == ticket
                && chapters.at(index).state == ChapterState::Running) {
                endRequest(index);
                retryLater(index, backoff(chapters.at(index).failures + 1),
                           QStringLiteral("等待网页的脚本超时"));
                pump();
            }
        });
        // Answered later, never inside launch(), however the loader calls back.
        loader->load(chapter.address, [this, guard, index, ticket](const QString &html) {
            // The loader may call back after the fetcher is gone, so the guard is tested before
            // anything of this object is touched.
            if (guard)
                QTimer::singleShot(
                    0, q, [this, index, ticket, html] { onScriptPage(index, ticket, html); });
        });
        return;
    }
    auto *request = new PageRequest(
        network, chapter.address, job.tableOfContents, settings.timeoutMs,
        [this, index, ticket](const PageResult &result) { onPage(index, ticket, result); }, q);
    request->setDeadline(settings.deadlineMs);
    requests.insert(index, request);
}

// Frees the slot of a request that ended. deleteLater() is used because this can run inside the
// request's own callback, where deleting it at once would pull the object from under its caller.
void BookFetcher::Private::endRequest(int index)
{
    --inFlight;
    if (PageRequest *request = requests.take(index))
        request->deleteLater();
}

void BookFetcher::Private::onPage(int index, quint64 ticket, const PageResult &result)
{
    if (!running || chapters.value(index).ticket != ticket)
        return;
    // The slot is given back before the answer is judged, because each branch below either settles
    // the chapter or queues it for a new launch.
    endRequest(index);
    bytesThisRun += result.body.size();
    Chapter &chapter = chapters[index];
    const int status = result.status;

    const RedirectStep redirect = redirectStep(result, job.tableOfContents, chapter.redirects);
    if (redirect == RedirectStep::OtherSite) {
        fail(index, QStringLiteral("网站把这一章转到了别的网站（%1），没有跟过去")
                        .arg(whereTo(result.redirect)));
    } else if (redirect == RedirectStep::TooMany) {
        fail(index, QStringLiteral("网站转来转去，超过了 %1 次").arg(kMaxRedirects));
    } else if (redirect == RedirectStep::Follow) {
        // A redirect goes back through the queue, so the pause between requests holds for it too;
        // it has its own count and does not use up a retry.
        ++chapter.redirects;
        chapter.address = result.redirect;
        enqueue(index);
    } else if (status == 429 || status == 503) {
        // The host asks everyone to wait, not only this chapter.
        const qint64 asked = settings.retryPolicy().askedWait(result);
        // A negative value means the answer named no usable wait. The backoff is asked for
        // failures + 1 because retryLater() raises the count only afterwards.
        const qint64 wait = asked >= 0 ? asked : backoff(chapter.failures + 1);
        // The later time wins, so a short wait cannot cut off a longer one asked for before.
        hostFreeAt = std::max(hostFreeAt, clock.elapsed() + wait);
        if (asked >= 0) {
            // Rounded up to whole seconds: 1500 ms shows as 2.
            progress.hostWaitSeconds = int((wait + 999) / 1000);
            updateProgress();
        }
        retryLater(index, wait, QStringLiteral("网站忙（%1）").arg(status));
    } else if (status == 0) {
        retryLater(index, backoff(chapter.failures + 1),
                   result.error.isEmpty() ? QStringLiteral("没有回应") : result.error);
    } else if (status >= 500 || status == 408) {
        // Server errors and a request timeout may pass, so they are tried again; what remains from
        // 300 up, such as 404, fails at once.
        retryLater(index, backoff(chapter.failures + 1),
                   QStringLiteral("网站出错（%1）").arg(status));
    } else if (status >= 300) {
        fail(index, QStringLiteral("网页打不开（%1）").arg(status));
    } else {
        const QString html = decodeHtml(result.body, result.contentType);
        const bool text = looksLikeText(html);
        const ChapterText page = text ? extractChapterText(html) : ChapterText();
        if (!text) {
            retryLater(index, backoff(chapter.failures + 1),
                       QStringLiteral("网页不是文字（多半是乱码或二进制数据）"));
        } else if (chapter.parts.isEmpty() && page.paragraphs.isEmpty()) {
            // A first page without paragraphs may be filled in by its scripts, so it is asked for
            // again through the loader without counting a failure. The flag stays set, so the
            // chapter's further parts and later retries go that way too. An empty further part
            // does not come here: takePage() ends the chapter with what it has.
            if (loader) {
                chapter.throughScripts = true;
                enqueue(index);
            } else {
                fail(index, QStringLiteral("网页里没有正文"));
            }
        } else {
            takePage(index, html, page);
        }
    }
    // Every outcome leads here, to use the free slot or, after the last chapter, to end the run.
    pump();
}

// Adds a page's text to its chapter; a chapter the site splits over pages goes on with
// its next part (on the same site, each address once), else it is done.
void BookFetcher::Private::takePage(int index, const QString &html, const ChapterText &page)
{
    Chapter &chapter = chapters[index];
    if (chapter.text.heading.isEmpty())
        chapter.text.heading = page.heading;
    chapter.text.paragraphs += page.paragraphs;
    const QUrl next = page.paragraphs.isEmpty() ? QUrl()
                                                : chapterContinuation(html, chapter.address);
    // The tests against the first page and the parts already found keep pages that link back to
    // each other from going round for ever. The first page's address is compared without the
    // fragment.
    if (next.isValid() && onSameSite(next, job.tableOfContents) && chapter.parts.size() < MaxParts
        && next.adjusted(QUrl::RemoveFragment) != chapter.link.url
        && !chapter.parts.contains(next)) {
        chapter.parts.append(next);
        chapter.address = next;
        // Each part gets its own full set of retries and redirects.
        chapter.failures = 0;
        chapter.redirects = 0;
        enqueue(index);
        return;
    }
    accept(index, chapter.text);
}

void BookFetcher::Private::onScriptPage(int index, quint64 ticket, const QString &html)
{
    // The state is tested as well as the ticket: after a timeout the chapter waits for its retry
    // still carrying the old ticket, and the late page must not be taken then.
    if (!running || chapters.value(index).ticket != ticket
        || chapters.at(index).state != ChapterState::Running)
        return;
    endRequest(index);
    // The loader hands over decoded text, so this adds characters rather than bytes received.
    bytesThisRun += html.size();
    const ChapterText page = extractChapterText(html);
    if (chapters.at(index).parts.isEmpty() && page.paragraphs.isEmpty())
        fail(index, QStringLiteral("网页里没有正文，运行网页的脚本以后也没有"));
    else
        takePage(index, html, page);
    pump();
}

void BookFetcher::Private::accept(int index, ChapterText text)
{
    Chapter &chapter = chapters[index];
    // Kept at once, chapter by chapter, so an interrupted run loses only what was under way. If
    // keeping fails, the text still goes into this run's book from memory.
    if (state && !state->keepChapter(chapter.link.url, text))
        qCWarning(lcBookFetch, "The fetched chapter could not be kept in the state folder %s",
                  qPrintable(stateFolder));
    chapter.text = std::move(text);
    chapter.state = ChapterState::Done;
    ++doneThisRun;
    updateProgress();
}

void BookFetcher::Private::retryLater(int index, qint64 waitMs, const QString &why)
{
    Chapter &chapter = chapters[index];
    // The count before this failure is tested, then raised. On a first failure retriesAfter() gets
    // 0, while the caller has already worked out the wait for failure 1.
    if (!settings.retryPolicy().retriesAfter(chapter.failures++)) {
        fail(index, why);
        return;
    }
    chapter.notBefore = clock.elapsed() + waitMs;
    enqueue(index);
}

// Gives the chapter up for this run. It must not be in the queue, from which nothing is removed
// here; the other chapters go on.
void BookFetcher::Private::fail(int index, const QString &why)
{
    chapters[index].state = ChapterState::Failed;
    chapters[index].failure = why;
    updateProgress();
}

void BookFetcher::Private::updateProgress(const QString &title)
{
    progress.total = int(chapters.size());
    progress.done = int(std::count_if(chapters.cbegin(), chapters.cend(), [](const Chapter &c) {
        return c.state == ChapterState::Done;
    }));
    // A null title, the default, keeps the last one shown.
    if (!title.isNull())
        progress.currentTitle = title;
    const double seconds = runClock.isValid() ? runClock.elapsed() / 1000.0 : 0;
    progress.bytesPerSecond = seconds > 0 ? bytesThisRun / seconds : 0;
    const qsizetype left = std::count_if(chapters.cbegin(), chapters.cend(), [](const Chapter &c) {
        return c.state == ChapterState::Waiting || c.state == ChapterState::Running;
    });
    // Time per finished chapter times those left, rounded: 20 s for 10 chapters with 5 left gives
    // 10 s. Before the first one is finished the value is -1, for unknown.
    progress.secondsLeft = doneThisRun > 0 ? int(seconds / doneThisRun * left + 0.5) : -1;
    // After the run there is nothing to estimate: 0 if no chapter is left waiting, -1 if the run
    // was cut short. Failed chapters do not count as left.
    if (!running)
        progress.secondsLeft = left == 0 ? 0 : -1;
    emit q->progressChanged();
}

void BookFetcher::Private::finish(bool cancelled)
{
    // Cleared first, so that an answer set off by abort() is dropped in onPage() and cannot change
    // the table of requests during the loop below.
    running = false;
    wake.stop();
    for (PageRequest *request : std::as_const(requests)) {
        request->abort();
        request->deleteLater();
    }
    requests.clear();
    inFlight = 0;
    for (int i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i).state == ChapterState::Running)
            chapters[i].state = ChapterState::Waiting;
    }
    queue.clear();
    // Done after a cancel as well, so a new book holds the chapters fetched until then.
    writeBook();
    const bool complete = std::all_of(chapters.cbegin(), chapters.cend(), [](const Chapter &c) {
        return c.state == ChapterState::Done;
    });
    // The kept chapters are given up only when all are in a book that was written without error;
    // otherwise the next start() can go on from them.
    if (state && complete && error.isEmpty())
        state->remove();
    updateProgress();
    emit q->finished(cancelled);
}

// The book: every chapter done so far, in book order, without the lines the site repeats
// in most chapters, as GB18030. Written as a new file, or over our own unfinished book;
// an update or a rebuild only when every chapter is done.
void BookFetcher::Private::writeBook()
{
    error.clear();
    const bool whole = job.write != BookJob::Write::NewBook;
    // Leaves without setting an error: the existing book stays untouched, and the failed chapters
    // tell why.
    if (whole && std::any_of(chapters.cbegin(), chapters.cend(), [](const Chapter &c) {
            return c.state != ChapterState::Done;
        }))
        return;
    QList<ChapterText> texts;
    QList<PageLink> held;
    for (const Chapter &chapter : std::as_const(chapters)) {
        if (chapter.state != ChapterState::Done)
            continue;
        ChapterText text = chapter.text;
        // The name in the table of contents goes before the page's own heading. With neither, the
        // chapter gets its place among those written, so the third one becomes 3.
        if (!chapter.link.text.isEmpty())
            text.heading = chapter.link.text;
        else if (text.heading.isEmpty())
            text.heading = QString::number(texts.size() + 1);
        texts.append(std::move(text));
        held.append(chapter.link);
    }
    if (texts.isEmpty())
        return;
    std::optional<BookSource> source;
    if (job.write == BookJob::Write::Append) {
        // The earlier record supplies the chapters already in the book and the repeated lines
        // found before, so without it nothing is appended.
        source = BookSource::find(stateFolder, job.outputPath);
        if (!source) {
            error = QStringLiteral("不知道《%1》是从哪里下载的，没有追加新章节").arg(job.title);
            return;
        }
    }
    const QStringList boilerplate = removeBoilerplate(texts,
                                                      source ? source->boilerplate : QStringList());
    QString book;
    for (const ChapterText &text : std::as_const(texts))
        book += formatChapter(text.heading, text.paragraphs);
    QStringEncoder encoder("GB18030");
    QByteArray bytes = encoder.encode(book);

    if (job.write == BookJob::Write::Append) {
        QFile file(job.outputPath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("无法读取文件：%1").arg(job.outputPath);
            return;
        }
        // The old bytes are carried over undecoded, and the whole file is written anew with the
        // new chapters behind them. A line end is added where the old text lacks one, so the first
        // new heading starts on its own line.
        QByteArray old = file.readAll();
        if (!old.isEmpty() && !old.endsWith('\n'))
            old += "\r\n";
        bytes.prepend(old);
        // Old chapters first, to match their order in the file.
        held = source->chapters + held;
    }
    // An update or a rebuild changes the book and then its record: the record-to-be is
    // kept first, so that a crash between the two leaves a pair the next run can finish.
    const bool pending = job.write != BookJob::Write::NewBook;
    if (pending) {
        BookSource next = sourceOf(held, boilerplate);
        // sourceOf() fills in outputPath, which is still empty here because writeWhole() sets it
        // only after success.
        next.bookPath = job.outputPath;
        if (!next.savePending(stateFolder, bytes)) {
            error = QStringLiteral("无法在记录文件夹里记下这次更新：%1").arg(stateFolder);
            return;
        }
    }
    // Once the book is written the final record takes its place; if writing failed, the book did
    // not change and the pending record must go.
    if (writeWhole(bytes))
        keepSource(held, boilerplate, bytes);
    else if (pending)
        BookSource::dropPending(stateFolder, job.outputPath);
}

bool BookFetcher::Private::writeWhole(const QByteArray &bytes)
{
    if (job.write != BookJob::Write::NewBook) {
        // The copy of the old book comes first, and if it cannot be made the book is not replaced.
        if (job.write == BookJob::Write::Replace && job.keepOldBook && !keepOldBook())
            return false;
        if (!replaceFile(job.outputPath, bytes, &error))
            return false;
        outputPath = job.outputPath;
        return true;
    }
    // A book this fetcher began in an earlier run is written over in place. Without one a new file
    // is created, and its path is taken from what createNewFile() reports, not from the job.
    const QString own = state ? state->ownBook() : QString();
    bool written = false;
    if (!own.isEmpty()) {
        written = replaceFile(own, bytes, &error);
        if (written)
            outputPath = own;
    } else if (job.outputPath.isEmpty()) {
        error = QStringLiteral("没有给出书的文件名");
    } else {
        QString created;
        written = createNewFile(job.outputPath, bytes, &created, &error);
        if (written)
            outputPath = created;
    }
    if (written && state && !state->keepBook(outputPath, bytes))
        qCWarning(lcBookFetch, "The book's record could not be kept in the state folder %s",
                  qPrintable(stateFolder));
    return written;
}

bool BookFetcher::Private::keepOldBook()
{
    QFile file(job.outputPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取文件：%1").arg(job.outputPath);
        return false;
    }
    const QByteArray old = file.readAll();
    const QFileInfo info(job.outputPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // novel.txt is copied to novel（旧）.txt, and a.b.txt to a.b（旧）.txt, as only the last suffix is
    // split off.
    const QString name = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
                         + QStringLiteral("（旧）") + suffix;
    return createNewFile(name, old, &oldBookPath, &error);
}

BookSource BookFetcher::Private::sourceOf(const QList<PageLink> &held,
                                          const QStringList &boilerplate) const
{
    BookSource source;
    source.bookPath = outputPath;
    source.tableOfContents = job.tableOfContents;
    source.title = job.title;
    source.chapters = held;
    source.boilerplate = boilerplate;
    return source;
}

void BookFetcher::Private::keepSource(const QList<PageLink> &held, const QStringList &boilerplate,
                                      const QByteArray &bytes)
{
    BookSource source = sourceOf(held, boilerplate);
    // The book is already in place by now, so a failure here is only logged.
    if (!source.save(stateFolder, bytes))
        qCWarning(lcBookFetch, "The book's source could not be kept in the state folder %s",
                  qPrintable(stateFolder));
}

BookFetcher::BookFetcher(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, network))
{
}

// Stops the requests while d still exists: their callbacks use it, and it is destroyed before the
// QObject part of the fetcher.
BookFetcher::~BookFetcher()
{
    for (PageRequest *request : std::as_const(d->requests))
        request->abort();
}

void BookFetcher::setSettings(const FetchSettings &settings)
{
    // pump() and launch() read the settings each time, so a change during a run holds from the
    // next request on.
    d->settings = settings;
}

FetchSettings BookFetcher::settings() const
{
    return d->settings;
}

void BookFetcher::setScriptPageLoader(ScriptPageLoader *loader)
{
    // Only the pointer is kept, so the loader must live for as long as chapters may be launched.
    d->loader = loader;
}

void BookFetcher::setStateDirectory(const QString &directory)
{
    d->stateFolder = directory;
}

RetryPolicy FetchSettings::retryPolicy() const
{
    return {retries, retryWaitMs, maxRetryAfterMs};
}

// Tells what an earlier run left behind without fetching anything. The done chapters are given as
// positions in the job's list; without a state folder the result is empty.
UnfinishedBook unfinishedBook(const QString &stateFolder, const BookJob &job)
{
    UnfinishedBook found;
    if (stateFolder.isEmpty())
        return found;
    const FetchState state(stateFolder, job.tableOfContents);
    found.bookPath = state.ownBook();
    for (qsizetype i = 0; i < job.chapters.size(); ++i) {
        if (state.chapter(job.chapters.at(i).url))
            found.doneChapters.append(i);
    }
    return found;
}

// Prepares the run and returns; requests begin from the event loop.
void BookFetcher::start(const BookJob &job)
{
    if (d->running) {
        qCWarning(lcBookFetch, "BookFetcher::start: a book is being fetched already");
        return;
    }
    d->job = job;
    d->job.tableOfContents = job.tableOfContents.adjusted(QUrl::RemoveFragment);
    d->chapters.clear();
    d->queue.clear();
    d->outputPath.clear();
    d->oldBookPath.clear();
    d->error.clear();
    d->hostFreeAt = 0;
    d->lastStart = -1;
    d->requestCount = 0;
    d->state = std::make_unique<FetchState>(d->stateFolder, d->job.tableOfContents);
    for (const PageLink &link : job.chapters) {
        Chapter chapter;
        chapter.link = link;
        chapter.address = link.url;
        // Asked before the site is checked, so a kept text is used and needs no request.
        if (std::optional<ChapterText> kept = d->state->chapter(link.url)) {
            chapter.text = std::move(*kept);
            chapter.state = ChapterState::Done;
        } else if (!onSameSite(link.url, d->job.tableOfContents)) {
            // A chapter on another site fails from the outset and is not requested; retryFailed()
            // passes over it for the same reason.
            chapter.state = ChapterState::Failed;
            chapter.failure = QStringLiteral("不在目录页的网站上，没有下载");
        }
        d->chapters.append(chapter);
    }
    d->state->forgetEarlierChapters(); // the chapters hold them now
    // Appending by rising index gives the sorted queue that enqueue() relies on.
    for (int i = 0; i < d->chapters.size(); ++i) {
        if (d->chapters.at(i).state == ChapterState::Waiting)
            d->queue.append(i);
    }
    d->running = true;
    d->runClock.start();
    d->bytesThisRun = 0;
    d->doneThisRun = 0;
    d->progress = {};
    d->updateProgress();
    // Posted, so finished() cannot arrive before start() has returned, even when nothing is left
    // to fetch.
    QTimer::singleShot(0, this, [this] { d->pump(); });
}

// Ends the run before returning: the book is written and finished(true) sent from within this
// call.
void BookFetcher::cancel()
{
    if (d->running)
        d->finish(true);
}

// Runs the failed chapters again within the same job; those done keep their texts, and a wait the
// host asked for still holds.
void BookFetcher::retryFailed()
{
    if (d->running)
        return;
    for (int i = 0; i < d->chapters.size(); ++i) {
        Chapter &chapter = d->chapters[i];
        if (chapter.state != ChapterState::Failed
            || !onSameSite(chapter.link.url, d->job.tableOfContents))
            continue;
        chapter.failures = 0;
        chapter.redirects = 0;
        chapter.notBefore = 0;
        chapter.address = chapter.link.url;
        // The chapter begins again at its first page, so parts and text read before must go, or
        // its paragraphs would appear twice.
        chapter.parts.clear();
        chapter.text = {};
        chapter.failure.clear();
        d->enqueue(i);
    }
    // With nothing to retry no run starts, and finished() is not sent.
    if (d->queue.isEmpty())
        return;
    d->running = true;
    d->runClock.start();
    d->bytesThisRun = 0;
    d->doneThisRun = 0;
    d->updateProgress();
    QTimer::singleShot(0, this, [this] { d->pump(); });
}

bool BookFetcher::isRunning() const
{
    return d->running;
}

BookFetcher::Progress BookFetcher::progress() const
{
    return d->progress;
}

QList<PageLink> BookFetcher::failedChapters() const
{
    QList<PageLink> failed;
    for (const Chapter &chapter : std::as_const(d->chapters)) {
        if (chapter.state == ChapterState::Failed)
            failed.append(chapter.link);
    }
    return failed;
}

// In the same order as failedChapters(), so the two lists can be read side by side.
QStringList BookFetcher::failureReasons() const
{
    QStringList reasons;
    for (const Chapter &chapter : std::as_const(d->chapters)) {
        if (chapter.state == ChapterState::Failed)
            reasons.append(chapter.failure);
    }
    return reasons;
}

QString BookFetcher::outputPath() const
{
    return d->outputPath;
}

QString BookFetcher::oldBookPath() const
{
    return d->oldBookPath;
}

// Gives the two largest units and drops the rest: 3725 is 1 hour 2 minutes, 125 is 2 minutes 5
// seconds. The -1 that stands for an unknown time has no special case here.
QString durationText(int seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1 小时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 秒").arg(seconds);
}

QString BookFetcher::errorString() const
{
    return d->error;
}

// Counts each launch since start(), including retries, redirects, further parts and script loads;
// retryFailed() adds to it.
int BookFetcher::requestCount() const
{
    return d->requestCount;
}

} // namespace Qel3
