// Lays out a C result and everything it points to in one heap block, so that the caller
// releases it with one free call. Used in two passes: measure, then place.
#pragma once

#include "ir/huge_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace sorbak::ffi {

class OneBlock {
public:
    // Measuring pass: reserve room for n objects of T.
    template <class T> void reserve(size_t n = 1) { grow(sizeof(T) * n, alignof(T)); }
    void reserve_bytes(size_t n) { grow(n, 1); }

    // Placing pass: allocate the block (never fails: out of memory ends the process).
    void allocate() {
        constexpr size_t huge = 2 * 1024 * 1024;
        if (size_ >= huge / 2) {
            // The text of a large file is most of the block: aligned to huge pages, it is
            // filled without a page fault per 4 KiB. Still released with free().
            const size_t rounded = (size_ + huge - 1) / huge * huge;
            base_ = static_cast<unsigned char*>(std::aligned_alloc(huge, rounded));
            if (base_) {
                advise_huge_pages(base_, rounded);
                std::memset(base_, 0, size_);
            }
        } else {
            base_ = static_cast<unsigned char*>(std::calloc(1, size_ ? size_ : 1));
        }
        if (!base_) std::abort();
        cursor_ = 0;
    }
    template <class T> T* place(size_t n = 1) { return reinterpret_cast<T*>(take(sizeof(T) * n, alignof(T))); }
    char* place_bytes(std::string_view bytes) {
        char* p = reinterpret_cast<char*>(take(bytes.size(), 1));
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    void* base() const { return base_; }

private:
    void grow(size_t n, size_t align) { size_ = (size_ + align - 1) / align * align + n; }
    unsigned char* take(size_t n, size_t align) {
        cursor_ = (cursor_ + align - 1) / align * align;
        unsigned char* p = base_ + cursor_;
        cursor_ += n;
        return p;
    }
    size_t size_ = 0;
    size_t cursor_ = 0;
    unsigned char* base_ = nullptr;
};

} // namespace sorbak::ffi
