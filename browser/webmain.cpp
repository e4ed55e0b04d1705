/*
 * Runs one browser view. WebMainView passes commands such as an address, back, stop or a script to
 * the WebMainPage it creates, and turns the page's events into its own signals. The page turns to
 * the view for two decisions: whether a navigation may go on, and which page a new window gets.
 * The page also keeps the silent flag that suppresses script dialogs.
 */
#include "browser/webmain.h"

#include "browser/browserprofile.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>

namespace Qel3 {

WebMainPage::WebMainPage(QWebEngineProfile *profile, WebMainView *view)
    : QWebEnginePage(profile, view)
    , m_view(view)
{
}

bool WebMainPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    bool cancel = false;
    // A slot sets cancel while the signal is being emitted, so it must be connected directly; a
    // queued one would answer too late.
    emit m_view->BeforeNavigate2(url.toString(), isMainFrame, cancel);
    return !cancel;
}

QWebEnginePage *WebMainPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    return m_view->newWindowPage();
}

void WebMainPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool WebMainPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // Silent mode answers as if the user had pressed Cancel, so the script goes on without
    // waiting.
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool WebMainPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                   const QString &defaultValue, QString *result)
{
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

WebMainView::WebMainView(QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new WebMainPage(browserProfile(), this))
{
    setPage(m_page);
    // Nobody is asked about a bad certificate: it is refused.
    connect(m_page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) {
                // The signal hands over a const error, and rejecting needs a non-const one; the
                // copy refers to the same pending decision.
                QWebEngineCertificateError answer = error;
                answer.rejectCertificate();
            });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Stored before the signal, so that a slot of DocumentComplete already sees the outcome of
        // this load.
        m_lastLoadSucceeded = ok;
        emit DocumentComplete(LocationURL());
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebMainView::TitleChange);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebMainView::reportCommandState);
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebMainView::reportCommandState);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebMainView::reportCommandState);
}

void WebMainView::Navigate(const QString &address)
{
    if (address.isEmpty())
        return;
    // Completes typed text: a bare host name gets a scheme, for example.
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

QVariant WebMainView::evaluateScript(const QString &script, int timeoutMs)
{
    // runJavaScript answers later through its callback; this local loop waits for it while other
    // events, and their slots, keep running.
    QEventLoop loop;
    QVariant result;
    bool answered = false;
    // The loop may be gone when a late answer arrives: the callback checks through a
    // shared flag instead of touching the loop.
    auto alive = std::make_shared<bool>(true);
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
    // An answer that came before this point has already called quit, which does nothing on a loop
    // not yet running; exec would then wait for the timeout.
    if (!answered)
        loop.exec();
    *alive = false;
    // An invalid QVariant stands for no answer in time.
    return answered ? result : QVariant();
}

WebMainPage *WebMainView::newWindowPage()
{
    if (!m_newWindowHandler)
        return nullptr;
    WebMainView *view = m_newWindowHandler();
    return view ? view->webPage() : nullptr;
}

void WebMainView::reportCommandState()
{
    emit CommandStateChange(NavigateBack, m_page->history()->canGoBack());
    emit CommandStateChange(NavigateForward, m_page->history()->canGoForward());
}

} // namespace Qel3
