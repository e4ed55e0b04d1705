/*
 * Shows blocked popups, a notice and downloads at the foot of the window. Each of the three can
 * come and go by itself, and every change ends in updateVisibility, which shows the bar while at
 * least one is present. A click on the popup button sends out the address of the last blocked
 * window; opening it is left to the receiver.
 */
#include "browser/window/browserstatus.h"

#include <QLabel>
#include <QToolButton>

namespace Qel3 {

BrowserStatusBar::BrowserStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_blockedButton(new QToolButton(this))
    , m_notice(new QLabel(this))
{
    setObjectName(QStringLiteral("browserStatus"));
    m_blockedButton->setObjectName(QStringLiteral("blockedPopups"));
    m_blockedButton->setAutoRaise(true);
    m_blockedButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_blockedButton->hide();
    addPermanentWidget(m_blockedButton);
    connect(m_blockedButton, &QToolButton::clicked, this, [this] {
        if (!m_lastBlocked.isEmpty())
            emit openBlockedRequested(m_lastBlocked);
    });
    // A notice stays beside the downloads (a temporary message would hide them).
    m_notice->setObjectName(QStringLiteral("browserNotice"));
    // Text that looks like markup is shown as written.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();
    addWidget(m_notice, 1);
    setVisible(false);
}

void BrowserStatusBar::showBlockedPopups(int count, const QUrl &last)
{
    m_lastBlocked = last;
    m_blockedButton->setText(QStringLiteral("已阻止 %1 个弹出窗口").arg(count));
    m_blockedButton->setToolTip(
        QStringLiteral("打开最后被阻止的窗口：%1").arg(last.toDisplayString()));
    m_blockedButton->setVisible(count > 0);
    updateVisibility();
}

BrowserStatusBar::~BrowserStatusBar()
{
    // Lines still running are deleted with the bar's children, after this bar's own members
    // are gone: they must no longer report to it.
    for (QWidget *line : std::as_const(m_downloadLines))
        disconnect(line, nullptr, this, nullptr);
}

void BrowserStatusBar::addDownloadLine(QWidget *line)
{
    m_downloadLines.append(line);
    addWidget(line, 1);
    connect(line, &QObject::destroyed, this, [this](QObject *gone) {
        // The line is already being destroyed: its pointer is only compared with the list, never
        // used to call the widget.
        m_downloadLines.removeAll(static_cast<QWidget *>(gone));
        updateVisibility();
    });
    updateVisibility();
}

void BrowserStatusBar::showNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    updateVisibility();
}

QString BrowserStatusBar::notice() const
{
    return m_notice->text();
}

void BrowserStatusBar::updateVisibility()
{
    // Asks isHidden, not isVisible: inside a hidden bar no child counts as visible, so the bar
    // could never come back.
    setVisible(!m_notice->isHidden() || !m_blockedButton->isHidden() || !m_downloadLines.isEmpty());
}

} // namespace Qel3
