#pragma once

#include <QtGlobal>

namespace Qel3 {

// A large book's pages are many small blocks allocated one after the other from the top
// of the heap, and faulting that memory in 4 KiB at a time costs more than laying the
// book out. While a HeapReserve lives, the heap top is grown once by about `bytes` and
// marked for transparent huge pages (where the system offers them for marked memory),
// and the allocator keeps that top instead of handing it back. Untouched reserved memory
// costs nothing. Does nothing for small books or outside glibc.
class HeapReserve
{
public:
    explicit HeapReserve(qint64 bytes);
    ~HeapReserve();
    HeapReserve(const HeapReserve &) = delete;
    HeapReserve &operator=(const HeapReserve &) = delete;

private:
    bool m_active = false;
};

} // namespace Qel3
