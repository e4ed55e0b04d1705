#pragma once

#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

// The browser module: the values shared by all browser windows (one copy, the Browser's;
// every window's load rewrites them) and its small routines.

namespace Qel3 {

class Registry;
class UrlHistory;

struct IESettings
{
    QString HomePageURL;
    QString TitleSuffix;
    QString SearchEngineIndex; // "0", "1" or "2"
    QStringList SearchURLs;    // 11 rows; "<searchstring>" marks the keyword
};

inline constexpr int kSearchUrlCount = 11;
inline const QString kSearchPlaceholder = QStringLiteral("<searchstring>");

// Resets the shared values: title suffix, search engine, home page (from the registry,
// the current user's start page first, the machine's when that is empty or exactly
// "about:blank") and the search address table.
void LoadIESettings(IESettings &settings, Registry &registry);

// The search address table, built from the configured hosts and partner code.
QStringList buildSearchUrls();

// Flags of SetAutoComplete.
inline constexpr int SHACF_URLHISTORY = 0x2;

// Gives an address box completion from the browser's history of visited addresses.
void SetAutoComplete(QLineEdit *box, int flags, UrlHistory *history);

// The browser module's error sink for failures the window passes over: the user sees
// nothing, the log gets a warning with the routine, the number and the description.
void ReportError(const QString &routine, int number, const QString &description);

// The address-rewrite hook consulted before every navigation (Browser::searchUrlHook()):
// returns the address to load instead of the given one.
using SearchUrlHook = std::function<QString(const QString &address)>;

} // namespace Qel3
