// The reader at its sizes and skins: how long a page turn takes to redraw, and how long a
// change of skin, size or full screen takes to draw the book afresh, each beside the day
// book at 100 % measured in the same run (the ratio). Run it on a screen of 1920 x 1080
// for full screen:
//
//   tests/support/own-xvfb.sh build/bin/qel3-comfort-bench

#include "core/book.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readerwidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qel3;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Pages full of text: 18 lines of 23 ideographs.
void fullBook(frmBook &reader, int pages)
{
    BookState book;
    book.BookPages.clear();
    QStringList lines;
    for (int line = 0; line < 18; ++line)
        lines << QString(23, QChar(0x4E00 + line * 37));
    const QString page = lines.join(QStringLiteral("\r\n\r\n"));
    for (int i = 0; i <= pages; ++i)
        book.BookPages << page;
    book.PageCount = pages;
    reader.book().setBook(std::move(book));
}

// A page turn: the navigation and the repaint it asks for.
double turnTime(frmBook &reader)
{
    QList<double> turns;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        timer.start();
        reader.Form_KeyDown(i % 4 == 3 ? frmBook::KeyLeft : frmBook::KeyRight, 0);
        reader.repaint();
        turns << double(timer.nsecsElapsed()) / 1e6;
    }
    return median(turns);
}

// A change of look, to the window painted again; undone between the rounds.
double changeTime(frmBook &reader, const std::function<void()> &change,
                  const std::function<void()> &undo)
{
    QList<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < 15; ++i) {
        timer.start();
        change();
        reader.repaint();
        times << double(timer.nsecsElapsed()) / 1e6;
        undo();
        reader.repaint();
        QCoreApplication::processEvents();
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ReaderCompanions alone;
    const MessageBoxes noBoxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    frmBook reader(alone, nullptr, nullptr, noBoxes);
    reader.setProgramFolder(QCoreApplication::applicationDirPath());
    reader.Form_Load();
    fullBook(reader, 4000);
    reader.show();
    if (!QTest::qWaitForWindowExposed(&reader))
        return 1;

    // Twice each, in turn, so that a slow moment of the machine does not fall on one.
    struct Look
    {
        const char *name;
        bool night;
        int percent;
        bool fullScreen;
    };
    const Look looks[] = {{"day, 100 %", false, 100, false},
                          {"night, 100 %", true, 100, false},
                          {"day, 150 %", false, 150, false},
                          {"day, 200 %", false, 200, false},
                          {"night, full screen", true, 100, true}};
    QHash<QString, QList<double>> turns;
    for (int round = 0; round < 2; ++round) {
        for (const Look &look : looks) {
            reader.setFullScreenBook(false);
            reader.setNightSkin(look.night);
            reader.setSizePercent(look.percent);
            reader.setFullScreenBook(look.fullScreen);
            QTest::qWait(50);
            turns[QLatin1String(look.name)] << turnTime(reader);
        }
    }
    reader.setFullScreenBook(false);
    reader.setNightSkin(false);
    reader.setSizePercent(100);
    const QSize screen = reader.screen()->geometry().size();
    const QList<double> &day = turns[QStringLiteral("day, 100 %")];
    const double reference = *std::min_element(day.begin(), day.end());
    std::printf("page turn, redraw of the whole window (median of 200, better of 2 rounds):\n");
    for (const Look &look : looks) {
        const QList<double> &times = turns.value(QLatin1String(look.name));
        const double best = *std::min_element(times.begin(), times.end());
        std::printf("  %-20s %6.2f ms  (%.2fx the day book at 100 %%)%s\n", look.name, best,
                    best / reference,
                    look.fullScreen ? qPrintable(
                        QStringLiteral(" on %1 x %2").arg(screen.width()).arg(screen.height()))
                                    : "");
    }

    // A change of look: the book drawn afresh from its SVG at the size, the window painted.
    const double skin = changeTime(
        reader, [&] { reader.setNightSkin(true); }, [&] { reader.setNightSkin(false); });
    const double size = changeTime(
        reader, [&] { reader.setSizePercent(200); }, [&] { reader.setSizePercent(100); });
    const double full = changeTime(
        reader, [&] { reader.setFullScreenBook(true); }, [&] { reader.setFullScreenBook(false); });
    std::printf("a change of look, to the window painted (median of 15): night skin %.1f ms, "
                "200 %% %.1f ms, full screen %.1f ms; a page turn at 100 %% %.2f ms\n",
                skin, size, full, reference);
    return 0;
}
