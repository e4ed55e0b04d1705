#pragma once

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineDownloadRequest;
QT_END_NAMESPACE

// One download at the foot of a browser window: its name, its progress and a button
// that cancels it. The line goes when the download ends.

namespace Qel3 {

class DownloadLine : public QWidget
{
    Q_OBJECT

public:
    DownloadLine(QWebEngineDownloadRequest *download, const QString &name,
                 QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void updateProgress();

    QWebEngineDownloadRequest *m_download;
    QLabel *m_name;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
};

} // namespace Qel3
