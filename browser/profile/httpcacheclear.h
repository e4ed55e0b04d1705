#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QWebEngineProfile;
QT_END_NAMESPACE

// Emptying the web profile's HTTP cache and waiting until the engine is through with it.
//
// The engine clears its cache in the background and, when it is done, drops its network
// context and builds a new one: a page that starts loading in between is cut off and never
// arrives, and the engine sends no signal at the end. So the clear is watched through a
// probe: a hidden page holds a request open to a local socket of ours; the engine closes
// that connection when it drops the old network context, which is the end of the clear.
// The cache folder is then checked for entries left behind.

namespace Qel3 {

// Clears the cache and waits (letting the event loop run, without user input) until the
// engine has finished or timeoutMs has passed. True when the cache is known to be empty
// and the engine's network is ready for the next page.
bool clearHttpCacheAndWait(QWebEngineProfile *profile, int timeoutMs = 30000);

// Waits until a request from the profile's network reaches a local socket of ours: work
// sent to the engine's network before it has been taken up. False after timeoutMs.
bool awaitNetworkRoundTrip(QWebEngineProfile *profile, int timeoutMs = 10000);

// The number of cache entry files in the profile's disk cache folder.
int httpCacheEntryFiles(const QString &cachePath);

} // namespace Qel3
