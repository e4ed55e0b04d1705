#pragma once

#include "platform/urlcache.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

// A URL cache store for tests: groups that own some of the entries (a flush on delete
// removes them), entries that may be locked or carry large headers, and failures set up
// per call and walk position.
namespace Qel3::Test {

class FakeUrlCacheStore : public UrlCacheStore
{
public:
    // Adds an entry; group 0 means no group. headerBytes gives the record that size of
    // header data (a large record).
    void addEntry(const QString &url, GROUPID group = 0, int headerBytes = 0)
    {
        UrlCacheEntry entry;
        entry.sourceUrl = url;
        entry.headerInfo = QByteArray(headerBytes, 'h');
        m_entries.append(entry);
        if (group) {
            if (!m_groups.contains(group))
                m_groups.append(group);
            m_groupUrls[group].append(url);
        }
    }
    void addGroup(GROUPID group)
    {
        if (!m_groups.contains(group))
            m_groups.append(group);
    }

    QSet<QString> locked;
    QSet<Call> missing;
    DWORD groupDeleteError = 0;
    QMap<std::pair<Call, int>, DWORD> findErrors; // (call, position) -> error

    QList<GROUPID> deletedGroups;
    QStringList deleteAttempts;

    QStringList remainingUrls() const
    {
        QStringList urls;
        for (const UrlCacheEntry &entry : m_entries)
            urls.append(entry.sourceUrl);
        return urls;
    }
    QList<GROUPID> remainingGroups() const { return m_groups; }

    bool provides(Call call) const override { return !missing.contains(call); }
    QList<GROUPID> groups() override { return m_groups; }
    QList<UrlCacheEntry> entries() override { return m_entries; }

    DWORD findError(Call call, int position) override
    {
        return findErrors.value({call, position}, URLCACHE_ERROR_SUCCESS);
    }

    DWORD deleteGroup(GROUPID group, DWORD flags) override
    {
        if (groupDeleteError)
            return groupDeleteError;
        if (!m_groups.removeOne(group))
            return URLCACHE_ERROR_FILE_NOT_FOUND;
        deletedGroups.append(group);
        const QStringList urls = m_groupUrls.take(group);
        if (flags & CACHEGROUP_FLAG_FLUSHURL_ONDELETE) {
            m_entries.removeIf([&urls, this](const UrlCacheEntry &entry) {
                return urls.contains(entry.sourceUrl) && !locked.contains(entry.sourceUrl);
            });
        }
        return URLCACHE_ERROR_SUCCESS;
    }

    DWORD deleteEntry(const QString &url) override
    {
        deleteAttempts.append(url);
        if (locked.contains(url))
            return URLCACHE_ERROR_SHARING_VIOLATION;
        const qsizetype removed = m_entries.removeIf(
            [&url](const UrlCacheEntry &entry) { return entry.sourceUrl == url; });
        return removed ? URLCACHE_ERROR_SUCCESS : URLCACHE_ERROR_FILE_NOT_FOUND;
    }

private:
    QList<GROUPID> m_groups;
    QHash<GROUPID, QStringList> m_groupUrls;
    QList<UrlCacheEntry> m_entries;
};

} // namespace Qel3::Test
