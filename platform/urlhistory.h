#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The browser's own list of visited addresses, newest first, kept as a text file (UTF-8,
// one address a line) that is rewritten atomically after every change. The address box
// completes from it.

namespace Qel3 {

class UrlHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultCapacity = 1000;

    explicit UrlHistory(const QString &filePath, int capacity = kDefaultCapacity,
                        QObject *parent = nullptr);

    QString filePath() const { return m_filePath; }
    QStringList urls() const { return m_urls; }

    // Puts an address at the front (moving it there when it was listed already) and
    // drops the oldest beyond the capacity. Empty addresses and addresses other than
    // http, https, ftp and file ones are not recorded. Returns false when the file could
    // not be written (the list in memory is updated all the same).
    bool add(const QString &url);

    // Forgets one address. Returns false when the file could not be written.
    bool remove(const QString &url);

    // Forgets every address and removes the file; when the file is a symbolic link, its
    // target is emptied instead. Returns false when what the file held could not be
    // cleared.
    bool clear();

signals:
    void changed();

private:
    void load();
    bool save() const;
    bool removeFile() const;

    QString m_filePath;
    int m_capacity;
    QStringList m_urls;
};

} // namespace Qel3
