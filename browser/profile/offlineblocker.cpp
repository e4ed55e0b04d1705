/*
 * Refuses network requests by their URL scheme while the offline flag is set, and leaves other
 * requests untouched.
 */
#include "browser/profile/offlineblocker.h"

#include <QUrl>

namespace Qel3 {

bool OfflineRequestBlocker::isNetworkRequest(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
           || scheme == QLatin1String("ws") || scheme == QLatin1String("wss")
           || scheme == QLatin1String("ftp");
}

void OfflineRequestBlocker::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The flag is tested first, so the scheme is not examined while online.
    if (m_offline && isNetworkRequest(info.requestUrl()))
        info.block(true);
}

} // namespace Qel3
