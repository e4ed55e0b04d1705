/*
 * Connects the web engine to the window around it: the page answers the engine's callbacks and
 * passes them on as signals of the view, and the view turns the window's commands into page
 * actions. Navigations go out through BeforeNavigate2 for a veto; finished loads come back as
 * DocumentComplete, from loadFinished for the top page and from console lines of an injected
 * script for frames. New-window requests pass the popup guard and then the window's handler.
 * Script dialogs pass the silent flag and the dialog guard before the browser shows them.
 */
#include "browser/page/webmain.h"

#include "browser/browser.h"
#include "browser/page/popupguard.h"

#include <QChildEvent>
#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace Qel3 {

WebMainPage::WebMainPage(Browser &browser, WebMainView *view)
    : QWebEnginePage(browser.profile(), view)
    , m_browser(browser)
    , m_view(view)
{
    // Started before any dialog can come, as askUser measures its times from here.
    m_clock.start();
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebMainPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            &WebMainPage::onFeaturePermissionRequested);
    // A new document (not a link that turns out to be a download) asks afresh.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { m_dialogGuard.reset(); });
    // Pages neither read nor paste the clipboard.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    watchFrameCompletions();
}

void WebMainPage::watchFrameCompletions()
{
    // The random part, 64 bits as 16 hex digits, keeps ordinary console output of a page from
    // being taken for a frame report.
    m_frameToken = QStringLiteral("qel3-frame-complete-%1:")
                       .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QWebEngineScript script;
    script.setName(QStringLiteral("qel3-frame-complete"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    // The top window returns at once, because loadFinished already reports it. A frame that is
    // complete by the time the script runs has had its load event, so it reports directly; the
    // others wait for load.
    script.setSourceCode(
        QStringLiteral("(function () {"
                       "  if (window === window.top) return;"
                       "  var report = function () { console.log('%1' + location.href); };"
                       "  if (document.readyState === 'complete') report();"
                       "  else window.addEventListener('load', report);"
                       "})();")
            .arg(m_frameToken));
    scripts().insert(script);
}

void WebMainPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString &message, int lineNumber,
                                           const QString &sourceID)
{
    if (message.startsWith(m_frameToken)) {
        // What follows the token is the frame's own address, so DocumentComplete carries that here
        // and not the top page's. Such lines end here and do not reach the normal console
        // handling.
        const QString frameUrl = message.mid(m_frameToken.size());
        emit m_view->DocumentComplete(frameUrl.isEmpty() ? QStringLiteral("about:blank")
                                                         : frameUrl);
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

// A reader's browser needs none of the features a page may ask for (camera, microphone,
// location, notifications, screen capture, pointer lock): each request is refused at
// once, without a question, and the page hears so.
void WebMainPage::onFeaturePermissionRequested(const QUrl &securityOrigin, Feature feature)
{
    setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
}

bool WebMainPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    bool cancel = false;
    // The flag is passed by reference and read right after the signal, so a receiver must be
    // connected directly; a queued one would answer too late.
    emit m_view->BeforeNavigate2(url.toString(), isMainFrame, cancel);
    return !cancel;
}

// The engine asks here only after createWindow, which is left to say no, so that the
// request's word on the user's gesture can decide.
void WebMainPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // A request let through uses up part of the gesture's allowance even if the handler then
    // provides no window.
    if (!m_view->popupGuard()->allow(request.requestedUrl(), request.isUserInitiated()))
        return;
    if (WebMainPage *page = m_view->newWindowPage())
        request.openIn(page);
}

PageDialogAnswer WebMainPage::askUser(PageDialogKind kind, const QUrl &securityOrigin,
                                      const QString &msg, const QString &defaultValue)
{
    // Once the user has stopped the dialogs, scripts get the default answer at once, until a
    // change of address resets the guard.
    if (m_dialogGuard.isStopped())
        return {};
    PageDialogRequest request;
    request.parent = m_view->window();
    request.kind = kind;
    // Addresses such as file: have no host; the whole address then tells the user who is asking.
    request.host = securityOrigin.host().isEmpty() ? securityOrigin.toDisplayString()
                                                   : securityOrigin.host();
    request.text = msg;
    request.defaultValue = defaultValue;
    request.offerStop = m_dialogGuard.offersStop(m_clock.elapsed());
    // The page can be destroyed while the dialog is open, so no member may be touched afterwards
    // until this pointer has been checked.
    QPointer<WebMainPage> self(this);
    const PageDialogAnswer answer = m_browser.askPageDialog(request);
    if (!self)
        return {};
    // The clock is read again because the dialog may have stood open for long. A wish to stop
    // counts only if the dialog offered that choice.
    m_dialogGuard.dialogClosed(m_clock.elapsed(), request.offerStop && answer.stopFurther);
    return answer;
}

void WebMainPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_silent)
        askUser(PageDialogKind::Alert, securityOrigin, msg);
}

bool WebMainPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    if (m_silent)
        return false;
    return askUser(PageDialogKind::Confirm, securityOrigin, msg).accepted;
}

bool WebMainPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                   const QString &defaultValue, QString *result)
{
    if (m_silent)
        return false;
    const PageDialogAnswer answer = askUser(PageDialogKind::Prompt, securityOrigin, msg,
                                            defaultValue);
    // On cancel the caller's string is left untouched.
    if (answer.accepted && result)
        *result = answer.value;
    return answer.accepted;
}

// The page is constructed before the popup guard exists, so its constructor may store the view but
// must not use the guard.
WebMainView::WebMainView(Browser &browser, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new WebMainPage(browser, this))
    , m_popupGuard(new PopupGuard(this))
{
    setPage(m_page);
    // Nobody is asked about a bad certificate: it is refused.
    connect(m_page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) {
                // The signal hands over a const object, while rejecting needs a mutable one; the
                // copy refers to the same pending decision.
                QWebEngineCertificateError answer = error;
                answer.rejectCertificate();
            });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Set before the signal, so that receivers of DocumentComplete can already ask
        // lastLoadSucceeded.
        m_lastLoadSucceeded = ok;
        emit DocumentComplete(LocationURL());
    });
    // A new document starts the count afresh; a link that turns out to be a download
    // does not.
    connect(m_page, &QWebEnginePage::urlChanged, m_popupGuard, &PopupGuard::reset);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebMainView::TitleChange);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebMainView::reportCommandState);
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebMainView::reportCommandState);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebMainView::reportCommandState);
}

void WebMainView::Navigate(const QString &address)
{
    if (address.isEmpty())
        return;
    // Completes what a user types, for example by adding a scheme to a bare host name.
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return;
    m_page->load(url);
}

void WebMainView::GoBack()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void WebMainView::GoForward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void WebMainView::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebMainView::Refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QString WebMainView::LocationURL() const
{
    return m_page->url().toString();
}

bool WebMainView::isSilent() const
{
    return m_page->isSilent();
}

void WebMainView::setSilent(bool silent)
{
    m_page->setSilent(silent);
}

// Other events are handled during the wait, so callers must expect windows to change or close
// before this returns. After the loop only local variables are used, since the view itself may be
// gone.
QVariant WebMainView::evaluateScript(const QString &script, int timeoutMs)
{
    QEventLoop loop;
    QVariant result;
    bool answered = false;
    // The loop may be gone when a late answer arrives: the callback checks through a
    // shared flag instead of touching the loop.
    auto alive = std::make_shared<bool>(true);
    // World 0 is the page's own, so the script sees the variables that the page's scripts define.
    m_page->runJavaScript(script, 0, [&, alive](const QVariant &value) {
        if (!*alive)
            return;
        result = value;
        answered = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // An answer that came before this point has already called quit, which has no effect on a loop
    // not yet running; entering it then would wait for the full timeout.
    if (!answered)
        loop.exec();
    *alive = false;
    return answered ? result : QVariant();
}

// The user's clicks and keys reach the widget that the engine renders into, a child of
// the view: each of them lets the page open windows again.
void WebMainView::childEvent(QChildEvent *event)
{
    // Only the widget type is asked, as a child just added may still be under construction.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool WebMainView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // The filter runs before the widget handles the event, so the allowance is refilled before
        // the page can react with a request. The event itself is passed on.
        m_popupGuard->userGesture();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

WebMainPage *WebMainView::newWindowPage()
{
    // Without a handler, or when it returns no view, the caller leaves the request unanswered and
    // no window opens.
    if (!m_newWindowHandler)
        return nullptr;
    WebMainView *view = m_newWindowHandler();
    return view ? view->webPage() : nullptr;
}

void WebMainView::reportCommandState()
{
    // Both states are sent together, even when neither has changed, so receivers must accept
    // repeats.
    emit CommandStateChange(NavigateBack, m_page->history()->canGoBack());
    emit CommandStateChange(NavigateForward, m_page->history()->canGoForward());
}

} // namespace Qel3
