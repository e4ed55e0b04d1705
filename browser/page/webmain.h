#pragma once

#include "browser/page/pagedialogs.h"

#include <QElapsedTimer>
#include <QVariant>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

// The embedded browser of a browser window (webMain) and its page. The window drives it
// through a few operations (Navigate, GoBack, Stop, ...) and hears from it through five
// events (BeforeNavigate2, DocumentComplete, TitleChange, CommandStateChange and the
// new-window request).

namespace Qel3 {

class Browser;
class PopupGuard;
class WebMainView;

class WebMainPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // A page of the browser's profile, its dialogs answered as the browser says.
    WebMainPage(Browser &browser, WebMainView *view);

    // True: the engine's own dialogs (script alert, confirm and prompt) are suppressed:
    // an alert is dropped, confirm and prompt answer "cancel". Otherwise they are shown,
    // and a page that asks again and again is offered to be stopped.
    bool isSilent() const { return m_silent; }
    // Whether the user stopped this page's dialogs.
    bool dialogsStopped() const { return m_dialogGuard.isStopped(); }
    void setSilent(bool silent) { m_silent = silent; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onFeaturePermissionRequested(const QUrl &securityOrigin, Feature feature);
    // Asks the user, unless the page's dialogs were stopped (then, or when the page goes
    // away meanwhile, the answer is Cancel).
    PageDialogAnswer askUser(PageDialogKind kind, const QUrl &securityOrigin, const QString &msg,
                             const QString &defaultValue = QString());
    // The engine reports only the top-level page's loads: a script of our own, in a
    // world the page cannot see, reports each frame's completed document through the
    // console, marked with this page's token.
    void watchFrameCompletions();

    const Browser &m_browser;
    WebMainView *m_view;
    bool m_silent = false;
    DialogLoopGuard m_dialogGuard;
    // The steady clock the guard is timed by.
    QElapsedTimer m_clock;
    QString m_frameToken;
};

class WebMainView : public QWebEngineView
{
    Q_OBJECT

public:
    // Commands of CommandStateChange.
    enum Command { NavigateForward = 1, NavigateBack = 2 };

    explicit WebMainView(Browser &browser, QWidget *parent = nullptr);

    WebMainPage *webPage() const { return m_page; }

    // Starts loading an address as typed. An empty or malformed address is refused and
    // nothing happens.
    void Navigate(const QString &address);
    void GoBack();
    void GoForward();
    void Stop();
    void Refresh();
    // The address of the top-level page.
    QString LocationURL() const;
    // Whether the last completed document loaded without an error.
    bool lastLoadSucceeded() const { return m_lastLoadSucceeded; }

    bool isSilent() const;
    void setSilent(bool silent);
    // Links aimed at a named window find the windows this engine opened; the flag is kept
    // for the window's settings and costs nothing.
    bool registerAsBrowser() const { return m_registerAsBrowser; }
    void setRegisterAsBrowser(bool on) { m_registerAsBrowser = on; }

    // Runs a script in the shown document and waits for its result while the event loop
    // keeps running. Returns an invalid QVariant when the view goes away or the script
    // does not answer within timeoutMs.
    QVariant evaluateScript(const QString &script, int timeoutMs = 10000);

    // Who makes the window of a page's new-window request that the popup guard lets
    // through: returns the view that is to receive the requested page, or nullptr to
    // refuse the request.
    using NewWindowHandler = std::function<WebMainView *()>;
    void setNewWindowHandler(NewWindowHandler handler) { m_newWindowHandler = std::move(handler); }
    // Lets a page's windows open only in answer to the user's clicks and keys.
    PopupGuard *popupGuard() const { return m_popupGuard; }

signals:
    // Before every navigation, of the page or of a frame. Setting cancel refuses it.
    void BeforeNavigate2(const QString &url, bool isMainFrame, bool &cancel);
    // A document finished loading; url is the address of the top-level page.
    void DocumentComplete(const QString &url);
    void TitleChange(const QString &text);
    // After each navigation: NavigateBack / NavigateForward with their availability.
    void CommandStateChange(int command, bool enable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    friend class WebMainPage;
    WebMainPage *newWindowPage();
    void reportCommandState();

    WebMainPage *m_page;
    PopupGuard *m_popupGuard;
    NewWindowHandler m_newWindowHandler;
    bool m_registerAsBrowser = false;
    bool m_lastLoadSucceeded = false;
};

} // namespace Qel3
