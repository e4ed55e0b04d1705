#pragma once

#include "bookfetch/bookfetcher.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

// Checking many followed (downloaded) books for new chapters at once, without fetching
// any chapter: each book's table of contents is fetched again and compared with the
// chapters it holds. One site at a time and one book at a time, the site's pause kept
// between requests and between books, so a check of many books is no burden to a site.
// A site that fails fails its books only; the others are checked.

namespace Qel3 {

class ChapterListFetcher;

class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString bookPath; // as asked
        QString title{};
        QString site{};           // the host of its table of contents
        int newChapters = 0;      // listed after the last chapter held
        bool listChanged = false; // chapters gone, renamed or moved: an update adds nothing
        QString error{};          // why the book could not be checked, in Chinese; empty: checked
    };

    // network: not owned.
    explicit UpdateCheck(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~UpdateCheck() override;

    void setSettings(const FetchSettings &settings);
    void setStateDirectory(const QString &directory);

    // Checks the books; the books of one site one after another, in the order asked, the
    // sites in the order their first books were asked.
    void start(const QStringList &bookPaths);
    void cancel();
    bool isRunning() const { return m_running; }

    QList<Result> results() const { return m_results; }
    int total() const { return m_total; }

signals:
    void bookChecked(const Qel3::UpdateCheck::Result &result);
    void finished();

private:
    struct Pending;
    void next();
    void onList(bool ok);

    QNetworkAccessManager *m_network;
    ChapterListFetcher *m_list;
    FetchSettings m_settings;
    QString m_stateFolder;
    std::unique_ptr<QList<Pending>> m_queue;
    std::unique_ptr<Pending> m_current;
    QString m_lastSite;
    QTimer m_pause;
    QList<Result> m_results;
    int m_total = 0;
    bool m_running = false;
};

} // namespace Qel3
