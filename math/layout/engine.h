// The layout engine's internals, shared by its source files: one Engine per formula.
#pragma once

#include "layout/layout.h"

namespace math::layout {

using parse::Class;
using parse::Kind;
using parse::List;
using parse::Node;

// TeX's four styles, cramped or not. Display 0, text 1, script 2, script-script 3.
struct Style {
    int level = 1;
    bool cramped = false;
    Style sup() const { return {level < 2 ? 2 : 3, cramped}; }
    Style sub() const { return {level < 2 ? 2 : 3, true}; }
    Style num() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, cramped}; }
    Style den() const { return {num().level, true}; }
    Style crampt() const { return {level, true}; }
    bool script() const { return level >= 2; }
};

// An atom of a horizontal list before it is packed.
struct Item {
    Box box;
    Class cls = Class::Ord;
    bool spacing = true; // false for explicit spaces and switches: they take no class
    bool middle = false; // a \middle delimiter, sized once its list is known
    char32_t cp = 0;
    std::size_t pos = 0;
    bool symbol = false; // a single character (its scripts attach without drops)
};

class Engine {
public:
    Engine(const font::Font& font) : font_(font) {}

    Box list(const List& list, Style style, uint32_t color, bool lead_ord = false);
    std::vector<Item> items(const List& list, Style style, uint32_t color);
    Box pack(std::vector<Item>& items, Style style, bool lead_ord = false);

    Item atom(const Node& n, Style style, uint32_t color);

    // Sizes.
    double scale(Style s) const;
    double c(hb_ot_math_constant_t k, Style s) const { return font_.constant(k) * scale(s); }
    double em(Style s) const { return font_.units_per_em() * scale(s); }
    double axis(Style s) const { return c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s); }

    // Leaves.
    Box glyph(char32_t cp, Style style, uint32_t color, std::size_t pos);
    Box glyph_id(uint32_t id, Style style, uint32_t color);
    Box rule(double w, double h, double d, uint32_t color);

    // Stretchy glyphs (stretch.cpp).
    // A delimiter whose height plus depth is at least `size`, centred on the axis.
    Box delimiter(char32_t cp, double size, Style style, uint32_t color, std::size_t pos);
    // A delimiter sized to enclose a list of height h and depth d, as \left…\right do.
    Box delimiter_around(char32_t cp, double h, double d, Style style, uint32_t color,
                         std::size_t pos);
    // A glyph stretched horizontally to at least `width` (braces, wide accents, arrows).
    Box horizontal(char32_t cp, double width, Style style, uint32_t color, std::size_t pos);

    // Constructions (layout.cpp, scripts.cpp, array.cpp).
    Item scripts(const Node& n, Style style, uint32_t color);
    Box limits(Box nucleus, const Box* sup, const Box* sub, double italic, Style style);
    Box fraction(const Node& n, Style style, uint32_t color);
    Box radical(const Node& n, Style style, uint32_t color);
    Box accent(const Node& n, Style style, uint32_t color);
    Box over_under(const Node& n, Style style, uint32_t color);
    Box big_op(const Node& n, Style style, uint32_t color);
    Box op_name(const Node& n, Style style, uint32_t color);
    Box text(const Node& n, Style style, uint32_t color);
    Box array(const Node& n, Style style, uint32_t color);
    Box left_right(const Node& n, Style style, uint32_t color);

    [[noreturn]] void fail(std::size_t pos, std::string message) const {
        throw LayoutError{pos, std::move(message)};
    }

    const font::Font& font_;
};

// The space in mu (1/18 em) TeX puts between atoms of classes `left` and `right`.
int atom_space(Class left, Class right, bool script);

// A box with `inner` moved by (x, y) inside a fresh list box of the same size.
Box shifted(Box inner, double x, double y);
// Boxes side by side on one baseline.
Box hbox(std::vector<Box> boxes);

} // namespace math::layout
