// Times the registry layer and the page-sound call on this machine:
//
//   qel3-registry-bench [keys] [large keys]   (defaults 20 and 100000)
//
// Every registry call reads its store file afresh, so the time of a read grows with the
// file; the program's store holds a handful of keys. The second part times a large store
// (each key with two values) against reading the same file's bytes, the floor of any
// parse: parsing and writing are linear, so the ratios stay the same as the store grows.

#include "platform/regfile.h"
#include "platform/registry.h"
#include "platform/registryreader.h"
#include "platform/sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qel3;

namespace {

// The processor time of this thread, in microseconds: on a shared machine it tells the
// work done apart from the time spent waiting for a processor.
double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Runs f the given number of times, sorts the times and takes the one at index runs / 2: the
// fourth smallest of 7, or the upper of the two middle ones for an even count. runs must be at
// least 1, since an empty list has no element to return. f gets the run number, which lets a
// writing test store a different value each time.
template<typename F>
double medianCpuMicroseconds(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMicroseconds();
        f(i);
        times.push_back(threadCpuMicroseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The same median over wall time, which also counts waiting for the disk or for a processor. With
// one run it is simply that run's time.
template<typename F>
double medianMicroseconds(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f(i);
        times.push_back(timer.nsecsElapsed() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Builds the whole store as text and writes it in one go, because a WriteRegistryString for each
// key would read the growing file again every time. keys must be at least 1, as the last key is
// numbered keys - 1.
void timeLargeStore(const QString &store, int keys)
{
    QByteArray text = "Windows Registry Editor Version 5.00\n\n";
    for (int k = 0; k < keys; ++k) {
        text += "[HKEY_CURRENT_USER\\Software\\Vendor" + QByteArray::number(k)
                + "\\Main]\n"
                  "\"Start Page\"=\"http://example.com/"
                + QByteArray::number(k)
                + "\"\n"
                  "\"Count\"=dword:0000000a\n\n";
    }
    {
        // The inner block closes the file, which flushes it, before anything below reads it back.
        QFile out(store);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            std::printf("cannot write %s\n", qPrintable(store));
            return;
        }
    }
    Registry reg;
    reg.setStorePath(HKEY_CURRENT_USER, store);
    std::printf("\nlarge store: %d keys, %lld bytes\n", keys, qint64(text.size()));

    constexpr int runs = 7;
    const QString last = QStringLiteral("Software\\Vendor%1\\Main").arg(keys - 1);
    RegistryFile file(QStringLiteral("HKEY_CURRENT_USER"));
    // One line of the table: run does the work, and the loop below fills wall and cpu with medians
    // in microseconds.
    struct Row
    {
        const char *what;
        std::function<void(int)> run;
        double wall = 0;
        double cpu = 0;
    };
    // The order matters. The plain read comes first because rows.front() is the divisor for the
    // ratios, parse fills the file object that serialize then writes out, and the write comes last
    // because it changes the store that the rows before it read.
    std::vector<Row> rows{
        {"plain read of the file's bytes:",
         [&](int) {
             QFile in(store);
             if (in.open(QIODevice::ReadOnly))
                 in.readAll();
         }},
        {"RegistryFile::parse:", [&](int) { file.parse(text); }},
        {"RegistryFile::serialize:", [&](int) { file.serialize(); }},
        {"ReadRegistryString, last key:",
         [&](int) {
             ReadRegistryString(reg, HKEY_CURRENT_USER, last, QStringLiteral("Start Page"));
         }},
        {"WriteRegistryString (atomic):",
         [&](int i) {
             reg.WriteRegistryString(HKEY_CURRENT_USER, last, QStringLiteral("Start Page"),
                                     QString::number(i));
         }},
    };
    for (Row &row : rows) {
        // The two medians come from separate passes, so each row's work is done 14 times and its
        // wall and processor figures belong to different runs.
        row.wall = medianMicroseconds(runs, row.run);
        row.cpu = medianCpuMicroseconds(runs, row.run);
    }
    // With a plain read of 2000 us, a parse of 50000 us prints as 50.0 ms and 25 x.
    const double plainWall = rows.front().wall;
    const double plainCpu = rows.front().cpu;
    std::printf("(medians of %d; wall time, and this thread's processor time)\n", runs);
    for (const Row &row : rows) {
        std::printf("%-32s %9.1f ms %7.0f x   cpu %9.1f ms %7.0f x plain read\n", row.what,
                    row.wall / 1000.0, row.wall / plainWall, row.cpu / 1000.0, row.cpu / plainCpu);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number; the lower bound of 1 keeps the last key's number
    // from becoming -1.
    const int keys = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    Registry reg;
    reg.setStorePath(HKEY_CURRENT_USER, store);
    // Five values to a key, so the default 20 keys take 100 separate writes.
    for (int k = 0; k < keys; ++k) {
        for (int v = 0; v < 5; ++v) {
            reg.WriteRegistryString(HKEY_CURRENT_USER,
                                    QStringLiteral("Software\\Vendor%1\\Main").arg(k),
                                    QStringLiteral("Value %1").arg(v),
                                    QStringLiteral("http://example.com/%1/%2").arg(k).arg(v));
        }
    }
    // Spelled in another case than the keys were written in, as is the value name below; Windows
    // registry names ignore case. For 20 keys this is VENDOR19.
    const QString last = QStringLiteral("SOFTWARE\\VENDOR%1\\MAIN").arg(keys - 1);
    std::printf("store: %d keys, %lld bytes\n", keys, QFile(store).size());

    const double read = medianMicroseconds(201, [&](int) {
        ReadRegistryString(reg, HKEY_CURRENT_USER, last, QStringLiteral("value 4"));
    });
    std::printf("ReadRegistryString, last key:  %8.1f us (median of 201)\n", read);
    const double missing = medianMicroseconds(201, [&](int) {
        ReadRegistryString(reg, HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"),
                           QStringLiteral("x"));
    });
    std::printf("ReadRegistryString, missing:   %8.1f us\n", missing);
    // The run number is the new value, so each write changes the stored text instead of repeating
    // it.
    const double write = medianMicroseconds(51, [&](int i) {
        reg.WriteRegistryString(HKEY_CURRENT_USER, last, QStringLiteral("value 4"),
                                QString::number(i));
    });
    std::printf("WriteRegistryString (atomic):  %8.1f us (median of 51)\n", write);

    const int largeKeys = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    timeLargeStore(dir.filePath(QStringLiteral("large.reg")), largeKeys);

    const QString wav = QString::fromLocal8Bit(qgetenv("QEL3_SOURCE_DIR"))
                        + QStringLiteral("/resources/delivered/page.wav");
    if (QFile::exists(wav)) {
        PageSound sound;
        // Timed alone and before the others, so any setup done on the first call shows here and
        // stays out of the later median. Both use the same PageSound.
        const double first = medianMicroseconds(1, [&](int) { sound.PlayPageSound(wav); });
        const double next = medianMicroseconds(51, [&](int) { sound.PlayPageSound(wav); });
        std::printf("PlayPageSound, first call:     %8.1f us\n", first);
        std::printf("PlayPageSound, later calls:    %8.1f us (median of 51; returns at once)\n",
                    next);
    } else {
        std::printf("PlayPageSound: set QEL3_SOURCE_DIR to the source tree to time it\n");
    }
    return 0;
}
