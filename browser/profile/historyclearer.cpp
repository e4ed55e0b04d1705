#include "browser/profile/historyclearer.h"

#include "browser/browser.h"
#include "browser/logging.h"
#include "browser/profile/browserurlcache.h"
#include "core/config.h"
#include "platform/messagebox.h"
#include "platform/urlcache.h"

#include <vector>

namespace Qel3 {

namespace {

// The record buffer's first size; records that need more make the buffer grow.
constexpr DWORD kFirstBufferSize = 2048;
// No record is believed to need more than this; a larger request fails as too small.
constexpr DWORD kLargestBufferSize = 16u << 20;

void showError(const MessageBoxes &boxes, QWidget *parent, const QString &prefix, DWORD error)
{
    boxes.show(parent, QMessageBox::NoIcon, productTitle(), prefix + QString::number(error));
}

// A record buffer that grows to the size the cache asks for.
class RecordBuffer
{
public:
    RecordBuffer() : m_bytes(kFirstBufferSize / sizeof(quint64) + 1) {}

    INTERNET_CACHE_ENTRY_INFO *record()
    {
        auto *info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO *>(m_bytes.data());
        info->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFO);
        return info;
    }
    DWORD size() const { return DWORD(m_bytes.size() * sizeof(quint64)); }

    // Grows to needed bytes; false when that would not make the buffer any larger.
    bool growTo(DWORD needed)
    {
        if (needed <= size() || needed > kLargestBufferSize)
            return false;
        m_bytes.resize(needed / sizeof(quint64) + 1);
        return true;
    }

private:
    std::vector<quint64> m_bytes; // 8-byte aligned for the record's pointers
};

// Runs one find call, and again with a larger buffer as long as the record does not fit.
template<typename FindCall>
auto findWithGrowingBuffer(UrlCache &cache, RecordBuffer &buffer, FindCall find)
{
    for (;;) {
        DWORD announced = buffer.size();
        const auto result = find(buffer.record(), &announced);
        if (result || cache.GetUrlCacheLastError() != URLCACHE_ERROR_INSUFFICIENT_BUFFER
            || !buffer.growTo(announced)) {
            return result;
        }
    }
}

// Deletes every cache group with its URLs. False when the routine must stop.
bool clearGroups(UrlCache &cache, const MessageBoxes &boxes, QWidget *parent)
{
    GROUPID group = 0;
    const UrlCacheHandle find = cache.FindFirstUrlCacheGroup(0, CACHEGROUP_SEARCH_ALL, nullptr, 0,
                                                             &group, nullptr);
    if (!find) {
        const DWORD error = cache.GetUrlCacheLastError();
        if (error == URLCACHE_ERROR_PROC_NOT_FOUND || error == URLCACHE_ERROR_FILE_NOT_FOUND)
            return true;
        showError(boxes, parent, QStringLiteral("出错："), error);
        return false;
    }
    bool goOn = true;
    for (;;) {
        if (!cache.DeleteUrlCacheGroup(group, CACHEGROUP_FLAG_FLUSHURL_ONDELETE, nullptr)
            && cache.GetUrlCacheLastError() != URLCACHE_ERROR_PROC_NOT_FOUND) {
            showError(boxes, parent, QStringLiteral("出错："), cache.GetUrlCacheLastError());
            goOn = false;
            break;
        }
        if (cache.FindNextUrlCacheGroup(find, &group, nullptr))
            continue;
        const DWORD error = cache.GetUrlCacheLastError();
        // After a failed find-next the walk cannot go further: the entries still go,
        // through the entry walk below.
        if (error != URLCACHE_ERROR_FILE_NOT_FOUND)
            showError(boxes, parent, QStringLiteral("出错： "), error);
        break;
    }
    cache.FindCloseUrlCache(find);
    return goOn;
}

// Deletes every entry; a failed delete (an entry in use) is passed over. False when the
// routine must stop.
bool clearEntries(UrlCache &cache, const MessageBoxes &boxes, QWidget *parent)
{
    RecordBuffer buffer;
    const UrlCacheHandle find = findWithGrowingBuffer(
        cache, buffer, [&cache](INTERNET_CACHE_ENTRY_INFO *info, DWORD *size) {
            return cache.FindFirstUrlCacheEntry(nullptr, info, size);
        });
    if (!find) {
        const DWORD error = cache.GetUrlCacheLastError();
        if (error == URLCACHE_ERROR_NO_MORE_ITEMS)
            return true;
        showError(boxes, parent, QStringLiteral("出错："), error);
        return false;
    }
    bool goOn = true;
    for (;;) {
        if (!cache.DeleteUrlCacheEntry(buffer.record()->lpszSourceUrlName)) {
            // An entry in use stays; the run goes on.
            qCWarning(lcBrowser, "Browser: cache entry %s left in place (error %lu)",
                      buffer.record()->lpszSourceUrlName,
                      static_cast<unsigned long>(cache.GetUrlCacheLastError()));
        }
        const bool found = findWithGrowingBuffer(
            cache, buffer, [&cache, find](INTERNET_CACHE_ENTRY_INFO *info, DWORD *size) {
                return cache.FindNextUrlCacheEntry(find, info, size);
            });
        if (found)
            continue;
        if (cache.GetUrlCacheLastError() != URLCACHE_ERROR_NO_MORE_ITEMS) {
            showError(boxes, parent, QStringLiteral("出错："), cache.GetUrlCacheLastError());
            goOn = false;
        }
        break;
    }
    cache.FindCloseUrlCache(find);
    return goOn;
}

} // namespace

void ClearUrlCache(Browser &browser, QWidget *parent)
{
    installBrowserUrlCache(browser);
    UrlCache &cache = browser.urlCache();
    const MessageBoxes &boxes = browser.messageBoxes();
    if (!clearGroups(cache, boxes, parent) || !clearEntries(cache, boxes, parent))
        return;
    boxes.show(parent, QMessageBox::Information, QStringLiteral("提示"),
               QStringLiteral("已经清除成功!"));
}

bool confirmAndClearHistory(Browser &browser, QWidget *parent)
{
    const QMessageBox::StandardButton answer = browser.messageBoxes().ask(
        parent, QMessageBox::Question, QStringLiteral("提示"),
        QStringLiteral("本操作将清除所有浏览器相关数据，清除后不可恢复，是否继续？"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    ClearUrlCache(browser, parent);
    return true;
}

} // namespace Qel3
