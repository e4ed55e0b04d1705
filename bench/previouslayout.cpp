// qel3-layout-previous FILE: lays FILE out the previous way (decoded whole, every page a
// string) and prints its page count; layout-bench.sh times it beside qel3-paginate.

#include "previouslayout.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: qel3-layout-previous FILE\n", stderr);
        return 2;
    }
    QList<QString> pages;
    const qint64 count = Qel3::Bench::previousLayout(QString::fromLocal8Bit(argv[1]), &pages);
    std::printf("{\"pageCount\": %lld}\n", static_cast<long long>(count));
    return count < 0 ? 1 : 0;
}
