#pragma once

#include <QString>

// What the browser windows ask of the rest of the program: the reader window. The
// application sets one host for the process; without one the requests do nothing.

namespace Qel3 {

class BrowserHost
{
public:
    virtual ~BrowserHost() = default;

    // Hides the reader window.
    virtual void hideReaderWindow() {}
    // Shows the reader window (modeless), which brings it to the front.
    virtual void showReaderWindow() {}
    // Lays a text file out as the reader's current book and shows its first spread.
    virtual void openBookInReader(const QString &path) { Q_UNUSED(path) }
};

// The process-wide host; nullptr removes it. The caller keeps ownership.
void setBrowserHost(BrowserHost *host);
BrowserHost *browserHost();

} // namespace Qel3
