#pragma once

#include <QStringList>

// The interface is Chinese whatever the system's locale: Qt's own dialogs and the web
// engine's menus and pages included.

namespace Qel3 {

// The language tag of the interface and the web engine's Accept-Language value.
inline constexpr char kInterfaceLanguage[] = "zh-CN";
inline constexpr char kAcceptLanguage[] = "zh-CN,zh";

// Makes Chinese (China) the default locale and installs Qt's Chinese translations (base
// dialogs, web engine menus). Call once the application object exists and before the
// first web page is made. Returns the catalogues it could not load (empty when all were).
QStringList installChineseInterface();

} // namespace Qel3
