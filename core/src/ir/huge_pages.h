// Large buffers and the cost of first touching them.
#pragma once

#include <cstddef>

namespace sorbak {

// Asks the kernel to back the 2 MiB-aligned part of [p, p + n) with huge pages when it is
// first touched. Filling a fresh buffer of many megabytes otherwise costs a page fault per
// 4 KiB, which is slower than the work that fills it. Call it before writing the buffer;
// buffers too small to hold an aligned 2 MiB stretch are left alone. Only a hint: where the
// kernel has no huge pages to give, nothing changes.
void advise_huge_pages(void* p, size_t n);

} // namespace sorbak
