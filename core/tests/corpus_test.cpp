// Every CommonMark example, and inputs built to hurt, render to a valid document model.
#include "test_support.h"

#include "markdown/node.h"
#include "markdown/parts.h"
#include "render.h"
#include "sorbak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

using namespace sorbak;
using namespace sorbak::test;

namespace {

// The Markdown of each example in CommonMark's reference text.
std::vector<std::string> commonmark_examples() {
    std::ifstream in(std::string(SORBAK_CORPUS_DIR) + "/commonmark/spec.txt");
    std::vector<std::string> out;
    if (!in) return out;
    const std::string fence(32, '`');
    std::string line, current;
    bool in_example = false, in_markdown = false;
    while (std::getline(in, line)) {
        if (!in_example && line.rfind(fence + " example", 0) == 0) {
            in_example = in_markdown = true;
            current.clear();
        } else if (in_example && line == ".") {
            if (in_markdown) out.push_back(current);
            in_markdown = false;
        } else if (in_example && line == fence) {
            in_example = false;
        } else if (in_markdown) {
            // The reference text writes tabs as "→".
            for (size_t p; (p = line.find("→")) != std::string::npos;)
                line.replace(p, 3, "\t");
            current += line + "\n";
        }
    }
    return out;
}

void expect_valid(const std::string& source, const std::string& what) {
    Document doc = test::md(source);
    EXPECT_EQ(check_invariants(doc), "") << what;
}

} // namespace

TEST(Corpus, EveryCommonMarkExampleGivesAValidModel) {
    std::vector<std::string> examples = commonmark_examples();
    if (examples.empty()) GTEST_SKIP() << "corpus not found";
    EXPECT_GT(examples.size(), 600u);
    for (size_t i = 0; i < examples.size(); ++i)
        expect_valid(examples[i], "example " + std::to_string(i + 1) + ":\n" + examples[i]);
}

// Everything a document holds, as text, to compare two renders.
std::string describe(const Document& d) {
    std::string out = d.text + "\nwords " + std::to_string(d.words) + "\n";
    for (const Para& p : d.paras)
        out += "para " + std::to_string(int(p.head.kind)) + " " + std::to_string(p.head.arg) + " " +
               std::to_string(p.start) + " " + std::to_string(p.len) + " " +
               std::to_string(p.depth) + " " + std::to_string(p.head.cell.table) + "/" +
               std::to_string(p.head.cell.row) + "/" + std::to_string(p.head.cell.column) + "\n";
    for (const Span& s : d.spans)
        out += "span " + std::to_string(int(s.style)) + " " + std::to_string(s.start) + " " +
               std::to_string(s.len) + " " + std::to_string(s.arg) + "\n";
    for (const Anchor& a : d.anchors)
        out += "anchor " + a.name + " " + std::to_string(a.offset) + "\n";
    for (const std::string& l : d.links)
        out += "link " + l + "\n";
    for (const Image& i : d.images)
        out += "image " + i.path + " " + i.code + "\n";
    for (const Table& t : d.tables)
        out += "table " + std::to_string(t.columns) + "x" + std::to_string(t.rows) + "\n";
    return out;
}

void expect_parts_render_like_whole(const std::string& text, const std::string& what) {
    const Document whole = render_with_cache(text, "/nonexistent/doc.md", std::nullopt, 0);
    const Document parts = render_with_cache(text, "/nonexistent/doc.md", std::nullopt, 16);
    EXPECT_EQ(describe(parts), describe(whole)) << what << ":\n" << text;
}

// A long text is parsed in parts while the earlier parts are built; the document is the one
// the whole text gives. (Parts of 16 bytes put a cut at nearly every heading.)
TEST(Corpus, ParsingInPartsGivesTheDocumentOfTheWhole) {
    const std::vector<std::string> examples = commonmark_examples();
    if (examples.empty()) GTEST_SKIP() << "corpus not found";
    ASSERT_EQ(
        md::PartedParse::cuts("a long first paragraph\n\n# Cut here\n\nmore text\n", 16).size(),
        1u);
    for (size_t i = 0; i < examples.size(); ++i) {
        const std::string& e = examples[i];
        const std::string& next = examples[(i + 1) % examples.size()];
        const std::string what = "example " + std::to_string(i + 1);
        expect_parts_render_like_whole(e + "\n\n# Sonra\n\nmetin\n", what + " first");
        expect_parts_render_like_whole("# Önce\n\nmetin\n\n" + e, what + " second");
        expect_parts_render_like_whole(e + "\n\n## Ara\n\n" + next, what + " with the next");
    }
    // Blocks that a blank line may leave open before a heading: the parts are joined again.
    for (const std::string open :
         {"```\ncode\n\n", "````\ncode\n```\n\n", "~~~\n\n", "<!--\ncomment\n\n", "<pre>\ntext\n\n",
          "<div>\nblock\n\n", "- a\n\n  ```\n  in the item\n\n", "> ```\n> in the quote\n\n"})
        expect_parts_render_like_whole("x\n\n" + open + "# İçeride\n\nsonra [[sayfa]]\n\n# Son\n",
                                       "open block");
    // The meta line: after a title in the first part, at the top otherwise; a heading inside
    // the front matter is no place to cut.
    expect_parts_render_like_whole("# Başlık\n\nbir iki\n\n# İki\n\nüç dört beş\n\n## Üç\n\naltı\n",
                                   "title");
    expect_parts_render_like_whole(
        "---\ntitle: x\n\n# yorum\n---\n\n# Başlık\n\nbir\n\n# İki\n\niki\n", "front matter");
    expect_parts_render_like_whole("metin\n\n# Bir\n\nbir\n\n# İki\n\n[a]\n\n[a]: /b\n",
                                   "definitions");
}

TEST(BadInput, DeepNesting) {
    const int depth = 10000;
    std::string lists, quotes, mixed;
    for (int i = 0; i < depth; ++i) {
        lists += "- ";
        quotes += ">";
        mixed += "> - ";
    }
    lists += "x\n";
    quotes += " deep\n";
    mixed += "end\n";
    for (const std::string* s : {&lists, &quotes, &mixed})
        expect_valid(*s, "nesting");

    Document doc = test::md(quotes);
    std::vector<Para> q = paras_of(doc, ParaKind::quote);
    ASSERT_FALSE(q.empty());
    EXPECT_GT(q.back().depth, 0);
}

// Nesting as deep as the input asks, through the C interface as the viewer calls it: neither
// the parser nor the builders recurse, and no word is lost.
TEST(BadInput, HundredThousandLevelsThroughTheCInterface) {
    const int depth = 100000;
    std::string quotes(depth, '>'), lists;
    for (int i = 0; i < depth; ++i)
        lists += "- ";
    quotes += " derin\n";
    lists += "derin\n";
    for (const std::string* s : {&quotes, &lists}) {
        SorbakDocument* doc = sorbak_render(reinterpret_cast<const uint8_t*>(s->data()), s->size(),
                                            "/nonexistent/doc.md", nullptr);
        ASSERT_NE(doc, nullptr);
        const std::string_view text(doc->text, doc->text_len);
        EXPECT_NE(text.find("derin"), std::string_view::npos);
        uint16_t deepest = 0;
        for (size_t i = 0; i < doc->para_count; ++i)
            deepest = std::max(deepest, doc->paras[i].depth);
        EXPECT_GT(deepest, 1000);
        sorbak_free(doc);
    }
}

TEST(BadInput, LargeTables) {
    std::string table = "| a | b |\n|---|---|\n";
    for (int i = 0; i < 100000; ++i)
        table += "| " + std::to_string(i) + " | x |\n";
    Document doc = test::md(table);
    ASSERT_EQ(doc.tables.size(), 1u);
    EXPECT_EQ(doc.tables[0].rows, 100001u);
    EXPECT_EQ(paras_of(doc, ParaKind::tableCell).size(), 200002u);
    EXPECT_EQ(check_invariants(doc), "");
}

TEST(BadInput, NulBytesAndNoise) {
    expect_valid(std::string("a\0b\n\n# \0\n", 9), "NUL bytes");
    std::mt19937 rng(42);
    // Random bytes drawn from Markdown's punctuation, line breaks and invalid UTF-8.
    const std::string alphabet = "*_`[]()!<>#-|:\\&;~^\n \t>1.aé\xFF\xC3\xE2\x80\xF0\x9F";
    for (int round = 0; round < 300; ++round) {
        std::string s;
        size_t n = rng() % 400;
        for (size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        expect_valid(s, "noise round " + std::to_string(round));
        // The same noise as UTF-16, with odd lengths and lone surrogates.
        expect_valid("\xFF\xFE" + s, "UTF-16 noise round " + std::to_string(round));
    }
}
