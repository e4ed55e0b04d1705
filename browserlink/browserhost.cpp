/*
 * Opens the book through the host's overrides, then plays the sound, and shows the window last,
 * when its book is ready.
 */
#include "browserlink/browserhost.h"

namespace Qel3 {

BrowserHost::~BrowserHost() = default;

void BrowserHost::handOverBook(const QString &path, BookStart start)
{
    if (!path.isEmpty()) {
        if (start == BookStart::AtFirstChapter)
            openDownloadedBook(path);
        else
            openBookInReader(path);
        playPageSound();
    }
    showReaderWindow();
}

} // namespace Qel3
