/*
 * Maps TeX-style command names and typed characters to the symbol data a math parser needs: a code
 * point, a spacing class, and flags for letters and large operators. Three static tables (symbols,
 * operator names, accents) are each indexed into a hash map the first time their find function is
 * called, and the maps point back into the tables. char_symbol classifies single typed characters,
 * and for code points that match a command it reuses that command's class. find_alphabet turns a
 * font command into an Alphabet, and styled then maps a letter or digit into that alphabet's run
 * of mathematical alphanumeric code points.
 */
#include "parse/symbols.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace math::parse {

namespace {

using C = Class;

// One command name paired with the Symbol it produces; the name views a string literal, so the
// entry never dangles.
struct Entry {
    std::string_view name;
    Symbol symbol;
};

// These helpers fill Symbol fields by aggregate order, leaving the others at their defaults;
// letter() sets the flag that char_symbol's reverse index reads as letter.
constexpr Symbol ord(char32_t c) {
    return {c, C::Ord};
}
constexpr Symbol letter(char32_t c) {
    return {c, C::Ord, false, false, true};
}
constexpr Symbol bin(char32_t c) {
    return {c, C::Bin};
}
constexpr Symbol rel(char32_t c) {
    return {c, C::Rel};
}
constexpr Symbol open(char32_t c) {
    return {c, C::Open};
}
constexpr Symbol close(char32_t c) {
    return {c, C::Close};
}
constexpr Symbol punct(char32_t c) {
    return {c, C::Punct};
}
// Large operators are the only entries that set the big-operator flag; limits is passed through as
// given, true for sum-like operators and false for integrals.
constexpr Symbol op(char32_t c, bool limits) {
    return {c, C::Op, true, limits};
}

// Several names share a code point, for example leq and le, or lvert, vert and lVert's neighbours.
// Lookup by name is unaffected, but char_symbol's reverse map keeps the first entry for each code
// point, so reordering this table can change how a typed Unicode character is classed.
const Entry kSymbols[] = {
    // Greek, lower case (italic by default) and upper case (upright by default).
    {"alpha", letter(0x3B1)},
    {"beta", letter(0x3B2)},
    {"gamma", letter(0x3B3)},
    {"delta", letter(0x3B4)},
    {"epsilon", letter(0x3F5)},
    {"varepsilon", letter(0x3B5)},
    {"zeta", letter(0x3B6)},
    {"eta", letter(0x3B7)},
    {"theta", letter(0x3B8)},
    {"vartheta", letter(0x3D1)},
    {"iota", letter(0x3B9)},
    {"kappa", letter(0x3BA)},
    {"varkappa", letter(0x3F0)},
    {"lambda", letter(0x3BB)},
    {"mu", letter(0x3BC)},
    {"nu", letter(0x3BD)},
    {"xi", letter(0x3BE)},
    {"omicron", letter(0x3BF)},
    {"pi", letter(0x3C0)},
    {"varpi", letter(0x3D6)},
    {"rho", letter(0x3C1)},
    {"varrho", letter(0x3F1)},
    {"sigma", letter(0x3C3)},
    {"varsigma", letter(0x3C2)},
    {"tau", letter(0x3C4)},
    {"upsilon", letter(0x3C5)},
    {"phi", letter(0x3D5)},
    {"varphi", letter(0x3C6)},
    {"chi", letter(0x3C7)},
    {"psi", letter(0x3C8)},
    {"omega", letter(0x3C9)},
    {"Gamma", letter(0x393)},
    {"Delta", letter(0x394)},
    {"Theta", letter(0x398)},
    {"Lambda", letter(0x39B)},
    {"Xi", letter(0x39E)},
    {"Pi", letter(0x3A0)},
    {"Sigma", letter(0x3A3)},
    {"Upsilon", letter(0x3A5)},
    {"Phi", letter(0x3A6)},
    {"Psi", letter(0x3A8)},
    {"Omega", letter(0x3A9)},
    // Hebrew.
    {"aleph", ord(0x2135)},
    {"beth", ord(0x2136)},
    {"gimel", ord(0x2137)},
    {"daleth", ord(0x2138)},
    // Ordinary symbols.
    {"infty", ord(0x221E)},
    {"partial", ord(0x1D715)},
    {"nabla", ord(0x2207)},
    {"forall", ord(0x2200)},
    {"exists", ord(0x2203)},
    {"nexists", ord(0x2204)},
    {"emptyset", ord(0x2205)},
    {"varnothing", ord(0x2205)},
    {"neg", ord(0xAC)},
    {"lnot", ord(0xAC)},
    {"angle", ord(0x2220)},
    {"triangle", ord(0x25B3)},
    {"hbar", ord(0x210F)},
    {"ell", ord(0x2113)},
    {"wp", ord(0x2118)},
    {"Re", ord(0x211C)},
    {"Im", ord(0x2111)},
    {"prime", ord(0x2032)},
    {"top", ord(0x22A4)},
    {"bot", ord(0x22A5)},
    {"ldots", ord(0x2026)},
    {"dots", ord(0x2026)},
    {"cdots", ord(0x22EF)},
    {"vdots", ord(0x22EE)},
    {"ddots", ord(0x22F1)},
    {"flat", ord(0x266D)},
    {"natural", ord(0x266E)},
    {"sharp", ord(0x266F)},
    {"clubsuit", ord(0x2663)},
    {"diamondsuit", ord(0x2662)},
    {"heartsuit", ord(0x2661)},
    {"spadesuit", ord(0x2660)},
    {"surd", ord(0x221A)},
    {"checkmark", ord(0x2713)},
    {"imath", ord(0x1D6A4)},
    {"jmath", ord(0x1D6A5)},
    {"degree", ord(0xB0)},
    {"S", ord(0xA7)},
    {"P", ord(0xB6)},
    {"backslash", ord(0x5C)},
    {"|", ord(0x2016)},
    {"Vert", ord(0x2016)},
    {"vert", ord('|')},
    {"$", ord('$')},
    {"%", ord('%')},
    {"&", ord('&')},
    {"#", ord('#')},
    {"_", ord('_')},
    {"circledR", ord(0xAE)},
    {"complement", ord(0x2201)},
    {"mho", ord(0x2127)},
    {"Box", ord(0x25A1)},
    {"square", ord(0x25A1)},
    {"blacksquare", ord(0x25A0)},
    {"lozenge", ord(0x25CA)},
    {"bigstar", ord(0x2605)},
    // Delimiters.
    {"{", open('{')},
    {"}", close('}')},
    {"lbrace", open('{')},
    {"rbrace", close('}')},
    {"langle", open(0x27E8)},
    {"rangle", close(0x27E9)},
    {"lfloor", open(0x230A)},
    {"rfloor", close(0x230B)},
    {"lceil", open(0x2308)},
    {"rceil", close(0x2309)},
    {"lvert", open('|')},
    {"rvert", close('|')},
    {"lVert", open(0x2016)},
    {"rVert", close(0x2016)},
    {"lbrack", open('[')},
    {"rbrack", close(']')},
    {"ulcorner", open(0x231C)},
    {"urcorner", close(0x231D)},
    // Binary operators.
    {"pm", bin(0xB1)},
    {"mp", bin(0x2213)},
    {"times", bin(0xD7)},
    {"div", bin(0xF7)},
    {"cdot", bin(0x22C5)},
    {"ast", bin(0x2217)},
    {"star", bin(0x22C6)},
    {"circ", bin(0x2218)},
    {"bullet", bin(0x2219)},
    {"cap", bin(0x2229)},
    {"cup", bin(0x222A)},
    {"uplus", bin(0x228E)},
    {"sqcap", bin(0x2293)},
    {"sqcup", bin(0x2294)},
    {"vee", bin(0x2228)},
    {"lor", bin(0x2228)},
    {"wedge", bin(0x2227)},
    {"land", bin(0x2227)},
    {"setminus", bin(0x2216)},
    {"smallsetminus", bin(0x2216)},
    {"wr", bin(0x2240)},
    {"diamond", bin(0x22C4)},
    {"oplus", bin(0x2295)},
    {"ominus", bin(0x2296)},
    {"otimes", bin(0x2297)},
    {"oslash", bin(0x2298)},
    {"odot", bin(0x2299)},
    {"bigcirc", bin(0x25EF)},
    {"dagger", bin(0x2020)},
    {"ddagger", bin(0x2021)},
    {"amalg", bin(0x2A3F)},
    {"triangleleft", bin(0x25C3)},
    {"triangleright", bin(0x25B9)},
    {"bigtriangleup", bin(0x25B3)},
    {"bigtriangledown", bin(0x25BD)},
    {"cdotp", punct(0x22C5)},
    {"ldotp", punct('.')},
    {"colon", punct(':')},
    // Relations.
    {"leq", rel(0x2264)},
    {"le", rel(0x2264)},
    {"geq", rel(0x2265)},
    {"ge", rel(0x2265)},
    {"neq", rel(0x2260)},
    {"ne", rel(0x2260)},
    {"equiv", rel(0x2261)},
    {"approx", rel(0x2248)},
    {"approxeq", rel(0x224A)},
    {"sim", rel(0x223C)},
    {"simeq", rel(0x2243)},
    {"cong", rel(0x2245)},
    {"propto", rel(0x221D)},
    {"subset", rel(0x2282)},
    {"supset", rel(0x2283)},
    {"subseteq", rel(0x2286)},
    {"supseteq", rel(0x2287)},
    {"subsetneq", rel(0x228A)},
    {"supsetneq", rel(0x228B)},
    {"nsubseteq", rel(0x2288)},
    {"in", rel(0x2208)},
    {"notin", rel(0x2209)},
    {"ni", rel(0x220B)},
    {"owns", rel(0x220B)},
    {"ll", rel(0x226A)},
    {"gg", rel(0x226B)},
    {"prec", rel(0x227A)},
    {"succ", rel(0x227B)},
    {"preceq", rel(0x2AAF)},
    {"succeq", rel(0x2AB0)},
    {"perp", rel(0x27C2)},
    {"parallel", rel(0x2225)},
    {"mid", rel(0x2223)},
    {"nmid", rel(0x2224)},
    {"models", rel(0x22A8)},
    {"vdash", rel(0x22A2)},
    {"dashv", rel(0x22A3)},
    {"asymp", rel(0x224D)},
    {"doteq", rel(0x2250)},
    {"bowtie", rel(0x22C8)},
    {"sqsubseteq", rel(0x2291)},
    {"sqsupseteq", rel(0x2292)},
    {"lesssim", rel(0x2272)},
    {"gtrsim", rel(0x2273)},
    {"leqslant", rel(0x2A7D)},
    {"geqslant", rel(0x2A7E)},
    {"nleq", rel(0x2270)},
    {"ngeq", rel(0x2271)},
    {"coloneqq", rel(0x2254)},
    {"triangleq", rel(0x225C)},
    {"smile", rel(0x2323)},
    {"frown", rel(0x2322)},
    {"lt", rel('<')},
    {"gt", rel('>')},
    {"nless", rel(0x226E)},
    {"ngtr", rel(0x226F)},
    {"therefore", rel(0x2234)},
    {"because", rel(0x2235)},
    // Arrows (relations).
    {"to", rel(0x2192)},
    {"rightarrow", rel(0x2192)},
    {"leftarrow", rel(0x2190)},
    {"gets", rel(0x2190)},
    {"leftrightarrow", rel(0x2194)},
    {"Rightarrow", rel(0x21D2)},
    {"Leftarrow", rel(0x21D0)},
    {"Leftrightarrow", rel(0x21D4)},
    {"longrightarrow", rel(0x27F6)},
    {"longleftarrow", rel(0x27F5)},
    {"longleftrightarrow", rel(0x27F7)},
    {"Longrightarrow", rel(0x27F9)},
    {"Longleftarrow", rel(0x27F8)},
    {"Longleftrightarrow", rel(0x27FA)},
    {"mapsto", rel(0x21A6)},
    {"longmapsto", rel(0x27FC)},
    {"uparrow", rel(0x2191)},
    {"downarrow", rel(0x2193)},
    {"updownarrow", rel(0x2195)},
    {"Uparrow", rel(0x21D1)},
    {"Downarrow", rel(0x21D3)},
    {"Updownarrow", rel(0x21D5)},
    {"nearrow", rel(0x2197)},
    {"searrow", rel(0x2198)},
    {"swarrow", rel(0x2199)},
    {"nwarrow", rel(0x2196)},
    {"hookrightarrow", rel(0x21AA)},
    {"hookleftarrow", rel(0x21A9)},
    {"rightharpoonup", rel(0x21C0)},
    {"leftharpoonup", rel(0x21BC)},
    {"rightharpoondown", rel(0x21C1)},
    {"leftharpoondown", rel(0x21BD)},
    {"rightleftharpoons", rel(0x21CC)},
    {"leadsto", rel(0x21DD)},
    {"twoheadrightarrow", rel(0x21A0)},
    {"rightrightarrows", rel(0x21C9)},
    // Large operators.
    {"sum", op(0x2211, true)},
    {"prod", op(0x220F, true)},
    {"coprod", op(0x2210, true)},
    {"int", op(0x222B, false)},
    {"iint", op(0x222C, false)},
    {"iiint", op(0x222D, false)},
    {"oint", op(0x222E, false)},
    {"oiint", op(0x222F, false)},
    {"bigcup", op(0x22C3, true)},
    {"bigcap", op(0x22C2, true)},
    {"bigoplus", op(0x2A01, true)},
    {"bigotimes", op(0x2A02, true)},
    {"bigodot", op(0x2A00, true)},
    {"bigvee", op(0x22C1, true)},
    {"bigwedge", op(0x22C0, true)},
    {"bigsqcup", op(0x2A06, true)},
    {"biguplus", op(0x2A04, true)},
};

// Named operators written as upright words; the flag is true for lim, max, det and the like, and
// false for sin, log and the rest.
const OperatorName kOperators[] = {
    {"lim", true},     {"liminf", true}, {"limsup", true}, {"max", true},     {"min", true},
    {"sup", true},     {"inf", true},    {"det", true},    {"Pr", true},      {"gcd", true},
    {"argmax", true},  {"argmin", true}, {"sin", false},   {"cos", false},    {"tan", false},
    {"cot", false},    {"sec", false},   {"csc", false},   {"arcsin", false}, {"arccos", false},
    {"arctan", false}, {"sinh", false},  {"cosh", false},  {"tanh", false},   {"coth", false},
    {"log", false},    {"ln", false},    {"lg", false},    {"exp", false},    {"deg", false},
    {"dim", false},    {"hom", false},   {"ker", false},   {"arg", false},
};

struct AccentEntry {
    std::string_view name;
    AccentCommand accent;
};
// Accent commands pair a combining or arrow code point with a flag that is true for the wide forms
// and the over-arrows.
const AccentEntry kAccents[] = {
    {"hat", {0x302, false}},           {"widehat", {0x302, true}},
    {"check", {0x30C, false}},         {"widecheck", {0x30C, true}},
    {"tilde", {0x303, false}},         {"widetilde", {0x303, true}},
    {"acute", {0x301, false}},         {"grave", {0x300, false}},
    {"dot", {0x307, false}},           {"ddot", {0x308, false}},
    {"dddot", {0x20DB, false}},        {"breve", {0x306, false}},
    {"bar", {0x304, false}},           {"vec", {0x20D7, false}},
    {"mathring", {0x30A, false}},      {"overrightarrow", {0x2192, true}},
    {"overleftarrow", {0x2190, true}}, {"overleftrightarrow", {0x2194, true}},
};

// Builds a name-to-entry map over a static table; the stored pointers stay valid because the
// tables have static storage duration.
template <typename T, size_t N, typename Key>
std::unordered_map<std::string_view, const T*> index(const T (&table)[N], Key key) {
    std::unordered_map<std::string_view, const T*> map;
    // Reserving twice the entry count keeps the load factor low, so no rehash happens while
    // filling.
    map.reserve(N * 2);
    // emplace does not overwrite, so if two entries share a key the earlier one wins.
    for (const T& e : table)
        map.emplace(key(e), &e);
    return map;
}

} // namespace

// Returns a pointer into kSymbols, or nullptr for an unknown name; matching is exact and case
// sensitive, so Delta and delta differ.
const Symbol* find_symbol(std::string_view name) {
    // The function-local static is built once, on the first call, and C++ makes that
    // initialisation thread safe.
    static const auto map = index(kSymbols, [](const Entry& e) { return e.name; });
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second->symbol;
}

// Like find_symbol, but returns the table entry itself because OperatorName is stored directly.
const OperatorName* find_operator(std::string_view name) {
    static const auto map = index(kOperators, [](const OperatorName& e) { return e.text; });
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

// Returns the accent data for a command name, or nullptr when the name is not an accent.
const AccentCommand* find_accent(std::string_view name) {
    static const auto map = index(kAccents, [](const AccentEntry& e) { return e.name; });
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second->accent;
}

// Classes a single typed character. Explicit ASCII cases come first, then Latin and Greek letters,
// then a reverse lookup through kSymbols, and finally ord as the fallback.
Symbol char_symbol(char32_t c) {
    switch (c) {
    case '+':
    case '*':
        // Only the asterisk is remapped, to 0x2217 (the code point ast uses); plus keeps its own
        // value.
        return bin(c == '*' ? 0x2217 : '+');
    case '-':
        // A typed hyphen becomes 0x2212, so x-y yields a binary minus, not the ASCII character.
        return bin(0x2212);
    case '=':
    case '<':
    case '>':
    // A typed colon is a relation here, while the colon command gives punctuation.
    case ':':
        return rel(c);
    case ',':
    case ';':
        return punct(c);
    case '(':
    case '[':
        return open(c);
    case ')':
    case ']':
    // The exclamation and question marks take the Close class, so they get closing-delimiter
    // spacing and not the spacing of an ordinary symbol.
    case '!':
    case '?':
        return close(c);
    default:
        break;
    }
    // Typed ASCII letters are letters, which styled later maps to italic under the Normal
    // alphabet.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return letter(c);
    // The whole Greek block from 0x391 to 0x3C9 is treated as letters, including both cases and
    // final sigma.
    if (c >= 0x391 && c <= 0x3C9) return letter(c);
    // Characters typed as Unicode map to the classes of their commands.
    static const auto by_char = [] {
        std::unordered_map<char32_t, Class> m;
        // Letters and large operators are skipped, so only ordinary symbols, delimiters, binary
        // operators, relations and punctuation feed the map. Because emplace keeps the first hit,
        // 0x22C5 resolves to cdot's Bin and not cdotp's Punct, and 0x2016 resolves to Ord.
        for (const Entry& e : kSymbols)
            if (!e.symbol.big_op && !e.symbol.letter) m.emplace(e.symbol.cp, e.symbol.cls);
        return m;
    }();
    // The result carries only the code point and class; the other flags keep their defaults.
    if (auto it = by_char.find(c); it != by_char.end()) return {c, it->second};
    return ord(c);
}

// Looks up a font-switch command by linear scan; on failure it returns false and leaves out
// unchanged, so callers must check the return value first.
bool find_alphabet(std::string_view name, Alphabet& out) {
    static const std::pair<std::string_view, Alphabet> table[] = {
        {"mathrm", Alphabet::Roman},     {"mathit", Alphabet::Italic},
        {"mathbf", Alphabet::Bold},      {"boldsymbol", Alphabet::BoldItalic},
        {"bm", Alphabet::BoldItalic},    {"mathbb", Alphabet::DoubleStruck},
        {"mathcal", Alphabet::Script},   {"mathscr", Alphabet::Script},
        {"mathfrak", Alphabet::Fraktur}, {"mathsf", Alphabet::SansSerif},
        {"mathtt", Alphabet::Monospace}, {"mathnormal", Alphabet::Normal},
    };
    // boldsymbol and bm give the same alphabet, as do mathcal and mathscr.
    for (const auto& [n, a] : table)
        if (n == name) {
            out = a;
            return true;
        }
    return false;
}

namespace {

// Letters that Unicode encoded before the mathematical alphanumerics block; the block
// leaves holes where they belong.
char32_t letterlike(char32_t c, Alphabet a) {
    // A gap in one alphabet's run: the ASCII letter that would fall there and the older code point
    // to use in its place.
    struct Hole {
        Alphabet alphabet;
        char32_t ascii;
        char32_t cp;
    };
    static constexpr Hole holes[] = {
        {Alphabet::Italic, 'h', 0x210E},       {Alphabet::Normal, 'h', 0x210E},
        {Alphabet::Script, 'B', 0x212C},       {Alphabet::Script, 'E', 0x2130},
        {Alphabet::Script, 'F', 0x2131},       {Alphabet::Script, 'H', 0x210B},
        {Alphabet::Script, 'I', 0x2110},       {Alphabet::Script, 'L', 0x2112},
        {Alphabet::Script, 'M', 0x2133},       {Alphabet::Script, 'R', 0x211B},
        {Alphabet::Script, 'e', 0x212F},       {Alphabet::Script, 'g', 0x210A},
        {Alphabet::Script, 'o', 0x2134},       {Alphabet::Fraktur, 'C', 0x212D},
        {Alphabet::Fraktur, 'H', 0x210C},      {Alphabet::Fraktur, 'I', 0x2111},
        {Alphabet::Fraktur, 'R', 0x211C},      {Alphabet::Fraktur, 'Z', 0x2128},
        {Alphabet::DoubleStruck, 'C', 0x2102}, {Alphabet::DoubleStruck, 'H', 0x210D},
        {Alphabet::DoubleStruck, 'N', 0x2115}, {Alphabet::DoubleStruck, 'P', 0x2119},
        {Alphabet::DoubleStruck, 'Q', 0x211A}, {Alphabet::DoubleStruck, 'R', 0x211D},
        {Alphabet::DoubleStruck, 'Z', 0x2124},
    };
    // Linear scan, with at most one match for each pair of alphabet and letter.
    for (const Hole& h : holes)
        if (h.alphabet == a && h.ascii == c) return h.cp;
    // Zero means no gap, and styled tests that value for truth, so zero must never appear as a
    // real cp.
    return 0;
}

// Offsets of the variant Greek letters within a Greek run of the alphanumerics block.
int greek_variant_index(char32_t c) {
    // The seven variant forms follow the lower-case run in a fixed order, and styled adds this
    // index after an offset of 51.
    switch (c) {
    case 0x2202:
        return 0;
    case 0x3F5:
        return 1;
    case 0x3D1:
        return 2;
    case 0x3F0:
        return 3;
    case 0x3D5:
        return 4;
    case 0x3F1:
        return 5;
    case 0x3D6:
        return 6;
    default:
        return -1;
    }
}

} // namespace

// Maps c into alphabet a. Known gaps come first, then arithmetic over each run's start; anything
// the alphabet lacks comes back unchanged. Roman returns c directly, and so does any unlisted
// character.
char32_t styled(char32_t c, Alphabet a) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool greek_upper = c >= 0x391 && c <= 0x3A9;
    const bool greek_lower = c >= 0x3B1 && c <= 0x3C9;
    const int greek_var = greek_variant_index(c);
    // The gap check runs before the run arithmetic, so Script 'B' yields 0x212C where latin + 1
    // would land on an empty slot.
    if (char32_t hole = letterlike(c, a)) return hole;

    // First capital of each Latin run, first digit of each digit run.
    char32_t latin = 0, digits = 0, greek = 0;
    // A zero start means the alphabet has no such run; for example Script and Fraktur have no
    // digits or Greek.
    switch (a) {
    case Alphabet::Normal:
    case Alphabet::Italic:
        latin = 0x1D434;
        greek = 0x1D6E2; // italic capital Alpha
        break;
    case Alphabet::Bold:
        latin = 0x1D400;
        digits = 0x1D7CE;
        greek = 0x1D6A8;
        break;
    case Alphabet::BoldItalic:
        latin = 0x1D468;
        digits = 0x1D7CE;
        greek = 0x1D71C;
        break;
    case Alphabet::DoubleStruck:
        latin = 0x1D538;
        digits = 0x1D7D8;
        break;
    case Alphabet::Script:
        latin = 0x1D49C;
        break;
    case Alphabet::Fraktur:
        latin = 0x1D504;
        break;
    case Alphabet::SansSerif:
        latin = 0x1D5A0;
        digits = 0x1D7E2;
        break;
    case Alphabet::Monospace:
        latin = 0x1D670;
        digits = 0x1D7F6;
        break;
    // Roman never touches the run tables; it has no gap entries, so the gap check above always
    // passes it through.
    case Alphabet::Roman:
        return c;
    }
    // Each Latin run holds 26 capitals and then 26 lower-case letters: Bold 'C' gives 0x1D400 + 2
    // = 0x1D402.
    if (upper && latin) return latin + (c - 'A');
    // Bold 'b' gives 0x1D400 + 26 + 1 = 0x1D41B.
    if (lower && latin) return latin + 26 + (c - 'a');
    // Digits map only where a digit run exists; Normal '7' stays '7', while Monospace '7' gives
    // 0x1D7F6 + 7 = 0x1D7FD.
    if (digit) return digits ? digits + (c - '0') : c;
    // TeX's habit: capital Greek stays upright unless asked otherwise.
    if (greek_upper && greek && a != Alphabet::Normal) return greek + (c - 0x391);
    // Capital Greek converts only for explicit styles, so Normal leaves it upright and Italic
    // moves it. Lower case starts 26 slots into the Greek run: Bold alpha (0x3B1) gives 0x1D6A8 +
    // 26 = 0x1D6C2.
    if (greek_lower && greek) return greek + 26 + (c - 0x3B1);
    // The variants sit 51 slots in, after 26 capital and 25 lower-case positions; Bold 0x3D1 has
    // index 2 and gives 0x1D6A8 + 53 = 0x1D6DD.
    if (greek_var >= 0 && greek) return greek + 51 + greek_var;
    // This is reached by characters outside all runs, and by Greek in alphabets whose greek start
    // is zero.
    return c;
}

} // namespace math::parse
