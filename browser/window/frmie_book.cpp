// The browser window's "下载全书": enabled while the page shown is a book's table of
// contents, it asks about the book and downloads it whole.

#include "browser/window/frmie.h"

#include "browser/bookdownload/bookdownloads.h"
#include "browser/bookdownload/booklistwatcher.h"
#include "browser/browser.h"
#include "browser/page/webmain.h"
#include "browser/window/toolbarimage.h"

#include <QAction>

namespace Qel3 {

void frmIE::connectBookDownload()
{
    m_bookList = new BookListWatcher(m_webMain);
    connect(m_bookList, &BookListWatcher::chapterListChanged, this, &frmIE::enableBookDownload);
    connect(m_menus.mnuMainFileBookDownload, &QAction::triggered, this,
            &frmIE::mnuMainFileBookDownload_Click);
    enableBookDownload(false);
}

void frmIE::enableBookDownload(bool enable)
{
    ToolbarImage *button = m_imgToolBar.value(ToolbarButton::BookDownload);
    button->setEnabled(enable);
    button->setToolTip(
        enable
            ? QStringLiteral("下载全书（共 %1 章）").arg(m_bookList->chapterList().chapters.size())
            : QStringLiteral("下载全书"));
    m_menus.mnuMainFileBookDownload->setEnabled(enable);
}

void frmIE::mnuMainFileBookDownload_Click()
{
    if (!m_bookList->hasChapterList())
        return;
    m_browser.bookDownloads()->offer(this, m_bookList->pageUrl(), m_bookList->chapterList());
}

} // namespace Qel3
