#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// The URL cache with the calling conventions of the Windows internet library: cache
// groups and cache entries are walked with find-first / find-next calls over an
// enumeration handle, deleted one by one, and every call leaves its result in the
// last-error code (GetUrlCacheLastError).
//
// What the cache holds is up to a store (UrlCacheStore) the calls' UrlCache is given: the
// browser's is over its web profile and address history; tests give fakes. Without a
// store the cache is empty.

namespace Qel3 {

using DWORD = quint32;
using GROUPID = qint64;
using UrlCacheHandle = quintptr; // 0 = no handle

// Last-error codes of the cache calls.
inline constexpr DWORD URLCACHE_ERROR_SUCCESS = 0;
inline constexpr DWORD URLCACHE_ERROR_FILE_NOT_FOUND = 2; // no (more) groups; no such entry
inline constexpr DWORD URLCACHE_ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD URLCACHE_ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD URLCACHE_ERROR_SHARING_VIOLATION = 32; // entry in use (locked)
inline constexpr DWORD URLCACHE_ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD URLCACHE_ERROR_INSUFFICIENT_BUFFER = 122; // record larger than the buffer
inline constexpr DWORD URLCACHE_ERROR_PROC_NOT_FOUND = 127;      // the library lacks the call
inline constexpr DWORD URLCACHE_ERROR_NO_MORE_ITEMS = 259;       // no more entries

// Group calls.
inline constexpr DWORD CACHEGROUP_SEARCH_ALL = 0;
inline constexpr DWORD CACHEGROUP_FLAG_FLUSHURL_ONDELETE = 2;

// Entry types (CacheEntryType).
inline constexpr DWORD NORMAL_CACHE_ENTRY = 0x00000001;
inline constexpr DWORD COOKIE_CACHE_ENTRY = 0x00100000;
inline constexpr DWORD URLHISTORY_CACHE_ENTRY = 0x00200000;

// The entry record. The caller sets dwStructSize to sizeof(INTERNET_CACHE_ENTRY_INFO)
// and passes a buffer that starts with the record; the strings the pointers name are
// stored in the same buffer, behind the fixed fields, as zero-terminated bytes in the
// program's ANSI code page (GB18030).
struct INTERNET_CACHE_ENTRY_INFO
{
    DWORD dwStructSize;
    char *lpszSourceUrlName;
    char *lpszLocalFileName;
    DWORD CacheEntryType;
    DWORD dwUseCount;
    DWORD dwHitRate;
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
    qint64 LastModifiedTime;
    qint64 ExpireTime;
    qint64 LastAccessTime;
    qint64 LastSyncTime;
    char *lpHeaderInfo;
    DWORD dwHeaderInfoSize;
    char *lpszFileExtension;
    DWORD dwExemptDelta;
};

// One entry as a store describes it.
struct UrlCacheEntry
{
    QString sourceUrl;
    QString localFileName;
    QByteArray headerInfo;
    quint64 size = 0;
    DWORD type = NORMAL_CACHE_ENTRY;
};

// Bytes an entry's record needs: the fixed fields and its strings.
DWORD urlCacheRecordSize(const UrlCacheEntry &entry);

// What sits behind the cache calls.
class UrlCacheStore
{
public:
    enum Call {
        FindFirstGroup,
        FindNextGroup,
        DeleteGroup,
        FindFirstEntry,
        FindNextEntry,
        DeleteEntry,
    };

    virtual ~UrlCacheStore() = default;

    // False when the library lacks the call: it then fails with
    // URLCACHE_ERROR_PROC_NOT_FOUND.
    virtual bool provides(Call call) const
    {
        Q_UNUSED(call)
        return true;
    }

    // The groups and entries now in the cache; an enumeration walks the list taken at
    // its find-first call.
    virtual QList<GROUPID> groups() = 0;
    virtual QList<UrlCacheEntry> entries() = 0;

    // A non-zero result makes the find call at that position (0 = find-first) of a
    // group or entry walk fail with that error, as a damaged cache index does. The walk
    // stays where it is.
    virtual DWORD findError(Call call, int position)
    {
        Q_UNUSED(call)
        Q_UNUSED(position)
        return URLCACHE_ERROR_SUCCESS;
    }

    // Delete calls: URLCACHE_ERROR_SUCCESS, or the error the call fails with.
    virtual DWORD deleteGroup(GROUPID group, DWORD flags) = 0;
    virtual DWORD deleteEntry(const QString &sourceUrl) = 0;
};

struct UrlCacheState;

// The URL cache calls over one store (not owned; none leaves the cache empty), with the
// calls' walks and last error. Whoever clears the cache owns one over its store (the
// browser, over what it keeps for the user); tests make one over a fake store.
class UrlCache
{
public:
    explicit UrlCache(UrlCacheStore *store = nullptr);
    ~UrlCache();
    UrlCache(const UrlCache &) = delete;
    UrlCache &operator=(const UrlCache &) = delete;

    // Another store; the open walks end.
    void setStore(UrlCacheStore *store);
    UrlCacheStore *store() const;

    // The last error of the latest cache call (0 after a call that succeeded).
    DWORD GetUrlCacheLastError() const;

    // Groups. searchCondition must be null (no conditions are supported).
    UrlCacheHandle FindFirstUrlCacheGroup(DWORD flags, DWORD filter, void *searchCondition,
                                          DWORD searchConditionSize, GROUPID *group,
                                          void *reserved);
    bool FindNextUrlCacheGroup(UrlCacheHandle find, GROUPID *group, void *reserved);
    bool DeleteUrlCacheGroup(GROUPID group, DWORD flags, void *reserved);

    // Entries. searchPattern null walks every entry. *size announces the buffer's size;
    // when the record needs more, the call fails with URLCACHE_ERROR_INSUFFICIENT_BUFFER,
    // sets *size to the size needed and leaves the walk where it is, so the same call
    // with a larger buffer returns the same entry.
    UrlCacheHandle FindFirstUrlCacheEntry(const char *searchPattern,
                                          INTERNET_CACHE_ENTRY_INFO *info, DWORD *size);
    bool FindNextUrlCacheEntry(UrlCacheHandle find, INTERNET_CACHE_ENTRY_INFO *info, DWORD *size);
    bool DeleteUrlCacheEntry(const char *sourceUrl);

    // Ends a group or entry walk.
    bool FindCloseUrlCache(UrlCacheHandle find);

private:
    std::unique_ptr<UrlCacheState> m_state;
};

} // namespace Qel3
