#pragma once

#include <QCoreApplication>

// What the main menu's exit command needs besides the reader window: the icon taken
// away first, the other windows unloaded after the reader, then the end of the process.
// The application object implements it; every default does nothing but the last.

namespace Qel3 {

class MainMenuHost
{
public:
    virtual ~MainMenuHost() = default;

    // Silences reading aloud while the exit question and the start-page offer are up.
    virtual void silenceReadAloud() {}
    // The exit has begun (true: from the exit question on) or was called off (false): a
    // later start of the program is then told to wait for this one to end.
    virtual void setExiting(bool exiting) { Q_UNUSED(exiting); }
    // Takes the notification-area icon away.
    virtual void RemoveTrayIcon() {}
    // Unloads the read-aloud panel when there is one (its speech stops).
    virtual void unloadReadAloudPanel() {}
    // Unloads the browser window the reader opened, when there is one.
    virtual void unloadBrowser() {}
    // A paragraph the exit question starts with, about work the exit would stop (a book
    // being downloaded); empty when there is none.
    virtual QString exitNote() const { return {}; }
    // Whether the book at path was downloaded from a table of contents ("检查更新").
    virtual bool canUpdateBook(const QString &path) const
    {
        Q_UNUSED(path)
        return false;
    }
    // Fetches the new chapters of that book, adds them, and shows the book again where
    // it was read.
    virtual void updateBook(const QString &path) { Q_UNUSED(path) }
    // Ends the program once the windows are gone.
    virtual void endProcess() { QCoreApplication::quit(); }
};

} // namespace Qel3
