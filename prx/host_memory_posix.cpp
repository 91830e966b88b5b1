#include "prx/host_memory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void PRXPrepareForFilling(void* block, size_t length) {
#ifdef MADV_HUGEPAGE
    // Only whole pages inside the block are advised: the pages at its ends may hold other data.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + length) & ~(page - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)length;
#endif
}
