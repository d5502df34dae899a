// The built-in grammars of the code highlighter and the tokenizer that applies them.
//
// A grammar is a handful of lists and switches, not a parser: one left-to-right pass over the
// code finds comments, strings, numbers and words, and the lists decide what a word is. That is
// enough to colour code readably, costs little next to parsing the Markdown, and never fails.
#pragma once

#include "highlight/word_table.h"
#include "ir/document.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sorbak::highlight {

// Two sets of bytes in the form that vector code tests: those that continue a word and those
// where a rule may start.
struct VectorClasses {
    // For processors with byte shuffles: row[b & 15] has bit (b >> 4) set when the ASCII byte b
    // is in the set, so that two table lookups and a test classify each byte.
    alignas(16) uint8_t word_rows[16];
    alignas(16) uint8_t start_rows[16];

    // For the others, compares with single bytes: the bytes beyond those that every grammar
    // shares (ASCII letters, digits, "$" and "_" continue a word; those and every byte from
    // 0x80 up may start a rule), each repeated sixteen times. Unused entries repeat a byte that
    // is already in the set, which changes nothing.
    static constexpr size_t word_slots = 1;  // "-" in style sheets
    static constexpr size_t start_slots = 5; // comment markers, quotes and "@"
    struct alignas(16) Splat {
        uint8_t bytes[16];
    };
    Splat word[word_slots];
    Splat start[start_slots];
};

struct Grammar {
    std::string_view name;
    std::string_view block_open; // empty when the grammar has no block comment
    std::string_view block_close;
    std::vector<std::string_view> line_comments; // tried in this order
    std::u32string_view quotes;                  // each opens a string closed by itself
    std::vector<std::string_view> keywords;
    std::vector<std::string_view> types;
    bool triple_quotes = false;
    bool capitalized_types = false;
    bool call_detection = false;
    // Style sheets: "-" continues a word (font-face, background-color), and "@" does not start
    // one, so that at-rules such as "@media" find "media" in the keyword list.
    bool css_words = false;

    // Lookup built from keywords and types.
    WordTable words;
    // What each byte can be to the tokenizer (byte_classes): one load and one test tell what
    // may start at a byte.
    std::array<uint8_t, 256> classes{};
    // The same classes for sixteen bytes at once (vector_classes): the tokenizer classifies
    // code in blocks of 64 bytes and passes runs of punctuation and the rest of a word with a
    // single bit scan instead of a test per byte.
    VectorClasses vectors;
};

// Bits of Grammar::classes.
enum : uint8_t {
    k_word = 1,       // continues a word (a digit too)
    k_word_start = 2, // starts a word
    k_digit = 4,      // 0-9
    k_line = 8,       // first character of a line-comment marker
    k_block = 16,     // first character of the block-comment opener
    k_quote = 32,     // a quote character
    k_non_ascii = 64, // a byte from 0x80 up: the start of a character to decode
    k_letter = 128,   // starts a word and no other rule: the tokenizer's most common case
};
std::array<uint8_t, 256> byte_classes(const Grammar& grammar);
// Built from classes; aborts when they need more compares than VectorClasses has room for.
VectorClasses vector_classes(const std::array<uint8_t, 256>& classes);

// What the tokenizer scans by, for 64 bytes of code: bit k of word is set when bytes[k]
// continues a word, of start when a rule may start there, of high when it is from 0x80 up.
// (Which rule starts there, the tokenizer reads from Grammar::classes.) There are three ways to
// compute them: byte by byte (everywhere), with SSE2 and with AVX2 (only in builds with the
// vector routines, AVX2 only on processors that have it); the tokenizer uses the best one it
// has, and tests hold each available one to Grammar::classes.
struct ScanMasks {
    uint64_t word = 0;
    uint64_t start = 0;
    uint64_t high = 0;
};
enum class ScanWay { bytewise, sse2, avx2 };
bool scan_way_available(ScanWay way);
ScanMasks scan_masks(const Grammar& grammar, const unsigned char (&bytes)[64], ScanWay way);

// A token: offsets and length in UTF-16 code units from the first character of the code.
struct CodeToken {
    uint32_t start = 0;
    uint32_t length = 0;
    Token cls = Token::keyword;

    friend bool operator==(const CodeToken&, const CodeToken&) = default;
};

// The grammars, in a fixed order; grammar(name) finds one by its own name (not a language
// name), for tests and benchmarks.
const std::vector<Grammar>& grammars();
const Grammar* grammar(std::string_view name);

// The grammar a code block's language word selects, compared after ASCII lower-casing; nullptr
// for a word that names none (the empty word, "mermaid", "text", "rust,ignore", ...).
const Grammar* grammar_for_language(std::string_view language);

// Tokenizes UTF-8 code. Tokens come in increasing order of start and never overlap.
std::vector<CodeToken> tokenize(const Grammar& grammar, std::string_view code);

// The same tokens, appended directly as `token` spans (class as payload) whose offsets are
// shifted by base: the code block's offset in the document.
void append_token_spans(const Grammar& grammar, std::string_view code, uint32_t base,
                        std::vector<Span>& spans);

} // namespace sorbak::highlight
