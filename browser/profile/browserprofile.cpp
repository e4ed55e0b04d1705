#include "browser/profile/browserprofile.h"

#include "browser/logging.h"
#include "browser/profile/profilenetwork.h"
#include "core/paths.h"

#include <QDir>
#include <QWebEngineProfile>

namespace Qel3 {

QString defaultBrowserStorageFolder()
{
    return writableDataFolder() + QLatin1String("/browser");
}

QWebEngineProfile *makeBrowserProfile(const QString &folder, QObject *parent)
{
    // The browser goes on without it.
    if (!QDir().mkpath(folder))
        qCWarning(lcBrowser, "Browser: cannot make the storage folder %s", qUtf8Printable(folder));
    auto *profile = new QWebEngineProfile(QStringLiteral("qel3browser"), parent);
    profile->setPersistentStoragePath(folder + QLatin1String("/storage"));
    profile->setCachePath(folder + QLatin1String("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // Pages in Chinese where a site has them, whatever the system's locale.
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
    // Before any page loads: the engine reports the cookies it keeps on disk once.
    ProfileCookieJar::of(profile);
    return profile;
}

} // namespace Qel3
