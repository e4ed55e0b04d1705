// qel3-window-bench [BOOK]
//
// Times the reader window: how soon a fresh reader window is painted after the process
// starts (the program's own start-up, help.txt included), how long opening a big novel
// takes from the request to the first spread painted, and how long one page turn takes
// to redraw. Without BOOK it writes a 100 MB GBK novel with qel3-make-novel into a
// temporary folder under /tmp. Run it on a real display (xvfb-run) or offscreen.
//
// Internally it starts itself again with --startup to measure the start of a fresh process;
// --startup-steps prints where the time of one such start goes; --startup BOOK opens BOOK
// at once. Beside the book's figures it prints iconv's time on the same book and the
// previous design's layout time, measured in the same run, and their ratios.

#include "previouslayout.h"
#include "procfs.h"

#include "app/application.h"
#include "core/book.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readerwidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace Qel3;
using Qel3::Bench::msSinceProcessStart;

namespace {

// Notes the first paint of a widget.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }
};

// The child: the program's start-up, reporting when the reader window first paints.
int runStartup(int argc, char **argv)
{
    const double atMain = msSinceProcessStart();
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    QElapsedTimer timer;
    timer.start();
    application.start();
    // With a book: the book opened at once, as a file handed to the program would be.
    if (argc > 2)
        application.readerWindow()->InitBook(QString::fromLocal8Bit(argv[2]));
    FirstPaint watch(application.readerWindow());
    if (!watch.painted)
        app.exec();
    std::printf("%.1f %.1f %.1f\n", atMain, msSinceProcessStart(),
                double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// The child, step by step: the reader window alone, timing each part of its start.
int runStartupSteps(int argc, char **argv)
{
    const double atMain = msSinceProcessStart();
    QElapsedTimer timer;
    timer.start();
    auto lap = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    const double appMade = lap();
    setUpApplication();
    const double setUp = lap();
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    ReaderCompanions alone;
    frmBook window(alone, nullptr, nullptr, noBoxes);
    const double constructed = lap();
    window.Form_Load();
    const double loaded = lap();
    FirstPaint watch(&window);
    window.show();
    const double shown = lap();
    if (!watch.painted)
        app.exec();
    std::printf(
        "main at %.0f ms; QApplication %.1f, set-up %.1f, window built %.1f, start-up %.1f, "
        "show %.1f, first paint %.1f ms (cumulative)\n",
        atMain, appMade, setUp, constructed, loaded, shown, lap());
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

class SilentSound : public SoundBackend
{
public:
    void play(const QString &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--startup") == 0)
        return runStartup(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--startup-steps") == 0)
        return runStartupSteps(argc, argv);

    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    const MessageBoxes printedBoxes([](const MessageBoxRequest &r) {
        std::printf("message box: %s\n", qPrintable(r.text));
        return QMessageBox::Ok;
    });
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    // 1. A fresh process until the reader window is painted.
    QList<double> toPaint, inProcess, beforeMain;
    for (int run = 0; run < 7; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup")});
        if (!child.waitForFinished(30000)) {
            std::printf("start-up run %d did not finish\n", run);
            continue;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 3)
            continue;
        beforeMain << f[0].toDouble();
        toPaint << f[1].toDouble();
        inProcess << f[2].toDouble();
    }
    std::printf("start-up, process start to first paint of the reader window: median %.0f ms "
                "(main() reached after %.0f ms; start() to paint %.1f ms), %lld runs\n",
                median(toPaint), median(beforeMain), median(inProcess), qlonglong(toPaint.size()));

    // 2. Opening a big novel, from the request to the first spread painted.
    QTemporaryDir dir(QStringLiteral("/tmp/qel3-window-bench-XXXXXX"));
    QString book = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (book.isEmpty()) {
        book = dir.filePath(QStringLiteral("novel-100mb.txt"));
        const QString maker = QCoreApplication::applicationDirPath()
                              + QStringLiteral("/qel3-make-novel");
        if (QProcess::execute(maker, {book, QStringLiteral("100")}) != 0) {
            std::printf("could not run %s\n", qPrintable(maker));
            return 1;
        }
    }
    std::printf("book: %s, %.1f MB\n", qPrintable(book), QFileInfo(book).size() / 1048576.0);

    // 2a. A fresh process with the book, to its first spread painted, in turn with iconv
    // decoding the same book and with the previous design laying it out (the book decoded
    // whole, every page a string: the work of the previous InitBook).
    QList<double> startToSpread, iconvTimes, previousTimes;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup"), book});
        if (child.waitForFinished(60000)) {
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (f.size() == 3)
                startToSpread << f[1].toDouble();
        }
        QElapsedTimer clock;
        clock.start();
        QProcess iconv;
        iconv.setStandardOutputFile(QProcess::nullDevice());
        iconv.start(QStringLiteral("iconv"),
                    {QStringLiteral("-f"), QStringLiteral("GB18030"), QStringLiteral("-t"),
                     QStringLiteral("UTF-16LE"), book});
        if (iconv.waitForFinished(60000) && iconv.exitCode() == 0)
            iconvTimes << double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        if (Bench::previousLayout(book) > 0)
            previousTimes << double(clock.nsecsElapsed()) / 1e6;
    }
    const double iconvMs = median(iconvTimes);
    std::printf("process start to first spread of the book: median %.0f ms; iconv -f GB18030 -t "
                "UTF-16LE of the book: %.0f ms; previous design's layout alone: %.0f ms\n",
                median(startToSpread), iconvMs, median(previousTimes));

    SilentSound silence;
    PageSound sound(&silence);
    ReaderCompanions alone;
    frmBook window(alone, nullptr, &sound, printedBoxes);
    window.Form_Load();
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!window.windowHandle()->isExposed() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();

    QList<double> open, layoutOnly, indexed;
    for (int run = 0; run < 5; ++run) {
        timer.start();
        window.InitBook(book);
        const double afterLayout = double(timer.nsecsElapsed()) / 1e6;
        window.repaint();
        open << double(timer.nsecsElapsed()) / 1e6;
        layoutOnly << afterLayout;
        // A big book's index is built beside the window: until it is whole.
        window.book().finishIndex();
        indexed << double(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
    }
    std::printf(
        "open %d pages: request to first spread painted: median %.0f ms (InitBook %.0f ms), "
        "min %.0f ms; page index whole after %.0f ms; 5 runs\n",
        window.book().pageCount(), median(open), median(layoutOnly),
        *std::min_element(open.begin(), open.end()), median(indexed));
    if (iconvMs > 0 && !previousTimes.isEmpty())
        std::printf(
            "ratios: request to first spread / iconv %.2f, / previous design's layout %.2f; "
            "process start to first spread / iconv %.2f\n",
            median(open) / iconvMs, median(open) / median(previousTimes),
            median(startToSpread) / iconvMs);

    // A jump into the middle of the book: a spread made from the page index on demand.
    QList<double> jumps, made;
    for (int run = 0; run < 5; ++run) {
        const qint32 spread = ((window.book().pageCount() / 2) + 2 * 37 * run) & ~1;
        timer.start();
        window.book().page(spread + 40);
        window.book().page(spread + 41);
        made << double(timer.nsecsElapsed()) / 1e6;
        window.book().setCurrentPage(spread);
        timer.start();
        window.Form_KeyDown(frmBook::KeyRight, 0);
        window.repaint();
        jumps << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("jump to an unread spread in the middle of the book, painted: median %.2f ms; "
                "the two pages alone made from the index: median %.2f ms\n",
                median(jumps), median(made));

    // 3. Page turns: the navigation and the repaint it asks for (the pages and numbers),
    // done at once by running the posted update; and, for comparison, a
    // repaint of the whole window.
    PaintCounter pagePaints(window.LblPage(2));
    auto timeTurns = [&](bool wholeWindow) {
        QList<double> turns;
        for (int i = 0; i < 400; ++i) {
            timer.start();
            window.Form_KeyDown(i % 4 == 3 ? frmBook::KeyLeft : frmBook::KeyRight, 0);
            if (wholeWindow)
                window.repaint();
            else
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            turns << double(timer.nsecsElapsed()) / 1e6;
        }
        std::sort(turns.begin(), turns.end());
        std::printf("(%d paints of the right page) ", pagePaints.count);
        pagePaints.count = 0;
        std::printf("page turn, %s: median %.2f ms, 95th %.2f ms, max %.2f ms, %lld turns\n",
                    wholeWindow ? "repaint of the whole window" : "redraw of the changed pages",
                    median(turns), turns.at(turns.size() * 95 / 100), turns.last(),
                    qlonglong(turns.size()));
    };
    timeTurns(false);
    timeTurns(true);
    return 0;
}
