#include "build/builder.h"
#include "highlight/grammar.h"
#include "ir/utf8.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sorbak {
namespace {

using highlight::CodeToken;
using highlight::Grammar;

const char* class_name(Token t) {
    switch (t) {
    case Token::keyword:
        return "keyword";
    case Token::string:
        return "string";
    case Token::comment:
        return "comment";
    case Token::number:
        return "number";
    case Token::function:
        return "function";
    case Token::type:
        return "type";
    }
    return "?";
}

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = static_cast<unsigned char>(s[i]);
        size_t len = cp < 0x80 ? 1 : cp < 0xE0 ? 2 : cp < 0xF0 ? 3 : 4;
        if (len > 1) cp &= (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string to_utf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        append_utf8(out, cp);
    }
    return out;
}

// Tokens as "offset class text": the offset and the text (whose UTF-16 length is the token's
// length) pin every token exactly, and a failure reads like the code.
std::vector<std::string> describe(std::string_view code, const std::vector<CodeToken>& tokens) {
    const std::u16string units = to_utf16(code);
    std::vector<std::string> out;
    for (const CodeToken& t : tokens) {
        std::string text = t.start + t.length <= units.size()
                               ? to_utf8(std::u16string_view(units).substr(t.start, t.length))
                               : "<out of range>";
        out.push_back(std::to_string(t.start) + " " + class_name(t.cls) + " " + text);
    }
    return out;
}

std::vector<std::string> tokens_of(std::string_view grammar_name, std::string_view code) {
    const Grammar* g = highlight::grammar(grammar_name);
    if (!g) return {"no grammar " + std::string(grammar_name)};
    return describe(code, highlight::tokenize(*g, code));
}

// --- the word lists

struct ListCount {
    const char* grammar;
    size_t keywords;
    size_t types;
};

TEST(HighlightLists, EveryListHasItsWordsOnceEach) {
    const ListCount counts[] = {
        {"css", 8, 0},          {"json", 3, 0},   {"config", 7, 0}, {"sql", 102, 22},
        {"shell", 27, 0},       {"php", 44, 7},   {"ruby", 35, 0},  {"python", 38, 10},
        {"cfamily", 47, 44},    {"go", 28, 18},   {"java", 61, 44}, {"swift", 62, 44},
        {"javascript", 59, 44}, {"rust", 42, 44},
    };
    ASSERT_EQ(highlight::grammars().size(), std::size(counts));
    for (const ListCount& c : counts) {
        SCOPED_TRACE(c.grammar);
        const Grammar* g = highlight::grammar(c.grammar);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->keywords.size(), c.keywords);
        EXPECT_EQ(g->types.size(), c.types);
        // A repeated word would hide a dropped one from the count.
        EXPECT_EQ(std::set(g->keywords.begin(), g->keywords.end()).size(), g->keywords.size());
        EXPECT_EQ(std::set(g->types.begin(), g->types.end()).size(), g->types.size());
    }
}

TEST(HighlightLists, SqlKeywordsAreLowerCaseAndTheirUpperCaseFormsButTrueAndFalse) {
    const Grammar* g = highlight::grammar("sql");
    ASSERT_NE(g, nullptr);
    std::set<std::string_view> words(g->keywords.begin(), g->keywords.end());
    size_t lower = 0;
    for (std::string_view w : g->keywords) {
        if (w[0] < 'a' || w[0] > 'z') continue;
        ++lower;
        std::string upper(w);
        for (char& ch : upper)
            ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(words.count(upper), (w == "true" || w == "false") ? 0u : 1u) << upper;
    }
    EXPECT_EQ(lower, 52u);
}

TEST(HighlightLists, CLikeGrammarsShareOneTypeList) {
    const Grammar* c = highlight::grammar("cfamily");
    for (const char* name : {"java", "swift", "javascript", "rust"})
        EXPECT_EQ(highlight::grammar(name)->types, c->types) << name;
}

// The lookup table is hashed: every listed word must be found with its class, alone and
// with more code after it (the word's bytes are loaded differently near the end of the
// code), and a word one character longer or shorter must not be.
// The class of an ASCII word on its own: "keyword", "type" or "" for none.
std::string class_of(const Grammar& g, std::string_view word) {
    if (std::find(g.keywords.begin(), g.keywords.end(), word) != g.keywords.end())
        return "keyword";
    if (std::find(g.types.begin(), g.types.end(), word) != g.types.end()) return "type";
    if (g.capitalized_types && word[0] >= 'A' && word[0] <= 'Z') return "type";
    return "";
}

TEST(HighlightLists, EveryListedWordIsFoundAndNoNeighbour) {
    for (const Grammar& g : highlight::grammars()) {
        SCOPED_TRACE(g.name);
        auto class_of = [&](const std::string& word) { return sorbak::class_of(g, word); };
        auto check_word = [&](const std::string& word) {
            const std::string cls = class_of(word);
            const std::vector<std::string> expected =
                cls.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"0 " + cls + " " + word};
            EXPECT_EQ(tokens_of(g.name, word), expected);
            EXPECT_EQ(tokens_of(g.name, word + " ;                   "), expected);
        };
        std::vector<std::string_view> all = g.keywords;
        all.insert(all.end(), g.types.begin(), g.types.end());
        for (std::string_view w : all) {
            const std::string word(w);
            EXPECT_NE(class_of(word), "") << word;
            check_word(word);
            check_word(word + "q");
            if (word.size() > 1 && word.back() != '-') check_word(word.substr(0, word.size() - 1));
        }
    }
}

// --- language words

TEST(HighlightLanguages, EveryNameSelectsItsGrammar) {
    const std::pair<const char*, std::vector<const char*>> table[] = {
        {"css", {"css", "scss", "sass", "less"}},
        {"json", {"json", "jsonc", "json5"}},
        {"config", {"yml", "yaml", "toml", "ini", "env", "dotenv", "conf", "properties"}},
        {"sql", {"sql", "psql", "mysql", "sqlite", "postgres", "postgresql"}},
        {"shell", {"sh", "zsh", "bash", "fish", "shell", "console"}},
        {"php", {"php"}},
        {"ruby", {"rb", "ruby"}},
        {"python", {"py", "python"}},
        {"cfamily", {"c", "h", "m", "cc", "c++", "cpp", "hpp", "objc", "objective-c"}},
        {"go", {"go", "golang"}},
        {"java",
         {"java", "kotlin", "kt", "kts", "cs", "csharp", "c#", "scala", "groovy", "gradle",
          "dart"}},
        {"swift", {"swift"}},
        {"javascript",
         {"js", "javascript", "jsx", "mjs", "cjs", "ts", "typescript", "tsx", "vue", "svelte"}},
        {"rust", {"rs", "rust"}},
    };
    for (const auto& [grammar_name, names] : table) {
        for (const char* name : names) {
            const Grammar* g = highlight::grammar_for_language(name);
            ASSERT_NE(g, nullptr) << name;
            EXPECT_EQ(g->name, grammar_name) << name;
        }
    }
}

TEST(HighlightLanguages, ComparisonIgnoresAsciiCaseButNeedsTheWholeWord) {
    EXPECT_EQ(highlight::grammar_for_language("Python"), highlight::grammar("python"));
    EXPECT_EQ(highlight::grammar_for_language("RUST"), highlight::grammar("rust"));
    EXPECT_EQ(highlight::grammar_for_language("Objective-C"), highlight::grammar("cfamily"));
    EXPECT_EQ(highlight::grammar_for_language("C#"), highlight::grammar("java"));
    for (const char* none : {"", "py3", "rust,ignore", "{.python}", "mermaid", "html", "xml",
                             "diff", "text", "python ", " python", "ſql", "javascriptx"})
        EXPECT_EQ(highlight::grammar_for_language(none), nullptr) << none;
}

// --- the tokenizer

struct Case {
    const char* grammar;
    const char* code;
    std::vector<std::string> tokens;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(tokens_of(c.grammar, c.code), c.tokens) << c.grammar << ": " << c.code;
}

TEST(HighlightTokenize, LineComments) {
    check({
        // "#" needs white space or the start of the code before it.
        {"shell", "echo $#", {"0 keyword echo"}},
        {"shell", "echo x # note\nls", {"0 keyword echo", "7 comment # note"}},
        {"shell", "#!/bin/sh\necho", {"0 comment #!/bin/sh", "10 keyword echo"}},
        {"shell", "a#b", {}},
        {"config", "x=1#2", {"2 number 1", "4 number 2"}},
        {"config", "on: yes\t# tab\n", {"0 keyword on", "4 keyword yes", "8 comment # tab"}},
        {"shell", "x\u00A0# nbsp", {"2 comment # nbsp"}},
        {"shell", "x\u200B# zero width", {}},
        // Other markers need nothing before them.
        {"php", "$a// c\n# d\n$b#e", {"2 comment // c", "7 comment # d"}},
        {"sql", "x--y\n1", {"1 comment --y", "5 number 1"}},
        {"json", "1// c", {"0 number 1", "1 comment // c"}},
        // A line comment wins over a block comment with the same first character.
        {"cfamily", "//* x\ny", {"0 comment //* x"}},
        // "#" is not a comment marker in the C family: the directive name is a keyword.
        {"cfamily", "#include <stdio.h>", {"1 keyword include"}},
    });
}

TEST(HighlightTokenize, BlockComments) {
    check({
        {"cfamily", "a /* x\ny */ b", {"2 comment /* x\ny */"}},
        {"cfamily", "/* not /* nested */ x */", {"0 comment /* not /* nested */"}},
        {"cfamily", "/*/ x */1", {"0 comment /*/ x */", "8 number 1"}},
        {"css", "/* open\nto the end", {"0 comment /* open\nto the end"}},
        {"sql", "/**/SELECT", {"0 comment /**/", "4 keyword SELECT"}},
        // Grammars without block comments see plain characters.
        {"python", "/* x */", {}},
    });
}

TEST(HighlightTokenize, Strings) {
    check({
        {"python", "s = 'a\\'b' + \"c\"", {"4 string 'a\\'b'", "13 string \"c\""}},
        // Unterminated: to the end of the line, and the next line is scanned normally.
        {"python", "x = 'unterminated\ny = 1", {"4 string 'unterminated", "22 number 1"}},
        // A backslash skips any character, a newline too; at the very end it runs out.
        {"cfamily", "\"a\\\nb\" 1", {"0 string \"a\\\nb\"", "7 number 1"}},
        {"cfamily", "\"abc\\", {"0 string \"abc\\"}},
        // Backticks: strings that span lines in Go and JavaScript, nothing in the C family.
        {"go", "s := `a\nb` + x", {"5 string `a\nb`"}},
        {"javascript", "const t = `a ${b}\nc", {"0 keyword const", "10 string `a ${b}\nc"}},
        {"cfamily", "`a` 1", {"4 number 1"}},
        // Only the grammar's own quote characters open strings.
        {"swift", "let c = 'a'", {"0 keyword let"}},
        {"sql",
         "WHERE a = 'it''s' AND b = \"col\"",
         {"0 keyword WHERE", "10 string 'it'", "14 string 's'", "18 keyword AND"}},
        {"json",
         "{\"a\": true, 'b': null}",
         {"1 string \"a\"", "6 keyword true", "17 keyword null"}},
    });
}

TEST(HighlightTokenize, TripleQuotes) {
    const char* doc = "\"\"\"doc \"quoted\" end\"\"\"";
    check({
        {"python", doc, {"0 string \"\"\"doc \"quoted\" end\"\"\""}},
        // Without triple quotes the same characters are several strings.
        {"javascript",
         doc,
         {"0 string \"\"", "2 string \"doc \"", "14 string \" end\"", "20 string \"\""}},
        {"python", "'''a\nb''' 1", {"0 string '''a\nb'''", "10 number 1"}},
        {"python", "'''open\nx = 1", {"0 string '''open\nx = 1"}},
        {"python", "'' 1", {"0 string ''", "3 number 1"}},
        {"java", "s = \"\"\"\n  text\n  \"\"\";", {"4 string \"\"\"\n  text\n  \"\"\""}},
        {"swift", "\"\"\"a\\\"\"\"\"\"\"", {"0 string \"\"\"a\\\"\"\"\"", "9 string \"\""}},
    });
}

TEST(HighlightTokenize, Numbers) {
    check({
        {"cfamily",
         "0x1F 1.5e10 1_000 3px 1.2.3",
         {"0 number 0x1F", "5 number 1.5e10", "12 number 1_000", "18 number 3px",
          "22 number 1.2.3"}},
        {"cfamily", "1e-5", {"0 number 1e", "3 number 5"}},
        {"javascript", "-1 +2 (3)", {"1 number 1", "4 number 2", "7 number 3"}},
        // A digit right after a word character is not a number (the word took it, or the
        // character before is a number of another script).
        {"rust", "x1 $2 _3 é4 ²5 ٣6", {}},
        // After a character that is not a word character, it is.
        {"go", "a-1 a.2 a#3", {"2 number 1", "6 number 2", "10 number 3"}},
    });
}

TEST(HighlightTokenize, Words) {
    check({
        {"rust",
         "fn main() -> Vec<String> { None }",
         {"0 keyword fn", "3 function main", "13 type Vec", "17 type String", "27 keyword None"}},
        // No capitalized types in the C family: only the listed type counts.
        {"cfamily", "Vec<String> v;", {"4 type String"}},
        // A call needs "(" after spaces only; tabs and newlines break it.
        {"rust", "foo (1)", {"0 function foo", "5 number 1"}},
        {"rust", "foo\t(1)", {"5 number 1"}},
        {"rust", "foo\n(1)", {"5 number 1"}},
        {"go", "fmt.Println(\"x\")", {"4 function Println", "12 string \"x\""}},
        // Lists before calls, keywords before types.
        {"cfamily", "if (sizeof(int))", {"0 keyword if", "4 keyword sizeof", "11 type int"}},
        {"java",
         "var x = new Foo(); void",
         {"0 keyword var", "8 keyword new", "12 function Foo", "19 keyword void"}},
        {"sql",
         "CREATE TABLE t (id INT, name VARCHAR(80), Select)",
         {"0 keyword CREATE", "7 keyword TABLE", "13 function t", "19 type INT", "29 type VARCHAR",
          "37 number 80"}},
        // Shell has no call detection, config and JSON know only their few words.
        {"shell", "foo() { local x; }", {"8 keyword local"}},
        {"config", "Enabled = true", {"10 keyword true"}},
        // "@" starts a word and stays part of it.
        {"java",
         "@Override public String toString()",
         {"10 keyword public", "17 type String", "24 function toString"}},
        {"python",
         "@dataclass(frozen=True)\n@property",
         {"0 function @dataclass", "18 keyword True"}},
        {"php", "@Foo", {}},
        // "$" and "_" start and continue words; non-ASCII letters and digits too.
        {"php", "$this->foo($x); echo", {"7 function foo", "16 keyword echo"}},
        {"python", "naïve(x_1, _y2) # c", {"0 function naïve", "16 comment # c"}},
        {"ruby", "Ölçü.new(x) if ok", {"0 type Ölçü", "5 function new", "12 keyword if"}},
        {"javascript", "x-y", {}},
        // Mixed case spellings of SQL words match nothing.
        {"sql", "Select * From t", {}},
    });
}

TEST(HighlightTokenize, StyleSheetWords) {
    check({
        // "-" continues words, so "font-face" is one keyword and "min-width" one word; "@" does
        // not start a word, so at-rules find their names in the keyword list.
        {"css",
         "@media (min-width: 10px) { a { color: rgb(1, 2, 3) !important } }",
         {"1 keyword media", "19 number 10px", "38 function rgb", "42 number 1", "45 number 2",
          "48 number 3", "52 keyword important"}},
        {"css",
         "@font-face { src: url(\"a.woff\") }",
         {"1 keyword font-face", "18 function url", "22 string \"a.woff\""}},
        {"css", ":root { --main-bg: #fff; }", {"1 keyword root"}},
        {"css", ".a-1 { x: 'q' }", {"10 string 'q'"}},
        // A "-" before a digit is not part of a word there.
        {"css", "margin: -1px 0", {"9 number 1px", "13 number 0"}},
    });
}

TEST(HighlightTokenize, OffsetsCountUtf16Units) {
    check({
        // An emoji is two UTF-16 units: the tokens after it shift by 2.
        {"python", "😀 x = 1", {"7 number 1"}},
        {"python", "'😀' 1 # ü", {"0 string '😀'", "5 number 1", "7 comment # ü"}},
        // A letter outside the BMP starts a word and is upper case.
        {"rust", "𝐀𝐁 (x)", {"0 function 𝐀𝐁"}},
        {"rust", "𝐀x", {"0 type 𝐀x"}},
        {"javascript", "é 😀 if", {"5 keyword if"}},
    });
}

TEST(HighlightTokenize, EmptyAndDegenerateInput) {
    const Grammar& g = *highlight::grammar("python");
    EXPECT_TRUE(highlight::tokenize(g, "").empty());
    EXPECT_EQ(tokens_of("python", "'"), (std::vector<std::string>{"0 string '"}));
    EXPECT_EQ(tokens_of("cfamily", "/*"), (std::vector<std::string>{"0 comment /*"}));
    EXPECT_EQ(tokens_of("python", "#"), (std::vector<std::string>{"0 comment #"}));
    // Invalid UTF-8 still yields offsets that fit the text as the builder counts it.
    const std::string bad = "\xff\xfe x = \xe2\x82 1";
    auto tokens = highlight::tokenize(g, bad);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].cls, Token::number);
    EXPECT_EQ(tokens[0].start + tokens[0].length, utf16_len(bad));
}

TEST(HighlightTokenize, TokensAreOrderedAndDisjoint) {
    const std::string code = "def f(x):\n    '''doc'''\n    return x + 0x10  # done\n"
                             "/* c */ `t` \"s\" @a $b 1.5e3 Foo(bar) if (1) \"open\n";
    for (const Grammar& g : highlight::grammars()) {
        auto tokens = highlight::tokenize(g, code);
        uint32_t end = 0;
        for (const CodeToken& t : tokens) {
            EXPECT_GE(t.start, end) << g.name;
            EXPECT_GT(t.length, 0u) << g.name;
            end = t.start + t.length;
        }
        EXPECT_LE(end, utf16_len(code)) << g.name;
    }
}

// ASCII code is tokenized without decoding; any other code through its UTF-8 bytes. Random
// code of the characters the rules care about, run through both (a leading "é" and newline
// force the second without changing what follows), must give the same tokens: short code, and
// code longer than a 64-byte block, so that words and strings cross blocks.
TEST(HighlightTokenize, AsciiAndUtf8PathsAgree) {
    struct Case {
        std::string alphabet;
        uint32_t seed;
        int rounds;
        size_t shortest, spread;
    } cases[] = {
        {"aZ_$@-#/*'\"`\\ \t\n(0x1.e9Ifnlet", 12345, 300, 0, 40},
        {"aZ_$@-#/*'\"`\\ \t\n(0x1.e9Ifnletword   ", 777, 60, 60, 300},
    };
    for (const Case& c : cases) {
        uint32_t seed = c.seed;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (const Grammar& g : highlight::grammars()) {
            for (int round = 0; round < c.rounds; ++round) {
                std::string code;
                const size_t len = c.shortest + next() % c.spread;
                for (size_t k = 0; k < len; ++k)
                    code += c.alphabet[next() % c.alphabet.size()];
                std::vector<CodeToken> expected = highlight::tokenize(g, code);
                for (CodeToken& t : expected)
                    t.start += 2;
                ASSERT_EQ(highlight::tokenize(g, "é\n" + code), expected)
                    << g.name << ": " << code;
            }
        }
    }
}

// Offsets beyond ASCII come from a list of the bytes where UTF-16 and UTF-8 counts part, found
// sixteen and sixty-four bytes at a time. Symbols beyond ASCII (one or two UTF-16 units, and
// invalid bytes that read as U+FFFD) play no part in the rules, like "~": random code with
// them anywhere, also past those block boundaries, must give the tokens of the same code with
// as many "~" as the builder counts units for them (two for a stray byte from 0xF0 up, as for
// the lead byte of a four-byte character).
TEST(HighlightTokenize, SymbolsBeyondAsciiOnlyShiftOffsets) {
    const std::string alphabet = "aZ_#/*'\"` \n(0x1.Ifnlet~";
    const std::pair<std::string, std::string> symbols[] = {
        {"\u20AC", "~"}, {"\u2192", "~"}, {"\U0001F600", "~~"}, {"\xff", "~~"}, {"\xc3", "~"}};
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const Grammar& g : highlight::grammars()) {
        for (int round = 0; round < 200; ++round) {
            std::string code, twin;
            const size_t len = next() % 200;
            for (size_t k = 0; k < len; ++k) {
                if (next() % 8 == 0) {
                    const auto& [symbol, ascii] = symbols[next() % std::size(symbols)];
                    code += symbol;
                    twin += ascii;
                } else {
                    const char ch = alphabet[next() % alphabet.size()];
                    code += ch;
                    twin += ch;
                }
            }
            ASSERT_EQ(highlight::tokenize(g, code), highlight::tokenize(g, twin))
                << g.name << ": " << code;
        }
    }
}

// The tokenizer passes over code by bit masks computed 64 bytes at a time, with AVX2 where the
// processor has it, SSE2 elsewhere, and byte by byte in builds without vector routines. Each
// must give exactly the classes of the grammar's table for every byte value at every position
// in a block, or rule starts would be skipped.
TEST(HighlightTokenize, ScanMasksMatchTheClassTableEitherWay) {
    constexpr uint8_t rule_starts = highlight::k_line | highlight::k_block | highlight::k_quote |
                                    highlight::k_digit | highlight::k_word_start |
                                    highlight::k_non_ascii;
    using highlight::ScanWay;
    std::vector<ScanWay> ways;
    for (ScanWay way : {ScanWay::bytewise, ScanWay::sse2, ScanWay::avx2})
        if (highlight::scan_way_available(way)) ways.push_back(way);
    for (const Grammar& g : highlight::grammars()) {
        for (ScanWay way : ways) {
            // Every byte value lands on every position of a block once over the rotations.
            for (int rotation = 0; rotation < 64; ++rotation) {
                for (int quarter = 0; quarter < 4; ++quarter) {
                    unsigned char block[64];
                    highlight::ScanMasks expected;
                    for (int k = 0; k < 64; ++k) {
                        const auto b =
                            static_cast<unsigned char>(64 * quarter + (k + rotation) % 64);
                        block[k] = b;
                        const uint8_t cls = g.classes[b];
                        const uint64_t bit = uint64_t{1} << k;
                        if (cls & highlight::k_word) expected.word |= bit;
                        if (cls & rule_starts) expected.start |= bit;
                        if (b >= 0x80) expected.high |= bit;
                    }
                    const highlight::ScanMasks got = highlight::scan_masks(g, block, way);
                    const char* way_name = way == ScanWay::avx2   ? " avx2"
                                           : way == ScanWay::sse2 ? " sse2"
                                                                  : " bytewise";
                    const std::string where = std::string(g.name) + way_name +
                                              " quarter " + std::to_string(quarter) + " rotation " +
                                              std::to_string(rotation);
                    ASSERT_EQ(got.word, expected.word) << where;
                    ASSERT_EQ(got.start, expected.start) << where;
                    ASSERT_EQ(got.high, expected.high) << where;
                }
            }
        }
    }
}

// Words, strings, comments and the runs between them cross the 64-byte blocks the masks come
// in. Moving the same code across those boundaries by leading spaces (which no rule looks at)
// must move every token by as much and change nothing else.
TEST(HighlightTokenize, BlockBoundariesChangeNothing) {
    const std::string long_word(150, 'w');
    const std::string code = "def " + long_word + "(x):  # a comment that runs on\n" +
                             "    '''doc\nstring''' + \"s\\\"q\" + `tick\nstring` /* block\n*/\n" +
                             "    return Foo (" + long_word + ", 0x1F, 1.5e3, @at, $d, Self)\n" +
                             "    if x: yield None\n";
    for (const Grammar& g : highlight::grammars()) {
        const std::vector<CodeToken> base = highlight::tokenize(g, code);
        ASSERT_FALSE(base.empty()) << g.name;
        for (size_t shift = 1; shift <= 130; ++shift) {
            std::vector<CodeToken> expected = base;
            for (CodeToken& t : expected)
                t.start += static_cast<uint32_t>(shift);
            ASSERT_EQ(highlight::tokenize(g, std::string(shift, ' ') + code), expected)
                << g.name << " shifted by " << shift;
        }
    }
}

// Code that ends anywhere in a block: a word, a string or a comment cut off by the end stops
// there, and every token that ended before the cut is as in the whole code.
TEST(HighlightTokenize, CodeMayEndAnywhereInABlock) {
    const std::string code = "let value = compute(\"text\", 42) // note\n"
                             "return Value::new(identifier_that_is_long, 'c') /* x */ if\n";
    for (const Grammar& g : highlight::grammars()) {
        const std::vector<CodeToken> whole = highlight::tokenize(g, code);
        for (size_t len = 0; len <= code.size(); ++len) {
            const std::vector<CodeToken> cut = highlight::tokenize(g, code.substr(0, len));
            for (const CodeToken& t : cut)
                ASSERT_LE(t.start + t.length, len) << g.name << " cut at " << len;
            // Tokens that end before the last byte of the cut (so that the cut cannot have
            // changed what follows them) are the same.
            for (const CodeToken& t : whole) {
                if (t.start + t.length + 1 >= len) break;
                ASSERT_NE(std::find(cut.begin(), cut.end(), t), cut.end())
                    << g.name << " cut at " << len << ": token at " << t.start;
            }
        }
    }
}

// Words are looked up where they lie: in place, or near the end of the code in a padded copy
// of it, and in the block they start in or on across the next. A listed word of each length,
// alone, followed by a byte and by the start of a call, must be found at every offset from
// the blocks' edges and from the end of the code.
TEST(HighlightTokenize, WordsAreFoundWhereverTheyLie) {
    for (const Grammar& g : highlight::grammars()) {
        std::map<size_t, std::string_view> one_per_length;
        for (std::string_view w : g.keywords)
            one_per_length.emplace(w.size(), w);
        for (std::string_view w : g.types)
            one_per_length.emplace(w.size(), w);
        for (const auto& [length, w] : one_per_length) {
            const std::string word(w);
            const std::string cls = class_of(g, word);
            for (size_t shift = 0; shift <= 140; ++shift) {
                const std::string lead(shift, ' ');
                const std::string at = std::to_string(shift) + " ";
                const std::vector<std::string> listed = {at + cls + " " + word};
                ASSERT_EQ(tokens_of(g.name, lead + word), listed) << g.name << " " << at;
                ASSERT_EQ(tokens_of(g.name, lead + word + ";"), listed) << g.name << " " << at;
                // Lists come before calls.
                ASSERT_EQ(tokens_of(g.name, lead + word + " (;"), listed) << g.name << " " << at;
            }
        }
        // What lies past the end of the code is not read as part of it: cut off before its
        // "(", a call is none.
        for (size_t shift = 0; shift <= 140; ++shift) {
            const std::string at = std::to_string(shift) + " ";
            const std::vector<std::string> call = {at + "function zz"};
            const std::vector<std::string> none;
            for (const std::string& code : {std::string(shift, ' ') + "zz (",
                                           std::string(shift, ' ') + "zz("}) {
                const std::string_view whole = code;
                ASSERT_EQ(tokens_of(g.name, whole), g.call_detection ? call : none)
                    << g.name << " " << at;
                ASSERT_EQ(tokens_of(g.name, whole.substr(0, whole.size() - 1)), none)
                    << g.name << " " << at;
            }
        }
    }
}

// --- the code paragraph

Builder make_builder() {
    return Builder(0, Resolver{}, std::nullopt);
}

TEST(HighlightCodeBlock, TokenSpansAreOffsetFromTheBlockStart) {
    Builder b = make_builder();
    b.push("😀é\n"); // 4 UTF-16 units before the block
    b.code_block("Rust", "// 😀\nlet s = \"x\";");
    Document doc = b.take();
    ASSERT_EQ(doc.paras.size(), 1u);
    const Para& p = doc.paras[0];
    EXPECT_EQ(p.head.kind, ParaKind::code);
    EXPECT_EQ(p.start, 4u);
    EXPECT_EQ(p.len, utf16_len("// 😀\nlet s = \"x\";") + 1);
    EXPECT_EQ(p.depth, 0u);
    EXPECT_EQ(test::text_of(doc, p), "// 😀\nlet s = \"x\";\n");
    std::vector<std::string> spans;
    for (const Span& s : doc.spans) {
        EXPECT_EQ(s.style, SpanStyle::token);
        spans.push_back(std::to_string(s.start) + " " + class_name(static_cast<Token>(s.arg)) +
                        " " + test::text_of(doc, s));
    }
    EXPECT_EQ(spans,
              (std::vector<std::string>{"4 comment // 😀", "10 keyword let", "18 string \"x\""}));
}

TEST(HighlightCodeBlock, UnknownLanguagesAreShownPlain) {
    for (const char* language : {"", "py3", "rust,ignore", "mermaid", "text"}) {
        Builder b = make_builder();
        b.code_block(language, "if x: pass");
        Document doc = b.take();
        EXPECT_TRUE(doc.spans.empty()) << language;
        ASSERT_EQ(doc.paras.size(), 1u);
        EXPECT_EQ(doc.paras[0].head.kind, ParaKind::code);
        EXPECT_EQ(test::text_of(doc, doc.paras[0]), "if x: pass\n");
    }
    Builder b = make_builder();
    b.code_block("Python", "if x: pass");
    EXPECT_EQ(b.spans.size(), 2u);
}

TEST(HighlightCodeBlock, EmptyCodeIsOneLineFeed) {
    Builder b = make_builder();
    b.code_block("python", "");
    Document doc = b.take();
    ASSERT_EQ(doc.paras.size(), 1u);
    EXPECT_EQ(doc.paras[0].len, 1u);
    EXPECT_EQ(doc.text, "\n");
    EXPECT_TRUE(doc.spans.empty());
}

TEST(HighlightCodeBlock, FencedBlocksThroughTheRenderer) {
    Document doc = test::md("```Python\nif x: pass\n```\n\n"
                            "```py3\nif x: pass\n```\n\n"
                            "```rust,ignore\nfn f() {}\n```\n\n"
                            "- item\n\n  ```js\n  let s = `a\n  b`;\n  ```\n");
    EXPECT_EQ(test::check_invariants(doc), "");
    const auto code = test::paras_of(doc, ParaKind::code);
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(test::text_of(doc, code[0]), "if x: pass\n");
    EXPECT_EQ(test::text_of(doc, code[3]), "let s = `a\nb`;\n");
    std::vector<std::string> tokens;
    for (const Span& s : test::spans_of(doc, SpanStyle::token)) {
        const bool in_first = s.start >= code[0].start && s.start < code[0].start + code[0].len;
        const bool in_last = s.start >= code[3].start && s.start < code[3].start + code[3].len;
        EXPECT_TRUE(in_first || in_last) << test::text_of(doc, s);
        tokens.push_back(std::string(class_name(static_cast<Token>(s.arg))) + " " +
                         test::text_of(doc, s));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"keyword if", "keyword pass", "keyword let",
                                                "string `a\nb`"}));
}

} // namespace
} // namespace sorbak
