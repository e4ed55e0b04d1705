// qel3-shelf-bench [--books N] [--dir DIR]
//
// The shelf with many books, each figure beside a reference measured in the same run:
// - adding a folder of N generated books (1 KB to 5 MB, GB18030, UTF-8, UTF-16 and Big5,
//   in nested folders) until they are listed and until every encoding is known, against
//   `find DIR -name '*.txt' | xargs cat > /dev/null` (reading every byte once), and the
//   longest the window's event loop went unanswered meanwhile;
// - opening the 书架 window with those books, against opening 目录 for a book of 5,000
//   chapters;
// - the filter, per key typed, against the filter of 目录 per key.
// The books are made once in DIR (default /tmp/qel3-shelf-bench) and kept for later runs.
// Run under Xvfb (scripts/headless.sh) or offscreen.

#include "core/bookmemory.h"
#include "core/shelfstore.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readeractions.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "shelf/frmshelf.h"
#include "shelf/shelf.h"
#include "shelf/shelfmodel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qel3;

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Waits for the first paint of a widget after it is shown.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

bool waitFor(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The books, made once: sizes spread evenly on a log scale from 1 KB to 5 MB.
qint64 makeLibrary(const QString &root, int count)
{
    const QString marker = root + QStringLiteral("/.made-%1").arg(count);
    qint64 total = 0;
    if (QFile::exists(marker)) {
        QFile file(marker);
        file.open(QIODevice::ReadOnly);
        return file.readAll().toLongLong();
    }
    QDir(root).removeRecursively();
    QString text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += QStringLiteral("第%1章 山中岁月\n　　天色将晚，他沿着河边的小路走进了那座小城，"
                               "城门口的老人正在收拾摊子。\n")
                    .arg(i + 1);
    const char *encodings[] = {"GB18030", "UTF-8", "UTF-16LE", "Big5"};
    QList<QByteArray> blocks;
    for (const char *name : encodings) {
        QStringEncoder encoder(name);
        blocks.append(encoder(text));
    }
    blocks[2].prepend("\xff\xfe");
    while (blocks[3].size() < 5 * 1024 * 1024) {
        for (QByteArray &block : blocks) {
            if (block.size() < 5 * 1024 * 1024)
                block += block;
        }
    }
    QRandomGenerator random(41);
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/分类%1/作者%2").arg(i % 20).arg(i % 100);
        QDir().mkpath(folder);
        const double exponent = random.generateDouble();
        const qint64 size = qint64(1024 * std::pow(5.0 * 1024, exponent));
        QFile file(folder + QStringLiteral("/书%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        const QByteArray &block = blocks.at(i % 4);
        file.write(block.constData(), qMin<qint64>(size, block.size()));
        total += file.size();
    }
    QFile file(marker);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::number(total));
    return total;
}

double readEveryByte(const QString &root)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("find '%1' -name '*.txt' -print0 | xargs -0 cat > /dev/null").arg(root)});
    return double(clock.nsecsElapsed()) / 1e6;
}

// The longest gap between two ticks of a 5 ms timer: how long a key would have waited.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            longest = qMax(longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double longest = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
};

QList<double> typeInto(QLineEdit *box, const QString &word)
{
    QList<double> times;
    box->clear();
    QCoreApplication::processEvents();
    for (int i = 1; i <= word.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        box->setText(word.left(i));
        // Until the list is drawn again.
        box->window()->repaint();
        times.append(double(clock.nsecsElapsed()) / 1e6);
    }
    box->clear();
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int count = 10000;
    QString root = QStringLiteral("/tmp/qel3-shelf-bench");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--books") == 0)
            count = std::max(1, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--dir") == 0)
            root = QString::fromLocal8Bit(argv[++i]);
    }
    const QString library = root + QStringLiteral("/书库");
    QElapsedTimer making;
    making.start();
    const qint64 total = makeLibrary(library, count);
    if (total < 0) {
        std::printf("could not write the books in %s\n", qPrintable(library));
        return 1;
    }
    std::printf("%d books, %.0f MB in %s (made or found in %.1f s)\n", count,
                double(total) / (1024 * 1024), qPrintable(library), making.elapsed() / 1000.0);

    // 1. Adding the folder.
    const double warm = readEveryByte(library); // the page cache warm for both
    const double reference = readEveryByte(library);
    QTemporaryDir data;
    BookMemory memory(data.filePath(QStringLiteral("books.json")));
    auto store = std::make_unique<ShelfStore>(data.filePath(QStringLiteral("shelf.json")));
    double listedMs = 0, detailsMs = 0, stall = 0;
    {
        Shelf shelf(store.get(), &memory, {});
        frmShelf window(&shelf, nullptr, nullptr);
        window.show();
        waitFor([&] { return window.isVisible(); });
        StallWatch watch;
        bool listed = false;
        QObject::connect(&shelf, &Shelf::scanFinished, &app, [&] { listed = true; });
        QElapsedTimer clock;
        clock.start();
        shelf.addFolder(library);
        waitFor([&] { return listed; });
        listedMs = double(clock.nsecsElapsed()) / 1e6;
        waitFor([&] {
            const QList<ShelfBook> books = store->books();
            return std::all_of(books.begin(), books.end(),
                               [](const ShelfBook &book) { return !book.encoding.isEmpty(); });
        });
        detailsMs = double(clock.nsecsElapsed()) / 1e6;
        stall = watch.longest;
        std::printf("adding the folder: %d books listed in %.0f ms, every encoding known in %.0f "
                    "ms; reading every byte once (find | xargs cat, warm cache) %.0f ms (first "
                    "run %.0f ms); listed/reference %.2f, encodings/reference %.2f; the window's "
                    "longest wait for its event loop meanwhile %.0f ms\n",
                    store->count(), listedMs, detailsMs, reference, warm, listedMs / reference,
                    detailsMs / reference, stall);
    }
    store->flush();

    // 2. Opening the window, against 目录 for a 5,000-chapter book.
    QString novel;
    for (int i = 1; i <= 5000; ++i)
        novel += QStringLiteral("第%1章 山中岁月\r\n　　天色将晚，他走进了那座小城。\r\n").arg(i);
    const QString bookPath = data.filePath(QStringLiteral("五千章.txt"));
    {
        QFile file(bookPath);
        file.open(QIODevice::WriteOnly);
        file.write(toGb18030(novel));
    }
    ReaderCompanions companions;
    const MessageBoxes boxes([](const MessageBoxRequest &) { return QMessageBox::Ok; });
    frmBook reader(companions, &memory, nullptr, boxes);
    reader.openBook(bookPath);
    reader.show();
    waitFor([&] { return reader.book().indexDone(); });
    QList<double> chaptersOpen, shelfOpen, shelfWithStore, chapterKeys, shelfKeys;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        reader.actions().chapters->trigger();
        QWidget *table = nullptr;
        waitFor([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("frmChapters") && widget->isVisible())
                    table = widget;
            }
            return table != nullptr;
        });
        PaintWatch painted(table);
        waitFor([&] { return painted.painted; });
        chaptersOpen.append(double(clock.nsecsElapsed()) / 1e6);
        if (auto *box = table->findChild<QLineEdit *>(QStringLiteral("txtFilter")))
            chapterKeys.append(typeInto(box, QStringLiteral("第12")));
        table->close();
        QCoreApplication::processEvents();

        {
            Shelf shelf(store.get(), &memory, {});
            clock.restart();
            auto window = std::make_unique<frmShelf>(&shelf, nullptr, nullptr);
            PaintWatch shelfPainted(window->view()->viewport());
            window->show();
            waitFor([&] { return shelfPainted.painted; });
            shelfOpen.append(double(clock.nsecsElapsed()) / 1e6);
            shelfKeys.append(typeInto(window->filterBox(), QStringLiteral("分类1 书12")));
        }
        // With the shelf read from its file first (the window asked for in the first
        // second after start, before the shelf was read).
        clock.restart();
        ShelfStore fresh(data.filePath(QStringLiteral("shelf.json")));
        Shelf shelf(&fresh, &memory, {});
        frmShelf window(&shelf, nullptr, nullptr);
        PaintWatch shelfPainted(window.view()->viewport());
        window.show();
        waitFor([&] { return shelfPainted.painted; });
        shelfWithStore.append(double(clock.nsecsElapsed()) / 1e6);
    }
    const double chapters = median(chaptersOpen);
    std::printf("opening the window (median of 5, to its first paint): 书架 with %d books %.1f ms, "
                "with reading shelf.json first %.1f ms; 目录 of a 5,000-chapter book %.1f ms; "
                "ratios %.2f and %.2f\n",
                store->count(), median(shelfOpen), median(shelfWithStore), chapters,
                median(shelfOpen) / chapters, median(shelfWithStore) / chapters);
    const double shelfKey = median(shelfKeys);
    const double chapterKey = median(chapterKeys);
    std::printf("filter per key, to the list drawn again: 书架 median %.1f ms, longest %.1f ms "
                "(%lld keys); 目录 median %.1f ms, longest %.1f ms; ratio of medians %.2f\n",
                shelfKey, *std::max_element(shelfKeys.begin(), shelfKeys.end()),
                qsizetype(shelfKeys.size()), chapterKey,
                *std::max_element(chapterKeys.begin(), chapterKeys.end()),
                chapterKey > 0 ? shelfKey / chapterKey : 0.0);
    return 0;
}
