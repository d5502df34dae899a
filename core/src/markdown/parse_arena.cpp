#include "markdown/parse_arena.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>

namespace sorbak::md {

// Every block starts with its header; a free block keeps the next free block of its class
// right after the header.
struct ParseArena::Header {
    uint32_t capacity; // usable bytes after the header (shared chunks only)
    uint32_t cls;      // size class, or kDedicated
};

// A block of system memory: shared chunks are cut into many blocks, a dedicated chunk holds
// one large block. All of them are linked so that the arena can release them.
struct ParseArena::Chunk {
    Chunk* prev;
    Chunk* next;
    size_t size;   // bytes after this struct
    size_t mapped; // 1 when the chunk is its own memory mapping (see map_huge)
};

namespace {

constexpr uint32_t kDedicated = 0xFFFFFFFFu;
constexpr size_t kSmallLimit = 512;    // 8-byte steps up to here
constexpr size_t kMediumLimit = 65536; // powers of two up to here; larger blocks are dedicated
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLargestChunk = 512 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kMapFrom = 128 * 1024; // arenas this large take mappings
constexpr size_t kLargestMapping = 16 * kHugePage;

// The tree of a large document takes some 17 times the file's size, and touching that much
// fresh memory a 4 KiB page at a time costs more than building the tree (a fault per page). So
// once an arena is large, its chunks are mappings aligned to 2 MiB that the kernel may back
// with huge pages: one fault per 2 MiB. Returns the mapping, or nullptr to use malloc.
void* map_huge(size_t length) {
    void* p = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(p, aligned - start);
    if (uintptr_t tail = start + length + kHugePage - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

[[noreturn]] void out_of_memory() {
    // As cmark's own allocator does: the core has no way to report a failed allocation.
    std::abort();
}

// The capacity and class for a request of `size` bytes (at most kMediumLimit).
std::pair<uint32_t, uint32_t> size_class(size_t size) {
    if (size <= kSmallLimit) {
        uint32_t capacity = uint32_t(size == 0 ? 8 : (size + 7) & ~size_t(7));
        return {capacity, capacity / 8 - 1};
    }
    uint32_t capacity = uint32_t(std::bit_ceil(size));
    return {capacity, uint32_t(64 + std::countr_zero(capacity) - 10)};
}

// cmark's allocator callbacks take no context: each slot has its own set, bound to the arena
// that holds the slot.
constexpr int kSlots = 32;
std::atomic<ParseArena*> g_slots[kSlots];

template <int S> void* slot_calloc(size_t count, size_t size) {
    size_t bytes;
    // Checked without a division: this runs for every node the parser makes.
    if (__builtin_mul_overflow(count, size, &bytes)) out_of_memory();
    return g_slots[S].load(std::memory_order_acquire)->allocate_zeroed(bytes);
}
template <int S> void* slot_realloc(void* p, size_t size) {
    return g_slots[S].load(std::memory_order_acquire)->reallocate(p, size);
}
template <int S> void slot_free(void* p) {
    if (p) g_slots[S].load(std::memory_order_acquire)->release(p);
}

template <size_t... S> std::array<cmark_mem, kSlots> make_allocators(std::index_sequence<S...>) {
    return {cmark_mem{slot_calloc<int(S)>, slot_realloc<int(S)>, slot_free<int(S)>}...};
}
std::array<cmark_mem, kSlots> g_allocators = make_allocators(std::make_index_sequence<kSlots>());

} // namespace

ParseArena::ParseArena() {
    for (int i = 0; i < kSlots; ++i) {
        ParseArena* expected = nullptr;
        if (g_slots[i].compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
            slot_ = i;
            mem_ = &g_allocators[size_t(i)];
            return;
        }
    }
    mem_ = cmark_get_default_mem_allocator();
}

ParseArena::~ParseArena() {
    for (Chunk* c = chunks_; c;) {
        Chunk* next = c->next;
        if (c->mapped)
            munmap(c, sizeof(Chunk) + c->size);
        else
            std::free(c);
        c = next;
    }
    if (slot_ >= 0) g_slots[slot_].store(nullptr, std::memory_order_release);
}

void* ParseArena::allocate(size_t size) {
    if (size > kMediumLimit) return dedicated(size);
    auto [capacity, cls] = size_class(size);
    if (Header* h = free_[cls]) return pop_free(h);
    return from_chunk(capacity, cls);
}

void* ParseArena::allocate_zeroed(size_t size) {
    void* p;
    bool zero = false;
    if (size <= kMediumLimit) {
        auto [capacity, cls] = size_class(size);
        if (Header* h = free_[cls]) {
            p = pop_free(h);
        } else {
            p = from_chunk(capacity, cls);
            zero = bump_is_zero_; // a fresh mapping is zero already
        }
    } else {
        p = dedicated(size);
    }
    if (!zero) std::memset(p, 0, size);
    return p;
}

void* ParseArena::pop_free(Header* h) {
    std::memcpy(&free_[h->cls], h + 1, sizeof(Header*));
    return h + 1;
}

void* ParseArena::from_chunk(uint32_t capacity, uint32_t cls) {
    static_assert(sizeof(Header) == 8 && sizeof(Chunk) % 8 == 0);
    const size_t need = sizeof(Header) + capacity;
    if (size_t(bump_end_ - bump_) < need) new_chunk(need);
    auto* h = reinterpret_cast<Header*>(bump_);
    bump_ += need;
    *h = Header{capacity, cls};
    return h + 1;
}

void ParseArena::new_chunk(size_t need) {
    // Chunks double as the tree grows, so that a small document reserves little and a large
    // one few chunks. What was left of the old chunk is given up.
    Chunk* c = nullptr;
    size_t size = 0;
    size_t mapped = 0;
    if (reserved_ >= kMapFrom) {
        size_t length = std::clamp(reserved_, kHugePage, kLargestMapping);
        length = (std::max(length, need + sizeof(Chunk)) + kHugePage - 1) & ~(kHugePage - 1);
        if ((c = static_cast<Chunk*>(map_huge(length)))) {
            size = length - sizeof(Chunk);
            mapped = 1;
        }
    }
    if (!c) {
        size = std::max(need, std::clamp(reserved_, kFirstChunk, kLargestChunk));
        c = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + size));
        if (!c) out_of_memory();
    }
    *c = Chunk{nullptr, chunks_, size, mapped};
    if (chunks_) chunks_->prev = c;
    chunks_ = c;
    reserved_ += size;
    bump_ = reinterpret_cast<char*>(c + 1);
    bump_end_ = bump_ + size;
    bump_is_zero_ = mapped != 0;
}

void* ParseArena::dedicated(size_t size) {
    if (size > SIZE_MAX - sizeof(Chunk) - sizeof(Header)) out_of_memory();
    auto* c = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + sizeof(Header) + size));
    if (!c) out_of_memory();
    *c = Chunk{nullptr, chunks_, sizeof(Header) + size, 0};
    if (chunks_) chunks_->prev = c;
    chunks_ = c;
    reserved_ += c->size;
    auto* h = reinterpret_cast<Header*>(c + 1);
    *h = Header{0, kDedicated};
    return h + 1;
}

void* ParseArena::reallocate(void* p, size_t size) {
    if (!p) return allocate(size);
    Header* h = static_cast<Header*>(p) - 1;
    if (h->cls == kDedicated) {
        if (size <= kMediumLimit) size = kMediumLimit + 1; // stays dedicated
        if (size > SIZE_MAX - sizeof(Chunk) - sizeof(Header)) out_of_memory();
        Chunk* c = reinterpret_cast<Chunk*>(h) - 1;
        reserved_ -= c->size;
        // The system may move the block; the neighbours' links follow it.
        auto* moved = static_cast<Chunk*>(std::realloc(c, sizeof(Chunk) + sizeof(Header) + size));
        if (!moved) out_of_memory();
        moved->size = sizeof(Header) + size;
        reserved_ += moved->size;
        if (moved->prev)
            moved->prev->next = moved;
        else
            chunks_ = moved;
        if (moved->next) moved->next->prev = moved;
        return reinterpret_cast<Header*>(moved + 1) + 1;
    }
    if (size <= h->capacity) return p;
    void* q = allocate(size);
    std::memcpy(q, p, h->capacity);
    release(p);
    return q;
}

void ParseArena::release(void* p) {
    Header* h = static_cast<Header*>(p) - 1;
    if (h->cls == kDedicated) {
        Chunk* c = reinterpret_cast<Chunk*>(h) - 1;
        if (c->prev)
            c->prev->next = c->next;
        else
            chunks_ = c->next;
        if (c->next) c->next->prev = c->prev;
        reserved_ -= c->size;
        std::free(c);
        return;
    }
    std::memcpy(h + 1, &free_[h->cls], sizeof(Header*));
    free_[h->cls] = h;
}

} // namespace sorbak::md
