#include "browser/bookdownload/booklistwatcher.h"

#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace Qel3 {

BookListWatcher::BookListWatcher(QWebEngineView *view) : QObject(view), m_view(view)
{
    connect(view, &QWebEngineView::loadStarted, this, &BookListWatcher::onLoadStarted);
    connect(view, &QWebEngineView::loadFinished, this, &BookListWatcher::onLoadFinished);
}

BookListWatcher::~BookListWatcher()
{
    // A search still running ends first (its answer is then dropped with this object).
    for (QThread *worker : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        worker->wait();
}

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
        // thread. The list comes back by a queued call, as the other workers' results do.
        BookListWatcher *watcher = self.data();
        QThread *worker = QThread::create([watcher, generation, url, html] {
            const ChapterList list = findChapterList(html, url);
            QMetaObject::invokeMethod(
                watcher,
                [watcher, generation, url, list] {
                    if (watcher->m_generation == generation)
                        watcher->setList(list, url);
                },
                Qt::QueuedConnection);
        });
        // A child of the watcher, which waits for it when it goes.
        worker->setParent(watcher);
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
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
