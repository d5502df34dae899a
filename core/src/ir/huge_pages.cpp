#include "ir/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace sorbak {

void advise_huge_pages(void* p, size_t n) {
    constexpr uintptr_t huge = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const uintptr_t end = (start + n) & ~(huge - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace sorbak
