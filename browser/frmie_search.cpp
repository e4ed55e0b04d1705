/*
 * Lets the user pick a search engine, builds the search address from the typed keyword, and passes
 * addresses through an optional rewrite hook. The engine choice is kept in the settings all
 * browser windows share, so DoSearch reads there what the menu handler stored. It takes that
 * engine's row of the address table, puts the encoded keyword in place of the marker and
 * navigates.
 */
#include "browser/frmie.h"

#include "browser/iemodule.h"
#include "browser/toolbarimage.h"
#include "reader/messagebox.h"

#include <QAction>
#include <QLineEdit>
#include <QUrl>

#include <exception>

namespace Qel3 {

void frmIE::mnuMainToolSearchType_Click(int index)
{
    modIE().SearchEngineIndex = QString::number(index);
    for (int i = 0; i < 3; ++i)
        menuAction(QStringLiteral("mnuMainToolSearchType(%1)").arg(i))->setChecked(false);
    QAction *item = menuAction(QStringLiteral("mnuMainToolSearchType(%1)").arg(index));
    item->setChecked(true);
    m_txtSearch->setText(item->text() + QStringLiteral("：请输入关键字"));
}

void frmIE::DoSearch()
{
    const QString keyword = trimSpaces(m_txtSearch->text());
    if (keyword.isEmpty()) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("请输入搜索关键字!"));
        m_txtSearch->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString address = modIE().SearchURLs.value(modIE().SearchEngineIndex.toInt());
    // The keyword goes in as a query value: "A&B" or "C#" must not end the value early.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(keyword));
    // The marker is replaced in a copy, so the table row still holds it for the next search.
    NavigateTo(QString(address).replace(kSearchPlaceholder, encoded));
}

QString frmIE::GetMySearchURL(const QString &address)
{
    const SearchUrlHook &hook = searchUrlHook();
    if (!hook)
        return address;
    // A hook that throws must not block the navigation: the failure is logged and the address goes
    // on unchanged.
    try {
        return hook(address);
    } catch (const std::exception &error) {
        ReportError(QStringLiteral("GetMySearchURL"), 0, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ReportError(QStringLiteral("GetMySearchURL"), 0, QString());
    }
    return address;
}

} // namespace Qel3
