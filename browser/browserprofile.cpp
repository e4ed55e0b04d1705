#include "browser/browserprofile.h"

#include "browser/downloads.h"
#include "browser/profilenetwork.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWebEngineProfile>

namespace Qel3 {

namespace {

QString &storageFolderOverride()
{
    static QString folder;
    return folder;
}

QPointer<QWebEngineProfile> &sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

} // namespace

void setBrowserStorageFolder(const QString &folder)
{
    storageFolderOverride() = folder;
}

QString browserStorageFolder()
{
    if (!storageFolderOverride().isEmpty())
        return storageFolderOverride();
    return writableDataFolder() + QLatin1String("/browser");
}

QWebEngineProfile *browserProfile()
{
    QPointer<QWebEngineProfile> &profile = sharedProfile();
    if (!profile) {
        const QString folder = browserStorageFolder();
        // The browser goes on without it.
        if (!QDir().mkpath(folder))
            qWarning("Browser: cannot make the storage folder %s", qUtf8Printable(folder));
        profile = new QWebEngineProfile(QStringLiteral("qel3browser"),
                                        QCoreApplication::instance());
        profile->setPersistentStoragePath(folder + QLatin1String("/storage"));
        profile->setCachePath(folder + QLatin1String("/cache"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        // Pages in Chinese where a site has them, whatever the system's locale.
        profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
        BrowserDownloads::watch(profile);
        // Before any page loads: the engine reports the cookies it keeps on disk once.
        ProfileCookieJar::of(profile);
    }
    return profile;
}

} // namespace Qel3
