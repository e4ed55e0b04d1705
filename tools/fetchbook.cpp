// qel3-fetchbook [options] URL [OUT.txt]
// qel3-fetchbook [options] --update BOOK.txt [--rebuild [--drop-missing]]
//
// Downloads a web novel whole: fetches the table of contents at URL (every page of a list
// the site splits over several), finds its chapter list, fetches the chapters politely (the fetcher
// of the browser's "下载全书", without a window) and writes them as one GB18030 book to OUT.txt, by
// default "<书名>.txt" in the current directory. An existing file is never replaced: the book gets
// "-2", "-3"... Progress goes to stderr. Started again on the same table of contents it fetches
// only what is missing (the state is kept in the state folder). Ctrl+C stops and writes the
// chapters done so far.
//
// --update BOOK.txt: a book that this tool or the browser's "下载全书" wrote remembers
// its table of contents (in the state folder, found again after the book moved). The
// table of contents is fetched again, only the new chapters are fetched and added to the
// end of the book, which is replaced whole, and "新增 N 章" or "没有新章节" is said. When
// the list changed otherwise, nothing is added ("目录有变动：…"); --rebuild then
// downloads the whole book again in its place. When the table of contents no longer lists
// some of the book's chapters, --rebuild says how many would go and changes nothing;
// --drop-missing goes ahead and keeps the old book beside it as "<书名>（旧）.txt". Two
// updates of one book never run at once: the second says that the first is running. An
// update of a book whose end the user changed adds nothing and says so.
//
// Exit status: 0 the whole book (or the update done, or nothing new); 1 some chapters
// failed (the rest is written; an update leaves the book as it was and keeps what came);
// 2 wrong use; 3 no chapter list (or the table of contents could not be fetched); 4 the
// book could not be written; 5 the table of contents changed (nothing added); 6 the
// book's source is not known; 7 the book is being updated elsewhere; 130 stopped by Ctrl+C.
//
// --clean writes the book cleaned by the 净化 rules (the shipped ones and the user's, those
// of the site too), for reading elsewhere; without it the book holds the chapters as the
// site sent them and the reader cleans them as it lays the book out.
//
// Pages whose text appears only after their scripts ran need the browser's web engine;
// this tool reads the HTML as sent and lists such chapters as failed.

#include "bookfetch/bookfetcher.h"
#include "bookfetch/bookupdater.h"
#include "bookfetch/chapterlistfetcher.h"
#include "bookfetch/fetchstate.h"
#include "core/bookfetchfiles.h"
#include "core/cleanrules.h"
#include "core/paths.h"
#include "core/safewrite.h"
#include "core/textcodec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qel3;

namespace {

enum ExitStatus {
    Complete = 0,
    SomeFailed = 1,
    WrongUse = 2,
    NoChapters = 3,
    NotWritten = 4,
    ListChanged = 5,
    NoSource = 6,
    Busy = 7,
    Interrupted = 130,
};

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString progressLine(const BookFetcher::Progress &progress)
{
    return QStringLiteral("[%1/%2] %3  %4 KB/秒  还要 %5")
        .arg(progress.done)
        .arg(progress.total)
        .arg(progress.currentTitle)
        .arg(progress.bytesPerSecond / 1024, 0, 'f', 1)
        .arg(progress.secondsLeft < 0 ? QStringLiteral("估算中")
                                      : durationText(progress.secondsLeft));
}

// Ctrl+C and SIGTERM call stop, from the event loop.
void onInterrupt(QObject *context, std::function<void()> stop)
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        stop();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Shows the chapters' progress on stderr: one line rewritten on a terminal, a line per
// chapter done elsewhere.
void showProgress(BookFetcher *fetcher, QObject *context)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    auto shownDone = std::make_shared<int>(-1);
    auto shownWait = std::make_shared<int>(0);
    QObject::connect(fetcher, &BookFetcher::progressChanged, context, [=] {
        const BookFetcher::Progress progress = fetcher->progress();
        if (progress.hostWaitSeconds != *shownWait) {
            *shownWait = progress.hostWaitSeconds;
            if (*shownWait > 0)
                say(QStringLiteral("%1网站要求等待 %2 秒…\n")
                        .arg(terminal ? QStringLiteral("\r\033[K") : QString())
                        .arg(*shownWait));
        }
        if (terminal) {
            say(QStringLiteral("\r\033[K") + progressLine(progress));
        } else if (progress.done != *shownDone) {
            *shownDone = progress.done;
            say(progressLine(progress) + '\n');
        }
    });
}

void sayFailures(const BookFetcher *fetcher)
{
    const QList<PageLink> failed = fetcher->failedChapters();
    const QStringList reasons = fetcher->failureReasons();
    for (int i = 0; i < failed.size(); ++i)
        say(QStringLiteral("没有下载到：%1（%2）%3\n")
                .arg(failed.at(i).text, failed.at(i).url.toString(), reasons.value(i)));
}

int update(QCoreApplication &app, QNetworkAccessManager *network, const FetchSettings &settings,
           const QString &stateFolder, const QString &bookPath, bool rebuild, bool dropMissing)
{
    BookUpdater updater(network);
    updater.setSettings(settings);
    updater.setStateDirectory(stateFolder);
    showProgress(updater.fetcher(), &app);
    QObject::connect(&updater, &BookUpdater::finished, &app, &QCoreApplication::quit);
    onInterrupt(&app, [&] { updater.cancel(); });
    if (rebuild)
        updater.rebuild(bookPath, dropMissing);
    else
        updater.update(bookPath);
    app.exec();
    if (::isatty(STDERR_FILENO) && updater.fetcher()->progress().total > 0)
        say(QStringLiteral("\n"));
    sayFailures(updater.fetcher());
    say(updater.message() + '\n');
    switch (updater.outcome()) {
    case BookUpdater::Outcome::Updated:
    case BookUpdater::Outcome::NoNewChapters:
    case BookUpdater::Outcome::Rebuilt:
        return Complete;
    case BookUpdater::Outcome::ListChanged:
        say(QStringLiteral("要按现在的目录重新下载整本书（替换 %1），加上 --rebuild 再运行一次。\n")
                .arg(updater.bookPath()));
        return ListChanged;
    case BookUpdater::Outcome::FewerChapters:
        say(QStringLiteral("要照样重新下载（原来的书另存为“书名（旧）.txt”），加上 --drop-missing "
                           "再运行一次。\n"));
        return ListChanged;
    case BookUpdater::Outcome::EndChanged:
        say(QStringLiteral(
            "要按目录重新下载整本书（原来的书另存一份），加上 --rebuild 再运行一次。\n"));
        return ListChanged;
    case BookUpdater::Outcome::Busy:
        return Busy;
    case BookUpdater::Outcome::NoSource:
        return NoSource;
    case BookUpdater::Outcome::NoList:
        return NoChapters;
    case BookUpdater::Outcome::NotWritten:
        return NotWritten;
    case BookUpdater::Outcome::Cancelled:
        return Interrupted;
    case BookUpdater::Outcome::ChaptersMissing:
    case BookUpdater::Outcome::Running:
        break;
    }
    return SomeFailed;
}

// Rewrites the book at path cleaned by the rules for books of host (GB18030, CR LF), and
// its source record with it, so that --update still knows it. False when it could not.
bool cleanBookFile(const QString &path, const QString &host, const QString &stateFolder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = fromGb18030(file.readAll());
    file.close();
    TextCleaning cleaning;
    cleaning.cleaner = CleanRuleStore().cleanerFor(QFileInfo(path).absoluteFilePath(), host);
    if (!cleaning.cleans())
        return true;
    QString cleaned = cleanText(text, cleaning);
    cleaned.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray bytes = toGb18030(cleaned);
    QString error;
    if (!replaceFile(path, bytes, &error)) {
        say(error + '\n');
        return false;
    }
    if (auto source = BookSource::find(stateFolder, QFileInfo(path).absoluteFilePath()))
        source->save(stateFolder, bytes);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qel3reader"));
    // Qt's own words of the help text ("Usage:", "Options:"...) in Chinese, as the rest.
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
                     QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("下载整本网络小说：目录页的网址进，一本 GB18030 文本出。"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("目录页的网址"));
    parser.addPositionalArgument(QStringLiteral("OUT.txt"),
                                 QStringLiteral("书的文件名（默认：当前文件夹里的“书名.txt”）"),
                                 QStringLiteral("[OUT.txt]"));
    const FetchSettings defaults;
    QCommandLineOption pause(QStringLiteral("pause-ms"),
                             QStringLiteral("对同一网站两次请求之间的间隔（毫秒）"),
                             QStringLiteral("ms"), QString::number(defaults.pauseMs));
    QCommandLineOption timeout(QStringLiteral("timeout-ms"),
                               QStringLiteral("等多久没有回应就算失败（毫秒）"),
                               QStringLiteral("ms"), QString::number(defaults.timeoutMs));
    QCommandLineOption deadline(
        QStringLiteral("deadline-ms"),
        QStringLiteral("一个网页最多下载多久（毫秒），到时没有下载完就算失败"),
        QStringLiteral("ms"), QString::number(defaults.deadlineMs));
    QCommandLineOption retries(QStringLiteral("retries"), QStringLiteral("失败以后重试几次"),
                               QStringLiteral("n"), QString::number(defaults.retries));
    QCommandLineOption retryWait(QStringLiteral("retry-wait-ms"),
                                 QStringLiteral("第一次重试前等多久（毫秒），以后每次加倍"),
                                 QStringLiteral("ms"), QString::number(defaults.retryWaitMs));
    QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                QStringLiteral("记下未完成的书的文件夹"), QStringLiteral("dir"));
    QCommandLineOption from(QStringLiteral("from"), QStringLiteral("从第几章开始（从 1 数起）"),
                            QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption to(QStringLiteral("to"), QStringLiteral("到第几章为止"),
                          QStringLiteral("n"));
    QCommandLineOption updateBook(
        QStringLiteral("update"),
        QStringLiteral(
            "检查这本书的目录，只下载新章节，追加到书的末尾（书是这个工具或“下载全书”下载的）"),
        QStringLiteral("BOOK.txt"));
    QCommandLineOption rebuild(
        QStringLiteral("rebuild"),
        QStringLiteral("和 --update 一起用：按现在的目录重新下载整本书，替换原来的书"));
    QCommandLineOption dropMissing(
        QStringLiteral("drop-missing"),
        QStringLiteral(
            "和 --rebuild 一起用：现在的目录少了书里的章节时也重新下载（这些章节从书里去掉，"
            "原来的书另存为“书名（旧）.txt”）"));
    QCommandLineOption clean(
        QStringLiteral("clean"),
        QStringLiteral("按净化规则去掉网站的广告行后再写书（默认照网站原样写入，由阅读器净化）"));
    parser.addOptions({pause, timeout, deadline, retries, retryWait, stateDir, from, to, updateBook,
                       rebuild, dropMissing, clean});
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    const bool updating = parser.isSet(updateBook);
    FetchSettings settings;
    bool ok[7] = {updating ? arguments.isEmpty() && !parser.isSet(from) && !parser.isSet(to)
                                 && (parser.isSet(rebuild) || !parser.isSet(dropMissing))
                           : (arguments.size() == 1 || arguments.size() == 2)
                                 && !parser.isSet(rebuild) && !parser.isSet(dropMissing),
                  true,
                  true,
                  true,
                  true,
                  true,
                  true};
    settings.pauseMs = parser.value(pause).toInt(&ok[1]);
    settings.timeoutMs = parser.value(timeout).toInt(&ok[2]);
    settings.retries = parser.value(retries).toInt(&ok[3]);
    settings.retryWaitMs = parser.value(retryWait).toInt(&ok[4]);
    const int first = parser.value(from).toInt(&ok[5]);
    settings.deadlineMs = parser.value(deadline).toInt(&ok[6]);
    const QUrl url = QUrl::fromUserInput(arguments.value(0));
    if (std::find(std::begin(ok), std::end(ok), false) != std::end(ok) || settings.pauseMs < 0
        || settings.timeoutMs <= 0 || settings.deadlineMs <= 0 || settings.retries < 0
        || settings.retryWaitMs < 0 || first < 1
        || (!updating && url.scheme() != QLatin1String("http")
            && url.scheme() != QLatin1String("https"))) {
        say(QStringLiteral("用法不对。%1\n").arg(parser.helpText().section('\n', 0, 0)));
        say(QStringLiteral("要一个 http 或 https 的目录页网址（或 --update 和书的文件名），"
                           "选项的值是不小于 0 的整数。\n"));
        return WrongUse;
    }
    const QString stateFolder = parser.isSet(stateDir) ? parser.value(stateDir)
                                                       : bookFetchStateFolder();

    QNetworkAccessManager network;
    if (updating)
        return update(app, &network, settings, stateFolder, parser.value(updateBook),
                      parser.isSet(rebuild), parser.isSet(dropMissing));

    ChapterListFetcher tableOfContents(&network);
    tableOfContents.setSettings(settings);
    QObject::connect(&tableOfContents, &ChapterListFetcher::siteAsksToWait, &app, [](int seconds) {
        say(QStringLiteral("网站要求等待 %1 秒…\n").arg(seconds));
    });
    QObject::connect(&tableOfContents, &ChapterListFetcher::finished, &app,
                     &QCoreApplication::quit);
    tableOfContents.start(url);
    app.exec();
    if (!tableOfContents.errorString().isEmpty()) {
        say(tableOfContents.errorString() + '\n');
        return NoChapters;
    }
    const ChapterList list = tableOfContents.list();
    if (list.chapters.isEmpty()) {
        say(QStringLiteral("在 %1 上没有找到章节目录。\n").arg(tableOfContents.url().toString()));
        return NoChapters;
    }
    int last = int(list.chapters.size());
    if (parser.isSet(to)) {
        bool toOk = false;
        last = std::min(last, parser.value(to).toInt(&toOk));
        if (!toOk || last < first) {
            say(QStringLiteral("章节范围不对：共有 %1 章。\n").arg(list.chapters.size()));
            return WrongUse;
        }
    }
    if (first > last) {
        say(QStringLiteral("章节范围不对：共有 %1 章。\n").arg(list.chapters.size()));
        return WrongUse;
    }

    BookJob job;
    job.tableOfContents = tableOfContents.url();
    job.title = list.bookTitle;
    job.chapters = list.chapters.mid(first - 1, last - first + 1);
    job.outputPath = arguments.size() > 1 ? arguments.at(1)
                                          : uniqueBookPath(QDir::currentPath(), list.bookTitle);
    say(QStringLiteral("《%1》：%2 章，从“%3”到“%4”\n")
            .arg(list.bookTitle.isEmpty() ? QStringLiteral("未命名") : list.bookTitle)
            .arg(job.chapters.size())
            .arg(job.chapters.first().text, job.chapters.last().text));

    BookFetcher fetcher(&network);
    fetcher.setSettings(settings);
    fetcher.setStateDirectory(stateFolder);
    showProgress(&fetcher, &app);
    bool interrupted = false;
    QObject::connect(&fetcher, &BookFetcher::finished, &app, [&](bool cancelled) {
        interrupted = cancelled;
        app.quit();
    });
    onInterrupt(&app, [&] { fetcher.cancel(); });

    fetcher.start(job);
    app.exec();
    if (::isatty(STDERR_FILENO))
        say(QStringLiteral("\n"));

    const QList<PageLink> failed = fetcher.failedChapters();
    sayFailures(&fetcher);
    if (!fetcher.errorString().isEmpty()) {
        say(fetcher.errorString() + '\n');
        return NotWritten;
    }
    const BookFetcher::Progress progress = fetcher.progress();
    if (fetcher.outputPath().isEmpty()) {
        say(QStringLiteral("一章也没有下载到，没有写书。\n"));
        return interrupted ? Interrupted : SomeFailed;
    }
    if (progress.done < progress.total)
        say(QStringLiteral("已写入 %1：%2/%3 章，书不完整（%4 章没有下载到）\n")
                .arg(fetcher.outputPath())
                .arg(progress.done)
                .arg(progress.total)
                .arg(progress.total - progress.done));
    else
        say(QStringLiteral("已写入 %1：%2/%3 章\n")
                .arg(fetcher.outputPath())
                .arg(progress.done)
                .arg(progress.total));
    if (parser.isSet(clean)
        && !cleanBookFile(fetcher.outputPath(), job.tableOfContents.host(), stateFolder)) {
        say(QStringLiteral("无法净化 %1。\n").arg(fetcher.outputPath()));
        return NotWritten;
    }
    if (interrupted) {
        say(QStringLiteral("下载被中止；再运行一次同样的命令会接着下载缺少的章节。\n"));
        return Interrupted;
    }
    return failed.isEmpty() && progress.done == progress.total ? Complete : SomeFailed;
}
