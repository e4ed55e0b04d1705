#include "bookfetch/bookfetcher.h"
#include "bookfetch/webbook.h"
#include "browser/bookdownload/bookdialog.h"
#include "browser/bookdownload/bookdownloads.h"
#include "browser/bookdownload/booklistwatcher.h"
#include "browser/bookdownload/bookprogress.h"
#include "browser/browser.h"
#include "browser/browserplugin.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"
#include "browser/window/toolbarimage.h"
#include "browserlink/browserhost.h"
#include "platform/messagebox.h"
#include "platform/registry.h"

#include "bookfetch/novelsite.h"
#include "support/browsertestkit.h"
#include "support/fakesound.h"
#include "support/loopbackguard.h"
#include "support/loopbackhttpserver.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <atomic>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// The reader side: what the download asks of it, in order, with the page sound between.
class RecordingHost : public BoxesHost
{
public:
    explicit RecordingHost(FakeSoundBackend *sound) : m_sound(sound) {}
    void openDownloadedBook(const QString &path) override
    {
        calls << QStringLiteral("open:") + path;
        m_soundsAtOpen = m_sound->played().size();
    }
    void showReaderWindow() override
    {
        const bool sound = m_sound->played().size() == m_soundsAtOpen + 1;
        calls << (sound ? QStringLiteral("show") : QStringLiteral("show without sound"));
    }
    void playPageSound() override { m_sound->pageSound()->play(); }
    void setBackgroundTaskTip(const QString &line) override { tips << line; }
    void reloadUpdatedBook(const QString &path) override
    {
        calls << QStringLiteral("reload:") + path;
    }

    QStringList opened() const
    {
        QStringList paths;
        for (const QString &call : calls) {
            if (call.startsWith(QLatin1String("open:")))
                paths << call.mid(5);
        }
        return paths;
    }

    QStringList calls;
    QStringList tips;

private:
    FakeSoundBackend *m_sound;
    qsizetype m_soundsAtOpen = 0;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The whole-book download of the browser: its question, its window, its end in the
// reader, cancel and resume, and the exit, against a generated site on a local server.
class TestBookDownload : public QObject
{
    Q_OBJECT

public:
    // Called by QTEST_MAIN before the application is made.
    static void initMain();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void speedAndTimeLeft_data();
    void speedAndTimeLeft();
    void progressSaysTheSiteAskedToWait();
    void dialogDefaultsAndRange();
    void dialogNeverOverwrites();
    void requestPauseFromTheStore_data();
    void requestPauseFromTheStore();
    void requestPauseIsRememberedAndUsed();

    void buttonFollowsThePage_data();
    void buttonFollowsThePage();
    void downloadOpensTheBookInTheReader();
    void downloadGoesOnWhenTheBrowserWindowCloses();
    void failuresAreListedAndRetried();
    void cancelKeepsWhatIsDoneAndResumes();
    void exitStopsTheDownload();
    void twoQueuedFromOneSite();
    void updateOfADownloadedBook();
    void shrunkListAsksBeforeDroppingChapters();

private:
    ChapterList listOf(const NovelSite &site) const;
    // Offers the site's book and answers the dialog with yes.
    void startDownload(const NovelSite &site);
    QString registryStore() const { return m_dir.filePath("HKEY_CURRENT_USER.reg"); }

    QTemporaryDir m_dir;
    // The registry every host lends the browser, and the host before the first test's.
    Registry m_registry;
    BoxesHost m_firstHost;
    std::unique_ptr<Browser> m_browser;
    QString m_oldCurrent;
    LoopbackHttpServer *m_server = nullptr;
    FakeSoundBackend *m_sound = nullptr;
    RecordingHost *m_host = nullptr;
    QList<MessageBoxRequest> m_boxes;
    // What the host lends the browser: every box recorded, none on screen.
    const MessageBoxes m_messageBoxes{recordInto(&m_boxes)};
};

void TestBookDownload::initMain()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void TestBookDownload::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_firstHost.lentRegistry = &m_registry;
    m_browser = std::make_unique<Browser>(m_firstHost, m_dir.filePath("browser"));
    m_browser->profile()->setUrlRequestInterceptor(new LoopbackGuard(this));
    m_oldCurrent = QDir::currentPath();
    m_browser->registry().setStorePath(HKEY_CURRENT_USER, registryStore());
}

void TestBookDownload::init()
{
    // Books are written where taken pages are: the current directory, one per test.
    static int round = 0;
    const QString folder = m_dir.filePath(QStringLiteral("books%1").arg(++round));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
    // Unfinished downloads are kept per table of contents, whose address names the
    // server's port: one left by an earlier test or run on the same port would be resumed.
    QVERIFY(QDir(BookDownloads::stateFolder()).removeRecursively());
    m_server = new LoopbackHttpServer(this);
    QVERIFY(m_server->start());
    m_sound = new FakeSoundBackend;
    m_host = new RecordingHost(m_sound);
    m_host->boxes = &m_messageBoxes;
    m_host->lentRegistry = &m_registry;
    m_browser->setHost(m_host);
    m_boxes.clear();
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.retries = 0;
    settings.retryWaitMs = 50;
    settings.timeoutMs = 5000;
    m_browser->bookDownloads()->setSettings(settings);
    // The user chose no pause between requests, so the downloads here go at full speed.
    QFile::remove(registryStore());
    QVERIFY(saveRequestPause(m_browser->registry(), 0));
}

void TestBookDownload::cleanup()
{
    m_browser->stopBookDownloads();
    m_browser->setBookDialogRunner({});
    m_browser->setHost(nullptr);
    delete m_host;
    delete m_sound;
    delete m_server;
    QDir::setCurrent(m_oldCurrent);
}

ChapterList TestBookDownload::listOf(const NovelSite &site) const
{
    const QUrl toc = m_server->url(site.tocPath());
    return findChapterList(decodeHtml(site.tocPage(), site.contentType()), toc);
}

void TestBookDownload::startDownload(const NovelSite &site)
{
    m_browser->setBookDialogRunner([](BookDownloadDialog &) { return true; });
    m_browser->bookDownloads()->offer(nullptr, m_server->url(site.tocPath()), listOf(site));
}

void TestBookDownload::speedAndTimeLeft_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("speedText");
    QTest::addColumn<QString>("timeText");
    QTest::newRow("unknown") << 0.0 << -1 << QStringLiteral("0 B/秒")
                             << QStringLiteral("正在估算剩余时间");
    QTest::newRow("seconds") << 820.4 << 45 << QStringLiteral("820 B/秒")
                             << QStringLiteral("剩余约 45 秒");
    QTest::newRow("minutes") << 36044.8 << 130 << QStringLiteral("35.2 KB/秒")
                             << QStringLiteral("剩余约 2 分 10 秒");
    QTest::newRow("hours") << 1572864.0 << 3900 << QStringLiteral("1.5 MB/秒")
                           << QStringLiteral("剩余约 1 小时 5 分");
}

void TestBookDownload::speedAndTimeLeft()
{
    QFETCH(double, speed);
    QFETCH(int, seconds);
    QFETCH(QString, speedText);
    QFETCH(QString, timeText);
    QCOMPARE(formatSpeed(speed), speedText);
    QCOMPARE(formatTimeLeft(seconds), timeText);
}

// A site's Retry-After wait is shown while it lasts, in place of the chapter being fetched.
void TestBookDownload::progressSaysTheSiteAskedToWait()
{
    BookProgressWindow window;
    window.startBook(QStringLiteral("山中岁月"), QDir::current().filePath("山中岁月.txt"));
    BookFetcher::Progress progress;
    progress.total = 12;
    progress.currentTitle = QStringLiteral("第3章");
    progress.hostWaitSeconds = 120;
    window.showProgress(progress);
    QCOMPARE(window.currentLabel()->text(), QStringLiteral("网站要求等待 120 秒…"));
    progress.hostWaitSeconds = 0;
    window.showProgress(progress);
    QCOMPARE(window.currentLabel()->text(), QStringLiteral("正在下载：第3章"));
}

void TestBookDownload::dialogDefaultsAndRange()
{
    NovelSite site;
    site.chapterCount = 12;
    const ChapterList list = listOf(site);
    QCOMPARE(list.chapters.size(), 12);
    BookDownloadDialog dialog(m_browser->registry(), m_server->url(site.tocPath()), list,
                              QDir::currentPath());

    QCOMPARE(dialog.titleEdit()->text(), site.bookTitle());
    QCOMPARE(dialog.findChild<QLabel *>("lblChapterCount")->text(), QStringLiteral("共 12 章"));
    QCOMPARE(dialog.findChild<QLabel *>("lblFirstChapter")->text(), site.chapterTitle(0));
    QCOMPARE(dialog.findChild<QLabel *>("lblLastChapter")->text(), site.chapterTitle(11));
    QCOMPARE(dialog.firstChapter(), 1);
    QCOMPARE(dialog.lastChapter(), 12);
    QCOMPARE(dialog.findChild<QPushButton *>("cmdStart")->text(), QStringLiteral("下载 12 章"));
    QCOMPARE(dialog.outputPath(), QDir::current().filePath(site.bookTitle() + ".txt"));
    QCOMPARE(dialog.pathLabel()->text(), QDir::toNativeSeparators(dialog.outputPath()));

    // The range cannot turn round or leave the list.
    dialog.fromBox()->setValue(5);
    dialog.toBox()->setValue(3);
    QCOMPARE(dialog.lastChapter(), 5);
    dialog.toBox()->setValue(40);
    QCOMPARE(dialog.lastChapter(), 12);
    dialog.toBox()->setValue(9);
    dialog.fromBox()->setValue(11);
    QCOMPARE(dialog.firstChapter(), 9);
    dialog.setRange(4, 7);
    QCOMPARE(dialog.findChild<QPushButton *>("cmdStart")->text(), QStringLiteral("下载 4 章"));

    const BookJob job = dialog.job();
    QCOMPARE(job.tableOfContents, m_server->url(site.tocPath()));
    QCOMPARE(job.title, site.bookTitle());
    QCOMPARE(job.chapters.size(), 4);
    QCOMPARE(job.chapters.first().text, site.chapterTitle(3));
    QCOMPARE(job.chapters.last().text, site.chapterTitle(6));

    // A title typed by the user names the file.
    dialog.setTitle(QStringLiteral("  山中 岁月 "));
    QCOMPARE(dialog.job().title, QStringLiteral("山中 岁月"));
    QCOMPARE(dialog.outputPath(), QDir::current().filePath(QStringLiteral("山中 岁月.txt")));
}

void TestBookDownload::dialogNeverOverwrites()
{
    NovelSite site;
    site.chapterCount = 5;
    const QString folder = QDir::currentPath();
    QFile taken(folder + "/" + site.bookTitle() + ".txt");
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    BookDownloadDialog dialog(m_browser->registry(), m_server->url(site.tocPath()), listOf(site),
                              folder);
    QCOMPARE(dialog.outputPath(), folder + "/" + site.bookTitle() + "-2.txt");
    QVERIFY(dialog.pathLabel()->text().endsWith(site.bookTitle() + "-2.txt"));

    dialog.setTitle(QStringLiteral("../outside"));
    QCOMPARE(QFileInfo(dialog.outputPath()).absolutePath(), folder);
}

void TestBookDownload::requestPauseFromTheStore_data()
{
    QTest::addColumn<QString>("stored"); // as a person may write it; null: nothing stored
    QTest::addColumn<int>("pause");
    QTest::newRow("nothing stored") << QString() << 300;
    QTest::newRow("a number") << QStringLiteral("1200") << 1200;
    QTest::newRow("blanks around") << QStringLiteral(" 800 ") << 800;
    QTest::newRow("none") << QStringLiteral("0") << 0;
    QTest::newRow("not a number") << QStringLiteral("快") << 300;
    QTest::newRow("negative") << QStringLiteral("-5") << 0;
    QTest::newRow("too long") << QStringLiteral("99999999999") << 10000;
}

// The dialog offers the pause kept in the registry store, within what its box allows.
void TestBookDownload::requestPauseFromTheStore()
{
    QFETCH(QString, stored);
    QFETCH(int, pause);
    QVERIFY(QFile::remove(registryStore()));
    if (!stored.isNull()) {
        QCOMPARE(m_browser->registry().WriteRegistryString(
                     HKEY_CURRENT_USER, QStringLiteral("Software\\Qel3 Reader\\Book Download"),
                     QStringLiteral("Request Pause"), stored),
                 ERROR_SUCCESS);
    }
    NovelSite site;
    site.chapterCount = 5;
    BookDownloadDialog dialog(m_browser->registry(), m_server->url(site.tocPath()), listOf(site),
                              QDir::currentPath());
    QCOMPARE(dialog.pauseBox()->value(), pause);
    QCOMPARE(dialog.requestPause(), pause);
    QCOMPARE(dialog.pauseBox()->minimum(), 0);
    QCOMPARE(dialog.pauseBox()->maximum(), 10000);
}

// The pause chosen in the dialog paces the download and is offered the next time; a
// dialog answered no keeps nothing.
void TestBookDownload::requestPauseIsRememberedAndUsed()
{
    QVERIFY(QFile::remove(registryStore()));
    NovelSite site;
    site.chapterCount = 3;
    site.serve(*m_server);
    const QUrl toc = m_server->url(site.tocPath());
    BookDownloads *downloads = m_browser->bookDownloads();

    m_browser->setBookDialogRunner([](BookDownloadDialog &dialog) {
        dialog.pauseBox()->setValue(50);
        return false;
    });
    downloads->offer(nullptr, toc, listOf(site));
    QVERIFY(!downloads->isRunning());
    QCOMPARE(BookDownloadDialog(m_browser->registry(), toc, listOf(site), QDir::currentPath())
                 .requestPause(),
             300);

    constexpr int chosen = 700;
    m_browser->setBookDialogRunner([](BookDownloadDialog &dialog) {
        dialog.pauseBox()->setValue(chosen);
        return true;
    });
    downloads->offer(nullptr, toc, listOf(site));
    QVERIFY(downloads->isRunning());
    QCOMPARE(downloads->fetcher()->settings().pauseMs, chosen);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    QCOMPARE(fileBytes(m_host->opened().first()), site.book());
    // On the server's clock: each chapter asked for the pause after the one before. The
    // server notes a request when its thread gets to it, which a loaded machine can delay
    // by tens of milliseconds; the margin still tells 700 ms from the 300 ms default.
    QList<qint64> starts;
    for (const LoopbackHttpServer::Request &request : m_server->requests()) {
        if (site.chapterIndex(request.pathWithoutQuery()) >= 0)
            starts << request.arrivedMs;
    }
    QCOMPARE(starts.size(), 3);
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) - starts.at(i - 1) >= chosen - 150,
                 qPrintable(QStringLiteral("%1 ms apart").arg(starts.at(i) - starts.at(i - 1))));

    QCOMPARE(BookDownloadDialog(m_browser->registry(), toc, listOf(site), QDir::currentPath())
                 .requestPause(),
             chosen);
}

void TestBookDownload::buttonFollowsThePage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("table of contents") << QStringLiteral("/book/") << true;
    QTest::newRow("a chapter") << QStringLiteral("/book/10004.html") << false;
    QTest::newRow("two chapter links") << QStringLiteral("/two.htm") << false;
    QTest::newRow("no links") << QStringLiteral("/plain.htm") << false;
}

// "下载全书" is there for a table of contents, not for a chapter or another page, and
// goes off while the next page loads.
void TestBookDownload::buttonFollowsThePage()
{
    QFETCH(QString, path);
    QFETCH(bool, enabled);
    NovelSite site;
    site.chapterCount = 30;
    site.serve(*m_server);
    QCOMPARE(site.chapterPath(3), QStringLiteral("/book/10004.html"));
    m_server->addPage("/two.htm", "<html><head><title>two</title></head><body>"
                                  "<a href=\"/book/10001.html\">第一章 山门</a>"
                                  "<a href=\"/book/10002.html\">第二章 下山</a></body></html>");
    m_server->addPage("/plain.htm",
                      "<html><head><title>plain</title></head><body><p>文字</p></body></html>");

    frmIE *window = openBrowserWindow(*m_browser, m_server->url(path), addressShown);
    QVERIFY(window);
    ToolbarImage *button = window->imgToolBar(ToolbarButton::BookDownload);
    QAction *item = window->menus().mnuMainFileBookDownload;
    QVERIFY(button->isVisible());
    QCOMPARE(item->text(), QStringLiteral("下载全书(&D)..."));
    // The search runs after the load, away from the window's thread.
    if (enabled) {
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        QCOMPARE(window->bookListWatcher()->chapterList().chapters.size(), 30);
        QCOMPARE(button->toolTip(), QStringLiteral("下载全书（共 30 章）"));
    } else {
        QTest::qWait(500);
        QVERIFY(!button->isEnabled());
    }
    QCOMPARE(item->isEnabled(), button->isEnabled());

    // Off while the next page loads; on again only if it is a table of contents too.
    QSignalSpy changed(window->bookListWatcher(), &BookListWatcher::chapterListChanged);
    const QUrl next = m_server->url(enabled ? QStringLiteral("/plain.htm") : site.tocPath());
    window->webMain()->load(next);
    QVERIFY(waitForPage(window, next, addressShown));
    if (enabled) {
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(!button->isEnabled());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    }
    QCOMPARE(item->isEnabled(), button->isEnabled());
    window->close();
}

// The book is written whole, opens in the reader with the page sound, and the window
// that said how it went goes away.
void TestBookDownload::downloadOpensTheBookInTheReader()
{
    NovelSite site;
    site.chapterCount = 8;
    site.serve(*m_server);
    bool asked = false;
    m_browser->setBookDialogRunner([&](BookDownloadDialog &dialog) {
        asked = dialog.firstChapter() == 1 && dialog.lastChapter() == 8;
        return true;
    });
    BookDownloads *downloads = m_browser->bookDownloads();
    downloads->offer(nullptr, m_server->url(site.tocPath()), listOf(site));
    QVERIFY(asked);
    QVERIFY(downloads->isRunning());
    BookProgressWindow *window = downloads->progressWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->cancelButton()->text(), QStringLiteral("取消"));

    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    const QString path = QDir::current().filePath(site.bookTitle() + ".txt");
    QCOMPARE(m_host->calls, QStringList({"open:" + path, "show"}));
    QCOMPARE(fileBytes(path), site.book());
    QVERIFY(!window->isVisible());
    QCOMPARE(window->progressBar()->value(), 8);
    QCOMPARE(window->countLabel()->text(), QStringLiteral("已完成 8/8 章"));

    // The tray icon's tip followed the download and is let go at the end.
    QVERIFY(m_host->tips.contains(QStringLiteral("下载《山中岁月》：8/8 章"))
            || m_host->tips.contains(QStringLiteral("下载《山中岁月》：7/8 章")));
    QCOMPARE(m_host->tips.last(), QString());
    QVERIFY(m_boxes.isEmpty());
}

// Asked from the browser's button; the browser window closed at once; the book comes.
void TestBookDownload::downloadGoesOnWhenTheBrowserWindowCloses()
{
    NovelSite site;
    site.chapterCount = 6;
    site.serve(*m_server);
    m_server->setHandler(site.slowChapters(100));
    frmIE *window = openBrowserWindow(*m_browser, m_server->url(site.tocPath()), addressShown);
    QVERIFY(window);
    ToolbarImage *button = window->imgToolBar(ToolbarButton::BookDownload);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    m_browser->setBookDialogRunner([](BookDownloadDialog &) { return true; });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_browser->bookDownloads()->isRunning());

    QPointer<frmIE> gone(window);
    window->close();
    QTRY_VERIFY(!gone);
    QVERIFY(m_browser->bookDownloads()->progressWindow()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    QCOMPARE(fileBytes(m_host->opened().first()), site.book());
}

void TestBookDownload::failuresAreListedAndRetried()
{
    NovelSite site;
    site.chapterCount = 6;
    site.serve(*m_server);
    std::atomic<bool> broken = true;
    const QString brokenPath = site.chapterPath(2);
    m_server->setHandler([&](const LoopbackHttpServer::Request &request)
                             -> std::optional<LoopbackHttpServer::Response> {
        if (broken && request.pathWithoutQuery() == brokenPath.toUtf8()) {
            LoopbackHttpServer::Response response;
            response.status = 500;
            response.body = "<html><body>error</body></html>";
            return response;
        }
        return std::nullopt;
    });
    startDownload(site);
    BookProgressWindow *window = m_browser->bookDownloads()->progressWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!m_browser->bookDownloads()->isRunning(), 30000);

    // The book opens with what came, and the window lists what did not.
    QCOMPARE(m_host->opened().size(), 1);
    QVERIFY(window->isVisible());
    QCOMPARE(window->failureList()->count(), 1);
    QVERIFY(window->failureList()->item(0)->text().startsWith(site.chapterTitle(2)));
    QVERIFY(window->retryButton()->isVisible());
    QVERIFY(!window->cancelButton()->isVisible());

    broken = false;
    QTest::mouseClick(window->retryButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->opened().size(), 2, 30000);
    QCOMPARE(fileBytes(m_host->opened().last()), site.book());
    QVERIFY(!window->isVisible());
}

// Cancel keeps the chapters done; the same table of contents later fetches only the rest.
void TestBookDownload::cancelKeepsWhatIsDoneAndResumes()
{
    NovelSite site;
    site.chapterCount = 10;
    site.serve(*m_server);
    // Every chapter is answered 300 ms late.
    m_server->setHandler(site.slowChapters(300));
    startDownload(site);
    BookDownloads *downloads = m_browser->bookDownloads();
    BookProgressWindow *window = downloads->progressWindow();
    QTRY_VERIFY_WITH_TIMEOUT(downloads->fetcher()->progress().done >= 2, 30000);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isRunning(), 15000);

    const int done = downloads->fetcher()->progress().done;
    QVERIFY(done >= 2 && done < 10);
    QVERIFY(m_host->opened().isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("从中断处继续")));
    QVERIFY(window->openButton()->isVisible());
    QCOMPARE(m_host->tips.last(), QString());
    const QString path = downloads->fetcher()->outputPath();
    // The chapters done are in the book (the site's boilerplate is judged on the whole
    // book, so the partial one is compared by its headings).
    QStringDecoder gb18030("GB18030");
    const QString partial = gb18030(fileBytes(path));
    QVERIFY(partial.startsWith(site.chapterTitle(0)));
    QVERIFY(partial.contains(site.chapterTitle(done - 1)));
    QVERIFY(!partial.contains(site.chapterTitle(done)));

    // Started again: the dialog and the progress window say that the book is completed,
    // in its own file, and how much is missing; only the chapters missing are asked for.
    m_server->clearRequests();
    m_server->setHandler({});
    const QString resume =
        QStringLiteral("继续下载：已有 %1 章，还差 %2 章").arg(done).arg(10 - done);
    QStringList dialogSays;
    m_browser->setBookDialogRunner([&](BookDownloadDialog &dialog) {
        dialogSays << dialog.pathLabel()->text() << dialog.resumeLabel()->text()
                   << dialog.startButton()->text();
        return !dialog.resumeLabel()->isHidden();
    });
    downloads->offer(nullptr, m_server->url(site.tocPath()), listOf(site));
    QCOMPARE(dialogSays, (QStringList{QDir::toNativeSeparators(path), resume,
                                      QStringLiteral("下载 %1 章").arg(10 - done)}));
    QCOMPARE(window->pathLabel()->text(), QStringLiteral("保存为：") + path);
    QCOMPARE(window->resumeLabel()->text(), resume);
    QVERIFY(!window->resumeLabel()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList({QStringLiteral("*.txt")}),
             QStringList{QFileInfo(path).fileName()});
    for (int i = 0; i < done; ++i)
        QVERIFY2(m_server->requestsFor(site.chapterPath(i)).isEmpty(),
                 qPrintable(site.chapterPath(i)));
    QCOMPARE(m_host->opened().first(), path);
    QCOMPARE(fileBytes(path), site.book());
}

// The exit asks about the book being downloaded, then stops it and keeps what is done.
void TestBookDownload::exitStopsTheDownload()
{
    NovelSite site;
    site.chapterCount = 10;
    site.serve(*m_server);
    m_server->setHandler(site.slowChapters(300));
    BrowserPlugin plugin(m_browser.get());
    QCOMPARE(plugin.exitNote(), QString());
    startDownload(site);
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->bookDownloads()->fetcher()->progress().done >= 1, 30000);
    const QString note = plugin.exitNote();
    QVERIFY2(note.startsWith(QStringLiteral("《山中岁月》正在下载（已完成 ")), qPrintable(note));
    QVERIFY(note.contains(QStringLiteral("/10 章）")));

    plugin.unloadBrowser();
    QVERIFY(!m_browser->existingBookDownloads());
    QCOMPARE(plugin.exitNote(), QString());
    QCOMPARE(m_host->tips.last(), QString());
    QVERIFY(m_host->opened().isEmpty());
    // Nothing more is asked for once the exit stopped it.
    QTest::qWait(200);
    const qsizetype asked = m_server->requests().size();
    QTest::qWait(1000);
    QCOMPARE(m_server->requests().size(), asked);
}

// A second book from the same site waits for the first: the window lists both, the exit
// question names both, and the site never gets two requests at once.
void TestBookDownload::twoQueuedFromOneSite()
{
    NovelSite site;
    site.chapterCount = 12;
    site.serve(*m_server);
    m_server->setHandler(site.slowChapters(30));
    FetchSettings settings;
    settings.pauseMs = 0;
    settings.perHost = 1;
    settings.timeoutMs = 5000;
    BookDownloads *downloads = m_browser->bookDownloads();
    downloads->setSettings(settings);
    const auto job = [&](int first, int last, const QString &title) {
        BookJob job;
        job.tableOfContents = m_server->url(site.tocPath());
        job.title = title;
        for (int i = first; i <= last; ++i)
            job.chapters.append({site.chapterTitle(i), m_server->url(site.chapterPath(i))});
        job.outputPath = uniqueBookPath(BookDownloads::bookFolder(), title);
        return job;
    };
    downloads->start(job(0, 5, QStringLiteral("上卷")));
    downloads->start(job(6, 11, QStringLiteral("下卷")));
    BookProgressWindow *window = downloads->progressWindow();
    QVERIFY(window->queueList()->isVisible());
    QCOMPARE(window->queueList()->count(), 2);
    QVERIFY(window->queueList()->item(1)->text().contains(QStringLiteral("《下卷》　等待中")));
    const QString note = downloads->exitNote();
    QVERIFY2(note.contains(QStringLiteral("《上卷》正在下载"))
                 && note.contains(QStringLiteral("《下卷》等待下载")),
             qPrintable(note));

    QTRY_COMPARE_WITH_TIMEOUT(m_host->opened().size(), 2, 30000);
    QVERIFY(!downloads->isRunning());
    QCOMPARE(fileBytes(m_host->opened().at(0)), site.book(0, 5));
    QCOMPARE(fileBytes(m_host->opened().at(1)), site.book(6, 11));
    QCOMPARE(m_server->mostAtOnce(), 1);
}

// "检查更新" on a book downloaded here: the new chapters are added, and the reader is told
// to lay the book out again.
void TestBookDownload::updateOfADownloadedBook()
{
    NovelSite site;
    site.chapterCount = 8;
    site.serve(*m_server);
    startDownload(site);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    const QString path = m_host->opened().first();

    site.chapterCount = 11;
    site.serve(*m_server);
    m_server->clearRequests();
    m_browser->bookDownloads()->update(path);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->calls.contains("reload:" + path), 30000);
    QCOMPARE(fileBytes(path), site.book());
    QCOMPARE(m_server->requests().size(), 1 + 3);
    QVERIFY(m_browser->bookDownloads()->progressWindow()->statusLabel()->text()
            == QStringLiteral("新增 3 章"));

    // A book the downloads never wrote is not updated, and says so.
    const QString other = QDir::current().filePath(QStringLiteral("other.txt"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    m_browser->bookDownloads()->update(other);
    QCOMPARE(m_boxes.size(), 1);
}

// The site dropped 5 of the book's 8 chapters: the offer to download the book again says
// that 5 chapters would go, and "否" is its default; nothing changes unless the user agrees.
void TestBookDownload::shrunkListAsksBeforeDroppingChapters()
{
    NovelSite site;
    site.chapterCount = 8;
    site.serve(*m_server);
    startDownload(site);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->opened().isEmpty(), 30000);
    const QString path = m_host->opened().first();
    const QByteArray before = fileBytes(path);

    site.chapterCount = 3;
    site.serve(*m_server);
    m_boxes.clear();
    m_browser->bookDownloads()->update(path);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    const MessageBoxRequest &box = m_boxes.first();
    QVERIFY2(box.text.contains(QStringLiteral("这 5 章会从书里去掉")), qPrintable(box.text));
    QVERIFY(box.buttons.testFlag(QMessageBox::No));
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QTest::qWait(300);
    QCOMPARE(fileBytes(path), before);
}

QTEST_MAIN(TestBookDownload)

#include "tst_bookdownload.moc"
