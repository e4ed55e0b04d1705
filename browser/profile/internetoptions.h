#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

// The browser's Internet options: the home page (the current user's "Start Page"
// registry value), clearing the browsing history, and where the browser keeps its data.

namespace Qel3 {

class Browser;

class InternetOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // The options of browser (its profile's folders, its shared home page).
    explicit InternetOptionsDialog(Browser &browser, QWidget *parent = nullptr);

    // The page the window shows, offered by "使用当前页".
    void setCurrentPage(const QString &url);

    QLineEdit *txtHomePage() const { return m_txtHomePage; }
    QPushButton *cmdCurrentPage() const { return m_cmdCurrentPage; }
    QPushButton *cmdBlankPage() const { return m_cmdBlankPage; }
    QPushButton *cmdClearHistory() const { return m_cmdClearHistory; }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdApply() const { return m_cmdApply; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    // The data folders and files as shown: profile folder, cache folder, address-history
    // file, registry store file.
    QStringList dataLocations() const;

    // Writes the home page; false (after telling the user) when it could not be written.
    bool applyHomePage();

private:
    QWidget *buildHomePageGroup();
    QWidget *buildHistoryGroup();
    QWidget *buildLocationsGroup();

    Browser &m_browser;
    QString m_currentPage;
    QLineEdit *m_txtHomePage = nullptr;
    QPushButton *m_cmdCurrentPage = nullptr;
    QPushButton *m_cmdBlankPage = nullptr;
    QPushButton *m_cmdClearHistory = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdApply = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QList<QLineEdit *> m_locations;
};

} // namespace Qel3
