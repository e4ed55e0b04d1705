/*
 * Fills the settings shared by the browser windows and holds small helpers for address completion
 * and error logging. LoadIESettings overwrites every field, including an engine chosen earlier,
 * and takes the search table from buildSearchUrls. That table joins configured hosts and the
 * partner code into address templates whose keyword marker is filled in at search time. Completion
 * is tied to the visited-address history and follows its changes.
 */
#include "browser/iemodule.h"

#include "browser/logging.h"
#include "core/config.h"
#include "platform/registryreader.h"
#include "platform/urlhistory.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace Qel3 {

namespace {

const QString kStartPageKey = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main");
const QString kStartPageValue = QStringLiteral("Start Page");

QString searchTemplate(ConfigKey host, const QString &pathAndQuery)
{
    return QLatin1String("http://") + config(host) + pathAndQuery;
}

} // namespace

QStringList buildSearchUrls()
{
    const QString partner = config(ConfigKey::SearchPartnerCode);
    // All 11 rows exist from the start as empty strings, and rows 3, 6 and 10 stay empty. Keep the
    // row numbers: the engine index "0", "1" or "2" is used directly as the row to read.
    QStringList urls(kSearchUrlCount);
    urls[0] = searchTemplate(ConfigKey::SearchBaiduWeb,
                             QLatin1String("/s?wd=<searchstring>&tn=") + partner);
    urls[1] = searchTemplate(ConfigKey::SearchYahooWeb, QStringLiteral("/search?p=<searchstring>"));
    urls[2] = searchTemplate(ConfigKey::SearchGoogleWeb,
                             QStringLiteral("/search?q=<searchstring>"));
    urls[4] = searchTemplate(ConfigKey::SearchBaiduMp3,
                             QLatin1String("/m?lm=-1&rn=&tn=baidump3&ct=134217728&cb=") + partner
                                 + QLatin1String("&word=<searchstring>"));
    urls[5] = searchTemplate(ConfigKey::SearchYahooMusic,
                             QStringLiteral("/search?p=<searchstring>"));
    urls[7] = searchTemplate(ConfigKey::SearchBaiduImage,
                             QLatin1String("/i?ct=201326592&cl=2&lm=-1&tn=baiduimage&cb=") + partner
                                 + QLatin1String("&word=<searchstring>"));
    urls[8] = searchTemplate(ConfigKey::SearchYahooImage,
                             QStringLiteral("/search?p=<searchstring>"));
    urls[9] = searchTemplate(ConfigKey::SearchGoogleImage,
                             QStringLiteral("/images?q=<searchstring>"));
    return urls;
}

void LoadIESettings(IESettings &settings, Registry &registry)
{
    settings.TitleSuffix = QStringLiteral(" - Qel3IE");
    settings.SearchEngineIndex = QStringLiteral("0");
    settings.HomePageURL = ReadRegistryString(registry, HKEY_CURRENT_USER, kStartPageKey,
                                              kStartPageValue);
    // The machine's value is taken as it is, so the home page can still end up empty or
    // "about:blank".
    if (settings.HomePageURL.isEmpty() || settings.HomePageURL == QLatin1String("about:blank"))
        settings.HomePageURL = ReadRegistryString(registry, HKEY_LOCAL_MACHINE, kStartPageKey,
                                                  kStartPageValue);
    settings.SearchURLs = buildSearchUrls();
}

void SetAutoComplete(QLineEdit *box, int flags, UrlHistory *history)
{
    // Without the history flag the box keeps the completer it has.
    if (!box || !history || !(flags & SHACF_URLHISTORY))
        return;
    auto *model = new QStringListModel(history->urls(), box);
    // The model is a child of the box and the context of this connection. When the box is deleted
    // both go, so a later history change cannot reach a dead model.
    QObject::connect(history, &UrlHistory::changed, model,
                     [model, history] { model->setStringList(history->urls()); });
    auto *completer = new QCompleter(model, box);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    box->setCompleter(completer);
}

void ReportError(const QString &routine, int number, const QString &description)
{
    qCWarning(
        lcBrowser, "Browser: %s failed (error %d): %s", qUtf8Printable(routine), number,
        qUtf8Printable(description.isEmpty() ? QStringLiteral("no description") : description));
}

} // namespace Qel3
