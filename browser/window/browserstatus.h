#pragma once

#include <QList>
#include <QStatusBar>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QLabel;
class QToolButton;
QT_END_NAMESPACE

// The line at the foot of a browser window: what it blocked for the user (popup windows,
// with a button that opens the last one) and its downloads. It shows only while it has
// something to say.

namespace Qel3 {

class BrowserStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit BrowserStatusBar(QWidget *parent = nullptr);
    ~BrowserStatusBar() override;

    // "已阻止 N 个弹出窗口"; a count of 0 takes the notice away.
    void showBlockedPopups(int count, const QUrl &last);
    // The notice's button (hidden when nothing is blocked), for tests.
    QToolButton *blockedPopupsButton() const { return m_blockedButton; }

    // A download's line (see DownloadLine); it leaves when it is deleted.
    void addDownloadLine(QWidget *line);
    QList<QWidget *> downloadLines() const { return m_downloadLines; }

    // A line of text that stays until the next one, e.g. where a download was saved.
    void showNotice(const QString &text);
    QString notice() const;

signals:
    // The user asked for the last blocked window.
    void openBlockedRequested(const QUrl &url);

private:
    void updateVisibility();

    QToolButton *m_blockedButton;
    QUrl m_lastBlocked;
    QLabel *m_notice;
    QList<QWidget *> m_downloadLines;
};

} // namespace Qel3
