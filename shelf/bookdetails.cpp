/*
 * Guesses book encodings from the first bytes of each file and reads the records of followed
 * books, both on a worker thread. find() only queues work; startNext() moves all that is queued
 * into a new thread, which posts its results back as queued calls, so the signals are emitted on
 * the job's own thread. Each run has its own stop flag, shared by the worker and its posted calls,
 * so results still waiting when stop() is called are dropped.
 */
#include "shelf/bookdetails.h"

#include "core/localpath.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace Qel3 {

namespace {
constexpr int kBatch = 64;
}

QString detectBookEncoding(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe.
    const int fd = ::open(localFileName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QString();
    // The one byte extra tells a whole file from a cut one: a file of exactly kDetectionHeadBytes
    // leaves it unfilled and counts as whole.
    QByteArray head(kDetectionHeadBytes + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < head.size()) {
        const ssize_t n = ::read(fd, head.data() + done, size_t(head.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    const bool whole = done <= kDetectionHeadBytes;
    head.truncate(qMin(done, kDetectionHeadBytes));
    if (const auto mark = byteOrderMark(head))
        return encodingName(mark->encoding);
    // Whether the book is UTF-8 is judged by its head: the shelf reads no book whole.
    Utf8Validator utf8;
    utf8.feed(head);
    // A cut head may end inside a character, so finish() is asked only for a whole file. Plain
    // ASCII does not count as UTF-8 here.
    const bool validUtf8 = whole ? utf8.finish() && utf8.sawNonAscii()
                                 : !utf8.invalid() && utf8.sawNonAscii();
    return encodingName(chooseEncoding(head, whole, validUtf8));
}

QList<FollowedBook> readFollowedBooks(const QString &stateFolder, int limit)
{
    QList<FollowedBook> books;
    const QDir sources(stateFolder + QLatin1String("/sources"));
    const QStringList names = sources.entryList({QStringLiteral("*.json")}, QDir::Files,
                                                QDir::Name);
    for (const QString &name : names) {
        if (books.size() >= limit)
            break;
        QFile file(sources.filePath(name));
        if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        // A record that does not parse gives an empty object, hence an empty path, and is skipped
        // below without counting towards limit.
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        const QString path = record.value(QLatin1String("book")).toString();
        if (path.isEmpty() || QDir::isRelativePath(path))
            continue;
        books.append({path, record.value(QLatin1String("title")).toString(),
                      QUrl(record.value(QLatin1String("tableOfContents")).toString()).host()});
    }
    return books;
}

BookDetailsJob::BookDetailsJob(QObject *parent) : QObject(parent) {}

BookDetailsJob::~BookDetailsJob()
{
    stop();
}

void BookDetailsJob::find(const QList<BookDetails> &books, const QString &stateFolder)
{
    m_queue.append(books);
    // An empty folder leaves an earlier request standing; a new one replaces it if it has not been
    // started.
    if (!stateFolder.isEmpty())
        m_stateFolder = stateFolder;
    if (!m_thread)
        startNext();
}

void BookDetailsJob::stop()
{
    m_queue.clear();
    m_stateFolder.clear();
    if (m_thread) {
        *m_stop = true;
        // The worker uses this object, so it must have ended before the object goes away.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

void BookDetailsJob::startNext()
{
    if (m_queue.isEmpty() && m_stateFolder.isEmpty())
        return;
    QList<BookDetails> books = std::exchange(m_queue, {});
    const QString stateFolder = std::exchange(m_stateFolder, {});
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    m_stop = stopFlag;
    m_thread = QThread::create([this, books = std::move(books), stateFolder, stopFlag]() mutable {
        if (!stateFolder.isEmpty()) {
            QList<FollowedBook> followed = readFollowedBooks(stateFolder);
            QMetaObject::invokeMethod(
                this,
                [this, stopFlag, followed = std::move(followed)] {
                    if (!*stopFlag)
                        emit followedBooksRead(followed);
                },
                Qt::QueuedConnection);
        }
        QList<BookDetails> batch;
        const auto deliver = [&] {
            QMetaObject::invokeMethod(
                this,
                [this, stopFlag, found = std::move(batch)] {
                    if (!*stopFlag)
                        emit detailsFound(found);
                },
                Qt::QueuedConnection);
            batch.clear();
        };
        for (BookDetails &book : books) {
            if (*stopFlag)
                return;
            book.encoding = detectBookEncoding(book.path);
            batch.append(book);
            // 150 books arrive in batches of 64, 64 and 22.
            if (batch.size() >= kBatch)
                deliver();
        }
        if (!batch.isEmpty())
            deliver();
        // Posted last, so it runs after every batch of this run has been handed over.
        QMetaObject::invokeMethod(
            this,
            [this, stopFlag] {
                if (*stopFlag)
                    return;
                m_thread->wait();
                delete m_thread;
                m_thread = nullptr;
                // Work asked for during the run is done first; finished() comes once nothing is
                // left.
                if (m_queue.isEmpty() && m_stateFolder.isEmpty())
                    emit finished();
                else
                    startNext();
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace Qel3
