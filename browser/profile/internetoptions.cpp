/*
 * Builds the options dialog from three groups and a button row, and saves a single setting, the
 * home page. The address field is filled from the registry when the dialog is built, the two page
 * buttons change only its text, and applyHomePage() alone writes it back and updates the browser's
 * settings. Clearing the history takes effect at once, so Cancel does not undo it. The data
 * locations are read once, during construction, and do not follow later changes.
 */
#include "browser/profile/internetoptions.h"

#include "browser/browser.h"
#include "browser/iemodule.h"
#include "browser/profile/historyclearer.h"
#include "core/config.h"
#include "core/trimspaces.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/registryreader.h"
#include "platform/urlhistory.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>

namespace Qel3 {

namespace {

// Used under two roots: HKEY_CURRENT_USER for the page shown and saved here, HKEY_LOCAL_MACHINE
// for the fallback in applyHomePage().
const QString kMainKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
const QString kStartPage = QStringLiteral("Start Page");
const QString kBlankPage = QStringLiteral("about:blank");

} // namespace

InternetOptionsDialog::InternetOptionsDialog(Browser &browser, QWidget *parent)
    : QDialog(parent)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("frmInternetOptions"));
    setWindowTitle(QStringLiteral("Internet 选项"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildHomePageGroup());
    layout->addWidget(buildHistoryGroup());
    layout->addWidget(buildLocationsGroup());

    auto *buttons = new QDialogButtonBox(this);
    m_cmdOK = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_cmdCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_cmdApply = buttons->addButton(QStringLiteral("应用(&A)"), QDialogButtonBox::ApplyRole);
    m_cmdOK->setDefault(true);
    layout->addWidget(buttons);

    // The dialog closes only after a successful write; a failed one leaves it open with the typed
    // address still there to correct or retry.
    connect(m_cmdOK, &QPushButton::clicked, this, [this] {
        if (applyHomePage())
            accept();
    });
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Apply drops the returned bool: the dialog stays open either way, and applyHomePage() has
    // already reported a failure.
    connect(m_cmdApply, &QPushButton::clicked, this, &InternetOptionsDialog::applyHomePage);
}

QWidget *InternetOptionsDialog::buildHomePageGroup()
{
    auto *group = new QGroupBox(QStringLiteral("主页"), this);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(new QLabel(QStringLiteral("可以更改哪一页作为主页。"), group));

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("地址(&R):"), group);
    m_txtHomePage = new QLineEdit(group);
    m_txtHomePage->setObjectName(QStringLiteral("txtHomePage"));
    // This is the user's stored value, not the page in effect: with "about:blank" here, the home
    // command may still go to the machine's page.
    m_txtHomePage->setText(
        ReadRegistryString(m_browser.registry(), HKEY_CURRENT_USER, kMainKey, kStartPage));
    label->setBuddy(m_txtHomePage);
    row->addWidget(label);
    row->addWidget(m_txtHomePage, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdCurrentPage = new QPushButton(QStringLiteral("使用当前页(&C)"), group);
    // Stays disabled until setCurrentPage() brings a non-empty address, as a click before that
    // would blank the field.
    m_cmdCurrentPage->setEnabled(false);
    m_cmdBlankPage = new QPushButton(QStringLiteral("使用空白页(&B)"), group);
    buttons->addWidget(m_cmdCurrentPage);
    buttons->addWidget(m_cmdBlankPage);
    layout->addLayout(buttons);

    // m_currentPage is read at the click, so a later setCurrentPage() is honoured without
    // connecting again.
    connect(m_cmdCurrentPage, &QPushButton::clicked, this,
            [this] { m_txtHomePage->setText(m_currentPage); });
    connect(m_cmdBlankPage, &QPushButton::clicked, this,
            [this] { m_txtHomePage->setText(kBlankPage); });
    return group;
}

QWidget *InternetOptionsDialog::buildHistoryGroup()
{
    auto *group = new QGroupBox(QStringLiteral("浏览历史记录"), this);
    auto *layout = new QHBoxLayout(group);
    auto *text = new QLabel(QStringLiteral("删除网页缓存、Cookie、访问过的网址和地址栏历史记录。"),
                            group);
    text->setWordWrap(true);
    m_cmdClearHistory = new QPushButton(QStringLiteral("清除历史记录(&D)..."), group);
    layout->addWidget(text, 1);
    layout->addWidget(m_cmdClearHistory);
    connect(m_cmdClearHistory, &QPushButton::clicked, this,
            [this] { confirmAndClearHistory(m_browser, this); });
    return group;
}

QWidget *InternetOptionsDialog::buildLocationsGroup()
{
    auto *group = new QGroupBox(QStringLiteral("数据存放位置"), this);
    auto *layout = new QFormLayout(group);
    QWebEngineProfile *profile = m_browser.profile();
    // The order of these rows is also the order of the list dataLocations() returns.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("配置文件夹:"), profile->persistentStoragePath()},
        {QStringLiteral("缓存文件夹:"), profile->cachePath()},
        {QStringLiteral("地址历史文件:"), m_browser.urlHistory()->filePath()},
        {QStringLiteral("注册表文件:"), m_browser.registry().storePath(HKEY_CURRENT_USER)},
    };
    for (const auto &[caption, path] : rows) {
        auto *field = new QLineEdit(QDir::toNativeSeparators(path), group);
        field->setReadOnly(true);
        // Puts the cursor at the start, so a path longer than the field shows its beginning rather
        // than its end.
        field->setCursorPosition(0);
        m_locations.append(field);
        layout->addRow(caption, field);
    }
    return group;
}

void InternetOptionsDialog::setCurrentPage(const QString &url)
{
    m_currentPage = url;
    m_cmdCurrentPage->setEnabled(!url.isEmpty());
}

QStringList InternetOptionsDialog::dataLocations() const
{
    QStringList paths;
    // Returns the displayed text, so the paths carry native separators: "C:/a/b" comes back as
    // "C:\a\b" on Windows.
    for (const QLineEdit *field : m_locations)
        paths.append(field->text());
    return paths;
}

bool InternetOptionsDialog::applyHomePage()
{
    const QString page = trimSpaces(m_txtHomePage->text());
    // The trimmed text goes back into the field, so what the user sees is what gets stored, even
    // if the write then fails.
    m_txtHomePage->setText(page);
    const LONG result = m_browser.registry().WriteRegistryString(HKEY_CURRENT_USER, kMainKey,
                                                                 kStartPage, page);
    // Returning here keeps HomePageURL as it was, so the running browser does not use a page that
    // was not saved.
    if (result != ERROR_SUCCESS) {
        m_browser.messageBoxes().show(this, QMessageBox::Warning, productTitle(),
                                      QStringLiteral("无法保存主页，错误代码：")
                                          + QString::number(result));
        return false;
    }
    // The home command of the open windows follows at once, with the rule of the windows'
    // load: an empty or blank page of the user falls back to the machine's.
    Registry &registry = m_browser.registry();
    // Only the page in effect falls back; the user's registry value keeps what was entered.
    // Entering "about:blank" stores "about:blank", while HomePageURL gets the machine's "Start
    // Page".
    m_browser.settings().HomePageURL = (page.isEmpty() || page == kBlankPage) ? ReadRegistryString(
                                           registry, HKEY_LOCAL_MACHINE, kMainKey, kStartPage)
                                                                              : page;
    return true;
}

} // namespace Qel3
