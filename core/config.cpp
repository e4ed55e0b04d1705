/*
 * Looks up fixed strings in a compile-time table and joins them into web addresses. config does
 * the lookup; publisherUrl and siteHomePage put scheme and host together through it, and the page
 * functions hand publisherUrl a fixed path.
 */
#include "core/config.h"

#include "core/publisher.h" // written from core/publisher.cmake

#include <iterator>

namespace Qel3 {

namespace {

// The table is constexpr, so each value is a string fixed at build time that nobody has to free.
struct ConfigEntry
{
    ConfigKey key;
    const char *value; // UTF-8
};

// The one table of configuration values. The publisher's address comes from
// core/publisher.cmake, where the build reads it too.
constexpr ConfigEntry kConfigTable[] = {
    {ConfigKey::PublisherHost, Publisher::kHost},
    {ConfigKey::PublisherEmail, Publisher::kEmail},
    {ConfigKey::PublisherScheme, Publisher::kScheme},
    {ConfigKey::SiteAishang, "www.23hh.com"},
    {ConfigKey::SiteSanjiu, "www.39zw.com"},
    {ConfigKey::SiteFengmingxuan, "www.fmx.cn"},
    {ConfigKey::SiteLongbo, "www.longbo.com"},
    {ConfigKey::SiteQinshu520, "www.qs520.com"},
    {ConfigKey::SiteAudioNovel, "www.tingxiaoshuo.com"},
    {ConfigKey::SiteKuaiyan, "www.kuaiyankanshu.net"},
    {ConfigKey::SiteGougou, "book.gougou.com"},
    {ConfigKey::SearchBaiduWeb, "www.baidu.com"},
    {ConfigKey::SearchYahooWeb, "one.cn.yahoo.com"},
    {ConfigKey::SearchGoogleWeb, "www.google.cn"},
    {ConfigKey::SearchBaiduMp3, "mp3.baidu.com"},
    {ConfigKey::SearchYahooMusic, "music.cn.yahoo.com"},
    {ConfigKey::SearchBaiduImage, "image.baidu.com"},
    {ConfigKey::SearchYahooImage, "image.cn.yahoo.com"},
    {ConfigKey::SearchGoogleImage, "images.google.cn"},
    {ConfigKey::SearchPartnerCode, "qqqvvv"},
};

} // namespace

// A linear search; a key without a row gives an empty string and no error, so a new ConfigKey
// needs its row in the table too.
QString config(ConfigKey key)
{
    for (const ConfigEntry &entry : kConfigTable) {
        if (entry.key == key)
            return QString::fromUtf8(entry.value);
    }
    return {};
}

QString productTitle()
{
    return QStringLiteral("栎舟电子书下载阅读器");
}

// path is appended as it stands and must bring its own leading slash, as "/book.htm" does.
QString publisherUrl(const QString &path)
{
    return config(ConfigKey::PublisherScheme) + QLatin1String("://")
           + config(ConfigKey::PublisherHost) + path;
}

QString PublisherBookPage()
{
    return publisherUrl(QStringLiteral("/book.htm"));
}
QString PublisherDirectoryPage()
{
    return publisherUrl(QStringLiteral("/dh.htm"));
}
QString PublisherPicturesPage()
{
    return publisherUrl(QStringLiteral("/tl.htm"));
}
QString PublisherSoftwarePage()
{
    return publisherUrl(QStringLiteral("/soft"));
}
QString PublisherSitePage()
{
    return publisherUrl(QStringLiteral("/site.htm"));
}
QString PublisherHomePage()
{
    return publisherUrl(QStringLiteral("/"));
}
QString PublisherSoftFolderPage()
{
    return publisherUrl(QStringLiteral("/soft/"));
}

// siteKey must be one whose value is a host. The scheme is the publisher's, and the closing slash
// is added here, unlike in publisherUrl.
QString siteHomePage(ConfigKey siteKey)
{
    return config(ConfigKey::PublisherScheme) + QLatin1String("://") + config(siteKey)
           + QLatin1Char('/');
}

} // namespace Qel3
