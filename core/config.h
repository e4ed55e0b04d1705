#pragma once

#include <QString>

// Every configuration value of the program lives in one table (config.cpp): the
// publisher's web host and e-mail address (from core/publisher.cmake, which the build
// reads too), the hosts of the online novel sites and of the search engines. Everything else
// (paths, captions, layout constants) is fixed in the code that uses it.

namespace Qel3 {

enum class ConfigKey {
    PublisherHost,     // the publisher's web host, without scheme or path
    PublisherEmail,    // the publisher's contact e-mail address
    PublisherScheme,   // scheme of the publisher's pages ("http")
    SiteAishang,       // 爱尚文学网
    SiteSanjiu,        // 三九中文网
    SiteFengmingxuan,  // 凤鸣轩
    SiteLongbo,        // 龙博文学网
    SiteQinshu520,     // 亲书520
    SiteAudioNovel,    // 有声小说网(听小说)
    SiteKuaiyan,       // 快眼看书
    SiteGougou,        // 狗狗书籍
    SearchBaiduWeb,    // Baidu web-search host
    SearchYahooWeb,    // Yahoo China web-search host
    SearchGoogleWeb,   // Google China web-search host
    SearchBaiduMp3,    // Baidu MP3-search host
    SearchYahooMusic,  // Yahoo China music-search host
    SearchBaiduImage,  // Baidu image-search host
    SearchYahooImage,  // Yahoo China image-search host
    SearchGoogleImage, // Google China image-search host
    SearchPartnerCode, // the partner code the engines receive with each search
};

// The value of one configuration entry.
QString config(ConfigKey key);

// The product title, used as window title, tray tip and message-box title.
QString productTitle();

// "http://<publisher host><path>": a full address on the publisher's web host.
QString publisherUrl(const QString &path);

// The publisher's pages.
QString PublisherBookPage();       // /book.htm
QString PublisherDirectoryPage();  // /dh.htm
QString PublisherPicturesPage();   // /tl.htm
QString PublisherSoftwarePage();   // /soft
QString PublisherSitePage();       // /site.htm
QString PublisherHomePage();       // /
QString PublisherSoftFolderPage(); // /soft/

// "http://<host>/": the home page of an outside site whose host is a configuration value.
QString siteHomePage(ConfigKey siteKey);

} // namespace Qel3
