#pragma once

#include "browserlink/browsermodule.h"

#include <QObject>
#include <QPointer>

// The browser library's entry: the reader loads it with QPluginLoader and talks to it
// through BrowserModule only. Tests create it directly, over a Browser of their own.

namespace Qel3 {

class Browser;
class frmIE;

class BrowserPlugin final : public QObject, public BrowserModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID Qel3BrowserModule_iid)
    Q_INTERFACES(Qel3::BrowserModule)

public:
    // As the loader makes it: its Browser is made with the host (setHost()), a child of
    // the application object, so that it goes before the application does.
    BrowserPlugin();
    // Over browser, which the caller keeps.
    explicit BrowserPlugin(Browser *browser);
    ~BrowserPlugin() override;

    void setHost(BrowserHost *host) override;
    void showBrowser(const QString &address = QString()) override;
    QWidget *browserWindow() const override;
    void unloadBrowser() override;
    QString exitNote() const override;
    void updateBook(const QString &path) override;

    // The browser behind the windows; nullptr before setHost() or the first request.
    Browser *browser() const { return m_browser; }

private:
    Browser &ensureBrowser();

    BrowserHost *m_host = nullptr;
    QPointer<Browser> m_browser;
    // The default window (the reader's browser button shows it).
    QPointer<frmIE> m_window;
};

} // namespace Qel3
