// Lays out a parsed formula with TeX's rules and the math font's MATH parameters.
#pragma once

#include "font/font.h"
#include "layout/box.h"
#include "parse/atoms.h"

#include <string>

namespace math::layout {

struct LayoutError {
    std::size_t offset;
    std::string message;
};

// Throws LayoutError when the font lacks a character the formula needs.
Box lay_out(const parse::List& list, const font::Font& font, bool display);

} // namespace math::layout
