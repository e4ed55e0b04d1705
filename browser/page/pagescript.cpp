#include "browser/page/pagescript.h"

#include "browser/page/webmain.h"

#include <QPointer>
#include <QWebEngineScript>

namespace Qel3 {

void runPageScript(WebMainView *view, const QString &script,
                   std::function<void(const QVariant &answer)> done)
{
    if (!view)
        return;
    QPointer<WebMainView> guard(view);
    view->page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld, [guard, done](const QVariant &answer) {
            // The engine also answers, with nothing, while it tears a page down, and the
            // view is still half there then. A call queued on the view is dropped when
            // the view is destroyed, so done runs only for a view that lives on.
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(), [done, answer] { done(answer); }, Qt::QueuedConnection);
        });
}

} // namespace Qel3
