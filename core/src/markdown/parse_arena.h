// Memory for one parse tree.
//
// cmark-gfm allocates every node, literal and buffer on its own and frees a tree node by node.
// For a large document that is a third of the parse spent in malloc and free. A ParseArena
// hands memory out of large blocks, recycles what the parser frees while it works (per-size
// free lists), and releases the whole tree at once when it is destroyed.
//
// cmark's allocator callbacks carry no context, so each live arena occupies one of a fixed
// number of slots, each with its own set of callbacks. When every slot is taken (many
// parses at once), an arena hands out cmark's default allocator instead: slower, never wrong.
#pragma once

#include <cstddef>
#include <cstdint>

struct cmark_mem;

namespace sorbak::md {

class ParseArena {
public:
    ParseArena();
    ~ParseArena(); // releases everything allocated through allocator()
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // The allocator to give the parser and every node made for this tree.
    cmark_mem* allocator() const { return mem_; }
    // Whether allocator() is this arena's: a tree allocated with it must not be freed with
    // cmark_node_free (the arena's destruction does that); with the default allocator it must.
    bool owns_tree() const { return slot_ >= 0; }
    // Bytes taken from the system so far, for measuring.
    size_t reserved_bytes() const { return reserved_; }

    // The callbacks' work; public for the slot trampolines only.
    void* allocate(size_t size);
    void* allocate_zeroed(size_t size);
    void* reallocate(void* p, size_t size);
    void release(void* p);

private:
    struct Chunk;
    struct Header;

    void* from_chunk(uint32_t capacity, uint32_t cls);
    void* pop_free(Header* h); // takes h off its class's free list
    void new_chunk(size_t need);
    void* dedicated(size_t size);

    static constexpr int kClasses = 64 + 7; // 8-byte steps up to 512, then powers of two to 64 KiB

    int slot_ = -1;
    cmark_mem* mem_ = nullptr;
    Chunk* chunks_ = nullptr; // doubly linked: shared chunks and dedicated large blocks
    char* bump_ = nullptr;    // free space in the newest shared chunk
    char* bump_end_ = nullptr;
    bool bump_is_zero_ = false; // the newest shared chunk is a fresh mapping
    Header* free_[kClasses] = {};
    size_t reserved_ = 0;
};

} // namespace sorbak::md
