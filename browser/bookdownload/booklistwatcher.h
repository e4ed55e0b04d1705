#pragma once

#include "bookfetch/webbook.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QWebEngineView;
QT_END_NAMESPACE

// Watches the page a browser view shows for a book's table of contents: each time a
// page finishes loading, its HTML is searched for a chapter list away from the window's
// thread. A list is known from then until the next load starts.

namespace Qel3 {

class BookListWatcher : public QObject
{
    Q_OBJECT

public:
    explicit BookListWatcher(QWebEngineView *view);
    ~BookListWatcher() override;

    // Whether the page shown is a table of contents (at least 3 chapters were found).
    bool hasChapterList() const { return m_list.chapters.size() >= 3; }
    ChapterList chapterList() const { return m_list; }
    // The address of the page the list was found on.
    QUrl pageUrl() const { return m_pageUrl; }
    // Searching the page now, for a page whose content changed after it loaded.
    void search();

signals:
    // The page shown gained or lost its chapter list (also: a new load started).
    void chapterListChanged(bool found);

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void setList(const ChapterList &list, const QUrl &url);

    QPointer<QWebEngineView> m_view;
    ChapterList m_list;
    QUrl m_pageUrl;
    // Tells a search's answer from the page it belongs to.
    quint64 m_generation = 0;
};

} // namespace Qel3
