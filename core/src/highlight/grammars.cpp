// The grammar tables. The word lists are kept as single space-separated strings so that they
// can be read and compared word for word; they are split once, on first use.
#include "highlight/grammar.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace sorbak::highlight {
namespace {

// Each quote set lists the characters that open strings in a grammar; byte_classes marks the low
// byte of each one as k_quote, so every entry here must be an ASCII character.
constexpr std::u32string_view double_single = U"\"'";
constexpr std::u32string_view double_only = U"\"";
constexpr std::u32string_view double_single_backtick = U"\"'`";

// Keyword lists.
constexpr std::string_view css_keywords =
    "important media import keyframes supports layer font-face root";
// JSON gets no type list (its types are "" in build_grammars), so only these three literals are
// ever highlighted as words.
constexpr std::string_view json_keywords = "true false null";
constexpr std::string_view config_keywords = "true false null yes no on off";
constexpr std::string_view sql_keywords =
    "select from where and or not insert into values update set delete create table alter drop "
    "index join left right inner outer on group by order having limit offset as distinct union "
    "all null is in like primary key foreign references default case when then else end with "
    "returning exists true false "
    "SELECT FROM WHERE AND OR NOT INSERT INTO VALUES UPDATE SET DELETE CREATE TABLE ALTER DROP "
    "INDEX JOIN LEFT RIGHT INNER OUTER ON GROUP BY ORDER HAVING LIMIT OFFSET AS DISTINCT UNION "
    "ALL NULL IS IN LIKE PRIMARY KEY FOREIGN REFERENCES DEFAULT CASE WHEN THEN ELSE END WITH "
    "RETURNING EXISTS";
constexpr std::string_view shell_keywords =
    "if then else elif fi for in do done while until case esac function return local export set "
    "unset readonly source echo exit cd shift true false";
constexpr std::string_view php_keywords =
    "abstract array as break case catch class const continue default do echo else elseif extends "
    "false final finally fn for foreach function if implements include interface match namespace "
    "new null private protected public require return static switch this throw trait true try use "
    "while";
constexpr std::string_view ruby_keywords =
    "alias and begin break case class def do else elsif end ensure false for if in module next nil "
    "not or redo require rescue retry return self super then true unless until when while yield";
constexpr std::string_view python_keywords =
    "and as assert async await break class continue def del elif else except False finally for "
    "from global if import in is lambda match None nonlocal not or pass raise return self True try "
    "while with yield case";
constexpr std::string_view cfamily_keywords =
    "auto break case class const constexpr continue default delete do else enum extern false for "
    "goto if include inline namespace new nullptr private protected public return sizeof static "
    "struct switch template this true typedef typename union unsigned signed using virtual "
    "volatile while define ifdef ifndef endif pragma";
constexpr std::string_view go_keywords =
    "break case chan const continue default defer else fallthrough false for func go goto if "
    "import interface map nil package range return select struct switch true type var";
constexpr std::string_view java_keywords =
    "abstract as async await break case catch class companion const continue data default do else "
    "enum extends extension false final finally for fun if implements import in interface internal "
    "is late namespace new null object open override package private protected public required "
    "return sealed static super suspend switch this throw throws true try using val var void when "
    "while with yield";
constexpr std::string_view swift_keywords =
    "actor as associatedtype async await break case catch class continue default defer deinit do "
    "else enum extension fallthrough false fileprivate final for func guard if import in init "
    "inout internal is lazy let mutating nil nonisolated open operator override private protocol "
    "public repeat rethrows return self some static struct subscript super switch throw throws "
    "true try typealias var weak where while any";
constexpr std::string_view javascript_keywords =
    "abstract as async await break case catch class const continue debugger declare default delete "
    "do else enum export extends false finally for from function get if implements import in "
    "instanceof interface keyof let namespace new null of private protected public readonly return "
    "satisfies set static super switch this throw true try type typeof undefined var void while "
    "with yield";
constexpr std::string_view rust_keywords =
    "as async await break const continue crate dyn else enum extern false fn for if impl in let "
    "loop match mod move mut pub ref return self static struct super trait true type unsafe use "
    "where while yield Some None Ok Err";

// Type lists.
constexpr std::string_view sql_types =
    "int integer bigint text varchar boolean timestamp date uuid "
    "jsonb serial INT INTEGER BIGINT TEXT VARCHAR BOOLEAN "
    "TIMESTAMP DATE UUID JSONB SERIAL";
constexpr std::string_view php_types = "int float string bool array void mixed";
constexpr std::string_view python_types = "int float str bool list dict set tuple bytes object";
constexpr std::string_view go_types = "bool byte error float32 float64 int int8 int16 int32 int64 "
                                      "rune string uint uint8 uint16 uint32 uint64 any";
// Shared by the C-like grammars (C family, Java family, Swift, JavaScript, Rust).
constexpr std::string_view c_like_types =
    "int long short char float double void bool boolean byte string String number any unknown "
    "never object symbol bigint u8 u16 u32 u64 u128 usize i8 i16 i32 i64 i128 isize f32 f64 str "
    "Self Int Double Float Bool Character dynamic var uint size_t";

// Splits on single spaces into views of list itself, so the results live only as long as list;
// every list here is a static literal. The `end > i` check drops empty words, so "" yields an
// empty vector and "a  b" goes i=0, end=1 → "a"; i=2, end=2 → nothing; i=3, end=4 → "b".
std::vector<std::string_view> words(std::string_view list) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < list.size()) {
        size_t end = list.find(' ', i);
        if (end == std::string_view::npos) end = list.size();
        if (end > i) out.push_back(list.substr(i, end - i));
        // Past the last word end equals list.size(), so i becomes size() + 1 and the loop stops.
        i = end + 1;
    }
    return out;
}

// One row of the table in build_grammars; the rows are aggregate-initialized, so the members must
// stay in the order of that table's header comment.
struct Settings {
    std::string_view name;
    std::string_view block_open, block_close;
    std::vector<std::string_view> line_comments;
    std::u32string_view quotes;
    std::string_view keywords, types;
    // In the tokenizer, triple_quotes lets three equal quotes open a string that only the same
    // three close; capitalized_types makes an unlisted word that starts upper case a type;
    // call_detection makes an unlisted word followed by spaces and "(" a function.
    bool triple_quotes, capitalized_types, call_detection;
};

// Copies the row, then derives the lookup structures from the copied fields.
Grammar make(const Settings& s) {
    Grammar g;
    g.name = s.name;
    g.block_open = s.block_open;
    g.block_close = s.block_close;
    g.line_comments = s.line_comments;
    g.quotes = s.quotes;
    // The keyword and type lists become views into the static literals, which the word table is
    // then built from.
    g.keywords = words(s.keywords);
    g.types = words(s.types);
    g.triple_quotes = s.triple_quotes;
    g.capitalized_types = s.capitalized_types;
    g.call_detection = s.call_detection;
    // css_words is what makes byte_classes let "-" continue words, so "font-face" is one word; the
    // other grammars instead let "@" start one.
    g.css_words = s.name == "css";
    g.words = WordTable(g.keywords, g.types);
    // The byte classes read line_comments, block_open, quotes and css_words, so they must be built
    // after those are set. vector_classes reads the classes in turn and aborts the program if the
    // vector sets cannot reproduce them.
    g.classes = byte_classes(g);
    g.vectors = vector_classes(g.classes);
    return g;
}

// Builds one Grammar per row, in table order. grammar() returns the first one with a matching
// name, so every name must be unique.
std::vector<Grammar> build_grammars() {
    // name, block comment, line comments, quotes, keywords, types, triple, capitalized, call
    const Settings all[] = {
        {"css", "/*", "*/", {}, double_single, css_keywords, "", false, false, true},
        {"json", "", "", {"//"}, double_only, json_keywords, "", false, false, false},
        {"config", "", "", {"#"}, double_single, config_keywords, "", false, false, false},
        {"sql", "/*", "*/", {"--"}, U"'", sql_keywords, sql_types, false, false, true},
        {"shell", "", "", {"#"}, double_single, shell_keywords, "", false, false, false},
        {"php", "/*", "*/", {"//", "#"}, double_single, php_keywords, php_types, false, true, true},
        {"ruby", "", "", {"#"}, double_single, ruby_keywords, "", false, true, true},
        {"python", "", "", {"#"}, double_single, python_keywords, python_types, true, true, true},
        {"cfamily",
         "/*",
         "*/",
         {"//"},
         double_single,
         cfamily_keywords,
         c_like_types,
         false,
         false,
         true},
        {"go",
         "/*",
         "*/",
         {"//"},
         double_single_backtick,
         go_keywords,
         go_types,
         false,
         false,
         true},
        {"java", "/*", "*/", {"//"}, double_single, java_keywords, c_like_types, true, true, true},
        {"swift", "/*", "*/", {"//"}, double_only, swift_keywords, c_like_types, true, true, true},
        {"javascript",
         "/*",
         "*/",
         {"//"},
         double_single_backtick,
         javascript_keywords,
         c_like_types,
         false,
         true,
         true},
        {"rust", "/*", "*/", {"//"}, double_only, rust_keywords, c_like_types, false, true, true},
    };
    // The result is kept in the static inside grammars() and never changed afterwards, so the
    // pointers that grammar() hands out stay valid for the life of the program.
    std::vector<Grammar> out;
    for (const Settings& s : all)
        out.push_back(make(s));
    return out;
}

// Language words (already lower-case) and the grammar each selects.
const std::unordered_map<std::string_view, const Grammar*>& language_table() {
    // Built once, on the first call; C++ makes that initialization thread-safe. Building it calls
    // grammar(), which builds the grammars too. The keys are views into the literals below.
    static const auto table = [] {
        // Every word here must already be lower case, since grammar_for_language only lowers its
        // input before the lookup.
        const std::pair<std::string_view, std::string_view> groups[] = {
            {"css", "css scss sass less"},
            {"json", "json jsonc json5"},
            {"config", "yml yaml toml ini env dotenv conf properties"},
            {"sql", "sql psql mysql sqlite postgres postgresql"},
            {"shell", "sh zsh bash fish shell console"},
            {"php", "php"},
            {"ruby", "rb ruby"},
            {"python", "py python"},
            {"cfamily", "c h m cc c++ cpp hpp objc objective-c"},
            {"go", "go golang"},
            {"java", "java kotlin kt kts cs csharp c# scala groovy gradle dart"},
            {"swift", "swift"},
            {"javascript", "js javascript jsx mjs cjs ts typescript tsx vue svelte"},
            {"rust", "rs rust"},
        };
        std::unordered_map<std::string_view, const Grammar*> t;
        for (const auto& [grammar_name, names] : groups)
            for (std::string_view n : words(names))
                t.emplace(n, grammar(grammar_name));
        return t;
    }();
    return table;
}

} // namespace

const std::vector<Grammar>& grammars() {
    // Built once, on first use. The language table and every Grammar pointer refer into this
    // vector.
    static const std::vector<Grammar> all = build_grammars();
    return all;
}

// A linear search by exact, case-sensitive name over the fourteen grammars; it returns nullptr
// when none matches.
const Grammar* grammar(std::string_view name) {
    for (const Grammar& g : grammars())
        if (g.name == name) return &g;
    return nullptr;
}

// Maps a language word such as "TypeScript" to its grammar: it is lowered to "typescript", which
// the table maps to "javascript". Only ASCII A-Z are lowered; other bytes are compared as they
// are.
const Grammar* grammar_for_language(std::string_view language) {
    // No language name is longer than this; a longer word cannot match.
    constexpr size_t longest_name = 16;
    // An empty word or one longer than the buffer returns nullptr before any lookup. The longest
    // word in the table, "objective-c", has 11 bytes.
    if (language.empty() || language.size() > longest_name) return nullptr;
    // A fixed buffer on the stack, so a lookup never allocates; only its first language.size()
    // bytes are used.
    std::array<char, longest_name> lower{};
    for (size_t i = 0; i < language.size(); ++i) {
        char c = language[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto& table = language_table();
    // The view over the buffer serves only this find and is not stored, so the buffer outliving
    // the call is enough.
    auto it = table.find(std::string_view(lower.data(), language.size()));
    return it == table.end() ? nullptr : it->second;
}

} // namespace sorbak::highlight
