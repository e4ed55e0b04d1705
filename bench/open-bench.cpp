// qel3-open-bench [RUNS] [--no-big] [--no-cold] [--no-startup]
// qel3-open-bench [RUNS] --epub
//
// How soon a fresh reader shows a book, whatever its size: from the process start to the
// first paint of the reader window with the book, for the delivered help.txt (the
// reference) and generated GBK novels of 10 MB, 100 MB and 1 GB (qel3-make-novel, kept in
// $BENCH_DIR, default /tmp/qel3-open-bench), each opened at its start and at a deep
// remembered spread (page 500,000 of the 1 GB book, two thirds into the others), in turn,
// RUNS times (default 5). Prints the medians and their ratios to help.txt, the time until
// the page index is whole and the peak memory. Then the start-up to the mapped window
// against a bare Qt window (qel3-startup-bench --start-only), and, when the page cache can
// be dropped (root), the 100 MB book's first spread cold beside `cat BOOK > /dev/null`
// cold (FBReader's figure when fbreader is installed).
//
// With --epub: the 10 MB novel and the same text as an EPUB book (exported with its chapters,
// as qel3-export does), each opened at its start, in turn; prints the medians and the
// EPUB's ratio to the TXT book (goal: at most 2).
//
// Internally it starts itself with --child BOOK MEMORY (BOOK "-" for help.txt) for one
// timed start, and with --remember BOOK MEMORY PAGE to leave the book at PAGE in MEMORY.

#include "procfs.h"

#include "app/application.h"
#include "core/bookexport.h"
#include "core/bookmemory.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace Qel3;
using Qel3::Bench::msSinceProcessStart;

namespace {

// Peak resident memory of this process, MiB.
double peakMiB()
{
    const qint64 kib = Qel3::Bench::statusKiB(::getpid(), "VmHWM");
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *widget) { widget->installEventFilter(this); }
    double at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = msSinceProcessStart();
        return QObject::eventFilter(watched, event);
    }
};

// One start of the program with BOOK ("-": help.txt): prints the first paint, the time
// the page index became whole, the peak memory, the page count and the spread shown.
int runChild(char **argv)
{
    const QString book = QString::fromLocal8Bit(argv[2]);
    const QString memory = QString::fromLocal8Bit(argv[3]);
    int argc = 1;
    QApplication app(argc, argv);
    setUpApplication();
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    application.start(book == QLatin1String("-") ? QString() : book, memory);
    frmBook *window = application.readerWindow();
    FirstPaint paint(window);
    double indexed = -1;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (indexed < 0 && window->book().indexDone() && window->book().pendingPage() < 0)
            indexed = msSinceProcessStart();
        if (paint.at >= 0 && indexed >= 0)
            app.exit(0);
    });
    poll.start();
    app.exec();
    std::printf("%.1f %.1f %.1f %d %d\n", paint.at, indexed, peakMiB(), window->book().pageCount(),
                window->book().currentPage());
    return 0;
}

// Leaves BOOK at spread PAGE in the memory file.
int runRemember(char **argv)
{
    int argc = 1;
    QApplication app(argc, argv);
    setUpApplication();
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    Application application({.messageBoxes = &noBoxes});
    application.start(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    frmBook *window = application.readerWindow();
    window->book().finishIndex();
    const qint32 page = std::min(QByteArray(argv[4]).toInt(), window->book().pageCount() - 2);
    window->goToPage(page);
    application.bookMemory()->flush();
    std::printf("%d %d\n", window->book().pageCount(), window->book().currentPage());
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Case
{
    QString name;
    QString book; // "-": help.txt
    QString memory;
    qint32 spread = 0; // the remembered spread, 0 for the start
    QList<double> paint{}, indexed{}, peak{};
    qint32 shown = -1;
};

QStringList childArguments(const Case &c)
{
    return {QStringLiteral("--child"), c.book, c.memory};
}

// The child's environment: its own folders, so no other reader's memory or registry.
QProcessEnvironment childEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return env;
}

bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
         QByteArray *out, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

bool dropPageCache()
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2 && drop.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    if (argc > 4 && qstrcmp(argv[1], "--remember") == 0)
        return runRemember(argv);

    QCoreApplication app(argc, argv);
    int runs = 5;
    bool big = true, cold = true, startup = true, epub = false;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--no-big"))
            big = false;
        else if (argument == QLatin1String("--no-cold"))
            cold = false;
        else if (argument == QLatin1String("--no-startup"))
            startup = false;
        else if (argument == QLatin1String("--epub"))
            epub = true;
        else if (argument.toInt() > 0)
            runs = argument.toInt();
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString binDir = QCoreApplication::applicationDirPath();
    QString folder = qEnvironmentVariable("BENCH_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/qel3-open-bench");
    QDir().mkpath(folder);
    QTemporaryDir home(QStringLiteral("/tmp/qel3-open-bench-home-XXXXXX"));
    const QProcessEnvironment env = childEnvironment(home.path());

    if (epub) {
        const QString book = folder + QStringLiteral("/novel-10mb.txt");
        const QString asEpub = folder + QStringLiteral("/novel-10mb.epub");
        if (QFileInfo(book).size() < qint64(10) << 20
            && QProcess::execute(binDir + QStringLiteral("/qel3-make-novel"),
                                 {book, QStringLiteral("10")})
                   != 0) {
            std::printf("could not run qel3-make-novel\n");
            return 1;
        }
        if (QFileInfo(asEpub).lastModified() < QFileInfo(book).lastModified()) {
            const ExportResult result = exportBook(book, asEpub, ExportOptions());
            if (!result.ok) {
                std::printf("could not export %s: %s\n", qPrintable(book),
                            qPrintable(result.error));
                return 1;
            }
        }
        QList<Case> pair{{QStringLiteral("10 MB TXT"), book, home.filePath("txt.json")},
                         {QStringLiteral("10 MB as EPUB"), asEpub, home.filePath("epub.json")}};
        for (int round = 0; round < runs; ++round) {
            for (Case &c : pair) {
                QByteArray out;
                if (!run(self, childArguments(c), env, &out))
                    continue;
                const QList<QByteArray> f = out.trimmed().split(' ');
                if (f.size() != 5)
                    continue;
                c.paint << f[0].toDouble();
                c.indexed << f[1].toDouble();
                c.peak << f[2].toDouble();
                c.shown = f[4].toInt();
            }
        }
        const double txt = median(pair.first().paint);
        std::printf("process start to the first spread painted, medians of %d (EPUB %.1f MiB, "
                    "TXT %.1f MiB):\n",
                    runs, double(QFileInfo(asEpub).size()) / (1 << 20),
                    double(QFileInfo(book).size()) / (1 << 20));
        for (const Case &c : pair)
            std::printf("  %-14s %7.1f ms  ratio %.2f   (index whole at %.0f ms; peak %.1f MiB)\n",
                        qPrintable(c.name), median(c.paint), txt > 0 ? median(c.paint) / txt : 0.0,
                        median(c.indexed), median(c.peak));
        std::printf("goal: the EPUB at most 2.00 times the TXT book\n");
        return 0;
    }

    // The books, made once and kept.
    QList<Case> cases;
    cases.append({QStringLiteral("help.txt"), QStringLiteral("-"), home.filePath("help.json")});
    QList<int> sizes{10, 100};
    if (big)
        sizes << 1024;
    for (int mb : sizes) {
        const QString book = folder + QStringLiteral("/novel-%1mb.txt").arg(mb);
        if (QFileInfo(book).size() < qint64(mb) << 20) {
            std::printf("writing %s\n", qPrintable(book));
            std::fflush(stdout);
            if (QProcess::execute(binDir + QStringLiteral("/qel3-make-novel"),
                                  {book, QString::number(mb)})
                != 0) {
                std::printf("could not run qel3-make-novel\n");
                return 1;
            }
        }
        const QString label = mb >= 1024 ? QStringLiteral("1 GB") : QStringLiteral("%1 MB").arg(mb);
        cases.append({label + QStringLiteral(" at its start"), book,
                      home.filePath(QStringLiteral("start-%1.json").arg(mb))});
        // Left deep inside by an earlier reader.
        Case deep{label + QStringLiteral(" at a deep spread"), book,
                  home.filePath(QStringLiteral("deep-%1.json").arg(mb))};
        QByteArray out;
        if (!run(self,
                 {QStringLiteral("--remember"), book, deep.memory, QStringLiteral("100000000")},
                 env, &out)) {
            std::printf("could not lay out %s\n", qPrintable(book));
            return 1;
        }
        const qint32 pages = out.split(' ').value(0).toInt();
        deep.spread = (mb >= 1024 ? std::min(500000, pages - 2) : pages * 2 / 3) & ~1;
        if (!run(self,
                 {QStringLiteral("--remember"), book, deep.memory, QString::number(deep.spread)},
                 env, &out)) {
            std::printf("could not remember %s\n", qPrintable(book));
            return 1;
        }
        cases.append(deep);
    }

    // In turn, so the machine's load falls on every case alike.
    for (int round = 0; round < runs; ++round) {
        for (Case &c : cases) {
            QByteArray out;
            if (!run(self, childArguments(c), env, &out))
                continue;
            const QList<QByteArray> f = out.trimmed().split(' ');
            if (f.size() != 5)
                continue;
            c.paint << f[0].toDouble();
            c.indexed << f[1].toDouble();
            c.peak << f[2].toDouble();
            c.shown = f[4].toInt();
        }
    }
    const double reference = median(cases.first().paint);
    std::printf("process start to the first spread painted, medians of %d (ratio to help.txt; "
                "goal at most 1.2):\n",
                runs);
    for (const Case &c : cases) {
        std::printf("  %-26s %7.0f ms  ratio %.2f   (spread %d%s; index whole at %.0f ms; peak "
                    "%.1f MiB)\n",
                    qPrintable(c.name), median(c.paint),
                    reference > 0 ? median(c.paint) / reference : 0.0, c.shown,
                    c.shown == c.spread
                        ? ""
                        : QStringLiteral(", not %1").arg(c.spread).toUtf8().constData(),
                    median(c.indexed), median(c.peak));
    }
    std::fflush(stdout);

    if (startup) {
        // Start-up to the mapped window against a bare Qt window, in the same run.
        QProcess bench;
        bench.setProcessEnvironment(env);
        bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bench.start(binDir + QStringLiteral("/qel3-startup-bench"),
                    {QString::number(std::max(runs, 7)), QStringLiteral("--start-only")});
        if (bench.waitForFinished(600000))
            std::printf("start-up (qel3-startup-bench --start-only):\n%s",
                        bench.readAllStandardOutput().constData());
        else
            std::printf("qel3-startup-bench did not run\n");
        std::fflush(stdout);
    }

    if (cold) {
        const Case *hundred = nullptr;
        for (const Case &c : cases) {
            if (c.book.endsWith(QLatin1String("novel-100mb.txt")) && c.spread == 0)
                hundred = &c;
        }
        if (!hundred || !dropPageCache()) {
            std::printf("cold cache: the page cache cannot be dropped here (needs root)\n");
            return 0;
        }
        const bool fbreader = !QStandardPaths::findExecutable(QStringLiteral("fbreader")).isEmpty();
        QList<double> reader, other;
        for (int round = 0; round < std::max(3, runs / 2); ++round) {
            QByteArray out;
            dropPageCache();
            if (run(self, childArguments(*hundred), env, &out))
                reader << out.trimmed().split(' ').value(0).toDouble();
            dropPageCache();
            QElapsedTimer clock;
            clock.start();
            QProcess cat;
            cat.setStandardOutputFile(QProcess::nullDevice());
            cat.start(QStringLiteral("cat"), {hundred->book});
            if (cat.waitForFinished(120000))
                other << double(clock.nsecsElapsed()) / 1e6;
        }
        std::printf("cold cache, 100 MB book: first spread %.0f ms; cat BOOK > /dev/null %.0f ms "
                    "(ratio %.2f)%s\n",
                    median(reader), median(other),
                    median(other) > 0 ? median(reader) / median(other) : 0.0,
                    fbreader ? "; fbreader is installed but is not driven by this benchmark" : "");
    }
    return 0;
}
