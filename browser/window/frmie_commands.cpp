#include "browser/window/frmie.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/page/pagecommands.h"
#include "browser/page/pagetaker.h"
#include "browser/page/webmain.h"
#include "browser/profile/browserurlcache.h"
#include "browser/profile/historyclearer.h"
#include "browser/profile/internetoptions.h"
#include "browser/window/sitemenu.h"
#include "browser/window/toolbarimage.h"
#include "browserlink/browserhost.h"
#include "core/config.h"
#include "core/trimspaces.h"
#include "platform/messagebox.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>

// The browser window's commands: its menu items and toolbar images, navigation, the site
// menu, search, and taking the page into the reader.

namespace Qel3 {

// The window's own items; the page commands, fixed links and history commands connect
// to theirs (connectPageCommands, connectHistoryCommands).
void frmIE::connectMenus()
{
    const BrowserMenus &m = m_menus;
    connect(m.mnuMainFileNewLabel, &QAction::triggered, this, &frmIE::mnuMainFileNewLabel_Click);
    connect(m.mnuMainFileExit, &QAction::triggered, this, &frmIE::mnuMainFileExit_Click);
    connect(m.mnuMainViewGoAddress, &QAction::triggered, this, &frmIE::mnuMainViewGoAddress_Click);
    connect(m.mnuMainViewGoHomePage, &QAction::triggered, this,
            &frmIE::mnuMainViewGoHomePage_Click);
    connect(m.mnuMainViewGoBack, &QAction::triggered, this, &frmIE::mnuMainViewGoBack_Click);
    connect(m.mnuMainViewGoForword, &QAction::triggered, this, &frmIE::mnuMainViewGoForword_Click);
    connect(m.mnuMainViewStop, &QAction::triggered, this, &frmIE::mnuMainViewStop_Click);
    connect(m.mnuMainViewRefresh, &QAction::triggered, this, &frmIE::mnuMainViewRefresh_Click);
    for (int i = 0; i < BrowserMenus::kSearchEngineCount; ++i) {
        connect(m.mnuMainToolSearchType[i], &QAction::triggered, this,
                [this, i] { mnuMainToolSearchType_Click(i); });
    }
}

// The window's page commands and fixed links; run once by the constructor.
void frmIE::connectPageCommands()
{
    new PageCommands(this, m_menus);
    connectFixedLinks(this, m_menus, [this](const QString &address) { NavigateTo(address); });
}

// The Tools menu's "清除所有历史记录" and "Internet 选项"; run once by the constructor.
void frmIE::connectHistoryCommands()
{
    // Cookies set from now on are known to the cache's entry walk.
    installBrowserUrlCache(m_browser);
    connect(m_menus.mnuMainToolHistoryClearExplorer, &QAction::triggered, this,
            [this] { confirmAndClearHistory(m_browser, this); });
    connect(m_menus.mnuMainToolInternetOption, &QAction::triggered, this, [this] {
        InternetOptionsDialog dialog(m_browser, this);
        dialog.setCurrentPage(m_webMain->url().toString());
        dialog.exec();
    });
}

// Lets pending events run before and after the navigation starts, so clicks and the
// browser's events can run in the middle of it.
void frmIE::NavigateTo(const QString &address)
{
    QPointer<frmIE> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    m_txtURL->setModified(false); // what was typed is handed over: the new address shows
    m_webMain->Navigate(address);
    QCoreApplication::processEvents();
}

void frmIE::imgToolBar_Click(ToolbarButton index)
{
    switch (index) {
    case ToolbarButton::NewWindow:
        mnuMainFileNewLabel_Click();
        break;
    case ToolbarButton::Back:
        mnuMainViewGoBack_Click();
        break;
    case ToolbarButton::Forward:
        mnuMainViewGoForword_Click();
        break;
    case ToolbarButton::Stop:
        mnuMainViewStop_Click();
        break;
    case ToolbarButton::Refresh:
        mnuMainViewRefresh_Click();
        break;
    case ToolbarButton::HomePage:
        mnuMainViewGoHomePage_Click();
        break;
    case ToolbarButton::Sites:
        m_menus.mnuMainVideo->popup(QCursor::pos());
        break;
    case ToolbarButton::Reader:
        m_browser.host().hideReaderWindow();
        m_browser.host().showReaderWindow();
        break;
    case ToolbarButton::Go:
        mnuMainViewGoAddress_Click();
        break;
    case ToolbarButton::Search:
        DoSearch();
        break;
    case ToolbarButton::SearchEngine: // no action
        break;
    case ToolbarButton::BookDownload:
        mnuMainFileBookDownload_Click();
        break;
    }
}

void frmIE::mnuMainFileNewLabel_Click()
{
    DoAddNewWindow(PublisherDirectoryPage());
}

void frmIE::mnuMainFileExit_Click()
{
    close();
}

namespace {

// Whether what was typed in the address box is an address rather than words to search
// for: no spaces, and a scheme ("http://", "about:", "file:"), a dot or a port in it
// ("example.com", "localhost:8080"), or a local path.
bool looksLikeAddress(const QString &text)
{
    if (text.isEmpty()
        || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    if (text.contains(QLatin1String("://")) || text.startsWith(QLatin1Char('/')))
        return true;
    for (const char *scheme : {"about:", "file:", "data:", "mailto:"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(':'))
           || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

void frmIE::mnuMainViewGoAddress_Click()
{
    const QString typed = trimSpaces(m_txtURL->text());
    // Words, not an address: searched for with the engine chosen in the engine menu.
    if (!typed.isEmpty() && !looksLikeAddress(typed)) {
        m_txtSearch->setText(typed);
        DoSearch();
        return;
    }
    NavigateTo(typed);
}

void frmIE::mnuMainViewGoHomePage_Click()
{
    NavigateTo(m_browser.settings().HomePageURL);
}

void frmIE::mnuMainViewGoBack_Click()
{
    m_webMain->GoBack();
}

void frmIE::mnuMainViewGoForword_Click()
{
    m_webMain->GoForward();
}

void frmIE::mnuMainViewStop_Click()
{
    m_webMain->Stop();
}

void frmIE::mnuMainViewRefresh_Click()
{
    m_webMain->Refresh();
}

void frmIE::picMainWeb_DblClick()
{
    close();
}

// Fills the site menu from the table: item 0 is there from the start and gets its
// caption and tag; items 1 to 11 are appended after it. Choosing an item opens its
// address in a new window; this window stays on its page.
void frmIE::BuildSiteMenu()
{
    const QList<SiteMenuEntry> table = siteMenuTable();
    QMenu *menu = m_menus.mnuMainVideo;
    QList<QAction *> &items = m_menus.mnuMainVideoSite;
    // A window that builds the menu again starts from item 0 only.
    while (items.size() > 1) {
        QAction *old = items.takeLast();
        menu->removeAction(old);
        old->deleteLater();
    }
    for (int i = 0; i < table.size(); ++i) {
        if (i == items.size()) {
            auto *added = new QAction(menu);
            added->setObjectName(QStringLiteral("mnuMainVideoSite(%1)").arg(i));
            menu->addAction(added);
            items.append(added);
        }
        QAction *item = items.at(i);
        const SiteMenuEntry &entry = table.at(i);
        // A separator is a line across the menu; its caption would show beside the line.
        const bool separator = entry.caption == QLatin1String("-");
        item->setSeparator(separator);
        item->setText(separator ? QString() : entry.caption);
        item->setData(entry.address);
        disconnect(item, &QAction::triggered, this, nullptr);
        connect(item, &QAction::triggered, this,
                [this, item] { DoAddNewWindow(siteMenuTag(item)); });
    }
}

void frmIE::mnuMainToolSearchType_Click(int index)
{
    m_browser.settings().SearchEngineIndex = QString::number(index);
    for (QAction *engine : m_menus.mnuMainToolSearchType)
        engine->setChecked(false);
    QAction *item = m_menus.mnuMainToolSearchType[index];
    item->setChecked(true);
    m_txtSearch->setText(item->text() + QStringLiteral("：请输入关键字"));
}

void frmIE::DoSearch()
{
    const QString keyword = trimSpaces(m_txtSearch->text());
    if (keyword.isEmpty()) {
        m_browser.messageBoxes().show(this, QMessageBox::Information, QStringLiteral("提示"),
                                      QStringLiteral("请输入搜索关键字!"));
        m_txtSearch->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString address = m_browser.settings().SearchURLs.value(
        m_browser.settings().SearchEngineIndex.toInt());
    // The keyword goes in as a query value: "A&B" or "C#" must not end the value early.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(keyword));
    NavigateTo(QString(address).replace(kSearchPlaceholder, encoded));
}

QString frmIE::GetMySearchURL(const QString &address)
{
    const SearchUrlHook &hook = m_browser.searchUrlHook();
    if (!hook)
        return address;
    try {
        return hook(address);
    } catch (const std::exception &error) {
        ReportError(QStringLiteral("GetMySearchURL"), 0, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ReportError(QStringLiteral("GetMySearchURL"), 0, QStringLiteral("unknown exception"));
    }
    return address;
}

// The wide button "使用阅读器阅读本页": the page becomes the reader's book. The button
// stays disabled until the browser next completes a document.
void frmIE::imgOpen_Click()
{
    emit imgOpenClicked();
    m_imgOpen->setEnabled(false);
    // The name is held until its file is written, or until the window goes first.
    struct NameHold
    {
        std::shared_ptr<TakenPageNames> names;
        QString fileName;
        ~NameHold() { names->release(fileName); }
    };
    auto hold = std::make_shared<NameHold>();
    hold->names = m_browser.takenPageNames();
    hold->fileName = hold->names->reserve(m_browser.takeClockNow());
    const QString fileName = hold->fileName;
    QPointer<frmIE> window(this);
    // The callback does not run once the window (with its view) is gone.
    Browser *browser = &m_browser;
    SavePageText(m_webMain, fileName,
                 [hold, window, browser](const QString &written, bool ok, const QString &error) {
                     // The book open in the reader stays as it was when the page is not
                     // written.
                     if (!ok)
                         browser->messageBoxes().show(window, QMessageBox::Warning,
                                                      QStringLiteral("提示"), error);
                     browser->host().handOverBook(ok ? written : QString(),
                                                  BrowserHost::BookStart::AsTaken);
                 });
}

} // namespace Qel3
