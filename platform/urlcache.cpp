/*
 * Offers find, next, close and delete calls over a pluggable store, with results and errors in the
 * style of a C API. A find-first call copies the store's list into a walk kept under a new handle;
 * the next calls step through that copy until the handle is closed or the store is replaced. The
 * calls that search, delete or close leave their outcome in one shared last error, so a caller has
 * to read it before making another such call. With no store set, the cache behaves as an empty
 * one.
 */
#include "platform/urlcache.h"

#include "core/textcodec.h"

#include <QHash>

#include <cstring>

namespace Qel3 {

// One search in progress. It holds its own copy of the list, so deletions made during the walk do
// not shift its position. Only the list chosen by overGroups is filled.
struct UrlCacheWalk
{
    bool overGroups = false;
    QList<GROUPID> groups;
    QList<UrlCacheEntry> entries;
    int position = 0; // of the item the latest successful call returned
    int count() const { return overGroups ? int(groups.size()) : int(entries.size()); }
};

// The state shared by all calls of one UrlCache. Handles count up from 1, which leaves 0 free to
// mean that a search failed.
struct UrlCacheState
{
    UrlCacheStore *store = nullptr;
    DWORD lastError = URLCACHE_ERROR_SUCCESS;
    QHash<UrlCacheHandle, UrlCacheWalk> walks;
    UrlCacheHandle nextHandle = 1;
};

namespace {

// Returns false so that callers can record the error and leave in one statement; in the functions
// that return a handle, the false becomes handle 0.
bool fail(UrlCacheState &s, DWORD error)
{
    s.lastError = error;
    return false;
}

bool succeed(UrlCacheState &s)
{
    s.lastError = URLCACHE_ERROR_SUCCESS;
    return true;
}

// False (with PROC_NOT_FOUND) when the installed store lacks the call.
bool available(UrlCacheState &s, UrlCacheStore::Call call)
{
    UrlCacheStore *store = s.store;
    // With no store the call counts as available, and goes on to report an empty cache. The last
    // operand is reached only when the store lacks the call; it sets the error and yields false.
    return !store || store->provides(call) || fail(s, URLCACHE_ERROR_PROC_NOT_FOUND);
}

UrlCacheHandle startWalk(UrlCacheState &s, UrlCacheWalk walk)
{
    const UrlCacheHandle handle = s.nextHandle++;
    s.walks.insert(handle, std::move(walk));
    return handle;
}

// Writes the record and its strings into the caller's buffer, or fails with
// INSUFFICIENT_BUFFER and the size needed.
bool fillRecord(UrlCacheState &s, const UrlCacheEntry &entry, INTERNET_CACHE_ENTRY_INFO *info,
                DWORD *size)
{
    if (!info || !size)
        return fail(s, URLCACHE_ERROR_INVALID_PARAMETER);
    // The same function that tells the caller the size also bounds the writing below, so its sum
    // must cover every string placed here.
    const DWORD needed = urlCacheRecordSize(entry);
    if (*size < needed) {
        *size = needed;
        return fail(s, URLCACHE_ERROR_INSUFFICIENT_BUFFER);
    }
    // The strings go out in GB18030, so their lengths are counted in encoded bytes, not in QString
    // characters.
    const QByteArray url = toGb18030(entry.sourceUrl);
    const QByteArray local = toGb18030(entry.localFileName);

    char *base = reinterpret_cast<char *>(info);
    // Clearing the whole record first supplies the terminating zero of each string and the padding
    // at the end.
    std::memset(base, 0, needed);
    info->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFO);
    char *cursor = base + sizeof(INTERNET_CACHE_ENTRY_INFO);
    // Copies one string behind the previous one and returns its start. The pointers stored in the
    // record point into the caller's own buffer, so they hold only while that buffer stays in
    // place.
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
    // The 64-bit size is split into two halves: 0x100000005 gives low 5 and high 1.
    info->dwSizeLow = DWORD(entry.size & 0xffffffffu);
    info->dwSizeHigh = DWORD(entry.size >> 32);
    *size = needed;
    return succeed(s);
}

} // namespace

// The fixed structure plus each string with its terminating zero. An empty local name or header
// takes no space, matching the null pointers fillRecord stores for them; the URL takes at least
// its zero.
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

UrlCache::UrlCache(UrlCacheStore *store) : m_state(std::make_unique<UrlCacheState>())
{
    m_state->store = store;
}

UrlCache::~UrlCache() = default;

void UrlCache::setStore(UrlCacheStore *store)
{
    m_state->store = store;
    // Open walks belong to the old store's lists. Their handles now fail as invalid, and since
    // nextHandle is not reset, no new walk can be mistaken for an old one.
    m_state->walks.clear();
}

UrlCacheStore *UrlCache::store() const
{
    return m_state->store;
}

DWORD UrlCache::GetUrlCacheLastError() const
{
    return m_state->lastError;
}

UrlCacheHandle UrlCache::FindFirstUrlCacheGroup(DWORD flags, DWORD filter, void *searchCondition,
                                                DWORD searchConditionSize, GROUPID *group,
                                                void *reserved)
{
    UrlCacheState &s = *m_state;
    Q_UNUSED(flags)
    Q_UNUSED(filter)
    Q_UNUSED(searchConditionSize)
    Q_UNUSED(reserved)
    if (!available(s, UrlCacheStore::FindFirstGroup))
        return 0;
    if (searchCondition || !group)
        return fail(s, URLCACHE_ERROR_INVALID_PARAMETER);
    UrlCacheWalk walk;
    walk.overGroups = true;
    if (UrlCacheStore *store = s.store) {
        // The store can make a search fail at a chosen position; 0 stands for the first item.
        if (const DWORD error = store->findError(UrlCacheStore::FindFirstGroup, 0))
            return fail(s, error);
        walk.groups = store->groups();
    }
    if (walk.groups.isEmpty())
        return fail(s, URLCACHE_ERROR_FILE_NOT_FOUND);
    *group = walk.groups.first();
    const UrlCacheHandle handle = startWalk(s, std::move(walk));
    succeed(s);
    return handle;
}

bool UrlCache::FindNextUrlCacheGroup(UrlCacheHandle find, GROUPID *group, void *reserved)
{
    UrlCacheState &s = *m_state;
    Q_UNUSED(reserved)
    if (!available(s, UrlCacheStore::FindNextGroup))
        return false;
    // A handle from an entry search is refused here, just as a group handle is in
    // FindNextUrlCacheEntry.
    const auto it = s.walks.find(find);
    if (it == s.walks.end() || !it->overGroups)
        return fail(s, URLCACHE_ERROR_INVALID_HANDLE);
    if (!group)
        return fail(s, URLCACHE_ERROR_INVALID_PARAMETER);
    const int next = it->position + 1;
    if (next >= it->count())
        return fail(s, URLCACHE_ERROR_FILE_NOT_FOUND);
    if (UrlCacheStore *store = s.store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindNextGroup, next))
            return fail(s, error);
    }
    // The position moves only once nothing can fail any more, so a failed call can be repeated for
    // the same group.
    it->position = next;
    *group = it->groups.at(next);
    return succeed(s);
}

bool UrlCache::DeleteUrlCacheGroup(GROUPID group, DWORD flags, void *reserved)
{
    UrlCacheState &s = *m_state;
    Q_UNUSED(reserved)
    if (!available(s, UrlCacheStore::DeleteGroup))
        return false;
    UrlCacheStore *store = s.store;
    if (!store)
        return fail(s, URLCACHE_ERROR_FILE_NOT_FOUND);
    if (const DWORD error = store->deleteGroup(group, flags))
        return fail(s, error);
    return succeed(s);
}

UrlCacheHandle UrlCache::FindFirstUrlCacheEntry(const char *searchPattern,
                                                INTERNET_CACHE_ENTRY_INFO *info, DWORD *size)
{
    UrlCacheState &s = *m_state;
    if (!available(s, UrlCacheStore::FindFirstEntry))
        return 0;
    UrlCacheWalk walk;
    if (UrlCacheStore *store = s.store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindFirstEntry, 0))
            return fail(s, error);
        walk.entries = store->entries();
    }
    if (searchPattern && *searchPattern) {
        // A pattern names a container ("cookie:", "visited:"): entries whose URL starts
        // with it.
        const QString prefix = fromGb18030(searchPattern);
        // The prefix is matched without regard to case, and the filter runs before the emptiness
        // check, so a pattern that matches nothing ends like an empty cache.
        walk.entries.removeIf([&prefix](const UrlCacheEntry &entry) {
            return !entry.sourceUrl.startsWith(prefix, Qt::CaseInsensitive);
        });
    }
    if (walk.entries.isEmpty())
        return fail(s, URLCACHE_ERROR_NO_MORE_ITEMS);
    // When the buffer is too small no walk is started and there is no handle to close; the caller
    // repeats the search with the size it was given.
    if (!fillRecord(s, walk.entries.first(), info, size))
        return 0;
    return startWalk(s, std::move(walk));
}

bool UrlCache::FindNextUrlCacheEntry(UrlCacheHandle find, INTERNET_CACHE_ENTRY_INFO *info,
                                     DWORD *size)
{
    UrlCacheState &s = *m_state;
    if (!available(s, UrlCacheStore::FindNextEntry))
        return false;
    const auto it = s.walks.find(find);
    if (it == s.walks.end() || it->overGroups)
        return fail(s, URLCACHE_ERROR_INVALID_HANDLE);
    const int next = it->position + 1;
    if (next >= it->count())
        return fail(s, URLCACHE_ERROR_NO_MORE_ITEMS);
    if (UrlCacheStore *store = s.store) {
        if (const DWORD error = store->findError(UrlCacheStore::FindNextEntry, next))
            return fail(s, error);
    }
    // A buffer that is too small leaves the position alone, so a second call with a larger one
    // gets the same entry instead of skipping it. On success fillRecord has already cleared the
    // last error.
    if (!fillRecord(s, it->entries.at(next), info, size))
        return false;
    it->position = next;
    return true;
}

bool UrlCache::DeleteUrlCacheEntry(const char *sourceUrl)
{
    UrlCacheState &s = *m_state;
    if (!available(s, UrlCacheStore::DeleteEntry))
        return false;
    if (!sourceUrl)
        return fail(s, URLCACHE_ERROR_INVALID_PARAMETER);
    UrlCacheStore *store = s.store;
    if (!store)
        return fail(s, URLCACHE_ERROR_FILE_NOT_FOUND);
    if (const DWORD error = store->deleteEntry(fromGb18030(sourceUrl)))
        return fail(s, error);
    return succeed(s);
}

bool UrlCache::FindCloseUrlCache(UrlCacheHandle find)
{
    UrlCacheState &s = *m_state;
    // Closes group and entry searches alike. Closing a handle twice, or closing 0, fails as
    // invalid.
    if (!s.walks.remove(find))
        return fail(s, URLCACHE_ERROR_INVALID_HANDLE);
    return succeed(s);
}

} // namespace Qel3
