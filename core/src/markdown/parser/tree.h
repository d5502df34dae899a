// The tree our parser builds: plain structs in one pool, freed all at once with it. Only the
// node view (markdown/node.h) and the parser itself read these; the builders never do.
#pragma once

#include "ir/document.h"
#include "markdown/kind.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sorbak::md {

// Hands out memory from large blocks and releases it all at once.
class Pool {
public:
    Pool() = default;
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void* allocate(size_t size, size_t align = alignof(std::max_align_t));
    // A copy of s that lives as long as the pool.
    std::string_view copy(std::string_view s);
    size_t reserved_bytes() const { return reserved_; }

private:
    std::vector<void*> blocks_;
    char* bump_ = nullptr;
    char* end_ = nullptr;
    size_t reserved_ = 0;
};

// A byte range the pool or the source text owns; 32-bit length keeps nodes small.
struct Str {
    const char* p = nullptr;
    uint32_t n = 0;
    std::string_view view() const { return {p, n}; }
    bool empty() const { return n == 0; }
    static Str of(std::string_view s) { return Str{s.data(), uint32_t(s.size())}; }
};

// Marks in TNode::bits that outlast the parse.
enum : uint8_t {
    kFenceClosed = 4, // a fenced code block that its closing fence ended
};

struct TNode {
    Kind kind;
    // code_block: fenced; list: ordered; table_row: header; item: task state (2 none).
    uint8_t flag = 0;
    // heading: level; list: tight (1) or loose (0); alert: type.
    uint8_t small = 0;
    uint8_t bits = 0;    // the parser's own marks while it works
    uint32_t number = 0; // footnote reference: its number; table: column count; block: first line
    TNode* parent = nullptr;
    TNode* first = nullptr;
    TNode* last = nullptr;
    TNode* prev = nullptr;
    TNode* next = nullptr;
    // text, code, html, code block: the literal; paragraph and heading (while parsing):
    // the raw inline content.
    Str lit;
    // code block: info; link, image: destination; wiki link: target; footnotes: name;
    // alert: title.
    Str aux;
    // link, image: title. list: start number (low 32 bits in number, high here unused).
    Str title;
    // list: start number; table: the column alignments (one byte each).
    union {
        uint64_t start;
        const uint8_t* align;
    } u{0};

    void append(TNode* c) {
        c->parent = this;
        c->prev = last;
        c->next = nullptr;
        if (last)
            last->next = c;
        else
            first = c;
        last = c;
    }
    void unlink() {
        if (prev)
            prev->next = next;
        else if (parent)
            parent->first = next;
        if (next)
            next->prev = prev;
        else if (parent)
            parent->last = prev;
        prev = next = parent = nullptr;
    }
    void insert_before(TNode* c) {
        c->parent = parent;
        c->next = this;
        c->prev = prev;
        if (prev)
            prev->next = c;
        else if (parent)
            parent->first = c;
        prev = c;
    }
    void insert_after(TNode* c) {
        c->parent = parent;
        c->prev = this;
        c->next = next;
        if (next)
            next->prev = c;
        else if (parent)
            parent->last = c;
        next = c;
    }
};

inline TNode* new_node(Pool& pool, Kind kind) {
    void* mem = pool.allocate(sizeof(TNode), alignof(TNode));
    TNode* n = new (mem) TNode();
    n->kind = kind;
    return n;
}

} // namespace sorbak::md
