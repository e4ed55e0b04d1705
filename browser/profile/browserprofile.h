#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QObject;
class QWebEngineProfile;
QT_END_NAMESPACE

// The web profile shared by every browser window (the Browser makes one). It is
// persistent: history, cache and cookies live on disk in the browser's storage folder, so
// that they can be cleared later from the browser's tools.

namespace Qel3 {

// "<writableDataFolder()>/browser".
QString defaultBrowserStorageFolder();

// A profile keeping its data under folder (made when missing), a child of parent.
QWebEngineProfile *makeBrowserProfile(const QString &folder, QObject *parent);

} // namespace Qel3
