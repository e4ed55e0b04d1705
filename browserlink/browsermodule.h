#pragma once

#include <QString>
#include <QtPlugin>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The one interface between the reader and the browser. The browser is a library of its
// own, the only part of the program that links the web engine; the reader loads it the
// first time the browser is asked for (BrowserLoader), so the reader starts without it.
// The browser reaches the reader back through BrowserHost.

namespace Qel3 {

class BrowserHost;

class BrowserModule
{
public:
    virtual ~BrowserModule() = default;

    // The reader the browser asks things of; given right after the library is loaded,
    // before any other call, and taken back (nullptr) when the reader goes first. The
    // caller keeps the host; without one the browser's requests do nothing.
    virtual void setHost(BrowserHost *host) = 0;

    // Shows the default browser window, creating it when there is none, and brings it to
    // the front. A new window loads the address, or the publisher's book page when empty.
    virtual void showBrowser(const QString &address = QString()) = 0;
    // The default browser window, or nullptr when there is none.
    virtual QWidget *browserWindow() const = 0;
    // Exit: the default browser window goes, then every other browser window, all before
    // the web profile they use.
    virtual void unloadBrowser() = 0;
    // What the exit question adds while the browser works in the background (a book
    // being downloaded, which the exit stops); empty when nothing runs.
    virtual QString exitNote() const { return {}; }
    // Queues an update of a downloaded book ("检查更新") with the downloads, and shows
    // their window; BrowserHost::reloadUpdatedBook() follows when chapters were added.
    virtual void updateBook(const QString &path) { Q_UNUSED(path) }
};

} // namespace Qel3

#define Qel3BrowserModule_iid "com.qel3.reader.BrowserModule/3"
Q_DECLARE_INTERFACE(Qel3::BrowserModule, Qel3BrowserModule_iid)
