#include "browser/bookdownload/booklistwatcher.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace Qel3 {

BookListWatcher::BookListWatcher(QWebEngineView *view) : QObject(view), m_view(view)
{
    connect(view, &QWebEngineView::loadStarted, this, &BookListWatcher::onLoadStarted);
    connect(view, &QWebEngineView::loadFinished, this, &BookListWatcher::onLoadFinished);
}

BookListWatcher::~BookListWatcher() = default;

void BookListWatcher::onLoadStarted()
{
    ++m_generation;
    setList({}, {});
}

void BookListWatcher::onLoadFinished(bool ok)
{
    if (ok)
        search();
}

void BookListWatcher::search()
{
    if (!m_view || !m_view->page())
        return;
    const quint64 generation = ++m_generation;
    const QUrl url = m_view->url();
    QPointer<BookListWatcher> self(this);
    m_view->page()->toHtml([self, generation, url](const QString &html) {
        if (!self || self->m_generation != generation)
            return;
        // A table of contents of thousands of links takes a while: not on the window's
        // thread.
        auto promise = std::make_shared<QPromise<ChapterList>>();
        QFuture<ChapterList> future = promise->future();
        future.then(self.data(), [self, generation, url](const ChapterList &list) {
            if (self && self->m_generation == generation)
                self->setList(list, url);
        });
        QThreadPool::globalInstance()->start([promise, html, url] {
            promise->start();
            promise->addResult(findChapterList(html, url));
            promise->finish();
        });
    });
}

void BookListWatcher::setList(const ChapterList &list, const QUrl &url)
{
    const bool had = hasChapterList();
    m_list = list;
    m_pageUrl = url;
    const bool has = hasChapterList();
    if (had != has || has)
        emit chapterListChanged(has);
}

} // namespace Qel3
