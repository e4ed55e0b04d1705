#pragma once

#include "browserlink/browsermodule.h"

#include <QObject>
#include <QPointer>

// The browser library's entry: the reader loads it with QPluginLoader and talks to it
// through BrowserModule only. Tests create it directly.

namespace Qel3 {

class frmIE;

class BrowserPlugin final : public QObject, public BrowserModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID Qel3BrowserModule_iid)
    Q_INTERFACES(Qel3::BrowserModule)

public:
    BrowserPlugin();
    ~BrowserPlugin() override;

    void showBrowser(const QString &address = QString()) override;
    QWidget *browserWindow() const override;
    void unloadBrowser() override;
    QString exitNote() const override;
    void updateBook(const QString &path) override;

private:
    QPointer<frmIE> m_browser;
};

} // namespace Qel3
