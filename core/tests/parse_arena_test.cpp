// The parse tree's allocator: what cmark expects of calloc, realloc and free, memory handed
// back and reused, and parses that outnumber the allocator's slots.
#include "markdown/parse_arena.h"

#include "render.h"

#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace sorbak;
using sorbak::md::ParseArena;

namespace {

TEST(ParseArena, BehavesAsCallocReallocAndFree) {
    ParseArena arena;
    ASSERT_TRUE(arena.owns_tree());
    cmark_mem* mem = arena.allocator();

    // Freed memory comes back zeroed from calloc.
    auto* a = static_cast<unsigned char*>(mem->calloc(1, 100));
    std::memset(a, 0xAB, 100);
    mem->free(a);
    auto* b = static_cast<unsigned char*>(mem->calloc(10, 10));
    EXPECT_EQ(b, a) << "a freed block of the same size is reused";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(b[i], 0) << i;

    // Growing keeps the contents, from small through medium to dedicated blocks and beyond.
    auto* p = static_cast<char*>(mem->calloc(1, 5));
    std::memcpy(p, "abcd", 5);
    for (size_t size : {size_t(40), size_t(3000), size_t(70000), size_t(5000000)}) {
        p = static_cast<char*>(mem->realloc(p, size));
        ASSERT_STREQ(p, "abcd") << size;
        p[size - 1] = 'z'; // the whole new size is writable
    }
    mem->free(p);
    mem->free(b);
    mem->free(mem->realloc(nullptr, 20)); // realloc of nothing allocates
    // Large blocks go back to the system when freed; the rest is released with the arena.
    EXPECT_LT(arena.reserved_bytes(), size_t(1) << 20);
}

TEST(ParseArena, ReleasesTheWholeTreeAtOnce) {
    // The tree is never freed node by node: the sanitizer build checks that nothing leaks.
    ParseArena arena;
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, arena.allocator());
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "- item *" + std::to_string(i) + "*\n\n```\ncode\n```\n";
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    ASSERT_NE(root, nullptr);
    EXPECT_GT(arena.reserved_bytes(), text.size());
}

// More parses at once than the allocator has slots: the extra ones use cmark's own allocator
// and every result is the same as a parse on its own.
TEST(ParseArena, MoreParsesThanSlotsAgree) {
    std::string text = "# Title\n\n";
    for (int i = 0; i < 300; ++i)
        text += "Para " + std::to_string(i) +
                " with *emphasis*, `code` and [[Wiki|link]].\n\n"
                "> [!NOTE]\n> An alert[^n" +
                std::to_string(i) + "]\n\n[^n" + std::to_string(i) +
                "]: note\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    const Document expected = render(text, "/tmp/doc.md");

    std::vector<std::unique_ptr<ParseArena>> held;
    while (held.size() < 64) {
        held.push_back(std::make_unique<ParseArena>());
        if (!held.back()->owns_tree()) break;
    }
    ASSERT_FALSE(held.back()->owns_tree()) << "the slots run out";
    // A few slots free again: of the parses below, some get one and the others make do.
    held.resize(held.size() - 5);

    std::vector<Document> results(12);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = render(text, "/tmp/doc.md"); });
    for (std::thread& t : threads)
        t.join();
    for (const Document& doc : results) {
        EXPECT_EQ(doc.text, expected.text);
        EXPECT_EQ(doc.spans.size(), expected.spans.size());
        EXPECT_EQ(doc.paras.size(), expected.paras.size());
    }
}

} // namespace
