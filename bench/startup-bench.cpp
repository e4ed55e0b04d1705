// qel3-startup-bench [RUNS] [--previous PROGRAM]... [--start-only]
//
// The reader's start against a bare Qt window, and the first opening of the browser.
//
// 1. Start: qel3-bare-window (a frameless 736 x 530 window with one line of Chinese) and
//    qel3reader are started in turn, RUNS times each (default 7); for each start it takes
//    the time from the process start to the map of its window on the X server (watched
//    from here, the programs run unchanged), then the peak memory (VmHWM) once the
//    window has been up for a second. PROGRAM, for example the previous build of the
//    reader, is started in the same rounds for comparison. Needs an X display.
// 2. First browser open: this program started again as a reader (the real application
//    object) on a local page, timed from the request (what a click on the browser image
//    does) to the first paint of the web view after the page finished loading. Three
//    times in turn: the engine loaded on that request (a click without pointing first,
//    as from the keyboard), the engine's library loaded in the background from the
//    pointer entering the browser image 300 ms before the click (the program with a
//    mouse), and the engine loaded with Qt::AA_ShareOpenGLContexts at start (as when
//    the reader linked the engine: the reference).

#include "procfs.h"

#include "app/application.h"
#include "app/browserloader.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qel3;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Watches the X server for top-level windows being mapped.
class MapWatcher
{
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        m_pidAtom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    // Milliseconds on the clock when a window of at least 300 x 300 of the process is
    // mapped; -1 when none is within the time limit. Other events are dropped.
    double waitForMap(pid_t pid, const QElapsedTimer &clock, int limitMs)
    {
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (clock.elapsed() < limitMs) {
            ::poll(&fd, 1, 20);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const double at = double(clock.nsecsElapsed()) / 1e6;
                bool found = false;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    found = windowPid(map->window) == pid && isLarge(map->window);
                }
                free(event);
                if (found)
                    return at;
            }
        }
        return -1;
    }

    // Lets a second pass while answering the X server.
    void idle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            ::usleep(20000);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
                free(event);
        }
    }

private:
    pid_t windowPid(xcb_window_t window)
    {
        auto *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }
    bool isLarge(xcb_window_t window)
    {
        auto *reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window),
                                             nullptr);
        const bool large = reply && reply->width >= 300 && reply->height >= 300;
        free(reply);
        return large;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    bool m_ok = false;
};

// A /proc/<pid>/status figure in MB ("VmHWM", "VmRSS").
double statusMb(pid_t pid, const char *field)
{
    const qint64 kib = Qel3::Bench::statusKiB(pid, field);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

struct StartFigures
{
    QList<double> toMap;
    QList<double> peakMb;
};

// Starts a program, waits for its window, notes the time and, a second later, its peak
// memory, then ends it.
void startOnce(MapWatcher &watcher, const QString &program, StartFigures &figures)
{
    const QByteArray path = program.toLocal8Bit();
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::printf("cannot start %s\n", argv[0]);
        return;
    }
    const double mapped = watcher.waitForMap(pid, clock, 20000);
    if (mapped >= 0) {
        watcher.idle(1000);
        figures.toMap << mapped;
        figures.peakMb << statusMb(pid, "VmHWM");
    } else {
        std::printf("%s: no window within 20 s\n", argv[0]);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Receives the web view's loadFinished without this program linking the engine.
class LoadWatch : public QObject
{
    Q_OBJECT

public:
    bool loaded = false;
    double loadedAt = -1;
    double paintedAt = -1;
    const QElapsedTimer *clock = nullptr;

public slots:
    void pageLoaded(bool ok)
    {
        if (!ok || loaded)
            return;
        loaded = true;
        loadedAt = double(clock->nsecsElapsed()) / 1e6;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (loaded && paintedAt < 0 && event->type() == QEvent::Paint)
            paintedAt = double(clock->nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }
};

// How the engine is loaded in a run of part 2.
enum class EngineLoad {
    OnRequest, // by the request itself (a click that came without pointing first)
    Pointed,   // in the background from the pointer entering the browser image, kDwellMs before the
               // click
    AtStart,   // at start, with the shared OpenGL context (the program before)
};

// Time from the pointer entering the browser image to the click: the pointer slows down
// over the small image and the click follows.
constexpr int kDwellMs = 300;

// The child of part 2: the reader started, then the browser opened on a local page.
int runOpenBrowser(int argc, char **argv, EngineLoad mode)
{
    const bool preload = mode == EngineLoad::AtStart;
    prepareWebEngineEnvironment();
    if (preload)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    setUpApplication();
    const MessageBoxes printedBoxes([](const MessageBoxRequest &r) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(r.text));
        return QMessageBox::Ok;
    });
    if (preload) {
        QString error;
        if (!BrowserLoader().module(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QByteArray body = "<html><head><meta "
                      "charset=\"utf-8\"><title>第一章</title></head><body><h1>第一章　山路</h1>";
    for (int i = 0; i < 200; ++i)
        body += "<p>　　山路弯弯，他背着书箱走了一整天，直到天色暗下来才看见村口的灯火。</p>";
    file.write(body + "</body></html>");
    file.close();

    Application application({.messageBoxes = &printedBoxes});
    application.start();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    if (mode == EngineLoad::Pointed) {
        // What the pointer entering the browser image does; the reader goes on meanwhile.
        const double rssBefore = statusMb(::getpid(), "VmRSS");
        application.prepareBrowser();
        QElapsedTimer dwell;
        dwell.start();
        while (dwell.elapsed() < kDwellMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::fprintf(stderr, "pointed: resident memory %.1f MB before, %.1f MB %d ms later\n",
                     rssBefore, statusMb(::getpid(), "VmRSS"), kDwellMs);
    }

    QElapsedTimer clock;
    LoadWatch watch;
    watch.clock = &clock;
    clock.start();
    // Steps of the first open, to stderr: the shared context, the library, the window.
    double contextMs = 0, libraryMs = 0;
    if (mode == EngineLoad::OnRequest) {
        ensureSharedOpenGLContext();
        contextMs = double(clock.nsecsElapsed()) / 1e6;
        BrowserLoader().module();
        libraryMs = double(clock.nsecsElapsed()) / 1e6;
    }
    application.showBrowserAt(QUrl::fromLocalFile(page).toString());
    const double windowMs = double(clock.nsecsElapsed()) / 1e6;
    QWidget *window = application.browserWindow();
    QWidget *view = nullptr;
    if (window) {
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->inherits("QWebEngineView")) {
                view = child;
                break;
            }
        }
    }
    if (!view) {
        std::fprintf(stderr, "no web view\n");
        return 1;
    }
    // By name: a pointer to the member would make this program link the engine.
    QObject::connect(view, SIGNAL(loadFinished(bool)), &watch, SLOT(pageLoaded(bool)));
    while (watch.paintedAt < 0 && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (watch.loaded) {
            for (QWidget *child : view->findChildren<QWidget *>())
                child->installEventFilter(&watch);
            view->installEventFilter(&watch);
        }
    }
    std::fprintf(
        stderr, "%s: context %.0f, library %.0f, window shown %.0f, loaded %.0f, painted %.0f ms\n",
        preload                       ? "engine at start"
        : mode == EngineLoad::Pointed ? "engine pointed at"
                                      : "engine on request",
        contextMs, libraryMs, windowMs, watch.loadedAt, watch.paintedAt);
    std::printf("%.1f %.1f\n", watch.loadedAt, watch.paintedAt);
    std::fflush(stdout);
    // Leave without the exit sequence: the engine's windows and profile go with the process.
    ::_exit(0);
}

// Part 2 in this process: starts itself in the three modes in turn.
void measureBrowserOpen(int runs)
{
    QTemporaryDir data(QStringLiteral("/tmp/qel3-startup-bench-XXXXXX"));
    // The browser's profile in a folder of its own, made once before the timed runs.
    setenv("XDG_DATA_HOME", qPrintable(data.path()), 1);
    struct Figures
    {
        QList<double> load, paint;
    };
    Figures onRequest, pointed, atStart;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    auto once = [&self](const char *option, Figures *figures) {
        const QByteArray command = self + " --open-browser " + option;
        FILE *pipe = ::popen(command.constData(), "r");
        double loaded = -1, painted = -1;
        if (!pipe || std::fscanf(pipe, "%lf %lf", &loaded, &painted) != 2)
            std::printf("browser run failed\n");
        if (pipe)
            ::pclose(pipe);
        if (figures && loaded >= 0 && painted >= 0) {
            figures->load << loaded;
            figures->paint << painted;
        }
    };
    once("", nullptr);
    for (int run = 0; run < runs; ++run) {
        once("", &onRequest);
        once("--pointed", &pointed);
        once("--preload", &atStart);
    }
    const double early = median(atStart.paint);
    auto ratio = [early](const Figures &f) { return early > 0 ? median(f.paint) / early : 0.0; };
    std::printf(
        "first browser open, request to local page painted (loaded): engine loaded at start "
        "(before) %.0f ms (%.0f); engine loaded on request %.0f ms (%.0f), ratio %.2f; pointer on "
        "the browser image %d ms before the click %.0f ms (%.0f), ratio %.2f; %lld runs\n",
        early, median(atStart.load), median(onRequest.paint), median(onRequest.load),
        ratio(onRequest), kDwellMs, median(pointed.paint), median(pointed.load), ratio(pointed),
        qlonglong(atStart.paint.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--open-browser") == 0)
        return runOpenBrowser(argc, argv,
                              argc < 3                             ? EngineLoad::OnRequest
                              : qstrcmp(argv[2], "--preload") == 0 ? EngineLoad::AtStart
                              : qstrcmp(argv[2], "--pointed") == 0 ? EngineLoad::Pointed
                                                                   : EngineLoad::OnRequest);

    int runs = 7;
    QStringList previous;
    bool browser = true;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--previous") == 0 && i + 1 < argc)
            previous << QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--start-only") == 0)
            browser = false;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    // Both programs start as in a desktop session, which always has a session bus: without
    // one, the first use of the bus (accessibility, the notification area) forks to look
    // for a bus to start, a few milliseconds that no desktop pays.
    QProcess sessionBus;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        sessionBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
        QByteArray address;
        if (sessionBus.waitForReadyRead(5000))
            address = sessionBus.readLine().trimmed();
        if (address.isEmpty()) {
            std::printf(
                "no session bus: dbus-daemon did not start; the programs start without one\n");
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            std::printf("session bus: one started for the run, as a desktop session has\n");
        }
    }

    MapWatcher watcher;
    if (!watcher.ok()) {
        std::printf("needs an X display (scripts/headless.sh)\n");
        return 1;
    }
    StartFigures bare, reader;
    QList<StartFigures> before(previous.size());
    for (int run = 0; run < runs; ++run) {
        startOnce(watcher, bin + QStringLiteral("/qel3-bare-window"), bare);
        startOnce(watcher, bin + QStringLiteral("/qel3reader"), reader);
        for (qsizetype i = 0; i < previous.size(); ++i)
            startOnce(watcher, previous.at(i), before[i]);
    }
    const double bareMs = median(bare.toMap), readerMs = median(reader.toMap);
    std::printf("start, process start to window mapped: bare Qt window %.0f ms, reader %.0f ms, "
                "ratio %.2f (goal: at most 1.5), %lld runs\n",
                bareMs, readerMs, bareMs > 0 ? readerMs / bareMs : 0.0,
                qlonglong(reader.toMap.size()));
    std::printf(
        "peak memory (VmHWM) one second after the window: bare Qt window %.1f MB, reader %.1f MB, "
        "ratio %.2f\n",
        median(bare.peakMb), median(reader.peakMb),
        median(bare.peakMb) > 0 ? median(reader.peakMb) / median(bare.peakMb) : 0.0);
    for (qsizetype i = 0; i < previous.size(); ++i) {
        std::printf("previous program %s: window mapped %.0f ms (ratio to bare %.2f), peak memory "
                    "%.1f MB\n",
                    qPrintable(previous.at(i)), median(before[i].toMap),
                    bareMs > 0 ? median(before[i].toMap) / bareMs : 0.0, median(before[i].peakMb));
    }
    std::fflush(stdout);
    if (browser)
        measureBrowserOpen(std::max(3, runs / 2));
    if (sessionBus.state() != QProcess::NotRunning) {
        sessionBus.terminate();
        sessionBus.waitForFinished(3000);
    }
    return 0;
}

#include "startup-bench.moc"
