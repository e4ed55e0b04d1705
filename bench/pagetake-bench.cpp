// Taking a page into the reader: how long from the click until the reader has the book,
// for pages of growing size. The page is a local file of Chinese paragraphs; the reader
// side is the real layout (LoadBook) behind a host that records the time.
//
//   qel3-pagetake-bench [MB ...]      (default: 1 5 20)

#include "browser/browser.h"
#include "browser/page/pagetaker.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"
#include "browser/window/toolbarimage.h"
#include "browserlink/browserhost.h"
#include "core/book.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace Qel3;

namespace {

// Times a page's way into the reader, for each page size given in megabytes. For each size main
// writes a page, loads it in a new window, gives the browser a fresh TimingHost, starts that
// host's timer and clicks the open button. The browser answers by calling the host:
// openBookInReader takes the times and runs the layout, and showReaderWindow sets the flag that
// main waits for. An idle host serves the browser between takes.
class TimingHost : public BrowserHost
{
public:
    void openBookInReader(const QString &path) override
    {
        // Read before LoadBook, so the layout is not counted in the browser's share.
        written = timer.elapsed();
        BookState book;
        const LoadResult result = LoadBook(book, path);
        laidOut = timer.elapsed();
        pages = book.PageCount;
        fileBytes = QFileInfo(path).size();
        ok = result.ok;
    }
    void showReaderWindow() override { done = true; }
    // What the browser borrows: the desktop's launcher, a registry at the default places,
    // real boxes.
    ShellLauncher *shell() override { return &desktopShell; }
    Registry *registry() override { return &ownRegistry; }
    const MessageBoxes *messageBoxes() override { return &realBoxes; }
    DesktopShellLauncher desktopShell;
    Registry ownRegistry;
    const MessageBoxes realBoxes;

    QElapsedTimer timer;
    qint64 written = 0;
    qint64 laidOut = 0;
    qint64 fileBytes = 0;
    int pages = 0;
    // Stays false if openBookInReader is not called, so such a row also prints as a failed layout.
    bool ok = false;
    bool done = false;
};

QString writePage(const QString &path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    const QString paragraph = QStringLiteral(
        "<p>山中无甲子，寒尽不知年。少年背着竹篓，沿着溪水往上走，雾气从松林里一层层漫下来，"
        "他在石桥边停下，听见远处传来钟声。</p>\n");
    const QByteArray bytes = paragraph.toUtf8();
    file.write(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bench</title></head><body>\n");
    // The cast comes before the shift because 2048 << 20 would overflow an int. 5 gives 5242880
    // bytes, and the loop passes that by less than one paragraph.
    const qint64 target = qint64(megabytes) << 20;
    while (file.size() < target)
        file.write(bytes);
    file.write("</body></html>\n");
    return path;
}

// The condition is tested first, so one that already holds returns at once. The time limit is
// checked only between rounds of events, so a long handler, such as a layout, can overrun it.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication is built, or Qt ignores it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TimingHost idle; // behind the windows between the takes
    Browser browser(idle, dir.filePath("browser"));
    QDir::setCurrent(dir.path());

    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {1, 5, 20};

    std::printf("%-8s %12s %12s %12s %12s %8s\n", "page MB", "text ms", "layout ms", "total ms",
                "file bytes", "pages");
    for (int megabytes : sizes) {
        const QString page = writePage(dir.filePath(QStringLiteral("page%1.htm").arg(megabytes)),
                                       megabytes);
        auto *window = browser.newWindow();
        window->setUrlNewWindow(QUrl::fromLocalFile(page).toString());
        window->show();
        if (!waitFor(
                [window] {
                    // A window that has not begun to navigate is not loading either; the
                    // local-file test rules that state out.
                    return window->webMain()->url().isLocalFile()
                           && !window->webMain()->page()->isLoading()
                           && window->imgOpen()->isEnabled();
                },
                120000)) {
            std::printf("%-8d page did not load\n", megabytes);
            return 1;
        }
        TimingHost host;
        browser.setHost(&host);
        // The click is emitted directly and its handlers may run inside the call, so the timer has
        // to be running first.
        host.timer.start();
        QMetaObject::invokeMethod(window->imgOpen(), "clicked");
        if (!waitFor([&host] { return host.done; }, 120000)) {
            std::printf("%-8d take did not finish\n", megabytes);
            return 1;
        }
        // The total is read after the wait: with written at 120 and laidOut at 300, the layout is
        // 180 and the total at least 300.
        std::printf("%-8d %12lld %12lld %12lld %12lld %8d%s\n", megabytes, host.written,
                    host.laidOut - host.written, host.timer.elapsed(), host.fileBytes, host.pages,
                    host.ok ? "" : " (layout failed)");
        // host ends with this loop body, while the browser goes on to the next window.
        browser.setHost(&idle);
        delete window;
    }
    return 0;
}
