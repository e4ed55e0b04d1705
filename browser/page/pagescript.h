#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// Reading from and writing to the document a browser shows, without waiting for it: the
// script's answer comes back later, on the user-interface thread.

namespace Qel3 {

class WebMainView;

// Runs script in the document view shows, in a world of its own (the page's scripts
// cannot change what it sees), and hands the answer to done. An invalid answer means the
// script failed or the page could not answer. done never runs once the view is being
// torn down: a window closed while it waits simply drops the answer.
void runPageScript(WebMainView *view, const QString &script,
                   std::function<void(const QVariant &answer)> done);

} // namespace Qel3
