// The laid-out formula: a tree of boxes in font units (y grows downwards, each child placed
// relative to its parent's baseline origin). Glyphs, rules and strokes are the leaves.
#pragma once

#include <cstdint>
#include <vector>

namespace math::layout {

// A box colour that follows the palette's text colour.
inline constexpr uint32_t kTextColor = 0xFFFFFFFF;

struct Box {
    enum class Type : uint8_t { List, Glyph, Rule, Stroke };
    struct Child;

    Type type = Type::List;
    double w = 0, h = 0, d = 0; // width, height above and depth below the baseline
    uint32_t glyph = 0;         // Glyph: which; Stroke: 0 rising, 1 falling
    double scale = 1;           // Glyph: size factor; Stroke: line thickness
    double italic = 0;          // italic correction of a glyph at its scale
    uint32_t color = kTextColor;
    std::vector<Child> kids; // List only

    void add(double x, double y, Box box);
};

struct Box::Child {
    double x, y;
    Box box;
};

inline void Box::add(double x, double y, Box box) {
    kids.push_back({x, y, std::move(box)});
}

} // namespace math::layout
