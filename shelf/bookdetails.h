#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// What the shelf shows of a book beyond its name and size, found on a worker thread from
// the book's first bytes (never the whole book): the encoding it is read in. And where
// the followed (downloaded) books came from: their titles and sites, from the records
// the downloads keep in their state folder.

namespace Qel3 {

struct BookDetails
{
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    QString encoding{}; // empty: not readable
};

// The encoding of the book at path ("GB18030", "UTF-8", ...) from its first 64 KB;
// empty when it cannot be read.
QString detectBookEncoding(const QString &path);

// A book the downloads wrote and keep the source of: it is followed.
struct FollowedBook
{
    QString path;
    QString title{};
    QString site{}; // the host of its table of contents
};

// The source records in stateFolder/sources/ (at most limit of them).
QList<FollowedBook> readFollowedBooks(const QString &stateFolder, int limit = 100000);

class BookDetailsJob : public QObject
{
    Q_OBJECT

public:
    explicit BookDetailsJob(QObject *parent = nullptr);
    ~BookDetailsJob() override;

    // Finds the details of the books (after those asked for before), and, when
    // stateFolder is given, reads the followed books first.
    void find(const QList<BookDetails> &books, const QString &stateFolder = QString());
    void stop();
    bool isRunning() const { return m_thread != nullptr; }

signals:
    void followedBooksRead(const QList<Qel3::FollowedBook> &books);
    void detailsFound(const QList<Qel3::BookDetails> &details);
    void finished();

private:
    void startNext();

    QList<BookDetails> m_queue;
    QString m_stateFolder;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_stop;
};

} // namespace Qel3
