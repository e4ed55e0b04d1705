#include "support/browsertestkit.h"

#include "browser/browser.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"
#include "browser/window/toolbarimage.h"

#include "support/loopbackguard.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWebEngineProfile>

namespace Qel3::Test {

bool addressShown(frmIE *window, const QUrl &url)
{
    return window->txtURL()->text() == url.toString();
}

bool takeButtonEnabled(frmIE *window, const QUrl &)
{
    return window->imgOpen()->isEnabled();
}

LoopbackGuard *guardBrowserProfile(Browser &browser, QObject *owner)
{
    auto *guard = new LoopbackGuard(owner);
    browser.profile()->setUrlRequestInterceptor(guard);
    return guard;
}

MessageBoxHandler recordInto(QList<MessageBoxRequest> *boxes)
{
    return [boxes](const MessageBoxRequest &request) {
        boxes->append(request);
        return QMessageBox::Ok;
    };
}

frmIE *showBrowserWindow(Browser &browser, const QUrl &url)
{
    auto *window = browser.newWindow();
    window->setUrlNewWindow(url.toString());
    window->show();
    return window;
}

bool waitForPage(frmIE *window, const QUrl &url, const WindowReady &ready)
{
    QPointer<frmIE> guard(window);
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && guard) {
        WebMainView *view = window->webMain();
        if (view->url() == url && !view->page()->isLoading() && ready(window, url))
            return true;
        QTest::qWait(20);
    }
    return false;
}

frmIE *openBrowserWindow(Browser &browser, const QUrl &url, const WindowReady &ready)
{
    frmIE *window = showBrowserWindow(browser, url);
    if (!waitForPage(window, url, ready))
        qWarning() << "page did not load:" << url.path();
    return window;
}

bool clickElement(frmIE *window, const QString &selector)
{
    WebMainView *view = window->webMain();
    const QString script =
        QStringLiteral("(function () { var e = document.querySelector('%1'); if (!e) return null;"
                       " e.scrollIntoView(); var r = e.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(selector);
    const QVariantList centre = view->evaluateScript(script).toList();
    QWidget *target = view->focusProxy();
    if (centre.size() != 2 || !target)
        return false;
    const qreal zoom = view->zoomFactor();
    const QPoint point(qRound(centre.at(0).toDouble() * zoom),
                       qRound(centre.at(1).toDouble() * zoom));
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace Qel3::Test
