/*
 * Fetches the HTML of script-built pages one by one through a single hidden page. load queues a
 * request, startNext begins it, the engine's signals or the timeout lead to readHtml, and answer
 * starts the next request before handing over the result. m_generation grows with each request and
 * each cancel, so an HTML answer that arrives late is recognised and dropped.
 */
#include "browser/bookdownload/webpageloader.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace Qel3 {

WebScriptPageLoader::WebScriptPageLoader(QWebEngineProfile *profile, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
{
    m_timeout.setSingleShot(true);
    m_settle.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &WebScriptPageLoader::readHtml);
    connect(&m_settle, &QTimer::timeout, this, &WebScriptPageLoader::readHtml);
}

WebScriptPageLoader::~WebScriptPageLoader()
{
    // The page goes before the profile it uses.
    delete m_page;
}

void WebScriptPageLoader::load(const QUrl &url, std::function<void(const QString &)> done)
{
    m_queue.enqueue(Request{url, std::move(done)});
    if (!m_busy)
        startNext();
}

// Raising the generation drops an HTML answer already on its way. The state is cleared before the
// page is stopped, so a loadFinished caused by the stop finds nothing busy.
void WebScriptPageLoader::cancelAll()
{
    m_queue.clear();
    m_current = {};
    m_timeout.stop();
    m_settle.stop();
    ++m_generation;
    m_busy = false;
    m_reading = false;
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void WebScriptPageLoader::startNext()
{
    if (m_queue.isEmpty() || !m_profile) {
        m_busy = false;
        return;
    }
    m_busy = true;
    m_reading = false;
    m_started = false;
    ++m_generation;
    m_current = m_queue.dequeue();
    if (!m_page) {
        m_page = new QWebEnginePage(m_profile, this);
        QWebEngineSettings *settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        m_page->setAudioMuted(true);
        connect(m_page, &QWebEnginePage::loadStarted, this, &WebScriptPageLoader::onLoadStarted);
        connect(m_page, &QWebEnginePage::loadFinished, this, &WebScriptPageLoader::onLoadFinished);
    }
    // Runs across loading and settling together, so an endless load cannot hold up the queue.
    m_timeout.start(m_timeoutMs);
    m_page->load(m_current.url);
}

void WebScriptPageLoader::onLoadStarted()
{
    if (m_busy)
        m_started = true;
}

void WebScriptPageLoader::onLoadFinished(bool ok)
{
    Q_UNUSED(ok) // a failed load hands back what the page holds (an error page's HTML
                 // has no chapter text, which the fetcher counts as a failure)
    if (!m_busy || m_reading || !m_started)
        return;
    // Another loadFinished before the HTML is read starts the wait again.
    m_settle.start(m_settleMs);
}

// Reached from either timer. m_reading lets only the first through, and both timers stop so that
// neither fires into the next request.
void WebScriptPageLoader::readHtml()
{
    if (!m_busy || m_reading || !m_page)
        return;
    m_reading = true;
    m_timeout.stop();
    m_settle.stop();
    const quint64 generation = m_generation;
    QPointer<WebScriptPageLoader> self(this);
    m_page->toHtml([self, generation](const QString &html) {
        if (self && self->m_generation == generation)
            self->answer(html);
    });
}

void WebScriptPageLoader::answer(const QString &html)
{
    // Taken out first, because startNext overwrites m_current.
    const auto done = std::move(m_current.done);
    m_current = {};
    m_busy = false;
    m_reading = false;
    // The next page starts before the answer is used, so done may queue more at once.
    startNext();
    if (done)
        done(html);
}

} // namespace Qel3
