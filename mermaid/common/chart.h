// Pieces the chart families (pie, journey, timeline, quadrant, xy, gantt, git graph,
// mind map) share: series colours, text that stays readable on them, titles and
// multi-line text blocks.
#pragma once

#include "common/contrast.h"
#include "common/svg.h"
#include "mermaid/theme.h"

#include <string>
#include <string_view>

namespace mermaid::chart {

// The i-th colour of the theme's chart list, repeating when the list runs out.
const std::string& series_color(const Theme& theme, size_t i);

// The theme's text or background colour, whichever reads better on `fill` (the shared
// rule of common/contrast.h).
std::string text_on(const Theme& theme, std::string_view fill);

// A colour between a and b ("#rrggbb" each); t = 0 gives a, 1 gives b.
std::string mix(std::string_view a, std::string_view b, double t);

// A plain fill, no stroke.
svg::Paint filled(std::string color);

// The theme's font at a size and colour; the box-and-line families use it too.
svg::Font font(const Theme& theme, double size, std::string color, bool bold = false);

// Draws wrapped lines centred on (cx, cy) as a block.
void centred_lines(svg::Writer& w, const std::vector<std::string>& lines, double cx, double cy,
                   const svg::Font& f);

} // namespace mermaid::chart
