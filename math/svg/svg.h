// Draws a laid-out formula as SVG: glyph outlines as paths (one path per colour), rules as
// rects, strokes as lines. Only what QtSvg 6.4 draws.
#pragma once

#include "font/font.h"
#include "layout/box.h"

#include <string>

namespace math::svg {

// `px` converts font units to pixels; `text_color` (#rrggbb) replaces kTextColor.
std::string write(const layout::Box& root, const font::Font& font, double px,
                  const std::string& text_color);

} // namespace math::svg
