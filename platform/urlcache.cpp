#include "platform/urlcache.h"

#include "core/textcodec.h"

#include <QHash>

#include <cstring>

namespace Qel3 {

namespace {

struct Walk
{
    bool overGroups = false;
    QList<GROUPID> groups;
    QList<UrlCacheEntry> entries;
    int position = 0; // of the item the latest successful call returned
    int count() const { return overGroups ? int(groups.size()) : int(entries.size()); }
};

struct CacheState
{
    UrlCacheStore *store = nullptr;
    DWORD lastError = URLCACHE_ERROR_SUCCESS;
    QHash<UrlCacheHandle, Walk> walks;
    UrlCacheHandle nextHandle = 1;
};

CacheState &state()
{
    static CacheState s;
    return s;
}

bool fail(DWORD error)
{
    state().lastError = error;
    return false;
}

bool succeed()
{
    state().lastError = URLCACHE_ERROR_SUCCESS;
    return true;
}

// False (with PROC_NOT_FOUND) when the installed store lacks the call.
bool available(UrlCacheStore::Call call)
{
    UrlCacheStore *store = state().store;
    return !store || store->provides(call) || fail(URLCACHE_ERROR_PROC_NOT_FOUND);
}

UrlCacheHandle startWalk(Walk walk)
{
    CacheState &s = state();
    const UrlCacheHandle handle = s.nextHandle++;
    s.walks.insert(handle, std::move(walk));
    return handle;
}

// Writes the record and its strings into the caller's buffer, or fails with
// INSUFFICIENT_BUFFER and the size needed.
bool fillRecord(const UrlCacheEntry &entry, INTERNET_CACHE_ENTRY_INFO *info, DWORD *size)
{
    if (!info || !size)
        return fail(URLCACHE_ERROR_INVALID_PARAMETER);
    const DWORD needed = urlCacheRecordSize(entry);
    if (*size < needed) {
        *size = needed;
        return fail(URLCACHE_ERROR_INSUFFICIENT_BUFFER);
    }
    const QByteArray url = toGb18030(entry.sourceUrl);
    const QByteArray local = toGb18030(entry.localFileName);

    char *base = reinterpret_cast<char *>(info);
    std::memset(base, 0, needed);
    info->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFO);
    char *cursor = base + sizeof(INTERNET_CACHE_ENTRY_INFO);
    auto place = [&cursor](const QByteArray &bytes) {
        char *start = cursor;
        std::memcpy(cursor, bytes.constData(), size_t(bytes.size()));
        cursor += bytes.size() + 1; // zero already there
        return start;
    };
    info->lpszSourceUrlName = place(url);
    info->lpszLocalFileName = local.isEmpty() ? nullptr : place(local);
    info->lpHeaderInfo = entry.headerInfo.isEmpty() ? nullptr : place(entry.headerInfo);
    info->dwHeaderInfoSize = DWORD(entry.headerInfo.size());
    info->CacheEntryType = entry.type;
    info->dwSizeLow = DWORD(entry.size & 0xffffffffu);
    info->dwSizeHigh = DWORD(entry.size >> 32);
    *size = needed;
    return succeed();
}

} // namespace

DWORD urlCacheRecordSize(const UrlCacheEntry &entry)
{
    qsizetype bytes = qsizetype(sizeof(INTERNET_CACHE_ENTRY_INFO));
    bytes += toGb18030(entry.sourceUrl).size() + 1;
    if (!entry.localFileName.isEmpty())
        bytes += toGb18030(entry.localFileName).size() + 1;
    if (!entry.headerInfo.isEmpty())
        bytes += entry.headerInfo.size() + 1;
    // Keep the next record's pointers aligned, as the system does.
    bytes = (bytes + 7) & ~qsizetype(7);
    return DWORD(bytes);
}

void setUrlCacheStore(UrlCacheStore *store)
{
    state().store = store;
    state().walks.clear();
}

UrlCacheStore *urlCacheStore()
{
    return state().store;
}

DWORD GetUrlCacheLastError()
{
    return state().lastError;
}

UrlCacheHandle FindFirstUrlCacheGroup(DWORD flags, DWORD filter, void *searchCondition,
                                      DWORD searchConditionSize, GROUPID *group, void *reserved)
{
    Q_UNUSED(flags)
    Q_UNUSED(filter)
    Q_UNUSED(searchConditionSize)
    Q_UNUSED(reserved)
    if (!available(UrlCacheStore::FindFirstGroup))
        return 0;
    if (searchCondition || !group)
        return fail(URLCACHE_ERROR_INVALID_PARAMETER);
    Walk walk;
    walk.overGroups = true;
    if (UrlCacheStore *store = state().store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindFirstGroup, 0))
            return fail(error);
        walk.groups = store->groups();
    }
    if (walk.groups.isEmpty())
        return fail(URLCACHE_ERROR_FILE_NOT_FOUND);
    *group = walk.groups.first();
    const UrlCacheHandle handle = startWalk(std::move(walk));
    succeed();
    return handle;
}

bool FindNextUrlCacheGroup(UrlCacheHandle find, GROUPID *group, void *reserved)
{
    Q_UNUSED(reserved)
    if (!available(UrlCacheStore::FindNextGroup))
        return false;
    const auto it = state().walks.find(find);
    if (it == state().walks.end() || !it->overGroups)
        return fail(URLCACHE_ERROR_INVALID_HANDLE);
    if (!group)
        return fail(URLCACHE_ERROR_INVALID_PARAMETER);
    const int next = it->position + 1;
    if (next >= it->count())
        return fail(URLCACHE_ERROR_FILE_NOT_FOUND);
    if (UrlCacheStore *store = state().store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindNextGroup, next))
            return fail(error);
    }
    it->position = next;
    *group = it->groups.at(next);
    return succeed();
}

bool DeleteUrlCacheGroup(GROUPID group, DWORD flags, void *reserved)
{
    Q_UNUSED(reserved)
    if (!available(UrlCacheStore::DeleteGroup))
        return false;
    UrlCacheStore *store = state().store;
    if (!store)
        return fail(URLCACHE_ERROR_FILE_NOT_FOUND);
    if (const DWORD error = store->deleteGroup(group, flags))
        return fail(error);
    return succeed();
}

UrlCacheHandle FindFirstUrlCacheEntry(const char *searchPattern, INTERNET_CACHE_ENTRY_INFO *info,
                                      DWORD *size)
{
    if (!available(UrlCacheStore::FindFirstEntry))
        return 0;
    Walk walk;
    if (UrlCacheStore *store = state().store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindFirstEntry, 0))
            return fail(error);
        walk.entries = store->entries();
    }
    if (searchPattern && *searchPattern) {
        // A pattern names a container ("cookie:", "visited:"): entries whose URL starts
        // with it.
        const QString prefix = fromGb18030(searchPattern);
        walk.entries.removeIf([&prefix](const UrlCacheEntry &entry) {
            return !entry.sourceUrl.startsWith(prefix, Qt::CaseInsensitive);
        });
    }
    if (walk.entries.isEmpty())
        return fail(URLCACHE_ERROR_NO_MORE_ITEMS);
    if (!fillRecord(walk.entries.first(), info, size))
        return 0;
    return startWalk(std::move(walk));
}

bool FindNextUrlCacheEntry(UrlCacheHandle find, INTERNET_CACHE_ENTRY_INFO *info, DWORD *size)
{
    if (!available(UrlCacheStore::FindNextEntry))
        return false;
    const auto it = state().walks.find(find);
    if (it == state().walks.end() || it->overGroups)
        return fail(URLCACHE_ERROR_INVALID_HANDLE);
    const int next = it->position + 1;
    if (next >= it->count())
        return fail(URLCACHE_ERROR_NO_MORE_ITEMS);
    if (UrlCacheStore *store = state().store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindNextEntry, next))
            return fail(error);
    }
    if (!fillRecord(it->entries.at(next), info, size))
        return false;
    it->position = next;
    return true;
}

bool DeleteUrlCacheEntry(const char *sourceUrl)
{
    if (!available(UrlCacheStore::DeleteEntry))
        return false;
    if (!sourceUrl)
        return fail(URLCACHE_ERROR_INVALID_PARAMETER);
    UrlCacheStore *store = state().store;
    if (!store)
        return fail(URLCACHE_ERROR_FILE_NOT_FOUND);
    if (const DWORD error = store->deleteEntry(fromGb18030(sourceUrl)))
        return fail(error);
    return succeed();
}

bool FindCloseUrlCache(UrlCacheHandle find)
{
    if (!state().walks.remove(find))
        return fail(URLCACHE_ERROR_INVALID_HANDLE);
    return succeed();
}

} // namespace Qel3
