/*
 * Shows one running download as a row with its name, a progress bar and a cancel button. The
 * engine's request drives the row: changes in its byte counts redraw the bar, and its end
 * schedules the row's deletion. The cancel button just asks the request to stop, so a cancelled
 * row leaves by the same finish signal. The row does not own the request.
 */
#include "browser/profile/downloadline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEngineDownloadRequest>

namespace Qel3 {

DownloadLine::DownloadLine(QWebEngineDownloadRequest *download, const QString &name,
                           QWidget *parent)
    : QWidget(parent)
    , m_download(download)
    , m_name(new QLabel(QStringLiteral("正在下载“%1”").arg(name), this))
    , m_progress(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("downloadLine"));
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    m_progress->setFixedWidth(200);
    m_cancel->setObjectName(QStringLiteral("downloadCancel"));
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name);
    layout->addWidget(m_progress);
    layout->addWidget(m_cancel);
    layout->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, download, &QWebEngineDownloadRequest::cancel);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            &DownloadLine::updateProgress);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this,
            &DownloadLine::updateProgress);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, &QObject::deleteLater);
    // Covers a request destroyed without finishing, since m_download is a plain pointer. A second
    // deleteLater() does no harm.
    connect(download, &QObject::destroyed, this, &QObject::deleteLater);
    updateProgress();
}

void DownloadLine::updateProgress()
{
    const qint64 total = m_download->totalBytes();
    const qint64 received = m_download->receivedBytes();
    const QLocale locale;
    if (total > 0) {
        // The bar counts in thousandths because its values are int and byte counts may not fit.
        // With 3,000,000 of 4,000,000 bytes it stands at 750; more bytes than announced stop at
        // 1000.
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(qBound(qint64(0), received * 1000 / total, qint64(1000))));
        m_progress->setFormat(QStringLiteral("%1 / %2").arg(locale.formattedDataSize(received),
                                                            locale.formattedDataSize(total)));
    } else {
        // Size unknown: a busy bar and the bytes so far.
        m_progress->setRange(0, 0);
        m_progress->setFormat(locale.formattedDataSize(received));
    }
}

} // namespace Qel3
