#include "markdown/parser/tree.h"

#include <cstdlib>
#include <new>

namespace sorbak::md {

namespace {
constexpr size_t kBlock = 256 * 1024;
}

Pool::~Pool() {
    for (void* b : blocks_)
        std::free(b);
}

void* Pool::allocate(size_t size, size_t align) {
    uintptr_t p = (uintptr_t(bump_) + align - 1) & ~uintptr_t(align - 1);
    if (!bump_ || p + size > uintptr_t(end_)) {
        // Large requests get a block of their own, so the current block stays in use.
        if (size > kBlock / 4) {
            void* b = std::malloc(size + align);
            if (!b) throw std::bad_alloc();
            blocks_.push_back(b);
            reserved_ += size + align;
            return reinterpret_cast<void*>((uintptr_t(b) + align - 1) & ~uintptr_t(align - 1));
        }
        void* b = std::malloc(kBlock);
        if (!b) throw std::bad_alloc();
        blocks_.push_back(b);
        reserved_ += kBlock;
        bump_ = static_cast<char*>(b);
        end_ = bump_ + kBlock;
        p = (uintptr_t(bump_) + align - 1) & ~uintptr_t(align - 1);
    }
    bump_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
}

std::string_view Pool::copy(std::string_view s) {
    if (s.empty()) return {};
    char* d = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(d, s.data(), s.size());
    return {d, s.size()};
}

} // namespace sorbak::md
