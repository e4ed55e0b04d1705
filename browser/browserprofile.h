#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QWebEngineProfile;
QT_END_NAMESPACE

// The one web profile shared by every browser window. It is persistent: history, cache
// and cookies live on disk under the program's writable data folder, so that they can be
// cleared later from the browser's tools.

namespace Qel3 {

// Where the profile keeps its data. Defaults to "<writableDataFolder()>/browser". Must be
// set before the first browserProfile() call to take effect (tests pass a temp folder).
void setBrowserStorageFolder(const QString &folder);
QString browserStorageFolder();

// The shared profile, created on first use as a child of the application object.
QWebEngineProfile *browserProfile();

} // namespace Qel3
