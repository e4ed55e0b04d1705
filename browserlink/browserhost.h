#pragma once

#include <QString>

// What the browser windows ask of the rest of the program: the reader window. The
// application is the host; it hands itself to the browser (BrowserModule::setHost()), and
// the browser hands it to its windows. The reader's requests do nothing in this base
// class; what the host lends (the shell launcher, the registry, the message boxes) a host
// the browser works for must lend: the browser keeps none of its own.

namespace Qel3 {

class MessageBoxes;
class Registry;
class ShellLauncher;

class BrowserHost
{
public:
    virtual ~BrowserHost();

    // How a book the browser wrote opens in the reader.
    enum class BookStart {
        AsTaken,        // as openBookInReader(): a taken page, a downloaded text file
        AtFirstChapter, // as openDownloadedBook(): a book downloaded whole
    };
    // Hands a book the browser wrote to the reader: it becomes the reader's current book,
    // the page sound plays, and the reader is shown. With no path the reader is only
    // shown. The one way each of the browser's books comes into the reader.
    void handOverBook(const QString &path, BookStart start);

    // Hides the reader window.
    virtual void hideReaderWindow() {}
    // Shows the reader window (modeless), which brings it to the front.
    virtual void showReaderWindow() {}
    // Lays a text file out as the reader's current book and shows its first spread.
    virtual void openBookInReader(const QString &path) { Q_UNUSED(path) }
    // Opens a book the browser downloaded whole as the reader's current book, at its
    // first chapter. Does not show the window.
    virtual void openDownloadedBook(const QString &path) { openBookInReader(path); }
    // Plays the reader's page-turn sound (a new book came into the reader).
    virtual void playPageSound() {}
    // The book at path got new chapters (an update): when it is the reader's book, it is
    // laid out again and shown at the spread that was on show, its table of contents
    // with the new chapters.
    virtual void reloadUpdatedBook(const QString &path) { Q_UNUSED(path) }
    // What starts other programs (the text editor, the file manager, the user's web
    // browser) for the reader.
    virtual ShellLauncher *shell() { return nullptr; }
    // The program's registry, for the browser's settings.
    virtual Registry *registry() { return nullptr; }
    // What shows the browser's message boxes.
    virtual const MessageBoxes *messageBoxes() { return nullptr; }
    // A line about work the browser does in the background (a book being downloaded),
    // shown in the tray icon's tip below the reader's own; empty removes it.
    virtual void setBackgroundTaskTip(const QString &line) { Q_UNUSED(line) }
};

} // namespace Qel3
