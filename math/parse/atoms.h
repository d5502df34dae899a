// What the parser makes of a formula: a list of atoms, each with TeX's class, nested through
// `parts`. The tree's depth is bounded by the parser, so the layout may recurse over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace math::parse {

// TeX's atom classes; they decide the space between neighbours.
enum class Class : uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class Kind : uint8_t {
    Symbol,      // cp: one glyph of the math font
    BigOp,       // cp: a large operator (\sum, \int); limits decide where scripts go
    OpName,      // text: an upright operator name (\lim, \sin, \operatorname)
    Group,       // parts[0]: a braced sub-formula, an ord
    Scripts,     // parts[0] nucleus (one atom), parts[1] subscript, parts[2] superscript
    Frac,        // parts[0] numerator, parts[1] denominator; flags: rule, delimiters
    Sqrt,        // parts[0] radicand, parts[1] index (may be empty)
    LeftRight,   // parts[0] body; cp and cp2 the delimiters (0: none)
    Middle,      // cp: a delimiter sized like its \left…\right
    Delim,       // cp: a delimiter of fixed size `level` (\big and friends)
    Accent,      // cp: the accent; parts[0] base; stretchy when `wide`
    OverUnder,   // cp: overline/underline (0) or brace; parts[0] base, above when `over`
    Stack,       // parts[0] base, parts[1] the small formula above (`over`) or below it
    Text,        // text: upright text; `level` is its alphabet
    Space,       // amount: space in mu (1/18 em); negative allowed
    Array,       // parts: rows*cols cells, row by row; columns: alignment letters
    Color,       // parts[0] coloured with `color`
    ColorSwitch, // the rest of the enclosing list takes `color`
    StyleSwitch, // the rest of the enclosing list is set in `level` (0 display … 3 script-script)
    Boxed,       // parts[0] framed
    Cancel,      // parts[0] struck through; level 0 '/', 1 '\', 2 both
    Phantom,     // parts[0] takes its room but is not drawn
};

enum class ArrayKind : uint8_t { Matrix, Aligned, Gathered, Cases, Array };

struct Node;
using List = std::vector<Node>;

struct Node {
    Kind kind = Kind::Symbol;
    Class cls = Class::Ord;
    char32_t cp = 0;
    char32_t cp2 = 0;
    int level = 0;
    int rows = 0;
    int cols = 0;
    uint8_t limits = 0; // 0 as the style decides, 1 \limits, 2 \nolimits
    bool flag = false;  // Frac: draw the rule; Accent: wide; OverUnder/Stack: above
    bool has_sub = false;
    bool has_sup = false;
    int style = -1; // Frac: forced style (\dfrac 0, \tfrac 1), else -1
    ArrayKind array = ArrayKind::Matrix;
    uint32_t color = 0; // 0xRRGGBB
    double amount = 0;
    std::u32string text;
    std::string columns; // Array: one of l, c, r per column; '|' rules between them
    std::size_t pos = 0; // byte offset of the source that made it
    std::vector<List> parts;
};

struct ParseError {
    std::size_t offset = 0;
    std::string message;
};

// Parses a whole formula; on failure returns false and fills `error`.
bool parse(std::string_view source, List& out, ParseError& error);

} // namespace math::parse
