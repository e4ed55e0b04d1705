#include "browser/window/frmie.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/page/webmain.h"
#include "browser/window/toolbarimage.h"
#include "platform/urlhistory.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace Qel3 {

frmIE *frmIE::DoAddNewWindow(const QString &strURL)
{
    auto *window = m_browser.newWindow();
    window->setUrlNewWindow(strURL);
    window->show();
    window->activateWindow();
    window->m_txtURL->setFocus(Qt::OtherFocusReason);
    return window;
}

// A page asks for a new window (a link aimed at a new window, window.open): a new
// browser window is made and loaded, and its browser receives the requested page.
WebMainView *frmIE::webMain_NewWindow2()
{
    auto *window = m_browser.newWindow();
    window->m_openedByEngine = true;
    window->ensureLoaded();
    window->placeBeside(this);
    window->show();
    return window->m_webMain;
}

QRect frmIE::cascadedGeometry(const QRect &opener, const QRect &available, int step)
{
    if (!available.isValid())
        return opener.translated(step, step);
    const QSize size(qBound(1, opener.width(), available.width() - step),
                     qBound(1, opener.height(), available.height() - step));
    QPoint topLeft = opener.topLeft() + QPoint(step, step);
    if (topLeft.x() < available.left()
        || topLeft.x() + size.width() > available.left() + available.width())
        topLeft.setX(available.left());
    if (topLeft.y() < available.top()
        || topLeft.y() + size.height() > available.top() + available.height())
        topLeft.setY(available.top());
    return QRect(topLeft, size);
}

// A window a page asks for shows beside its opener, not maximized over it: otherwise it
// would look as if the opener had just gone to the new page.
void frmIE::placeBeside(const QWidget *opener)
{
    QScreen *screen = opener->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Placed by the frames; the frame around the new window is taken to be the opener's.
    const QRect openerFrame = opener->frameGeometry();
    const QRect placed = cascadedGeometry(openerFrame, available);
    const QSize frame = openerFrame.size() - opener->geometry().size();
    resize(placed.size() - frame);
    move(placed.topLeft());
}

void frmIE::webMain_BeforeNavigate2(const QString &url, bool isMainFrame, bool &cancel)
{
    Q_UNUSED(isMainFrame)
    const QString result = GetMySearchURL(url);
    if (result != url) {
        cancel = true;
        // Started once the engine has taken the refusal; it comes back through here.
        QTimer::singleShot(0, m_webMain, [view = m_webMain, result] { view->Navigate(result); });
    }
    if (!userIsTypingAddress())
        m_txtURL->setText(url);
}

// A page that starts or finishes loading while the user is typing an address (a slow
// site, a reload, a script) leaves the box and its focus alone: the typed text is not
// replaced and the next key still goes there.
bool frmIE::userIsTypingAddress() const
{
    const QCompleter *history = m_txtURL->completer();
    return m_txtURL->isModified()
           && (m_txtURL->hasFocus() || (history && history->popup()->isVisible()));
}

void frmIE::webMain_CommandStateChange(int command, bool enable)
{
    if (command == WebMainView::NavigateBack)
        m_imgToolBar.value(ToolbarButton::Back)->setEnabled(enable);
    else if (command == WebMainView::NavigateForward)
        m_imgToolBar.value(ToolbarButton::Forward)->setEnabled(enable);
}

void frmIE::webMain_DocumentComplete(const QString &url)
{
    m_imgOpen->setEnabled(true);
    if (url.isEmpty())
        return;
    const QString location = m_webMain->LocationURL();
    if (m_webMain->lastLoadSucceeded())
        m_browser.urlHistory()->add(location);
    if (userIsTypingAddress())
        return;
    m_txtURL->setText(location);
    m_webMain->setFocus(Qt::OtherFocusReason);
}

void frmIE::webMain_TitleChange(const QString &text)
{
    if (text == QStringLiteral("找不到服务器"))
        return;
    setWindowTitle(text + m_browser.settings().TitleSuffix);
    m_webMain->setFocus(Qt::OtherFocusReason);
}

} // namespace Qel3
