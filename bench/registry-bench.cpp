// Times the registry layer and the page-sound call on this machine:
//
//   qel3-registry-bench [keys]     (default 20; each key holds 5 values)
//
// Every registry call reads its store file afresh, so the time of a read grows with the
// file; the program's store holds a handful of keys.

#include "platform/registry.h"
#include "reader/pagesound.h"
#include "reader/registryreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qel3;

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    setRegistryStorePath(HKEY_CURRENT_USER, store);
    for (int k = 0; k < keys; ++k) {
        for (int v = 0; v < 5; ++v) {
            WriteRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\Vendor%1\\Main").arg(k),
                                QStringLiteral("Value %1").arg(v),
                                QStringLiteral("http://example.com/%1/%2").arg(k).arg(v));
        }
    }
    const QString last = QStringLiteral("SOFTWARE\\VENDOR%1\\MAIN").arg(keys - 1);
    std::printf("store: %d keys, %lld bytes\n", keys, QFile(store).size());

    const double read = medianMicroseconds(201, [&](int) {
        ReadRegistryString(HKEY_CURRENT_USER, last, QStringLiteral("value 4"));
    });
    std::printf("ReadRegistryString, last key:  %8.1f us (median of 201)\n", read);
    const double missing = medianMicroseconds(201, [&](int) {
        ReadRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), QStringLiteral("x"));
    });
    std::printf("ReadRegistryString, missing:   %8.1f us\n", missing);
    const double write = medianMicroseconds(51, [&](int i) {
        WriteRegistryString(HKEY_CURRENT_USER, last, QStringLiteral("value 4"), QString::number(i));
    });
    std::printf("WriteRegistryString (atomic):  %8.1f us (median of 51)\n", write);

    const QString wav = QString::fromLocal8Bit(qgetenv("QEL3_SOURCE_DIR"))
                        + QStringLiteral("/resources/delivered/page.wav");
    if (QFile::exists(wav)) {
        const double first = medianMicroseconds(1, [&](int) { PlayPageSound(wav); });
        const double next = medianMicroseconds(51, [&](int) { PlayPageSound(wav); });
        std::printf("PlayPageSound, first call:     %8.1f us\n", first);
        std::printf("PlayPageSound, later calls:    %8.1f us (median of 51; returns at once)\n", next);
    } else {
        std::printf("PlayPageSound: set QEL3_SOURCE_DIR to the source tree to time it\n");
    }
    return 0;
}
