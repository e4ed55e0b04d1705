#include "reader/heapreserve.h"

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#endif

namespace Qel3 {

#if defined(__GLIBC__) && defined(__linux__)

namespace {

constexpr qint64 kSmallest = qint64(16) << 20;      // below this, nothing to gain
constexpr qint64 kLargest = qint64(8) << 30;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr int kDefaultTopPad = 128 * 1024;
constexpr int kDefaultTrim = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kMmapThreshold = 32 << 20;           // glibc's upper limit on 64-bit

std::uintptr_t alignUp(std::uintptr_t p)
{
    return (p + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

HeapReserve::HeapReserve(qint64 bytes)
{
    if (bytes < kSmallest || sizeof(void *) < 8)
        return;
    bytes = std::min(bytes, kLargest);
    m_active = true;
    // Keep the top while the book is laid out; grow it by all of bytes at once, from the
    // heap rather than from a separate mapping.
    mallopt(M_TRIM_THRESHOLD, int(std::min<qint64>(bytes + (qint64(64) << 20), INT32_MAX)));
    mallopt(M_TOP_PAD, int(std::min<qint64>(bytes, INT32_MAX)));
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);

    const std::size_t top = mallinfo2().keepcost;
    auto *breakBefore = static_cast<char *>(sbrk(0));
    void *probe = nullptr;
    if (qint64(top) < bytes && top + 4096 < std::size_t(kMmapThreshold))
        probe = malloc(top + 4096); // larger than the top: the heap grows by bytes
    auto *breakAfter = static_cast<char *>(sbrk(0));
    if (breakBefore != reinterpret_cast<char *>(-1) && breakAfter != reinterpret_cast<char *>(-1)) {
        const std::uintptr_t begin = alignUp(reinterpret_cast<std::uintptr_t>(breakBefore) - top);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(breakAfter) & ~(kHugePage - 1);
        if (end > begin)
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
    free(probe);
    mallopt(M_TOP_PAD, kDefaultTopPad);
}

HeapReserve::~HeapReserve()
{
    // Back to the allocator's defaults: what was reserved and not used is handed back at
    // the next release from the top.
    if (m_active) {
        mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kDefaultTrim);
    }
}

#else

HeapReserve::HeapReserve(qint64) {}
HeapReserve::~HeapReserve() {}

#endif

} // namespace Qel3
